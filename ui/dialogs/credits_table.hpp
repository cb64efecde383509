#pragma once
// The contributors table of the About dialog: ten columns (name, merged PRs, commits, lines added
// and deleted, their delta, binary assets added and removed, first and last commit) under a row of
// header buttons that choose the sort column and flip the order. The dialog sorts the records; the
// body draws them in the order given. This copy ships no contributor records.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/widgets/area.hpp"

namespace quorvel::ui {

struct ContributorRecord {
  std::string user_name;
  std::optional<std::string> display_name, real_name;
  std::string first_commit, last_commit;  // ISO 8601 times, ASCII
  std::uint64_t merged_prs = 0, commits = 0, lines_added = 0, lines_deleted = 0, assets_added = 0, assets_removed = 0;
};

// The records built into this copy: none.
std::span<const ContributorRecord> credited_contributors();

// The signed difference of two counts, which needs one bit more than either.
using CreditDelta = __int128;
inline CreditDelta credit_line_delta(const ContributorRecord& r) { return CreditDelta(r.lines_added) - CreditDelta(r.lines_deleted); }
// "+1,234" for zero or more, "−56" (U+2212) below zero.
std::string format_signed_count(CreditDelta value);
// The hover text of a contributor's name: "@user: 3 PRs, 12 commits, +1,024 / −12 lines (Δ +1,012), +1 / −0
// binary assets, 2024-01-02 – 2024-03-04".
std::string format_credit_row(const ContributorRecord& r);
// The date cell: the first ten characters of a longer time, the whole of a shorter one, "-" for none.
std::string_view credit_date(std::string_view time);
// The name a row shows: 0 "@" + the user name; 1 the display name, 2 the real name, each when the
// record has one, else the user-name form.
std::string credit_shown_name(const ContributorRecord& r, std::uint8_t name_form);
// The address of a contributor's profile: `profile_address` followed by the user name
// percent-encoded (every byte but letters, digits and "-._~"); none when the address is empty or
// the result is no address the host may open.
std::optional<std::string> credit_profile_link(std::string_view profile_address, std::string_view user_name);

// The view the About dialog keeps: the name form (0-2), the sort column (0-9) and the order.
struct CreditsView {
  std::uint8_t name_form = 0;
  std::uint8_t sort_column = 8;
  bool ascending = true;
};
// The header click rule: the sort column again flips the order; another column becomes the sort
// column, ascending for the name and the dates (0, 8, 9) and descending for the counts.
void choose_credit_sort_column(CreditsView& view, std::uint8_t column);

// Draws the header row and one row per record into the "credits_table" grid, in `grid`. A click on
// a header changes `view`; a click on a name opens its profile page when it has one (through the
// window's list of addresses to open).
void credits_table_rows(widgets::Area& grid, CreditsView& view, std::span<const ContributorRecord> records,
                        std::string_view profile_address);

}  // namespace quorvel::ui
