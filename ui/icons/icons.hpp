#pragma once
// The interface's pictograms, painted from vector primitives at any size and in any colour.
//
// `paint_icon` draws one of the 121 icons into a rectangle: the icon is square, centred, as large as
// the rectangle's shorter side, designed on a 16 x 16 grid (scale = side / 16). Strokes scale with
// clamp(scale, 1, 2), so they keep their base width on small icons and at most double it on large
// ones; rectangle and circle outlines stay 1 px (the `Clock` ring excepted). It only appends shapes
// to the painter: no state, no input, no identifiers, and no heap allocation once the text engine
// has the icons' few glyphs.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/platform/painter.hpp"

namespace quorvel::ui::icons {

enum class IconKind : std::uint8_t {
  Paste, Cut, Copy, FormatPainter, Bold, Italic, Underline, Strikethrough,
  Borders, AllBorders, NoBorder, OutsideBorders, ThickOutsideBorders, FillColor, FontColor, AlignTop,
  AlignMiddle, AlignBottom, AlignLeft, AlignCenter, AlignRight, Orientation, DecreaseIndent, IncreaseIndent,
  WrapText, MergeCenter, Accounting, Percent, Comma, IncreaseDecimal, DecreaseDecimal, ConditionalFormatting,
  FormatAsTable, CellStyles, InsertCells, DeleteCells, FormatCells, Sum, FillDown, Clear,
  SortFilter, FindSelect, Undo, Redo, Save, Home, More, ChevronDown,
  ChevronUp, Close, Check, Fx, Plus, ChevronLeft, ChevronRight, Grid,
  Page, PageBreak, Minus, Table, PivotTable, Chart, ColumnChart, LineChart,
  PieChart, Scatter, Picture, Shapes, Link, Comment, Note, Text,
  Symbol, Sparkline, Checkbox, InsertFunction, Name, Trace, Calculator, Filter,
  SortAscending, SortDescending, RemoveDuplicates, TextToColumns, Validation, Group, Ungroup, Subtotal,
  Lock, Spelling, FreezePanes, Magnifier, TableGrid, Theme, Margins, PageOrientation,
  RightToLeft, PaperSize, PrintArea, Console, Pen, Share, Search, Settings,
  DarkMode, PrintTitles, List, Book, Folder, PageHeader, PageFooter, PageNumber,
  PageCount, Calendar, Clock, Document, Back, NewDocument, OpenFolder, Info,
  Print,
};
inline constexpr std::size_t ICON_COUNT = 121;

// The members' names in number order.
inline constexpr std::array<std::string_view, ICON_COUNT> ICON_NAMES = {
    "Paste", "Cut", "Copy", "FormatPainter", "Bold", "Italic",
    "Underline", "Strikethrough", "Borders", "AllBorders", "NoBorder", "OutsideBorders",
    "ThickOutsideBorders", "FillColor", "FontColor", "AlignTop", "AlignMiddle", "AlignBottom",
    "AlignLeft", "AlignCenter", "AlignRight", "Orientation", "DecreaseIndent", "IncreaseIndent",
    "WrapText", "MergeCenter", "Accounting", "Percent", "Comma", "IncreaseDecimal",
    "DecreaseDecimal", "ConditionalFormatting", "FormatAsTable", "CellStyles", "InsertCells", "DeleteCells",
    "FormatCells", "Sum", "FillDown", "Clear", "SortFilter", "FindSelect",
    "Undo", "Redo", "Save", "Home", "More", "ChevronDown",
    "ChevronUp", "Close", "Check", "Fx", "Plus", "ChevronLeft",
    "ChevronRight", "Grid", "Page", "PageBreak", "Minus", "Table",
    "PivotTable", "Chart", "ColumnChart", "LineChart", "PieChart", "Scatter",
    "Picture", "Shapes", "Link", "Comment", "Note", "Text",
    "Symbol", "Sparkline", "Checkbox", "InsertFunction", "Name", "Trace",
    "Calculator", "Filter", "SortAscending", "SortDescending", "RemoveDuplicates", "TextToColumns",
    "Validation", "Group", "Ungroup", "Subtotal", "Lock", "Spelling",
    "FreezePanes", "Magnifier", "TableGrid", "Theme", "Margins", "PageOrientation",
    "RightToLeft", "PaperSize", "PrintArea", "Console", "Pen", "Share",
    "Search", "Settings", "DarkMode", "PrintTitles", "List", "Book",
    "Folder", "PageHeader", "PageFooter", "PageNumber", "PageCount", "Calendar",
    "Clock", "Document", "Back", "NewDocument", "OpenFolder", "Info",
    "Print",
};
inline constexpr std::string_view icon_name(IconKind icon) { return ICON_NAMES[std::size_t(icon)]; }

// The icons that the Icons gallery and drawing objects name.
struct IconLibraryEntry {
  std::string_view name;
  IconKind icon;
};
inline constexpr std::array<IconLibraryEntry, 30> ICON_LIBRARY = {{
    {"check", IconKind::Check}, {"close", IconKind::Close}, {"plus", IconKind::Plus},
    {"minus", IconKind::Minus}, {"chart", IconKind::Chart}, {"line chart", IconKind::LineChart},
    {"pie chart", IconKind::PieChart}, {"scatter", IconKind::Scatter}, {"table", IconKind::Table},
    {"sum", IconKind::Sum}, {"filter", IconKind::Filter}, {"lock", IconKind::Lock},
    {"comment", IconKind::Comment}, {"note", IconKind::Note}, {"picture", IconKind::Picture},
    {"book", IconKind::Book}, {"folder", IconKind::Folder}, {"search", IconKind::Search},
    {"calculator", IconKind::Calculator}, {"link", IconKind::Link}, {"pen", IconKind::Pen},
    {"share", IconKind::Share}, {"settings", IconKind::Settings}, {"home", IconKind::Home},
    {"save", IconKind::Save}, {"theme", IconKind::Theme}, {"shapes", IconKind::Shapes},
    {"text", IconKind::Text}, {"trace", IconKind::Trace}, {"validation", IconKind::Validation},
}};
// The icon a library name stands for: exact, case-sensitive comparison of the whole text.
std::optional<IconKind> icon_from_library_name(std::string_view name);

// The secondary tone of a colour: alpha x 0.45 + 0.5, truncated (colour components are straight,
// so this is the same hue at 45 % opacity).
platform::Color secondary_tone(platform::Color c);

void paint_icon(platform::Painter& painter, platform::Rect rect, IconKind icon, platform::Color colour);

}  // namespace quorvel::ui::icons
