/*
 * Draws the contributors table afresh on each call and builds the texts its cells show. The
 * drawing routine lays out the header and then the records, and both take their positions from one
 * list of column widths. A header click changes only the view, so the caller must order the
 * records by that view before the next drawing. The name cell combines the chosen name form, the
 * profile link and a hover summary, while the other cells go through the count and date
 * formatters. A clicked link is queued in the context's output and not opened here.
 */
#include "ui/dialogs/credits_table.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "display/link_target.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui {

namespace {

using platform::Anchor;
using platform::Rect;
using platform::Vec2;

// `width` is the distance from one column's left edge to the next, so it includes the gap between
// cells.
struct CreditColumn {
  std::string_view header, hover;
  float width;
};
// The position in this list is the column number used by `sort_column`, by the default directions
// in `choose_credit_sort_column` and by the switch that fills the cells, so a reordering must
// change them together. The "Bin" literal is split after its escape because B is a hex digit and
// would be read as part of it.
constexpr CreditColumn CREDIT_COLUMNS[] = {
    {"Name", "Name (A\xE2\x80\x93Z)", 150},
    {"PRs", "Merged PRs", 56},
    {"Commits", "Commits", 70},
    {"+LOC", "Lines added", 72},
    {"\xE2\x88\x92LOC", "Lines deleted", 72},
    {"\xCE\x94LOC", "Line delta", 76},
    {"+Bin", "Binary assets added", 52},
    {"\xE2\x88\x92" "Bin", "Binary assets removed", 52},
    {"First", "First commit", 84},
    {"Last", "Last commit", 84},
};
constexpr float CREDIT_ROW_HEIGHT = 22;
constexpr std::string_view MINUS = "\xE2\x88\x92";

// Digits of a count without grouping.
std::string credits_plain(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::span<const ContributorRecord> credited_contributors() { return {}; }

std::string format_signed_count(CreditDelta value) {
  const bool negative = value < 0;
  // One is added before negating and again afterwards in unsigned arithmetic, so that even the
  // lowest 128-bit value does not overflow. For -56: -(-56 + 1) is 55, and 55 + 1 is 56.
  const unsigned __int128 magnitude = negative ? (unsigned __int128)(-(value + 1)) + 1 : (unsigned __int128)value;
  // A delta of two 64-bit counts has a magnitude below 2^64.
  const std::uint64_t m = magnitude > UINT64_MAX ? UINT64_MAX : std::uint64_t(magnitude);
  return (negative ? std::string(MINUS) : std::string("+")) + format_grouped_count(m);
}

// The result points into `time` or at a literal, so it must not outlive the caller's string.
// "2024-01-02T10:00:00Z" gives "2024-01-02"; the cut counts bytes, which suits ASCII times.
std::string_view credit_date(std::string_view time) {
  if (time.empty()) return "-";
  return time.size() > 10 ? time.substr(0, 10) : time;
}

std::string format_credit_row(const ContributorRecord& r) {
  // Only the line counts are grouped here; 1500 commits read "1500" in this text.
  std::string out = "@" + r.user_name + ": " + credits_plain(r.merged_prs) + " PRs, " + credits_plain(r.commits) + " commits, +" +
                    format_grouped_count(r.lines_added) + " / " + std::string(MINUS) + format_grouped_count(r.lines_deleted) +
                    " lines (\xCE\x94 " + format_signed_count(credit_line_delta(r)) + "), +" + credits_plain(r.assets_added) + " / " +
                    std::string(MINUS) + credits_plain(r.assets_removed) + " binary assets, ";
  out += credit_date(r.first_commit);
  out += " \xE2\x80\x93 ";
  out += credit_date(r.last_commit);
  return out;
}

// A form whose name is absent, or a form above 2, falls through to the user name.
std::string credit_shown_name(const ContributorRecord& r, std::uint8_t name_form) {
  if (name_form == 1 && r.display_name) return *r.display_name;
  if (name_form == 2 && r.real_name) return *r.real_name;
  return "@" + r.user_name;
}

std::optional<std::string> credit_profile_link(std::string_view profile_address, std::string_view user_name) {
  // Without a user name the link would be the bare address, so that case gives none as well.
  if (profile_address.empty() || user_name.empty()) return std::nullopt;
  std::string link(profile_address);
  static constexpr char HEX[] = "0123456789ABCDEF";
  // The byte must be unsigned: with a signed char, bytes from 0x80 up would give a negative index
  // into HEX. A space becomes "%20", and the two bytes of "é" become "%C3%A9".
  for (const unsigned char c : user_name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                       c == '_' || c == '~';
    if (plain) {
      link.push_back(char(c));
    } else {
      link.push_back('%');
      link.push_back(HEX[c >> 4]);
      link.push_back(HEX[c & 15]);
    }
  }
  // The check runs on the finished link, so it covers the address and the name together, and the
  // text returned is the checker's own.
  const display::LinkTarget target = display::validate_link_target(link);
  if (!std::holds_alternative<display::LinkExternal>(target)) return std::nullopt;
  return std::get<display::LinkExternal>(target).text;
}

void choose_credit_sort_column(CreditsView& view, std::uint8_t column) {
  if (column > 9) return;
  // The flip returns before the default direction is set. From the initial view (8, ascending), a
  // click on 2 gives descending, a second click on 2 ascending, and a click on 8 ascending again.
  if (column == view.sort_column) {
    view.ascending = !view.ascending;
    return;
  }
  view.sort_column = column;
  view.ascending = column == 0 || column == 8 || column == 9;
}

void credits_table_rows(widgets::Area& grid, CreditsView& view, std::span<const ContributorRecord> records,
                        std::string_view profile_address) {
  platform::Context& ctx = grid.ctx();
  const theme::ThemeColors t = theme::theme_colors(ctx);
  // The id is fixed and does not depend on `grid`, so two of these tables in one frame would share
  // their ids.
  const platform::Id table = platform::Id::fixed("credits_table");
  const platform::FamilyId plain = widgets::ui_family(ctx), strong = widgets::ui_family(ctx, true);
  float width = 0;
  for (const CreditColumn& c : CREDIT_COLUMNS) width += c.width;
  // The header: one button a column, the sort column's with its arrow.
  {
    const Rect line = grid.allocate({width, CREDIT_ROW_HEIGHT + 4});
    float x = line.min.x;
    for (std::uint8_t i = 0; i < std::size(CREDIT_COLUMNS); ++i) {
      const CreditColumn& column = CREDIT_COLUMNS[i];
      // The cell ends 4 short of the next column: the first spans 0 to 146 and the second starts
      // at 150.
      const Rect cell{{x, line.min.y}, {x + column.width - 4, line.max.y}};
      x += column.width;
      const platform::Response r =
          ctx.interact(cell, table.with("header").with(std::uint64_t(i)), platform::SenseClick | platform::SenseFocus);
      std::array<char, 32> text{};
      // The arrow with its space takes 4 bytes, so keeping 5 back means it fits in the buffer
      // after a header of any length.
      std::size_t n = std::min(column.header.size(), text.size() - 5);
      std::copy_n(column.header.data(), n, text.data());
      if (i == view.sort_column) {
        const std::string_view arrow = view.ascending ? " \xE2\x96\xB2" : " \xE2\x96\xBC";
        std::copy(arrow.begin(), arrow.end(), text.data() + n);
        n += arrow.size();
      }
      const std::string_view caption(text.data(), n);
      platform::Painter p = grid.painter();
      p.rect_filled(cell, r.hovered || ctx.has_focus(r.id) ? t.hover_bg : t.input_bg, platform::CornerRadii::same(3));
      p.with_clip(cell).text({cell.min.x + 6, cell.center().y}, Anchor::LeftCenter, caption, strong, 12, t.text);
      ctx.tooltip(r, column.hover);
      ctx.accessible(r.id, "button", caption, i == view.sort_column, cell);
      // The click is applied after this cell is drawn, so its own arrow changes on the next
      // drawing.
      if (r.clicked) choose_credit_sort_column(view, i);
    }
  }
  // The rows, striped.
  for (std::size_t row = 0; row < records.size(); ++row) {
    const ContributorRecord& rec = records[row];
    const Rect line = grid.allocate({width, CREDIT_ROW_HEIGHT});
    platform::Painter p = grid.painter();
    if (row % 2 == 1) p.rect_filled(line, t.hover_bg);
    float x = line.min.x;
    for (std::uint8_t i = 0; i < std::size(CREDIT_COLUMNS); ++i) {
      const Rect cell{{x + 6, line.min.y}, {x + CREDIT_COLUMNS[i].width - 4, line.max.y}};
      x += CREDIT_COLUMNS[i].width;
      platform::Painter clipped = p.with_clip(cell);
      if (i == 0) {
        const std::string name = credit_shown_name(rec, view.name_form);
        const std::optional<std::string> link = credit_profile_link(profile_address, rec.user_name);
        // The id follows the row's position, not the contributor, so after a new sort the same id
        // belongs to whoever stands in that row. A name without a link senses hovering only, which
        // still serves its tooltip.
        const platform::Response r = ctx.interact(cell, table.with("name").with(std::uint64_t(row)),
                                                  link ? platform::SenseClick | platform::SenseFocus : platform::SenseHover);
        const Rect drawn = clipped.text({cell.min.x, cell.center().y}, Anchor::LeftCenter, name, plain, 12.5f, link ? t.accent_text : t.text);
        // The underline uses the rectangle of the drawn text, so it is as long as the name and not
        // as wide as the cell.
        if (link && (r.hovered || ctx.has_focus(r.id))) clipped.line({drawn.min.x, drawn.max.y}, {drawn.max.x, drawn.max.y}, platform::Stroke{1, t.accent_text});
        ctx.tooltip(r, format_credit_row(rec));
        ctx.accessible(r.id, link ? "link" : "label", name, false, cell);
        if (link && r.clicked) ctx.output().open_urls.push_back(*link);
        continue;
      }
      std::string text;
      // Column 0 has already left through `continue`, so the default case stands for column 9
      // alone.
      switch (i) {
        case 1: text = format_grouped_count(rec.merged_prs); break;
        case 2: text = format_grouped_count(rec.commits); break;
        case 3: text = format_grouped_count(rec.lines_added); break;
        case 4: text = format_grouped_count(rec.lines_deleted); break;
        case 5: text = format_signed_count(credit_line_delta(rec)); break;
        case 6: text = format_grouped_count(rec.assets_added); break;
        case 7: text = format_grouped_count(rec.assets_removed); break;
        case 8: text = credit_date(rec.first_commit); break;
        default: text = credit_date(rec.last_commit); break;
      }
      clipped.text({cell.min.x, cell.center().y}, Anchor::LeftCenter, text, plain, 12.5f, t.text);
      // With ten columns, row * 10 + i is unique: row 3, column 4 gives 34. The factor has to grow
      // with the number of columns.
      ctx.accessible(table.with("cell").with(std::uint64_t(row * 10 + i)), "label", text, false, cell);
    }
  }
}

}  // namespace quorvel::ui
