/*
 * Maps typed key-tip sequences to ribbon tabs, menus, commands and dialogs, and maps those targets
 * back to the sequences that reach them. Everything rests on one constant table. Exact and prefix
 * lookups scan it in order, while questions about a target go through an index that is built from
 * the table on first use and not changed afterwards. The badge functions take the keys typed so
 * far and narrow a target's rows to those that extend them. Results are views or pointers into the
 * table's static data, or small fixed-size lists, so callers free nothing.
 */
#include "ui/keytips/keytip_table.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::ui::keytips {

namespace {

using K = KeyTipKind;

// [SECTION] The table: tab rows first (their order decides the tab badges), then by kind and target;
// within a target its sequences in the order the lookups keep.
constexpr KeyTipEntry TABLE[] = {
    {"H", K::Tab, "Home"},
    {"N", K::Tab, "Insert"},
    {"JI", K::Tab, "Draw"},
    {"P", K::Tab, "Page Layout"},
    {"M", K::Tab, "Formulas"},
    {"A", K::Tab, "Data"},
    {"R", K::Tab, "Review"},
    {"W", K::Tab, "View"},
    {"E", K::Tab, "Home"},
    {"O", K::Tab, "Home"},
    {"HB", K::Submenu, ""},
    {"HFI", K::Submenu, ""},
    {"HJ", K::Submenu, ""},
    {"HL", K::Submenu, ""},
    {"HLC", K::Submenu, ""},
    {"HM", K::Submenu, ""},
    {"HT", K::Submenu, ""},
    {"HU", K::Submenu, ""},
    {"HV", K::Submenu, ""},
    {"HW", K::Submenu, ""},
    {"NF", K::Submenu, ""},
    {"NFP", K::Submenu, ""},
    {"NP", K::Submenu, ""},
    {"NZK", K::Submenu, ""},
    {"PB", K::Submenu, ""},
    {"PM", K::Submenu, ""},
    {"PR", K::Submenu, ""},
    {"PTH", K::Submenu, ""},
    {"MA", K::Submenu, ""},
    {"MI", K::Submenu, ""},
    {"MK", K::Submenu, ""},
    {"MS", K::Submenu, ""},
    {"MU", K::Submenu, ""},
    {"MX", K::Submenu, ""},
    {"AF1", K::Submenu, ""},
    {"AG", K::Submenu, ""},
    {"APN", K::Submenu, ""},
    {"AR", K::Submenu, ""},
    {"AU", K::Submenu, ""},
    {"AV", K::Submenu, ""},
    {"AW", K::Submenu, ""},
    {"WF", K::Submenu, ""},
    {"WM", K::Submenu, ""},
    {"HAR", K::Command, "home.alignRight"},
    {"HAT", K::Command, "home.alignTop"},
    {"HAM", K::Command, "home.alignMiddle"},
    {"HAB", K::Command, "home.alignBottom"},
    {"HAL", K::Command, "home.alignLeft"},
    {"HAC", K::Command, "home.alignCenter"},
    {"HOI", K::Command, "home.autofitColumnWidth"},
    {"OCA", K::Command, "home.autofitColumnWidth"},
    {"WVG", K::Command, "view.gridlines"},
    {"PVG", K::Command, "view.gridlines"},
    {"H0", K::Command, "home.increaseDecimal"},
    {"H1", K::Command, "home.bold"},
    {"H2", K::Command, "home.italic"},
    {"H3", K::Command, "home.underline"},
    {"H5", K::Command, "home.decreaseIndent"},
    {"H6", K::Command, "home.increaseIndent"},
    {"H9", K::Command, "home.decreaseDecimal"},
    {"HAN", K::Command, "home.accounting"},
    {"HAS", K::Command, "home.addIns"},
    {"HBA", K::Command, "home.borders", "preset", "all"},
    {"HBB", K::Command, "home.borders", "preset", "doubleBottom"},
    {"HBC", K::Command, "home.borders", "preset", "topThickBottom"},
    {"HBD", K::Command, "home.borders", "preset", "topBottom"},
    {"HBE", K::Command, "home.borders"},
    {"HBH", K::Command, "home.borders", "preset", "thickBottom"},
    {"HBI", K::Command, "home.borders", "preset", "inside"},
    {"HBL", K::Command, "home.borders", "preset", "left"},
    {"HBM", K::Command, "home.borders"},
    {"HBN", K::Command, "home.borders", "preset", "none"},
    {"HBO", K::Command, "home.borders", "preset", "bottom"},
    {"HBP", K::Command, "home.borders", "preset", "top"},
    {"HBR", K::Command, "home.borders", "preset", "right"},
    {"HBS", K::Command, "home.borders", "preset", "outside"},
    {"HBT", K::Command, "home.borders", "preset", "thickOutside"},
    {"HBU", K::Command, "home.borders", "preset", "topDoubleBottom"},
    {"HBY", K::Command, "home.borders"},
    {"HBG", K::Command, "home.drawBorder"},
    {"HBW", K::Command, "home.drawBorder"},
    {"HC", K::Command, "edit.copy"},
    {"HDC", K::Command, "home.deleteColumns"},
    {"HDR", K::Command, "home.deleteRows"},
    {"HDS", K::Command, "home.deleteSheet"},
    {"HEA", K::Command, "edit.clearAll"},
    {"HEC", K::Command, "edit.clearContents"},
    {"HEF", K::Command, "edit.clearFormats"},
    {"HEL", K::Command, "edit.clearHyperlinks"},
    {"HEM", K::Command, "edit.clearComments"},
    {"HFDC", K::Command, "home.conditionalFormat"},
    {"HLD", K::Command, "home.conditionalFormat"},
    {"HLH", K::Command, "home.conditionalFormat"},
    {"HLN", K::Command, "home.conditionalFormat"},
    {"HLT", K::Command, "home.conditionalFormat"},
    {"HFDM", K::Command, "edit.find"},
    {"HFDP", K::Command, "arrange.selectionPane"},
    {"HFG", K::Command, "home.increaseFontSize"},
    {"HFID", K::Command, "edit.fillDown"},
    {"HFIF", K::Command, "edit.flashFill"},
    {"AFF", K::Command, "edit.flashFill"},
    {"HFIJ", K::Command, "home.justify"},
    {"HFIL", K::Command, "edit.fillLeft"},
    {"HFIR", K::Command, "edit.fillRight"},
    {"HFIU", K::Command, "edit.fillUp"},
    {"HFK", K::Command, "home.decreaseFontSize"},
    {"HFP", K::Command, "edit.formatPainter"},
    {"HIC", K::Command, "home.insertColumns"},
    {"HIR", K::Command, "home.insertRows"},
    {"HIS", K::Command, "home.insertSheet"},
    {"HJN", K::Command, "home.newCellStyle"},
    {"HK", K::Command, "home.comma"},
    {"HLCE", K::Command, "home.clearRules"},
    {"HLCS", K::Command, "home.clearRules"},
    {"HLCT", K::Command, "home.clearRules"},
    {"HLR", K::Command, "home.manageRules"},
    {"HMA", K::Command, "home.mergeAcross"},
    {"HMC", K::Command, "home.mergeCenter"},
    {"HMM", K::Command, "home.mergeCells"},
    {"HMU", K::Command, "home.unmergeCells"},
    {"HOA", K::Command, "home.autofitRowHeight"},
    {"HOE", K::Command, "home.formatCells"},
    {"HOL", K::Command, "home.lockCell"},
    {"HOT", K::Command, "sheet.tabColor"},
    {"HOUC", K::Command, "home.hideColumns"},
    {"HOUH", K::Command, "sheet.unhide"},
    {"HOUL", K::Command, "home.unhideColumns"},
    {"HOUO", K::Command, "home.unhideRows"},
    {"HOUR", K::Command, "home.hideRows"},
    {"HOUS", K::Command, "sheet.hide"},
    {"HP", K::Command, "home.percent"},
    {"HSC", K::Command, "data.clearFilter"},
    {"AC", K::Command, "data.clearFilter"},
    {"HSF", K::Command, "data.filter"},
    {"AT", K::Command, "data.filter"},
    {"HSO", K::Command, "data.sortDescending"},
    {"ASD", K::Command, "data.sortDescending"},
    {"HSS", K::Command, "data.sortAscending"},
    {"ASA", K::Command, "data.sortAscending"},
    {"HSU", K::Command, "data.sort"},
    {"HTN", K::Command, "table.style"},
    {"HTP", K::Command, "table.style"},
    {"JTS", K::Command, "table.style"},
    {"HUA", K::Command, "formulas.autoSum"},
    {"HUC", K::Command, "formulas.autoSum"},
    {"HUI", K::Command, "formulas.autoSum"},
    {"HUM", K::Command, "formulas.autoSum"},
    {"MUA", K::Command, "formulas.autoSum"},
    {"MUC", K::Command, "formulas.autoSum"},
    {"MUI", K::Command, "formulas.autoSum"},
    {"MUM", K::Command, "formulas.autoSum"},
    {"MUS", K::Command, "formulas.autoSum"},
    {"HVP", K::Command, "edit.paste"},
    {"HWW", K::Command, "home.wrapText"},
    {"HX", K::Command, "edit.cut"},
    {"NC2", K::Command, "review.newComment"},
    {"NCB", K::Command, "insert.checkbox"},
    {"NFPF", K::Command, "insert.picture"},
    {"NM1T", K::Command, "insert.picture"},
    {"NPB", K::Command, "insert.picture"},
    {"NPF", K::Command, "insert.picture"},
    {"NPI", K::Command, "insert.picture"},
    {"NPO", K::Command, "insert.picture"},
    {"AF1C", K::Command, "insert.picture"},
    {"AF1P", K::Command, "insert.picture"},
    {"NHF", K::Command, "pageLayout.headerFooter"},
    {"NI1", K::Command, "insert.chart"},
    {"NM2", K::Command, "insert.chart"},
    {"NSD", K::Command, "insert.chart"},
    {"NNS", K::Command, "insert.icons"},
    {"NR", K::Command, "insert.recommendedCharts"},
    {"NSF", K::Command, "insert.slicer"},
    {"NSH", K::Command, "insert.shape"},
    {"NSP", K::Command, "insert.recommendedPivotTables"},
    {"NSZ", K::Command, "insert.pivotChart"},
    {"NT", K::Command, "insert.table"},
    {"NU", K::Command, "insert.symbol"},
    {"NZS", K::Command, "insert.symbol"},
    {"NV", K::Command, "insert.pivotTable"},
    {"NX", K::Command, "insert.textBox"},
    {"NZTX", K::Command, "insert.textBox"},
    {"NZT", K::Command, "insert.textBox"},
    {"PAE", K::Command, "arrange.sendBackward"},
    {"PAF", K::Command, "arrange.bringForward"},
    {"PBI", K::Command, "pageLayout.breaks"},
    {"PBR", K::Command, "pageLayout.breaks"},
    {"PGB", K::Command, "pageLayout.background"},
    {"PI", K::Command, "pageLayout.printTitles"},
    {"PMA", K::Command, "pageLayout.margins"},
    {"PO", K::Command, "pageLayout.orientation"},
    {"PPG", K::Command, "pageLayout.printGridlines"},
    {"PPH", K::Command, "pageLayout.printHeadings"},
    {"PRS", K::Command, "pageLayout.printArea"},
    {"PSZ", K::Command, "pageLayout.size"},
    {"PTC", K::Command, "pageLayout.themeColors"},
    {"PTE", K::Command, "pageLayout.themeEffects"},
    {"PTF", K::Command, "pageLayout.themeFonts"},
    {"PTHB", K::Command, "pageLayout.theme"},
    {"PVH", K::Command, "view.headings"},
    {"WVH", K::Command, "view.headings"},
    {"MAA", K::Command, "formulas.removeArrows"},
    {"MB", K::Command, "formulas.calculateNow"},
    {"MC", K::Command, "formulas.createFromSelection"},
    {"MD", K::Command, "formulas.traceDependents"},
    {"MH", K::Command, "formulas.showFormulas"},
    {"MJ", K::Command, "formulas.calculateSheet"},
    {"MP", K::Command, "formulas.tracePrecedents"},
    {"MUF", K::Command, "formulas.moreFunctions"},
    {"MW", K::Command, "formulas.watchWindow"},
    {"MXA", K::Command, "formulas.calculationOptions"},
    {"MXM", K::Command, "formulas.calculationOptions"},
    {"MXP", K::Command, "formulas.calculationOptions"},
    {"AD", K::Command, "data.consolidate"},
    {"AFC", K::Command, "data.forecastSheet"},
    {"AGG", K::Command, "data.group"},
    {"AH", K::Command, "data.hideDetail"},
    {"AJ", K::Command, "data.showDetail"},
    {"AK", K::Command, "data.queriesConnections"},
    {"AO", K::Command, "data.queriesConnections"},
    {"APS", K::Command, "data.queriesConnections"},
    {"AP1", K::Command, "file.properties"},
    {"FI", K::Command, "file.properties"},
    {"APNG", K::Command, "data.getData"},
    {"AQ", K::Command, "data.advancedFilter"},
    {"ARA", K::Command, "data.refreshAll"},
    {"ARR", K::Command, "pivot.refresh"},
    {"AUU", K::Command, "data.ungroup"},
    {"AVI", K::Command, "data.circleInvalid"},
    {"AVR", K::Command, "data.clearValidationCircles"},
    {"AVV", K::Command, "data.validation"},
    {"AWS", K::Command, "data.scenarioManager"},
    {"AWT", K::Command, "data.dataTable"},
    {"AY", K::Command, "data.reapply"},
    {"RA2", K::Command, "review.showComments"},
    {"RD", K::Command, "review.deleteComment"},
    {"RN", K::Command, "review.nextComment"},
    {"RO", K::Command, "review.protectWorkbook"},
    {"RPW", K::Command, "review.protectWorkbook"},
    {"RTN", K::Command, "review.newNote"},
    {"RV", K::Command, "review.previousComment"},
    {"WA", K::Command, "view.arrangeAll"},
    {"WC", K::Command, "view.customViews"},
    {"WFC", K::Command, "view.freezeFirstColumn"},
    {"WFF", K::Command, "view.freezePanes"},
    {"WFR", K::Command, "view.freezeTopRow"},
    {"WG", K::Command, "view.zoomToSelection"},
    {"WH", K::Command, "view.hideWindow"},
    {"WI", K::Command, "view.pageBreakPreview"},
    {"WL", K::Command, "view.normal"},
    {"WMR", K::Command, "view.macros"},
    {"WMV", K::Command, "view.macros"},
    {"WN", K::Command, "view.newWindow"},
    {"WP", K::Command, "view.pageLayout"},
    {"WR", K::Command, "view.ruler"},
    {"WVR", K::Command, "view.ruler"},
    {"WS", K::Command, "view.split"},
    {"WU", K::Command, "view.unhideWindow"},
    {"WW", K::Command, "view.switchWindows"},
    {"JAM", K::Command, "chart.formatSelection"},
    {"JCA", K::Command, "chart.addElement"},
    {"JCC", K::Command, "chart.changeType"},
    {"JTV", K::Command, "table.summarizePivot"},
    {"FA", K::Command, "file.saveAs"},
    {"FEC", K::Command, "file.saveAs"},
    {"FC", K::Command, "file.close"},
    {"FEA", K::Command, "file.exportPdf"},
    {"FN", K::Command, "file.new"},
    {"FO", K::Command, "file.open"},
    {"FP", K::Command, "file.print"},
    {"HVS", K::Dialog, "pasteSpecial"},
    {"ES", K::Dialog, "pasteSpecial"},
    {"HDD", K::Dialog, "deleteCells"},
    {"HFDF", K::Dialog, "find"},
    {"HFDR", K::Dialog, "find"},
    {"HFDG", K::Dialog, "goTo"},
    {"HFDS", K::Dialog, "goToSpecial"},
    {"HFIS", K::Dialog, "series"},
    {"HFM", K::Dialog, "formatCells"},
    {"HIE", K::Dialog, "insertCells"},
    {"HII", K::Dialog, "insertCells"},
    {"HOD", K::Dialog, "defaultWidth"},
    {"HOH", K::Dialog, "rowHeight"},
    {"HOM", K::Dialog, "moveSheet"},
    {"HOP", K::Dialog, "protectSheet"},
    {"RPS", K::Dialog, "protectSheet"},
    {"HOR", K::Dialog, "renameSheet"},
    {"HOW", K::Dialog, "columnWidth"},
    {"NCM", K::Dialog, "comment"},
    {"RC", K::Dialog, "comment"},
    {"NH1", K::Dialog, "headerFooter"},
    {"NI2", K::Dialog, "insertLink"},
    {"NZKSL", K::Dialog, "sparkline"},
    {"NZKSO", K::Dialog, "sparkline"},
    {"NZKSW", K::Dialog, "sparkline"},
    {"PSP", K::Dialog, "pageSetup"},
    {"MF", K::Dialog, "insertFunction"},
    {"MKK", K::Dialog, "errorChecking"},
    {"MM", K::Dialog, "defineName"},
    {"MN", K::Dialog, "nameManager"},
    {"MV", K::Dialog, "evaluateFormula"},
    {"AB", K::Dialog, "subtotal"},
    {"AE", K::Dialog, "textToColumns"},
    {"AM", K::Dialog, "removeDuplicates"},
    {"ASS", K::Dialog, "sort"},
    {"AWG", K::Dialog, "goalSeek"},
    {"RA1", K::Dialog, "accessibility"},
    {"RS", K::Dialog, "spelling"},
    {"WQ", K::Dialog, "zoom"},
    {"HFDO", K::Unavailable, "home.selectObjects"},
    {"HFIA", K::Unavailable, "home.fillAcrossWorksheets"},
    {"NE", K::Unavailable, "insert.equation"},
    {"NJ", K::Unavailable, "insert.object"},
    {"NSC", K::Unavailable, "insert.screenshot"},
    {"NST", K::Unavailable, "insert.timeline"},
    {"NW", K::Unavailable, "insert.wordArt"},
    {"MAP", K::Unavailable, "formulas.removePrecedentArrows"},
    {"MSP", K::Unavailable, "formulas.pasteName"},
    {"AFA", K::Unavailable, "data.fromAccess"},
    {"AFE", K::Unavailable, "data.analyzeData"},
    {"AFO", K::Unavailable, "data.fromOtherSources"},
    {"AFT", K::Unavailable, "data.fromText"},
    {"AFW", K::Unavailable, "data.fromWeb"},
    {"AGA", K::Unavailable, "data.autoOutline"},
    {"APND", K::Unavailable, "data.fromDatabase"},
    {"APNE", K::Unavailable, "data.powerQueryEditor"},
    {"APNH", K::Unavailable, "data.fromHtml"},
    {"APNL", K::Unavailable, "data.fromSqlServer"},
    {"APNS", K::Unavailable, "data.dataSourceSettings"},
    {"APNT", K::Unavailable, "data.fromTextLegacy"},
    {"APR", K::Unavailable, "data.recentSources"},
    {"APT", K::Unavailable, "data.fromTable"},
    {"ARC", K::Unavailable, "data.cancelRefresh"},
    {"ARO", K::Unavailable, "data.connectionProperties"},
    {"ARS", K::Unavailable, "data.refreshStatus"},
    {"AUC", K::Unavailable, "data.clearOutline"},
    {"AX", K::Unavailable, "data.existingConnections"},
    {"RG", K::Unavailable, "review.showChanges"},
    {"RL", K::Unavailable, "review.translate"},
    {"RRS", K::Unavailable, "review.smartLookup"},
    {"WT", K::Unavailable, "view.resetWindowPosition"},
    {"WVC", K::Unavailable, "view.focusCell"},
    {"WVN", K::Unavailable, "view.navigation"},
    {"Q", K::Unavailable, "ui.search"},
    {"HFC", K::Activate, "home.fontColor"},
    {"HFF", K::Activate, "home.fontName"},
    {"HFQ", K::Activate, "home.orientation"},
    {"HFS", K::Activate, "home.fontSize"},
    {"HH", K::Activate, "home.fillColor"},
    {"HN", K::Activate, "home.numberFormat"},
    {"NC1", K::Activate, "insert.chart.column"},
    {"ND", K::Activate, "insert.chart.scatter"},
    {"NHI", K::Activate, "insert.chart.hierarchy"},
    {"NN1", K::Activate, "insert.chart.line"},
    {"NQ", K::Activate, "insert.chart.pie"},
    {"NSA", K::Activate, "insert.chart.statistic"},
    {"ME", K::Activate, "formulas.dateTime"},
    {"MG", K::Activate, "formulas.mathTrig"},
    {"MI1", K::Activate, "formulas.financial"},
    {"ML", K::Activate, "formulas.logical"},
    {"MO", K::Activate, "formulas.lookup"},
    {"MQ", K::Activate, "formulas.moreFunctions"},
    {"MT", K::Activate, "formulas.text"},
    {"WJ", K::Activate, "view.zoom"},
    {"WVF", K::Activate, "view.formulaBar"},
};

// An empty prefix begins every string. Functions that must give nothing before a first key is
// typed therefore test for an empty typed themselves and cannot rely on this check.
bool begins_with(std::string_view s, std::string_view prefix) { return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix; }

// Keeps dialog names apart from command names in the one sorted index. No target in the table
// contains a colon, so "dialog:sort" cannot collide with a command's target.
constexpr std::string_view DIALOG = "dialog:";

// The target a row belongs to, as the prefix of its kind and the row's own name ("dialog:" and the
// dialog for a dialog's row); none for a row that opens a tab, a group or a menu.
struct OwnedTarget {
  // Neither member is a copy. The name views the row's own target text, so building an OwnedTarget
  // costs no allocation and keytip_row_matches can compare against the two parts without joining
  // them.
  std::string_view prefix, name;
};
// The single rule for ownership, used both when the index is built and in keytip_row_matches.
// Changing it here keeps the two in agreement; repeating the rule elsewhere could let them drift
// apart.
std::optional<OwnedTarget> owner_of(const KeyTipEntry& row) {
  switch (row.kind) {
    // Unavailable rows own their target just as working commands do, so the badge functions find
    // sequences for them too. Only the row's kind tells the two apart.
    case K::Command: case K::Unavailable: case K::Activate:
      return OwnedTarget{{}, row.target};
    case K::Dialog:
      return OwnedTarget{DIALOG, row.target};
    // Tab and Submenu rows end here. Submenu rows have an empty target, so if they were owned,
    // asking for the target "" would return every one of them. A kind added later also owns
    // nothing until it gets a case above.
    default:
      return std::nullopt;
  }
}

// The rows each target owns (as keytip_row_matches tells), in table order, found by bisection: a
// control looks at its own few rows every frame instead of the whole table. Made on first use.
struct TargetRows {
  // The string is owned because a dialog's name is joined with its prefix and exists nowhere in
  // the table in that form. The pointers refer to TABLE, which has static storage, so they do not
  // dangle.
  std::vector<std::pair<std::string, const KeyTipEntry*>> rows;  // by target, then table order
  // Runs parallel to rows: index i in one is index i in the other. It exists so that of() can hand
  // out a contiguous span of entry pointers, which the pairs in rows could not provide.
  std::vector<const KeyTipEntry*> pointers;                       // the rows' entries, in that order

  // Fills rows, sorts them, then copies the pointers out. The copy has to come last, because
  // sorting rows afterwards would break the matching positions that of() depends on.
  TargetRows() {
    for (const KeyTipEntry& row : TABLE) {
      if (const std::optional<OwnedTarget> owner = owner_of(row)) {
        rows.emplace_back(std::string(owner->prefix) + std::string(owner->name), &row);
      }
    }
    // The sort compares only the target, so it must be stable to keep table order among rows of
    // one target. With a plain sort, "edit.flashFill" might list AFF before HFIF, and functions
    // that prefer the first row found could change their answer.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pointers.reserve(rows.size());
    for (const auto& entry : rows) pointers.push_back(entry.second);
  }

  // Gives the rows of exactly this target, with dialogs asked for as "dialog:find" and not "find".
  // For "table.style" the result is HTN, HTP, JTS. An unknown target gives an empty span. The span
  // views this object's own vector, so it is valid only as long as the object is.
  std::span<const KeyTipEntry* const> of(std::string_view target) const {
    // The comparison must order strings the same way as the constructor's sort, or the bisection
    // would miss entries that are present.
    const auto first = std::lower_bound(rows.begin(), rows.end(), target,
                                        [](const auto& entry, std::string_view t) { return entry.first < t; });
    // A linear walk is enough to find the end, since it passes over only this target's own rows.
    // If the target is absent, first already sits on a different name or at the end, and the loop
    // stops at once.
    auto last = first;
    while (last != rows.end() && last->first == target) ++last;
    // The offset found in rows is applied to pointers, which is where the equal order of the two
    // vectors is relied on.
    return std::span<const KeyTipEntry* const>(pointers.data() + (first - rows.begin()), std::size_t(last - first));
  }
};

// The index is a function-local static, so the language guarantees it is built once even if
// several threads make the first call together. After that it is only read, and spans taken from
// it stay valid while the program runs.
const TargetRows& target_rows() {
  static const TargetRows index;
  return index;
}

}  // namespace

// Returns a view into the shared index, so repeated calls neither allocate nor copy rows. Tab and
// Submenu rows never appear here; walk keytip_table to reach those.
std::span<const KeyTipEntry* const> keytip_rows_of(std::string_view target) { return target_rows().of(target); }

std::span<const KeyTipEntry> keytip_table() { return TABLE; }

const KeyTipEntry* keytip_lookup(std::string_view keys) { return keytip_lookup(TABLE, keys); }

// A linear scan for an exact, case-sensitive match, so keys must be upper case like the table's.
// If a sequence occurred twice the earlier row would win. The result points into the table passed
// in and is null when nothing matches.
const KeyTipEntry* keytip_lookup(std::span<const KeyTipEntry> table, std::string_view keys) {
  for (const KeyTipEntry& row : table)
    if (row.keys == keys) return &row;
  return nullptr;
}

std::optional<std::string_view> find_longer_keytip(std::string_view prefix) { return find_longer_keytip(TABLE, prefix); }

// Returns the first row in table order that begins with the prefix and is strictly longer, not the
// shortest or the closest one. For "HF" that is HFI, since the submenu rows come before the
// commands. An empty prefix gives the table's first row.
std::optional<std::string_view> find_longer_keytip(std::span<const KeyTipEntry> table, std::string_view prefix) {
  for (const KeyTipEntry& row : table)
    if (row.keys.size() > prefix.size() && begins_with(row.keys, prefix)) return row.keys;
  return std::nullopt;
}

// Tells whether one row belongs to the target and, if so, gives its keys. It works on any row,
// including one from outside the built-in table, because it does not consult the index.
std::optional<std::string_view> keytip_row_matches(const KeyTipEntry& row, std::string_view target) {
  const std::optional<OwnedTarget> owner = owner_of(row);
  // Compares the two parts in place to avoid building a string. For the row HFDF the prefix has 7
  // characters and the name 4, so "dialog:find" with 11 passes the length test and then both
  // halves match. The length test also keeps the later substr within the target.
  if (owner && target.size() == owner->prefix.size() + owner->name.size() && begins_with(target, owner->prefix) &&
      target.substr(owner->prefix.size()) == owner->name)
    return row.keys;
  return std::nullopt;
}

// Tells whether a sequence is a step on the way to others and not an end in itself. The badge
// functions use it to decide which partial sequences may be shown.
bool keytip_expects_more(std::string_view keys) {
  // An exact row settles the answer before any prefix is considered. NZT is a command, so the
  // result is false even though NZTX extends it; HB is a submenu, so the result is true.
  if (const KeyTipEntry* row = keytip_lookup(keys)) return row->kind == K::Submenu;
  return keytip_prefix_exists(keys);
}

// Finds how far the user can be led towards one target without choosing between its sequences: the
// longest beginning shared by all its rows that extend typed. With "H" typed, "home.clearRules"
// has HLCE, HLCS and HLCT, which gives HLC.
std::optional<std::string_view> keytip_for_target(std::string_view typed, std::string_view target) {
  if (typed.empty()) return std::nullopt;
  std::optional<std::string_view> common;
  for (const KeyTipEntry* row : keytip_rows_of(target)) {
    const std::string_view keys = row->keys;
    // Rows on other paths must not take part. With "H" typed, "data.filter" counts only HSF;
    // letting AT in would cut the shared part to nothing.
    if (keys.size() <= typed.size() || !begins_with(keys, typed)) continue;
    if (!common) {
      common = keys;
      continue;
    }
    // Counts the leading characters both share. Each of them begins with typed, so n never falls
    // below typed.size(). HLCE against HLCS stops at 3, and HLCT then leaves HLC as it is.
    std::size_t n = 0;
    while (n < common->size() && n < keys.size() && (*common)[n] == keys[n]) ++n;
    common = common->substr(0, n);
  }
  // A shared part no longer than typed means the rows split at the very next key, so there is no
  // single answer. With "HB" typed, "home.borders" has HBA, HBB and more, which share only HB.
  if (!common || common->size() <= typed.size()) return std::nullopt;
  return common;
}

bool KeyTipSteps::contains(std::string_view s) const { return std::find(begin(), end(), s) != end(); }
// Keeps insertion order and silently ignores a repeated sequence or one that comes when the list
// is full. Callers cannot tell a dropped entry from a repeat, so the order in which they add
// decides what is kept.
void KeyTipSteps::add(std::string_view s) {
  if (count < items.size() && !contains(s)) items[count++] = s;
}

// Picks one badge for a control that stands for several targets. Sequences that need just one more
// key are preferred; failing those, it uses next steps that lead further. Among the choices, the
// one that begins the most candidate rows wins. Unlike keytip_for_target, it still answers when
// the rows split at the next key.
std::optional<std::string_view> keytip_for_group(std::string_view typed, std::span<const std::string_view> targets) {
  if (typed.empty()) return std::nullopt;
  // Candidates are walked twice rather than gathered, so that nothing is allocated.
  auto each_candidate = [&](auto&& visit) {
    // Visits in the order of targets, then table order, and this order settles ties below. A
    // target given twice has its rows visited twice, which also doubles their weight in the score.
    for (std::string_view target : targets)
      for (const KeyTipEntry* row : keytip_rows_of(target)) {
        const std::string_view keys = row->keys;
        if (keys.size() > typed.size() && begins_with(keys, typed)) visit(keys);
      }
  };
  KeyTipSteps short_list;
  each_candidate([&](std::string_view keys) {
    // One key more completes these sequences. With "N" typed, "insert.textBox" has NX, NZTX and
    // NZT, and only NX is listed here, so the longer ones are not offered.
    if (keys.size() == typed.size() + 1) short_list.add(keys);
  });
  if (short_list.count == 0)
    each_candidate([&](std::string_view keys) {
      // Reached only when no candidate is exactly one key longer, so every step cut here is a true
      // beginning of its row and never a whole sequence.
      const std::string_view step = keys.substr(0, typed.size() + 1);
      // A step that is itself a row of another kind than Submenu is skipped, because that sequence
      // already stands for something of its own and does not lead on.
      if (keytip_expects_more(step)) short_list.add(step);
    });
  if (short_list.count == 0) return std::nullopt;
  std::optional<std::string_view> best;
  int best_score = -1;
  for (std::string_view entry : short_list) {
    int score = 0;
    // Counts the candidates that each listed entry begins, itself included. With "NZ" typed,
    // "insert.textBox" lists NZT, which scores 2 through NZT and NZTX. This makes one further walk
    // over the candidates for each entry.
    each_candidate([&](std::string_view keys) { score += begins_with(keys, entry) ? 1 : 0; });
    // The strict comparison keeps the earliest entry on a tie: with "HU" typed, "formulas.autoSum"
    // has HUA, HUC, HUI and HUM at 1 each, and HUA stays. With "H" typed, "home.conditionalFormat"
    // and "home.clearRules" together give HL a score of 7, ahead of the single row under HF.
    if (score > best_score) {
      best = entry;
      best_score = score;
    }
  }
  return best;
}

// Collects every distinct next step that leads towards any of the targets, where keytip_for_group
// would choose one. An empty typed is accepted here, but a first letter that is a tab's own
// sequence, such as H, is then left out by keytip_expects_more.
KeyTipSteps keytip_prefixes_for_targets(std::string_view typed, std::span<const std::string_view> targets) {
  KeyTipSteps out;
  for (std::string_view target : targets)
    for (const KeyTipEntry* row : keytip_rows_of(target)) {
      const std::string_view keys = row->keys;
      // At least two more keys are required, so that the step is shorter than the row's full
      // sequence. A row just one key away is finished by that key and is no intermediate step.
      if (keys.size() < typed.size() + 2 || !begins_with(keys, typed)) continue;
      const std::string_view step = keys.substr(0, typed.size() + 1);
      // With "H" typed, all the "home.borders" rows yield HB, a submenu, and add keeps it once.
      // With "NZ" typed, NZTX yields NZT, which is a command and is therefore dropped.
      if (keytip_expects_more(step)) out.add(step);
    }
  return out;
}

// Returns whole sequences of one target, not the next step towards them, in table order. With "A"
// typed, "data.queriesConnections" gives AK, AO and APS. The list has a fixed capacity, so further
// rows would be left out without notice.
KeyTipSteps keytips_extending(std::string_view typed, std::string_view target) {
  KeyTipSteps out;
  if (typed.empty()) return out;
  for (const KeyTipEntry* row : keytip_rows_of(target)) {
    const std::string_view keys = row->keys;
    if (keys.size() > typed.size() && begins_with(keys, typed)) out.add(keys);
  }
  return out;
}

// Finds the sequence for one choice inside a menu, where many rows share a target and differ in
// their parameter. The target is compared with the row's bare name, so the "dialog:" prefix used
// by the index does not apply here.
std::optional<std::string_view> keytip_for_param(std::string_view typed, std::string_view target, std::string_view key,
                                                 std::string_view value) {
  if (typed.empty()) return std::nullopt;
  // Only a row exactly one key beyond typed counts, so the choice gets a badge once its menu has
  // been reached. For "home.borders" with preset "all", typed "HB" gives HBA, while typed "H"
  // gives nothing.
  for (const KeyTipEntry& row : TABLE)
    if (row.param_key == key && row.param_value == value && row.target == target && row.keys.size() == typed.size() + 1 &&
        begins_with(row.keys, typed))
      return row.keys;
  return std::nullopt;
}

// Returns the first sequence listed for the tab, which is why the order of the Tab rows matters:
// "Home" has H, E and O, and H is the one returned. An unknown tab name gives nothing.
std::optional<std::string_view> keytip_for_tab(std::string_view tab) {
  for (const KeyTipEntry& row : TABLE)
    if (row.kind == K::Tab && row.target == tab) return row.keys;
  return std::nullopt;
}

}  // namespace quorvel::ui::keytips
