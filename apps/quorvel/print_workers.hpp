#pragma once
// The print members of the host services: each submission and each printer discovery runs on a
// thread of its own ("print-submit", "print-discovery") and answers over a one-reply channel that
// the UI polls. Submission threads are remembered so that the exit can wait for them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "plenk-libs/ui/printing.hpp"
#include "plenk-libs/ui/reply_channel.hpp"
#include "ui/host_services.hpp"

namespace quorvel::app {

// The job a submission prints: title "Ombrisk document", copies 1..999, collated, shrunk to fit.
plenk::PrintJob print_job_for(const ui::PrintSettings& settings);

plenk::ReplyReceiver<ui::PrintReply> submit_print(std::string pdf, ui::PrintSettings settings);
plenk::ReplyReceiver<std::vector<plenk::PrinterInfo>> discover_printers();
// Waits for every submission thread still listed; one that ended by a failure is reported as an
// error of target quorvel::print.
void join_print_submissions();

namespace detail {
// Seams for the tests: the runner's two operations (empty: plenk::print_pdf and list_printers).
struct PrintWorkerHooks {
  std::function<core::Result<std::string, std::string>(std::string_view pdf, const plenk::PrintJob& job)> print;
  std::function<std::vector<plenk::PrinterInfo>()> list;
};
PrintWorkerHooks& print_worker_hooks();
// The number of submission threads listed now.
std::size_t listed_submissions();
}  // namespace detail

}  // namespace quorvel::app
