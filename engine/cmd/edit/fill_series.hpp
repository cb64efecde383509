#pragma once
// The fill engine: series found in a block of source cells (numbers with a trend, dates stepping by
// months, day and month names, quarters, custom lists, texts ending in a counter, ordinals) continued
// into a target block, copied formulas shifted, styles and in-cell pictures carried by the fill mode;
// and the stepping engine of the Series dialog. Both run inside an edit transaction.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "engine/command_result.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

enum class FillMode : std::uint8_t { Series = 0, Alternate = 1, Copy = 2, Formats = 3, Values = 4 };

// "alternate", "copy", "formats", "values"; anything else is Series.
FillMode fill_mode_from_text(std::string_view text);

// One cell of a source line, as stored (a value a spill shows in an unstored cell does not count).
struct SourceCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::optional<core::Value> value;  // none when no cell is stored
  model::SharedFormula formula;
  std::uint32_t style = 0;
};

struct SeriesCopy {};
struct SeriesLinear {
  double forward_base = 0;
  double backward_base = 0;
  double step = 0;
};
struct SeriesTextNumber {
  std::string prefix;
  std::string suffix;
  std::int64_t forward_base = 0;
  std::int64_t backward_base = 0;
  std::int64_t step = 0;
  std::uint32_t width = 1;  // digits, filled with leading zeros
};
struct SeriesNameList {
  std::vector<std::string> names;
  std::int64_t forward_base = 0;
  std::int64_t backward_base = 0;
  std::int64_t step = 0;
  bool all_caps = false;
  bool no_uppercase = false;
};
struct SeriesMonths {
  double forward_base = 0;
  double backward_base = 0;
  std::int64_t months = 0;
};
using SeriesKind = std::variant<SeriesCopy, SeriesLinear, SeriesTextNumber, SeriesNameList, SeriesMonths>;

struct TrailingNumber {
  std::string prefix;
  std::int64_t number = 0;
  std::string suffix;
  std::uint32_t width = 1;
};

// The last run of ASCII digits of the text; none without digits or when the run overflows 64 bits.
std::optional<TrailingNumber> split_trailing_number(std::string_view text);

// The series that the cells of one line continue.
SeriesKind detect_series(const std::vector<SourceCell>& cells,
                         const std::vector<std::vector<std::string>>& custom_lists, bool date1904,
                         std::string_view number_format);

// The value at position k >= 1 past the line's end (forward) or before its start; none keeps the
// copied source value.
std::optional<core::Value> series_value(const SeriesKind& series, std::int64_t k, bool forward, bool date1904);

// The serial moved by whole months, the day clamped to the new month's length; the time of day is
// dropped. None when the serial does not decode or the result leaves the date range.
std::optional<double> add_months(bool date1904, double serial, std::int64_t months);

// A filled number: rounded to 15 significant digits, -0 as 0, #NUM! when not finite.
core::Value fill_number(double v);

// Extends the source block into the target block on the sheet.
EngineStatus fill_series(EditTransaction& tx, std::size_t sheet_index, const core::RangeRef& source,
                         const core::RangeRef& target, FillMode mode);

struct SeriesFillOptions {
  bool by_rows = false;
  std::string type = "linear";  // "growth", "date", else linear
  double step = 1;
  std::optional<double> stop;
  std::string date_unit = "day";  // "year", "month", "weekday", else days
};

inline constexpr std::string_view WEEKDAY_RANGE_MESSAGE = "The weekday series runs past the supported date range.";

// The Series dialog's fill: each line steps from its first cell.
EngineStatus run_series_fill(EditTransaction& tx, std::size_t sheet_index, const core::RangeRef& range,
                             const SeriesFillOptions& options);

}  // namespace quorvel::engine
