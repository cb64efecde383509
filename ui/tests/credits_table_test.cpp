// The About dialog's contributors table: its cell texts, the header clicks that sort it, the names
// as profile links that pass the link check, and the empty list this copy ships.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/dialogs/credits_table.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::credits_table_test {
namespace {

using platform::AccessNode;
using platform::InputEvent;
using platform::PointerButton;

// Only the user name and the line counts vary between tests; the fixed values let a whole row be
// written out as text. The last commit date and the deleted assets are not set here, which is why
// the formatted row ends in "-" and shows a zero for them.
ContributorRecord record(std::string user, std::uint64_t added, std::uint64_t deleted) {
  ContributorRecord r;
  r.user_name = std::move(user);
  r.merged_prs = 1234;
  r.commits = 12;
  r.lines_added = added;
  r.lines_deleted = deleted;
  r.assets_added = 2;
  r.first_commit = "2024-01-02T10:00:00Z";
  return r;
}

TEST(CreditsTable, CountsDeltasAndDates) {
  // The fourth value converts to CreditDelta before subtracting; in plain 64-bit unsigned
  // arithmetic, 0 minus UINT64_MAX would wrap round to 1. The minus sign's bytes stand in a
  // literal of their own because a hex escape would otherwise swallow the digits after it.
  const std::vector<std::pair<CreditDelta, std::string>> deltas = {
      {0, "+0"},
      {1234, "+1,234"},
      {-56, "\xE2\x88\x92" "56"},
      {CreditDelta(0) - CreditDelta(UINT64_MAX), "\xE2\x88\x92" "18,446,744,073,709,551,615"},
      {CreditDelta(UINT64_MAX), "+18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : deltas) EXPECT_EQ(format_signed_count(value), text);
  EXPECT_EQ(credit_line_delta(record("a", 0, UINT64_MAX)), CreditDelta(0) - CreditDelta(UINT64_MAX)) << "no overflow";
  EXPECT_EQ(credit_date("2024-01-02T10:00:00Z"), "2024-01-02");
  EXPECT_EQ(credit_date("2024-01"), "2024-01");
  EXPECT_EQ(credit_date(""), "-");
  // PRs and commits are printed without grouping while line counts are grouped, and the delta is
  // 1500 - 12 = 1488.
  EXPECT_EQ(format_credit_row(record("ann", 1500, 12)),
            "@ann: 1234 PRs, 12 commits, +1,500 / \xE2\x88\x92" "12 lines (\xCE\x94 +1,488), +2 / \xE2\x88\x92" "0 binary assets, "
            "2024-01-02 \xE2\x80\x93 -");
}

TEST(CreditsTable, NamesByTheChosenForm) {
  ContributorRecord r = record("ann", 0, 0);
  EXPECT_EQ(credit_shown_name(r, 1), "@ann") << "no display name: the user-name form";
  r.display_name = "Ann B.";
  r.real_name = "Ann Example";
  EXPECT_EQ(credit_shown_name(r, 0), "@ann");
  EXPECT_EQ(credit_shown_name(r, 1), "Ann B.");
  EXPECT_EQ(credit_shown_name(r, 2), "Ann Example");
}

TEST(CreditsTable, HeaderClicksChooseTheSortAndItsOrder) {
  CreditsView v;
  v.sort_column = 0;
  choose_credit_sort_column(v, 0);
  EXPECT_FALSE(v.ascending);
  // Choosing the column that already sorts flips the order; choosing another one sets that
  // column's own first order.
  choose_credit_sort_column(v, 0);
  EXPECT_TRUE(v.ascending) << "twice restores the first order";
  choose_credit_sort_column(v, 1);
  EXPECT_EQ(v.sort_column, 1);
  EXPECT_FALSE(v.ascending) << "counts start largest first";
  choose_credit_sort_column(v, 9);
  EXPECT_TRUE(v.ascending) << "dates start earliest first";
  // The ten columns are numbered 0 to 9, so 10 names none and the sort stays where it was.
  choose_credit_sort_column(v, 10);
  EXPECT_EQ(v.sort_column, 9);
}

TEST(CreditsTable, ProfileLinksArePercentEncodedAndChecked) {
  EXPECT_EQ(credit_profile_link("https://example.org/u/", "ann-b_c.d~"), "https://example.org/u/ann-b_c.d~");
  // Slash, question mark and hash are encoded so that a name cannot end its path segment or start
  // a query; the two UTF-8 bytes of the accented letter are encoded one by one.
  EXPECT_EQ(credit_profile_link("https://example.org/u/", "a b/../?x#\xC3\xA9"), "https://example.org/u/a%20b%2F..%2F%3Fx%23%C3%A9");
  EXPECT_EQ(credit_profile_link("", "ann"), std::nullopt) << "no address: no link";
  EXPECT_EQ(credit_profile_link("javascript:", "alert"), std::nullopt) << "refused by the link check";
  EXPECT_EQ(credit_profile_link("file:///etc/", "passwd"), std::nullopt);
  EXPECT_TRUE(credited_contributors().empty()) << "this copy ships no names";
}

TEST(CreditsTable, DrawsTheRowsAndSortsFromTheHeader) {
  std::vector<ContributorRecord> records = {record("ann", 5, 10), record("bob", 1, 0)};
  CreditsView view;
  std::vector<AccessNode> nodes;
  std::vector<std::string> opened;
  platform::LambdaApp app([&](platform::Context& ctx) {
    widgets::Area grid(ctx, platform::Id::fixed("credits_test"), ctx.screen_rect());
    credits_table_rows(grid, view, records, "https://example.org/u/");
    for (const std::string& url : ctx.output().open_urls) opened.push_back(url);
  });
  platform::Harness h(app, {1000, 400});
  auto frame = [&](std::vector<InputEvent> events = {}) {
    auto f = h.frame(std::move(events), 16);
    nodes.assign(f.accessibility.begin(), f.accessibility.end());
  };
  // The pointer leads into `nodes`, which the next frame refills, so a caller must copy what it
  // needs before drawing again.
  auto find = [&](std::string_view label) -> const AccessNode* {
    for (const AccessNode& n : nodes)
      if (n.label == label) return &n;
    return nullptr;
  };
  auto click = [&](std::string_view label) {
    const AccessNode* n = find(label);
    ASSERT_TRUE(n) << label;
    // The centre is copied before the first frame replaces the nodes. Press and release go in
    // separate frames, and a third draws the result.
    const platform::Vec2 at = n->rect.center();
    frame({InputEvent::moved(at), InputEvent::button_event(at, PointerButton::Primary, true)});
    frame({InputEvent::button_event(at, PointerButton::Primary, false)});
    frame();
  };
  frame();
  frame();
  // The arrow is part of the sorting header's label, so the plain text "PRs" is found only until
  // the click below makes it the sort column.
  EXPECT_TRUE(find("First \xE2\x96\xB2"));
  for (const std::string_view text : {"Name", "PRs", "Commits", "+LOC", "\xE2\x88\x92LOC", "\xCE\x94LOC", "+Bin", "\xE2\x88\x92" "Bin", "Last"})
    EXPECT_TRUE(find(text)) << text;
  EXPECT_TRUE(find("@ann"));
  // This is ann's delta, 5 added less 10 deleted; "+1" comes from bob's row.
  EXPECT_TRUE(find("\xE2\x88\x92" "5"));
  EXPECT_TRUE(find("+1"));
  EXPECT_TRUE(find("1,234"));
  EXPECT_TRUE(find("2024-01-02"));
  EXPECT_TRUE(find("-"));
  click("PRs");
  EXPECT_EQ(view.sort_column, 1);
  EXPECT_FALSE(view.ascending);
  EXPECT_TRUE(find("PRs \xE2\x96\xBC"));
  click("@bob");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/u/bob"}));
}

}  // namespace
}  // namespace quorvel::ui::credits_table_test
