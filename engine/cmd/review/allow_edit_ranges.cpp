// Allow Edit Ranges: listing, adding, modifying and deleting a sheet's edit ranges, and unlocking a
// password-protected one for as long as the workbook stays open.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/review/edit_ranges.hpp"
#include "engine/cmd/review/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/password_hash.hpp"

namespace quorvel::engine::review {

namespace allow_edit_ranges_cpp {

constexpr std::string_view RANGES_ID = "review.allowEditRanges";

// Gives nullopt for a missing parameter and for one that is blank once trimmed, so callers treat a
// title of spaces as no title.
std::optional<std::string> trimmed_param(const Json& params, std::string_view key) {
  const auto text = get_str_param(params, key);
  if (!text) return std::nullopt;
  const std::string_view trimmed = core::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Titles that differ only in ASCII case name the same range, so "Budget" and "BUDGET" collide.
bool same_title(std::string_view a, std::string_view b) { return a.size() == b.size() && core::equals_ascii_nocase(a, b); }

// Returns the index of the first range whose title matches. A missing title and an unknown one
// give different errors, and the caller can use the index without a bounds check as long as it
// passed the same list.
core::Result<std::size_t, EngineError> find_edit_range(const std::vector<model::EditRange>& ranges,
                                                       const std::optional<std::string>& title) {
  if (!title) return core::Err{invalid_params(RANGES_ID, "missing `title`")};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (same_title(ranges[i].title, *title)) return i;
  }
  return core::Err{invalid_params_owned(std::string(RANGES_ID), "no range titled `" + *title + "`")};
}

// Tries Range1, Range2 and so on until one is free. With "Range1" and "range3" present, n = 1 is
// taken and n = 2 gives "Range2". The loop ends because a finite list can block only so many
// numbers.
std::string next_range_title(const std::vector<model::EditRange>& ranges) {
  for (std::uint64_t n = 1;; ++n) {
    std::string title = "Range" + std::to_string(n);
    if (std::none_of(ranges.begin(), ranges.end(), [&](const model::EditRange& r) { return same_title(r.title, title); })) {
      return title;
    }
  }
}

// The salt is random; the sheet and title are not needed to make it.
model::PasswordHash hash_range_password(std::string_view password) { return model::hash_new_password(password); }

EngineError title_taken(const std::string& title) {
  return invalid_params_owned(std::string(RANGES_ID), "a range titled `" + title + "` already exists");
}

}  // namespace allow_edit_ranges_cpp

using namespace allow_edit_ranges_cpp;

CommandResult allow_edit_ranges(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const std::string action(get_str_param(params, "action").value_or("list"));
  // Used as the new range's title by add, and as the key to an existing range by modify, delete
  // and unlock.
  const std::optional<std::string> title = trimmed_param(params, "title");
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t s = *sheet_index;
  const model::Sheet& sheet = *book->model->sheets[s];
  const std::vector<model::EditRange>& ranges = sheet.edit_ranges;
  const bool changes = action == "add" || action == "modify" || action == "delete";
  // Changes are refused while the sheet is protected, whereas list and unlock still work then.
  if (changes && sheet.protection) return core::Err{EngineError::message("Unprotect the sheet to change its edit ranges.")};
  // Rejecting unknown actions here is what lets the end of the function assume unlock without
  // testing for it.
  if (!changes && action != "list" && action != "unlock") {
    return core::Err{invalid_params_owned(std::string(RANGES_ID), "unknown action `" + action + "`")};
  }
  // Looks up the workbook and sheet again on each call, so that after a commit the answer comes
  // from the edited sheet and not from the references taken above.
  auto listing = [&engine, s]() -> CommandResult {
    const OpenWorkbook& now = *engine.active_book();
    const model::Sheet& current = *now.model->sheets[s];
    return edit_ranges_to_json(current, current.edit_ranges, now);
  };
  if (action == "list") return listing();

  // Replaces the sheet's whole list inside one transaction, then answers with the new listing.
  // Callers build `next` from a copy, so a failure before this point leaves the sheet's list as it
  // was.
  auto commit = [&](std::vector<model::EditRange> next) -> CommandResult {
    auto done = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
      auto target = sheet_mut_or_error(tx.workbook, s);
      if (!target.ok()) return core::Err{target.error()};
      (*target)->edit_ranges = std::move(next);
      return Json(nullptr);
    });
    if (!done.ok()) return done;
    return listing();
  };

  if (action == "add") {
    const std::string new_title = title.value_or(next_range_title(ranges));
    // This matters for a title the caller gave; a generated one is already free.
    if (std::any_of(ranges.begin(), ranges.end(), [&](const model::EditRange& r) { return same_title(r.title, new_title); })) {
      return core::Err{title_taken(new_title)};
    }
    auto rects = resolve_ranges_arg(engine, params);
    if (!rects.ok()) return core::Err{rects.error()};
    model::EditRange added{new_title, std::move(*rects), std::nullopt, std::nullopt};
    // An empty password is the same as none: the range is stored without a verifier and is listed
    // as unlocked.
    if (const auto password = get_str_param(params, "password"); password && !password->empty()) {
      added.password = hash_range_password(*password);
    }
    std::vector<model::EditRange> next = ranges;
    next.push_back(std::move(added));
    return commit(std::move(next));
  }

  // Modify, delete and unlock all need an existing range, so the title is required from here on.
  auto found = find_edit_range(ranges, title);
  if (!found.ok()) return core::Err{found.error()};
  const std::size_t at = *found;

  if (action == "delete") {
    std::vector<model::EditRange> next = ranges;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(at));
    return commit(std::move(next));
  }

  if (action == "modify") {
    model::EditRange copy = ranges[at];
    if (const std::optional<std::string> new_title = trimmed_param(params, "newTitle")) {
      for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Skipping the range itself allows a change of case alone, such as "budget" to "Budget".
        if (i != at && same_title(ranges[i].title, *new_title)) return core::Err{title_taken(*new_title)};
      }
      copy.title = *new_title;
    }
    // Three cases: no `password` keeps the stored verifier, an empty one removes it, and any other
    // text replaces it with a new hash.
    if (const auto password = get_str_param(params, "password")) {
      if (password->empty()) {
        copy.password.reset();
      } else {
        copy.password = hash_range_password(*password);
      }
    }
    // The key is tested first so that a modify without `range` keeps the cells the range already
    // covers.
    if (params.is_object() && params.contains("range")) {
      auto rects = resolve_ranges_arg(engine, params);
      if (!rects.ok()) return core::Err{rects.error()};
      copy.ranges = std::move(*rects);
    }
    std::vector<model::EditRange> next = ranges;
    next[at] = std::move(copy);
    return commit(std::move(next));
  }

  // unlock
  const model::EditRange& range = ranges[at];
  // Without a password there is nothing to unlock, and the listing already reports the range as
  // unlocked.
  if (!range.password) return listing();
  // A missing password is checked as empty text. An error means that the check itself failed,
  // while false means that the password did not match.
  auto matched = model::verify_password_hash(get_str_param(params, "password").value_or(""), *range.password);
  if (!matched.ok()) return core::Err{EngineError::message(matched.error())};
  if (!matched.value()) return core::Err{EngineError::message("The password you supplied is not correct.")};
  // The sheet name and title together form the key that edit_ranges_to_json searches for, so both
  // places must build it alike.
  const UnlockedRange pair{sheet.name, range.title};
  // The unlock is recorded on the open workbook, outside the model and without a transaction.
  // Unlocking the same range twice leaves one entry.
  if (std::find(book->unlocked_ranges.begin(), book->unlocked_ranges.end(), pair) == book->unlocked_ranges.end()) {
    book->unlocked_ranges.push_back(pair);
  }
  return listing();
}

}  // namespace quorvel::engine::review
