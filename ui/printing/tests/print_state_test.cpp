// The print state: the replies of the discovery and submission workers, the printer choice, and
// `ui.printSettings` as JSON, with every refusal it gives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/printing/print_state.hpp"

namespace quorvel::ui::printing::print_state_test {
namespace {

using nlohmann::json;
using plenk::PrinterInfo;

// A discovery service whose channel the test answers.
struct FakeDiscovery {
  // Empty until the service is first called, and replaced by each later call. A test sends through
  // it to answer, or resets it to close the channel without an answer.
  std::optional<plenk::ReplySender<std::vector<PrinterInfo>>> sender;
  int calls = 0;
  // The returned function holds a pointer to this object, so the fake must outlive the service and
  // must not be moved while it is in use.
  DiscoveryService service() {
    return [this] {
      auto [s, r] = plenk::make_reply_channel<std::vector<PrinterInfo>>();
      sender.emplace(std::move(s));
      ++calls;
      // A structured binding is not moved implicitly on return, so the move has to be written out.
      return std::move(r);
    };
  }
};

// A state as it stands after a finished discovery, built without running one.
PrintDialogState with_printers(std::vector<PrinterInfo> printers, std::string chosen = {}) {
  PrintDialogState s;
  s.printers = std::move(printers);
  s.printer = std::move(chosen);
  return s;
}

// Takes each case through a whole round: the request, a poll while the answer is pending, the
// answer, and the poll that stores it. poll_print_replies returns true as long as a reply is still
// awaited.
TEST(PrintState, DiscoveryRepliesChooseThePrinter) {
  struct Case {
    std::string chosen;
    std::vector<PrinterInfo> found;
    std::string expect;
    PrintStatus status;
  };
  // The first case starts with "other" chosen and finds it again, so it stays although testq is
  // the default. In the second, "gone" is not in the list and testq, marked as default, takes its
  // place.
  const std::vector<Case> cases = {
      {"other", {{"testq", true}, {"other", false}}, "other", PrintStatus::Idle},  // kept though another is default
      {"gone", {{"a", false}, {"testq", true}}, "testq", PrintStatus::Idle},        // else the default
      {"gone", {{"a", false}, {"b", false}}, "a", PrintStatus::Idle},               // else the first
      {"gone", {}, "", PrintStatus::NoPrinters},
  };
  for (const Case& c : cases) {
    FakeDiscovery d;
    PrintDialogState s;
    s.printer = c.chosen;
    ASSERT_TRUE(refresh_printers(s, d.service()));
    EXPECT_EQ(s.status, PrintStatus::FindingPrinters);
    EXPECT_TRUE(poll_print_replies(s)) << "still awaited";
    d.sender->send(c.found);
    EXPECT_FALSE(poll_print_replies(s));
    EXPECT_EQ(s.printer, c.expect) << c.chosen;
    EXPECT_EQ(s.status, c.status) << c.chosen;
    // The receiver is dropped once its answer has been taken, which leaves room for the next
    // refresh.
    EXPECT_FALSE(s.discovery);
    EXPECT_EQ(print_ready(s), !c.found.empty());
  }
}

// Destroying a sender that never sent ends the wait with a failure, for discovery and for
// submission alike. Without this a worker that died would leave the dialog waiting for good.
TEST(PrintState, AClosedChannelIsAReply) {
  FakeDiscovery d;
  PrintDialogState s = with_printers({{"testq", true}}, "testq");
  ASSERT_TRUE(refresh_printers(s, d.service()));
  d.sender.reset();
  poll_print_replies(s);
  EXPECT_EQ(s.status, PrintStatus::DiscoveryFailed);
  EXPECT_TRUE(s.printers.empty());
  // A failed discovery empties the list but keeps the chosen name, so a later refresh can find
  // that printer again. Readiness therefore cannot be told from the name alone.
  EXPECT_EQ(s.printer, "testq");
  EXPECT_FALSE(print_ready(s));

  auto [sender, receiver] = plenk::make_reply_channel<PrintReply>();
  // The job is accepted here although print_ready has just returned false; the readiness check is
  // left to the caller.
  ASSERT_TRUE(begin_print_submission(s, std::move(receiver)));
  EXPECT_FALSE(refresh_printers(s, d.service())) << "a running job blocks refreshing";
  { auto gone = std::move(sender); }
  poll_print_replies(s);
  EXPECT_EQ(s.status, PrintStatus::WorkerStopped);
}

TEST(PrintState, SubmissionReplies) {
  PrintDialogState s = with_printers({{"testq", true}}, "testq");
  auto [sender, receiver] = plenk::make_reply_channel<PrintReply>();
  ASSERT_TRUE(begin_print_submission(s, std::move(receiver)));
  EXPECT_EQ(s.status, PrintStatus::Submitting);
  EXPECT_FALSE(print_ready(s));
  // The refused second channel must not displace the first: the reply sent below through the first
  // sender still arrives.
  auto [s2, r2] = plenk::make_reply_channel<PrintReply>();
  EXPECT_FALSE(begin_print_submission(s, std::move(r2))) << "one job at a time";
  // The reply carries a success flag and a text, and the text becomes status_text as it is.
  sender.send({true, "request id is testq-1"});
  poll_print_replies(s);
  EXPECT_EQ(s.status, PrintStatus::Submitted);
  EXPECT_EQ(s.status_text, "request id is testq-1");
}

TEST(PrintSettingsCommand, RefusesBadInputAndChangesNothing) {
  // A copies value of 2.0 is refused like 2.5, because JSON keeps it as a floating-point number
  // and the type is tested, not just the value. The last case pairs a valid copies value with a
  // refresh that cannot run: copies must stay 1, so nothing may be stored before all the settings
  // have been accepted.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::array(), "print settings must be an object"},
      {json{{"color", true}}, "unknown print setting; use printer, copies, duplex, grayscale or refresh"},
      {json{{"printer", "nowhere"}}, "printer must be a name from the discovered list"},
      {json{{"printer", 3}}, "printer must be a name from the discovered list"},
      {json{{"copies", 0}}, "copies must be an integer from 1 to 999"},
      {json{{"copies", 1000}}, "copies must be an integer from 1 to 999"},
      {json{{"copies", 2.5}}, "copies must be an integer from 1 to 999"},
      {json{{"copies", 2.0}}, "copies must be an integer from 1 to 999"},
      {json{{"copies", "2"}}, "copies must be an integer from 1 to 999"},
      {json{{"copies", -2}}, "copies must be an integer from 1 to 999"},
      {json{{"duplex", "both"}}, "duplex must be printerDefault, off, longEdge or shortEdge"},
      {json{{"grayscale", 1}}, "grayscale must be a boolean"},
      {json{{"refresh", "yes"}}, "refresh must be a boolean"},
      {json{{"copies", 3}, {"refresh", true}}, "native printer discovery is unavailable here"},
  };
  for (const auto& [params, error] : cases) {
    // A fresh state for each case, so that a value stored by mistake shows up in the case that
    // caused it.
    PrintDialogState s = with_printers({{"testq", true}, {"other", false}}, "testq");
    // The null pointer stands for a host without printer discovery, which the last case depends
    // on.
    auto r = apply_print_settings(s, params, nullptr);
    ASSERT_FALSE(r) << params.dump();
    EXPECT_EQ(r.error(), error) << params.dump();
    EXPECT_EQ(s.copies, 1u) << params.dump();
    EXPECT_EQ(s.printer, "testq");
  }
}

TEST(PrintSettingsCommand, StoresAndReports) {
  PrintDialogState s = with_printers({{"testq", true}, {"other", false}}, "testq");
  // 999 is the highest count accepted. A refresh of false passes without a discovery service,
  // since only true asks for one.
  auto r = apply_print_settings(s, json{{"printer", "other"}, {"copies", 999}, {"duplex", "longEdge"}, {"grayscale", true},
                                        {"refresh", false}},
                                nullptr);
  ASSERT_TRUE(r) << r.error();
  // The reply reports the state after the change, with the printers in list order and not sorted
  // by name or default.
  EXPECT_EQ(*r, (json{{"printer", "other"}, {"copies", 999}, {"duplex", "longEdge"}, {"grayscale", true},
                      {"printers", json::array({json{{"name", "testq"}, {"default", true}}, json{{"name", "other"}, {"default", false}}})},
                      {"busy", false}, {"discovering", false}, {"ready", true}, {"status", "idle"}, {"detail", ""}}));
  // A null duplex sets the printer's default, here replacing the longEdge stored above; it does
  // not mean "leave unchanged".
  ASSERT_TRUE(apply_print_settings(s, json{{"duplex", nullptr}}, nullptr));
  EXPECT_EQ(s.duplex, plenk::Duplex::PrinterDefault);
}

TEST(PrintSettingsCommand, BusyAndRefresh) {
  FakeDiscovery d;
  const DiscoveryService service = d.service();
  PrintDialogState s = with_printers({{"testq", true}}, "testq");
  // This refresh stays unanswered until the send below, so the next request meets a discovery
  // still running.
  ASSERT_TRUE(apply_print_settings(s, json{{"refresh", true}}, &service));
  EXPECT_EQ(d.calls, 1);
  auto again = apply_print_settings(s, json{{"refresh", true}}, &service);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "printer discovery or submission is already active");
  // Ends the discovery, so that the refusal further down comes from the submission alone.
  d.sender->send({{"testq", true}});
  poll_print_replies(s);
  auto [sender, receiver] = plenk::make_reply_channel<PrintReply>();
  ASSERT_TRUE(begin_print_submission(s, std::move(receiver)));
  // An empty object changes nothing and serves as a query, so it is answered even while a job
  // runs; the copies change below is refused.
  auto busy = apply_print_settings(s, json::object(), &service);
  ASSERT_TRUE(busy);
  EXPECT_EQ((*busy)["busy"], true);
  EXPECT_EQ((*busy)["status"], "submitting");
  auto refused = apply_print_settings(s, json{{"copies", 2}}, &service);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "wait for the active print submission before changing settings");
}

}  // namespace
}  // namespace quorvel::ui::printing::print_state_test
