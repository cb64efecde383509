#pragma once
// The About dialog: the product, its contributors and the models that helped build it.

#include <optional>
#include <span>
#include <vector>

#include "ui/dialogs/credits_table.hpp"
#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// The order the Contributors tab lists the records in under a view: by its sort column in its
// direction, ties by the shown name (without leading "@", lower-cased) ascending, then by the
// user name's bytes.
std::vector<const ContributorRecord*> sort_credit_records(std::span<const ContributorRecord> records, const CreditsView& view);
// The sort key of a shown name: leading "@" dropped, lower-cased.
std::string credit_name_key(std::string_view shown);
// "12.5%": a count's share of the total, one decimal; "0.0%" of a total of none.
std::string credit_percent(std::uint64_t commits, std::uint64_t total);
// The sum of the contributors' commits.
std::uint64_t credited_commit_total(std::span<const ContributorRecord> records);

// Its pages, in the order the tab row shows them and Ctrl+Tab walks them.
inline constexpr std::string_view ABOUT_TABS[] = {"About", "Contributors", "Models"};

std::optional<DialogState> build_about(UiApp& app, const Json& args, const DialogPreamble& preamble);
void draw_about(DialogBody& body);

}  // namespace quorvel::ui
