#pragma once
// What printing keeps between frames without ever waiting: the printers found, the one chosen, the
// copies, two-sided mode and grey scale, and where the last discovery and the last job stand. The
// workers answer over one-reply channels that the frame polls; everything here runs on the UI
// thread. `apply_print_settings` is the JSON face of the same state (`ui.printSettings`).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "plenk-libs/ui/printing.hpp"
#include "plenk-libs/ui/reply_channel.hpp"

namespace quorvel::ui::printing {

enum class PrintStatus : std::uint8_t {
  Idle, FindingPrinters, NoPrinters, DiscoveryFailed, Submitting, Submitted, Failed, WorkerStopped
};
std::string_view print_status_name(PrintStatus status);

// The receipt of a submitted job, or why it failed.
struct PrintReply {
  bool ok = false;
  std::string text;
};

using DiscoveryReceiver = plenk::ReplyReceiver<std::vector<plenk::PrinterInfo>>;
using DiscoveryService = std::function<DiscoveryReceiver()>;

struct PrintDialogState {
  std::optional<DiscoveryReceiver> discovery;
  std::optional<plenk::ReplyReceiver<PrintReply>> submission;
  PrintStatus status = PrintStatus::Idle;
  std::string status_text;  // the receipt (Submitted) or the error (Failed)
  std::string printer;      // empty: none chosen
  std::uint32_t copies = 1;
  bool grayscale = false;
  plenk::Duplex duplex = plenk::Duplex::PrinterDefault;
  std::vector<plenk::PrinterInfo> printers;
  bool discovery_started = false;
  // What the user was last told about (the status and its text).
  PrintStatus announced = PrintStatus::Idle;
  std::string announced_text;
};

// Starts a discovery when neither a discovery nor a job runs; whether it did.
bool refresh_printers(PrintDialogState& state, const DiscoveryService& discover);
// Takes the workers' replies without waiting; true while a reply is still awaited (the caller asks
// for a frame within 100 ms then).
bool poll_print_replies(PrintDialogState& state);
// No discovery and no job runs, and the chosen printer is one of the discovered ones.
bool print_ready(const PrintDialogState& state);
// Hands a job's channel over: the status becomes Submitting; false (the channel dropped) when a
// discovery or a job already runs.
bool begin_print_submission(PrintDialogState& state, plenk::ReplyReceiver<PrintReply> channel);

// `ui.printSettings`: checks and stores printer, copies, duplex, grayscale and refresh, then reports.
// `discover` is empty where the host has no printer discovery.
core::Result<nlohmann::json, std::string> apply_print_settings(PrintDialogState& state, const nlohmann::json& params,
                                                              const DiscoveryService* discover);

std::string_view duplex_name(plenk::Duplex duplex);

}  // namespace quorvel::ui::printing
