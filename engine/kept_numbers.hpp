#pragma once
// Numbers and names a book's commands keep for the model they install, so that adding object after
// object (sheets, tables, pictures) reads no other object: the largest object id and the names of
// the tables. They are of one model (`OpenWorkbook::kept_numbers.model`) and counted again in one
// pass whenever the book's model is another one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/open_workbook.hpp"

namespace quorvel::engine {

// Empties the kept numbers when they are of another model than the book's.
void forget_other_models(OpenWorkbook& book);
// The first id for new objects of the book, as model::next_object_id gives it: one more than the
// largest id, kept for the book's model.
std::uint32_t next_object_id(OpenWorkbook& book);
// Whether a table of the book is named `name` (ASCII case ignored), as model::find_table finds.
bool table_name_taken(OpenWorkbook& book, std::string_view name);
// "Table" + the smallest n >= 1 that no table of the book is named, as default_table_name gives it.
std::string next_table_name(OpenWorkbook& book);
// The ids the objects of a command took: the kept largest one follows when they come right after
// it, else it is counted again when next asked for.
void follow_object_ids(OpenWorkbook::KeptNumbers& numbers, std::pair<std::uint32_t, std::uint32_t> ids);
// Keeps the numbers for the model the book now has, made from `before` by a command that added one
// table named `table` (none: no table) and gave its objects the ids `ids` (none: no ids); forgets
// them when they were of another model than `before`.
void follow_new_objects(OpenWorkbook& book, const SharedWorkbook& before, std::optional<std::string_view> table,
                        std::optional<std::pair<std::uint32_t, std::uint32_t>> ids);

}  // namespace quorvel::engine
