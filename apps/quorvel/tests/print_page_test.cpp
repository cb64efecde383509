// Printing from the window: the Print page's settings through `ui.printSettings`, the job through
// `ui.printSubmit` and the real print workers, to the private cupsd of cups_test.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/quorvel/host_services_linux.hpp"
#include "apps/quorvel/print_workers.hpp"
#include "engine/dispatch.hpp"
#include "plenk-libs/ui/child_process.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::app::print_page_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::Json;

// A file that cannot be opened gives an empty string, so the caller's content checks report it.
std::string print_page_read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrintFromTheUi, CupsJobCarriesTheChosenSettings) {
  const char* jobs = std::getenv("PLENK_TEST_CUPS_JOBS");
  if (jobs == nullptr) GTEST_SKIP() << "needs the private cupsd of cups_test.sh";
  engine::Engine e;
  engine::open_blank_book(e);
  auto app = std::make_unique<ui::UiApp>(std::move(e), make_host_services());
  ui::backstage::install_backstage(*app);
  ui::platform::Harness h(*app, {1200, 800});
  for (int i = 0; i < 3; ++i) h.frame();
  // Two pages: a cell far below the first page.
  ASSERT_TRUE(ui::run_ui_command(*app, "cell.set", Json{{"cell", "A1"}, {"input", "first"}}));
  ASSERT_TRUE(ui::run_ui_command(*app, "cell.set", Json{{"cell", "A80"}, {"input", "second"}}));
  // The Print page's first showing looks for printers once.
  ASSERT_TRUE(ui::run_ui_command(*app, "ui.backstage", Json{{"page", "print"}}));
  // An empty object changes no setting and returns the current state, so this serves as the read
  // call for the polling below.
  auto settings = [&] { return ui::run_ui_command(*app, "ui.printSettings", Json::object()).value(); };
  // The second condition covers the time before the search has begun, when the status is idle and
  // the list still empty. The sleeps bound the wait at about 6 seconds (600 × 10 ms).
  for (int i = 0; i < 600 && (settings()["discovering"] == true || (settings()["status"] == "idle" && settings()["printers"].empty())); ++i) {
    h.frame();
    std::this_thread::sleep_for(10ms);
  }
  Json found = settings();
  ASSERT_EQ(found["printer"], "testq") << found.dump();
  ASSERT_EQ(found["printers"].size(), 2u) << found.dump();
  // The printer chosen here differs from the preselected "testq", so the receipt's prefix later
  // proves that the choice was used.
  auto set = ui::run_ui_command(*app, "ui.printSettings",
                                Json{{"printer", "other"}, {"copies", 2}, {"duplex", "longEdge"}, {"grayscale", true}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set.value()["ready"], true);
  auto submitted = ui::run_ui_command(*app, "ui.printSubmit", Json{{"sheets", "active"}});
  ASSERT_TRUE(submitted) << submitted.error();
  EXPECT_EQ(submitted.value()["pending"], true);
  EXPECT_EQ(settings()["busy"], true);
  // A refused change must leave the job alone: the job's record is expected to say copies=2
  // further down, not 3.
  EXPECT_EQ(ui::run_ui_command(*app, "ui.printSettings", Json{{"copies", 3}}).error(),
            "wait for the active print submission before changing settings");
  // Frames must keep running while the worker submits; the sleeps allow about 30 seconds.
  for (int i = 0; i < 3000 && settings()["status"] == "submitting"; ++i) {
    h.frame();
    std::this_thread::sleep_for(10ms);
  }
  Json done = settings();
  ASSERT_EQ(done["status"], "submitted") << done.dump();
  const std::string receipt = done["detail"].get<std::string>();
  ASSERT_TRUE(receipt.starts_with("request id is other-")) << receipt;
  h.frame();
  ASSERT_TRUE(app->toast);
  EXPECT_EQ(app->toast->text, "Print job submitted: " + receipt);
  // The job number stands between the prefix and the next space: "request id is other-12 (1
  // file(s))" gives "12 (1 file(s))" and then "12". It names the files the spooler leaves in the
  // jobs folder.
  const std::string rest = receipt.substr(std::string("request id is other-").size());
  const std::string id = rest.substr(0, rest.find(' '));
  const fs::path folder = jobs;
  // The receipt only says that the job was queued. The .args.done file is awaited, for up to 15
  // seconds (300 × 50 ms), before the job's other files are read.
  for (int i = 0; i < 300 && !fs::exists(folder / ("job-" + id + ".args.done")); ++i) std::this_thread::sleep_for(50ms);
  const std::string args = print_page_read(folder / ("job-" + id + ".args"));
  EXPECT_TRUE(args.starts_with("title=Ombrisk document\ncopies=2\n")) << args;
  EXPECT_NE(args.find("sides=two-sided-long-edge"), std::string::npos) << args;
  EXPECT_NE(args.find("print-color-mode=monochrome"), std::string::npos) << args;
  const fs::path pdf = folder / ("job-" + id + ".data");
  EXPECT_TRUE(print_page_read(pdf).starts_with("%PDF-"));
  plenk::ChildRun run;
  // pdfinfo counts the pages of the document that reached the printer: A1 and A80 must give two.
  run.argv = {"/usr/bin/pdfinfo", pdf.string()};
  run.time_limit_seconds = 60;
  const plenk::ChildResult info = plenk::run_child(run);
  EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out << info.err << info.failure;
  // Joins the submission thread so that it does not outlive the test.
  join_print_submissions();
}

}  // namespace
}  // namespace quorvel::app::print_page_test
