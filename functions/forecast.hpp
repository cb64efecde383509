#pragma once
// Regular forecast timelines and the additive exponential-smoothing model: what the FORECAST.ETS
// functions use, and what the forecast sheet command calls so that its dates lie on the same
// timeline. Every operation is a pure function; a failure is an absent result.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::functions {

enum class TimelineKind : std::uint8_t { MonthEnd, FixedDay, Numeric };

struct Timeline {
  TimelineKind kind = TimelineKind::Numeric;
  double start = 0;               // Numeric: the first date
  double step = 1;                // Numeric: positive, finite
  std::int64_t start_month = 0;   // monthly: year * 12 + month - 1 of the first date
  std::int64_t step_months = 1;   // monthly: at least 1
  std::uint32_t day_of_month = 1; // monthly: the day of the first date
  std::uint8_t date_system = 0;   // monthly: 0 for the 1900 system, else the 1904 system
  std::int64_t origin = 0;        // the step index timeline_point counts from
};

// The length of a month as the timelines count it: February 1900 has 29 days in the 1900 system.
int timeline_days_in_month(std::int64_t year, std::int64_t month, std::uint8_t date_system);

// The timeline of ascending distinct dates (origin 0), or none.
std::optional<Timeline> infer_timeline(std::span<const double> dates, std::uint8_t date_system);
// The timeline of raw dates (any order, repeats allowed), covering at most 200,000 points of which
// at most 30% lack a date; its origin is the step index of the last date.
std::optional<Timeline> detect_timeline(std::span<const double> dates, std::uint8_t date_system);
// The position of a date in steps from the timeline's start (not from its origin).
std::optional<double> timeline_position(const Timeline& timeline, double date);
// The date of step index origin + k.
std::optional<double> timeline_point(const Timeline& timeline, std::uint32_t k);

struct EtsState {
  std::vector<double> seasonal;
  double level = 0;
  double trend = 0;
};

struct EtsModel {
  std::vector<double> seasonal;
  double level = 0;
  double trend = 0;
  double sse = 0;
  std::vector<double> residuals;
  double alpha = 0;
  double beta = 0;
  double gamma = 0;
  std::uint64_t season_length = 0;
  std::uint64_t count = 0;
};

// The sum of squared one-step errors of the model from `state` (copied), +inf when not finite.
double ets_sse(std::span<const double> values, const EtsState& state, double alpha, double beta, double gamma);
// The fitted additive model of equally spaced values; m < 2 means no season.
EtsModel fit_ets_model(std::span<const double> values, std::uint64_t m);
// The season length the values show, or 0.
std::uint64_t detect_seasonality(std::span<const double> values);

}  // namespace quorvel::functions
