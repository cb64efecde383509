#pragma once
// Saving a workbook as an Office Open XML spreadsheet package (.xlsx, .xlsm, .xltx, .xltm): checks
// for what the format cannot hold, every part generated in memory, and one ZIP archive in a fixed
// entry order. Nothing is written to disk here; two saves of the same workbook give the same bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"

namespace quorvel::xlsx {

struct ArchiveSink;  // xlsx/zip_writer.hpp

// The package flavour: it decides the workbook part's content type and whether a macro project
// may be written.
enum class XlsxKind : std::uint8_t { Xlsx = 0, Xlsm = 1, Xltx = 2, Xltm = 3 };

// The flavour a target path asks for: .xlsm, .xltx and .xltm (any letter case), else Xlsx.
XlsxKind save_extension(std::string_view path);

// The bytes of the package, or the error that stopped the save (see the messages in writer.cpp).
core::Result<std::string, FileError> write_xlsx(const model::Workbook& workbook, XlsxKind kind);
// The same; `warnings` (when given) receives a line for each thing of the workbook that the save
// could not carry into the file, such as a kept chart sheet that no longer fits the workbook.
core::Result<std::string, FileError> write_xlsx(const model::Workbook& workbook, XlsxKind kind,
                                                std::vector<std::string>* warnings);
// A table that a save names otherwise than the model (a name the file's readers refuse, or one that
// another table took first): where it is and its name in the file.
struct TableNameOnSave {
  std::size_t sheet = 0;
  std::size_t table = 0;
  std::string name;
};
// Those tables, in the order the save writes them; the structured references that name them must be
// written with the new names.
std::vector<TableNameOnSave> table_names_on_save(const model::Workbook& workbook);
// Draws an icon object as a picture: the PNG bytes of the icon named `name` (the object's text) in the
// colour `rgb` (0xRRGGBB) at `width` x `height` pixels, or none for a name it does not draw.
using IconPictureMaker = std::optional<std::string> (*)(std::string_view name, std::uint32_t rgb,
                                                        std::uint32_t width, std::uint32_t height);
// Set once at start-up, before any save, by the program that draws icons; a save then writes each
// icon object as its picture. Without a maker an icon is written as a box holding its name.
void set_icon_picture_maker(IconPictureMaker maker);
// write_xlsx with the package handed to `sink` in order, each entry once it is made, instead of held
// whole: the bytes the sink took are the package; gives their number. After an error they are none.
core::Result<std::uint64_t, FileError> write_xlsx_to(const model::Workbook& workbook, XlsxKind kind,
                                                     std::vector<std::string>* warnings,
                                                     const std::function<void(std::string_view)>& sink);
// The same to a sink that can also write further on: the first worksheet's compressed bytes may then
// go to their place in the package as they are made, ahead of the entries before them.
core::Result<std::uint64_t, FileError> write_xlsx_to(const model::Workbook& workbook, XlsxKind kind,
                                                     std::vector<std::string>* warnings, const ArchiveSink& sink);

}  // namespace quorvel::xlsx
