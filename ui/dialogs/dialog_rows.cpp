// The dialog rows of every family, joined in a fixed order.

#include "ui/dialogs/dialog_rows.hpp"

#include <algorithm>

namespace quorvel::ui {

// Joins the rows of all families into one constant table kept in a function-local static, so the
// spans and row pointers handed out here stay valid until static objects are destroyed at exit.
std::span<const DialogRow> dialog_rows() {
  static const std::vector<DialogRow> rows = [] {
    std::vector<DialogRow> all;
    for (auto family : {file_dialogs, edit_dialogs, format_dialogs, sheet_dialogs, insert_dialogs, chart_dialogs,
                        data_dialogs, review_dialogs, app_dialogs, pane_dialogs, protection_dialogs, name_dialogs,
                        spelling_dialogs, automation_dialogs}) {
      std::vector<DialogRow> part = family();
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return rows;
}

const DialogRow* find_dialog(std::string_view name) {
  const std::span<const DialogRow> rows = dialog_rows();
  // The search follows the joined order, so of two rows with the same name the earlier one is
  // returned.
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const DialogRow& row) { return row.name == name; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace quorvel::ui
