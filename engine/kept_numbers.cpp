/*
 * Answers questions about object ids and table names from figures that are counted once per model
 * and then carried forward. Each query first drops figures of another model, then counts just the
 * kind it needs, so ids and table names are filled in independently. After a command has installed
 * its new model, follow_new_objects carries the figures over to it; without that call the next
 * query meets another model and counts afresh.
 */
#include "engine/kept_numbers.hpp"

#include "core/text.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

namespace {

constexpr std::string_view TABLE_STEM = "Table";

// The name is folded as table_name_taken folds it. The free number moves only upwards: with 1 and
// 3 noted it is 2, and noting 2 carries it to 4.
void kept_numbers_note_table(OpenWorkbook::TableNames& names, std::string_view name) {
  names.folded.insert(core::ascii_lower(name));
  if (const auto n = model::numbered_name(name, TABLE_STEM, "")) {
    names.numbers.insert(*n);
    while (names.numbers.contains(names.first_free)) ++names.first_free;
  }
}

OpenWorkbook::TableNames& kept_table_names(OpenWorkbook& book) {
  forget_other_models(book);
  OpenWorkbook::KeptNumbers& numbers = book.kept_numbers;
  if (!numbers.tables) {
    OpenWorkbook::TableNames& names = numbers.tables.emplace();
    names.first_free = 1;
    for (const model::SharedSheet& sheet : book.model->sheets) {
      for (const model::Table& t : sheet->tables) kept_numbers_note_table(names, t.name);
    }
  }
  return *numbers.tables;
}

}  // namespace

void forget_other_models(OpenWorkbook& book) {
  OpenWorkbook::KeptNumbers& numbers = book.kept_numbers;
  if (numbers.model == book.model) return;
  numbers.series.clear();
  numbers.largest_object_id.reset();
  numbers.tables.reset();
  numbers.model = book.model;
}

std::uint32_t next_object_id(OpenWorkbook& book) {
  forget_other_models(book);
  OpenWorkbook::KeptNumbers& numbers = book.kept_numbers;
  if (!numbers.largest_object_id) numbers.largest_object_id = model::largest_object_id(*book.model);
  // At UINT32_MAX adding one would wrap to 0, so the model's own search picks the id instead.
  if (*numbers.largest_object_id < UINT32_MAX) return *numbers.largest_object_id + 1;
  return model::next_object_id(*book.model);
}

bool table_name_taken(OpenWorkbook& book, std::string_view name) {
  return kept_table_names(book).folded.contains(core::ascii_lower(name));
}

std::string next_table_name(OpenWorkbook& book) {
  return std::string(TABLE_STEM) + std::to_string(kept_table_names(book).first_free);
}

// With 7 kept, the ids 8 to 10 make it 10, while 9 to 10 empty it.
void follow_object_ids(OpenWorkbook::KeptNumbers& numbers, std::pair<std::uint32_t, std::uint32_t> ids) {
  if (!numbers.largest_object_id) return;
  // Ids given past the largest one (or wrapped around) are counted again when next asked for.
  if (ids.first != *numbers.largest_object_id + 1 || ids.second < ids.first) {
    numbers.largest_object_id.reset();
  } else {
    numbers.largest_object_id = ids.second;
  }
}

void follow_new_objects(OpenWorkbook& book, const SharedWorkbook& before, std::optional<std::string_view> table,
                        std::optional<std::pair<std::uint32_t, std::uint32_t>> ids) {
  OpenWorkbook::KeptNumbers& numbers = book.kept_numbers;
  // Call this before any query on the new model: a query would already have moved the figures to
  // that model, and this then returns early.
  if (numbers.model != before) return;
  if (ids) follow_object_ids(numbers, *ids);
  if (table && numbers.tables) kept_numbers_note_table(*numbers.tables, *table);
  numbers.model = book.model;
}

}  // namespace quorvel::engine
