// The About dialog: its three tabs, the sorted contributors and the models table.

#include "ui/dialogs/about_dialogs.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;
using widgets::Rect;

// Builds the About dialog's state and draws its three pages afresh on each call. build_about picks
// the opening tab, draw_about runs the tab row and then hands the body to one page function. The
// Contributors page loads its view from the toolkit's memory, lets its controls change a local
// copy, sorts and lists the records by that copy, and stores it again at the end. The Models page
// takes its percentages from the same commit total that the Contributors heading shows.
constexpr std::string_view ABOUT_VERSION = "0.9.6";

struct AboutSortColumn {
  std::string_view long_title, short_title;
};
// The index is the column number held in sort_column and switched on in about_compare, so the
// order here, the cases there and the menu's count of ten must change together. "Bin" is a
// separate literal because its B would otherwise be read as another digit of the hex escape before
// it.
constexpr AboutSortColumn ABOUT_SORT_COLUMNS[] = {
    {"Name (A\xE2\x80\x93Z)", "Name"}, {"Merged PRs", "PRs"},
    {"Commits", "Commits"},            {"Lines added", "+LOC"},
    {"Lines deleted", "\xE2\x88\x92LOC"}, {"Line delta", "\xCE\x94LOC"},
    {"Binary assets added", "+Bin"},   {"Binary assets removed", "\xE2\x88\x92" "Bin"},
    {"First commit", "First"},         {"Last commit", "Last"},
};

// The Contributors tab's view, kept in the toolkit's memory so that it outlasts the dialog.
struct AboutCreditsView {
  CreditsView view;
  bool table = false;  // else the grab bag
};
// One fixed id serves both the load and the store in contributors_tab; if the two differed, the
// choices would be lost.
Id about_view_id() { return Id::fixed("credits_view"); }

// -1, 0 or 1 by the record's value in a column.
int about_compare(const ContributorRecord& a, const ContributorRecord& b, std::uint8_t column, std::uint8_t name_form) {
  // Needs nothing but "<", so the same lambda compares counts, signed or not, and strings.
  const auto three = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
  switch (column) {
    case 0: return three(credit_name_key(credit_shown_name(a, name_form)), credit_name_key(credit_shown_name(b, name_form)));
    case 1: return three(a.merged_prs, b.merged_prs);
    case 2: return three(a.commits, b.commits);
    case 3: return three(a.lines_added, b.lines_added);
    case 4: return three(a.lines_deleted, b.lines_deleted);
    case 5: return three(credit_line_delta(a), credit_line_delta(b));
    case 6: return three(a.assets_added, b.assets_added);
    case 7: return three(a.assets_removed, b.assets_removed);
    // Takes 8 as the first commit and any other number as the last, which agrees with the clamp to
    // 9 on the sort list's title.
    default: {
      const std::string& x = column == 8 ? a.first_commit : a.last_commit;
      const std::string& y = column == 8 ? b.first_commit : b.last_commit;
      // Two empty dates fall through and compare equal. The rank holds for ascending order;
      // sort_credit_records reverses it when descending, which puts undated records first.
      if (x.empty() != y.empty()) return x.empty() ? 1 : -1;  // no date after every date
      return three(x, y);
    }
  }
}

void about_tab(DialogBody& body) {
  Area& area = body.area;
  widgets::form_label(area, widgets::tr(area.ctx(), "Ombrisk"), true, 18);
  widgets::form_label(area, widgets::tr(area.ctx(), "Based on the Quorvel open-source project."));
  char version[32];
  // A string_view need not end in a null byte, so its length is passed as the precision.
  std::snprintf(version, sizeof version, "Version %.*s", int(ABOUT_VERSION.size()), ABOUT_VERSION.data());
  widgets::form_label(area, version);
  area.space(4);
  widgets::wrapped_label(area, "Ombrisk Dozev is a clean-room, open-source spreadsheet for the desktop. Part of Sevrano.");
}

void contributors_tab(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  // This is a copy: edits below touch only the local state until the last line writes it back.
  AboutCreditsView state = ctx.memory().get_or<AboutCreditsView>(about_view_id(), {});
  CreditsView& view = state.view;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    widgets::form_label(row, widgets::tr(row.ctx(), "Show"));
    constexpr std::string_view names[] = {"Username", "Display name", "Real name"};
    for (std::uint8_t i = 0; i < 3; ++i)
      if (widgets::selectable(row, row.id().with("name_form").with(std::uint64_t(i)), widgets::tr(ctx, names[i]), view.name_form == i))
        view.name_form = i;
    widgets::form_label(row, widgets::tr(row.ctx(), "Sort"));
    const Id sort = Id::fixed("credits_sort");
    const platform::Response face = widgets::drop_down_face(row, sort, widgets::tr(ctx, ABOUT_SORT_COLUMNS[std::min<std::uint8_t>(view.sort_column, 9)].long_title), 170);
    widgets::menu_popup(ctx, sort.with("list"), face, false, [&](Area& menu) {
      for (std::uint8_t i = 0; i < 10; ++i)
        if (widgets::menu_row(menu, widgets::tr(ctx, ABOUT_SORT_COLUMNS[i].long_title), std::nullopt, view.sort_column == i ? "\xE2\x9C\x93" : "", 170).clicked) {
          view.sort_column = i;
          // Picking a column also resets the direction, even if it was already chosen: names and
          // dates start ascending, counts start with the largest.
          view.ascending = i == 0 || i == 8 || i == 9;
        }
    });
    const platform::Response flip =
        widgets::push_button(row, row.id().with("direction"), view.ascending ? "\xE2\x96\xB2" : "\xE2\x96\xBC");
    ctx.tooltip(flip, "Reverse the order");
    if (flip.clicked) view.ascending = !view.ascending;
  });
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (widgets::selectable(row, row.id().with("grab_bag"), widgets::tr(row.ctx(), "Grab bag"), !state.table)) state.table = false;
    if (widgets::selectable(row, row.id().with("table"), widgets::tr(row.ctx(), "Table"), state.table)) state.table = true;
  });
  const std::span<const ContributorRecord> records = credited_contributors();
  // Sorted after the controls have run, so a changed column or direction shows in this same pass.
  // The pointers lead into records, and nothing is copied yet.
  const std::vector<const ContributorRecord*> sorted = sort_credit_records(records, view);
  char heading[96];
  std::snprintf(heading, sizeof heading, "%zu contributors \xC2\xB7 %s commits", records.size(),
                format_grouped_count(credited_commit_total(records)).c_str());
  widgets::form_label(area, heading);
  widgets::separator(area);
  if (sorted.empty()) {
    widgets::form_label(area, widgets::tr(area.ctx(), "No contributor data was built into this copy."));
  } else if (state.table) {
    // The table takes whole records rather than pointers, so they are copied here in sorted order.
    std::vector<ContributorRecord> rows;
    for (const ContributorRecord* r : sorted) rows.push_back(*r);
    credits_table_rows(area, view, rows, {});
  } else {
    widgets::control_row(area, 20, [&](Area& row) {
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) widgets::form_label(row, widgets::tr(row.ctx(), "\xC2\xB7"));
        const Rect r = widgets::form_label(row, credit_shown_name(*sorted[i], view.name_form));
        // The id comes from the position in the list, so after a re-sort the same id belongs to
        // whichever contributor now stands there.
        ctx.tooltip(ctx.interact(r, row.id().with(i), platform::SenseHover), format_credit_row(*sorted[i]));
      }
    }, 6);
  }
  // Must stay after every control and reachable on every path: an early return above would drop
  // the changes made in this pass.
  ctx.memory().get_or<AboutCreditsView>(about_view_id(), {}) = state;
}

void models_tab(DialogBody& body) {
  Area& area = body.area;
  const std::span<const CreditedModel> models = credited_models();
  // The share is taken of the contributors' commits, not of the models' own sum, so the column
  // need not add up to 100%.
  const std::uint64_t total = credited_commit_total(credited_contributors());
  constexpr std::string_view headers[] = {"Company", "Model", "Version", "Commits", "% of all commits", "Lines +/\xE2\x88\x92"};
  constexpr float widths[] = {100, 120, 70, 75, 140, 120};
  // Takes exactly six cells, matched by index to widths. Header and data rows both go through it,
  // which keeps the columns aligned.
  const auto line = [&](const std::string_view (&cells)[6], bool strong) {
    widgets::control_row(area, 20, [&](Area& row) {
      for (std::size_t i = 0; i < 6; ++i) {
        const Rect r = row.allocate({widths[i], 20});
        Area cell = row.child(r, widgets::Flow::LeftToRight);
        widgets::form_label(cell, cells[i], strong);
      }
    }, 0);
  };
  line(headers, true);
  for (const CreditedModel& m : models) {
    // These strings are named because cells holds only views of them; temporaries would be gone
    // before line draws the row.
    const std::string commits = format_grouped_count(m.commits), share = credit_percent(m.commits, total);
    const std::string lines =
        core::concat("+", format_grouped_count(m.lines_added), " / \xE2\x88\x92", format_grouped_count(m.lines_deleted));
    const std::string_view cells[6] = {m.company, m.model, m.version, commits, share, lines};
    line(cells, false);
  }
}

}  // namespace

// "@@Ann" and "ann" both give "ann", and a name made only of "@" gives an empty key.
std::string credit_name_key(std::string_view shown) {
  while (!shown.empty() && shown.front() == '@') shown.remove_prefix(1);
  return core::fold_case(shown);
}

std::vector<const ContributorRecord*> sort_credit_records(std::span<const ContributorRecord> records, const CreditsView& view) {
  std::vector<const ContributorRecord*> out;
  for (const ContributorRecord& r : records) out.push_back(&r);
  // The direction applies to the chosen column only. With commits descending, Bo 5, Al 5 and Cy 9
  // come out as Cy, Al, Bo: the tie still runs from A to Z. Records equal even in user name keep
  // their input order.
  std::stable_sort(out.begin(), out.end(), [&](const ContributorRecord* a, const ContributorRecord* b) {
    const int primary = about_compare(*a, *b, view.sort_column, view.name_form);
    if (primary != 0) return view.ascending ? primary < 0 : primary > 0;
    const int names = about_compare(*a, *b, 0, view.name_form);
    if (names != 0) return names < 0;
    return a->user_name < b->user_name;
  });
  return out;
}

std::string credit_percent(std::uint64_t commits, std::uint64_t total) {
  char text[40];
  // 1 of 8 gives "12.5%". Converting to double before multiplying by 100 avoids integer overflow,
  // and the zero test avoids dividing by zero.
  std::snprintf(text, sizeof text, "%.1f%%", total == 0 ? 0.0 : double(commits) * 100.0 / double(total));
  return text;
}

std::uint64_t credited_commit_total(std::span<const ContributorRecord> records) {
  std::uint64_t total = 0;
  for (const ContributorRecord& r : records) total += r.commits;
  return total;
}

std::optional<DialogState> build_about(UiApp&, const Json& args, const DialogPreamble&) {
  DialogState s = new_dialog_state("about", "About Ombrisk", Json::object());
  const Json tab = dialog_arg(args, "tab");
  // The match is exact and case-sensitive. get runs only once tab has equalled a string, so a
  // missing or non-string argument falls back to "About" without throwing.
  s.tab = tab == "Contributors" || tab == "Models" ? tab.get<std::string>() : "About";
  return s;
}

void draw_about(DialogBody& body) {
  Area& area = body.area;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    // The pages are one group: the arrows turn them, the keyboard going with the page.
    const Id tabs = row.id().with("tab");
    // The arrow keys are handled before the tabs are drawn, so the highlight below already follows
    // the new page. Both use the tabs id as their base.
    if (const std::optional<std::size_t> to = widgets::arrow_step(row.ctx(), tabs, std::size(ABOUT_TABS)))
      body.state.tab = std::string(ABOUT_TABS[*to]);
    for (std::size_t i = 0; i < std::size(ABOUT_TABS); ++i)
      if (widgets::selectable(row, tabs.with(i), widgets::tr(row.ctx(), ABOUT_TABS[i]), body.state.tab == ABOUT_TABS[i]))
        body.state.tab = std::string(ABOUT_TABS[i]);
  });
  widgets::separator(area);
  // Read after the tab row, so a page change takes effect in this pass; any other tab text draws
  // the About page.
  if (body.state.tab == "Contributors") contributors_tab(body);
  else if (body.state.tab == "Models") models_tab(body);
  else about_tab(body);
}

}  // namespace quorvel::ui
