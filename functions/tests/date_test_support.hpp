#pragma once
// Calls of the date family in either date system, with results shown as in the case tables.

#include <string>
#include <string_view>
#include <vector>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions::testing {

class DateContext : public CallContext {
 public:
  explicit DateContext(bool date1904, double now = 45000.75) : date1904_(date1904), now_(now) {}
  bool date_1904() const override { return date1904_; }
  double now_serial() override { return now_; }
  double next_random() override { return 0.5; }

 private:
  bool date1904_;
  double now_;
};

inline Value call_in(bool date1904, std::string_view name, const std::vector<std::string_view>& args) {
  called_names().insert(std::string(name));
  const FunctionEntry* def = find_function(name);
  if (def == nullptr) return Value::error(ErrorKind::Name);
  std::vector<EvalArg> list;
  for (auto a : args) list.push_back(arg_text(a));
  DateContext ctx(date1904);
  return call_function(*def, list, ctx);
}

// One call of a table in the 1904 system.
inline void run_1904(std::string_view name, const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) EXPECT_EQ(show(call_in(true, name, c.args)), c.expected) << c.label;
}

// A number result compared within a tolerance.
inline void expect_near_result(std::string_view name, const std::vector<std::string_view>& args, double want,
                               const char* label) {
  const Value v = call_text(name, args);
  ASSERT_TRUE(v.is_number()) << label << ": " << show(v);
  EXPECT_NEAR(v.as_number(), want, 1e-12) << label;
}

}  // namespace quorvel::functions::testing
