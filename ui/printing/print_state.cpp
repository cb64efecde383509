/*
 * Moves the print state along as workers answer and settings change. Starting a discovery or a job
 * stores its reply channel in the state, and that channel's presence is what marks the work as
 * running. Polling takes the reply, sets the status and drops the channel, which lets the next
 * piece of work start. Both starters refuse while either channel is held, so a discovery and a job
 * started through them never overlap.
 */
#include "ui/printing/print_state.hpp"

#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

namespace quorvel::ui::printing {

namespace {

// Indexed by the numeric value of PrintStatus, so the names must keep the enum's order and a new
// status needs its name at the same place.
constexpr std::string_view STATUS_NAMES[] = {"idle",      "findingPrinters", "noPrinters", "discoveryFailed",
                                             "submitting", "submitted",      "failed",     "workerStopped"};

struct DuplexName {
  plenk::Duplex value;
  std::string_view name;
};
// Read in both directions: duplex_name turns a mode into its name, and apply_print_settings
// accepts exactly these spellings.
constexpr DuplexName DUPLEX_NAMES[] = {{plenk::Duplex::PrinterDefault, "printerDefault"},
                                       {plenk::Duplex::Off, "off"},
                                       {plenk::Duplex::LongEdge, "longEdge"},
                                       {plenk::Duplex::ShortEdge, "shortEdge"}};

bool print_state_known_printer(const PrintDialogState& state, std::string_view name) {
  for (const plenk::PrinterInfo& p : state.printers)
    if (p.name == name) return true;
  return false;
}

// Leaving out the text clears the previous one, so an old receipt or error does not linger under a
// new status.
void set_status(PrintDialogState& state, PrintStatus status, std::string text = {}) {
  state.status = status;
  state.status_text = std::move(text);
}

}  // namespace

std::string_view print_status_name(PrintStatus status) { return STATUS_NAMES[std::size_t(status)]; }

std::string_view duplex_name(plenk::Duplex duplex) {
  for (const DuplexName& d : DUPLEX_NAMES)
    if (d.value == duplex) return d.name;
  return "printerDefault";
}

// The checks come before `discover` is called, so a refused refresh starts no worker and leaves
// the state as it was. The old printer list stays in place until the reply arrives.
bool refresh_printers(PrintDialogState& state, const DiscoveryService& discover) {
  if (state.discovery || state.submission || !discover) return false;
  state.discovery.emplace(discover());
  state.discovery_started = true;
  set_status(state, PrintStatus::FindingPrinters);
  return true;
}

bool poll_print_replies(PrintDialogState& state) {
  bool waiting = false;
  if (state.discovery) {
    std::optional<std::vector<plenk::PrinterInfo>> list;
    switch (state.discovery->try_receive(list)) {
      case plenk::ReplyState::Ready: {
        state.printers = std::move(*list);
        // A choice that is still listed survives a refresh. Otherwise the first printer marked
        // default is taken, or failing that the first in the list: with C chosen and a new list of
        // A and B, B being the default, the choice becomes B. An empty list leaves no choice.
        if (!print_state_known_printer(state, state.printer)) {
          state.printer.clear();
          for (const plenk::PrinterInfo& p : state.printers)
            if (p.is_default && state.printer.empty()) state.printer = p.name;
          if (state.printer.empty() && !state.printers.empty()) state.printer = state.printers.front().name;
        }
        set_status(state, state.printers.empty() ? PrintStatus::NoPrinters : PrintStatus::Idle);
        state.discovery.reset();
        break;
      }
      case plenk::ReplyState::Gone:
        // The worker went away without answering. The chosen name is kept, but with the list empty
        // print_ready is false until a later discovery finds printers.
        state.printers.clear();
        set_status(state, PrintStatus::DiscoveryFailed);
        state.discovery.reset();
        break;
      case plenk::ReplyState::Pending: waiting = true; break;
    }
  }
  if (state.submission) {
    std::optional<PrintReply> reply;
    switch (state.submission->try_receive(reply)) {
      case plenk::ReplyState::Ready:
        set_status(state, reply->ok ? PrintStatus::Submitted : PrintStatus::Failed, std::move(reply->text));
        state.submission.reset();
        break;
      case plenk::ReplyState::Gone:
        set_status(state, PrintStatus::WorkerStopped);
        state.submission.reset();
        break;
      case plenk::ReplyState::Pending: waiting = true; break;
    }
  }
  return waiting;
}

bool print_ready(const PrintDialogState& state) {
  return !state.discovery && !state.submission && print_state_known_printer(state, state.printer);
}

// On refusal `channel` is destroyed on return, so the caller cannot poll that job's reply any
// more.
bool begin_print_submission(PrintDialogState& state, plenk::ReplyReceiver<PrintReply> channel) {
  if (state.discovery || state.submission) return false;
  state.submission.emplace(std::move(channel));
  set_status(state, PrintStatus::Submitting);
  return true;
}

// Works on local copies of the settings and stores them only after every check has passed, so a
// refused request changes nothing, even when some of its values were valid. Keys left out keep
// their current value.
core::Result<nlohmann::json, std::string> apply_print_settings(PrintDialogState& state, const nlohmann::json& params,
                                                              const DiscoveryService* discover) {
  using R = core::Result<nlohmann::json, std::string>;
  if (!params.is_object()) return R(core::Err{std::string("print settings must be an object")});
  for (const auto& [key, value] : params.items())
    if (key != "printer" && key != "copies" && key != "duplex" && key != "grayscale" && key != "refresh")
      return R(core::Err{std::string("unknown print setting; use printer, copies, duplex, grayscale or refresh")});
  // An empty object gets through even while a job runs, which lets a caller read the report and
  // follow the job's progress.
  if (state.submission && !params.empty())
    return R(core::Err{std::string("wait for the active print submission before changing settings")});
  std::string printer = state.printer;
  std::uint32_t copies = state.copies;
  bool grayscale = state.grayscale;
  plenk::Duplex duplex = state.duplex;
  if (const auto it = params.find("printer"); it != params.end()) {
    // The type test must come first, as get_ref throws on a JSON value that is not a string. The
    // name is checked against the list as it stands before any refresh in the same request.
    if (!it->is_string() || !print_state_known_printer(state, it->get_ref<const std::string&>()))
      return R(core::Err{std::string("printer must be a name from the discovered list")});
    printer = it->get<std::string>();
  }
  if (const auto it = params.find("copies"); it != params.end()) {
    // An integer as written: 2.0 and "2" are refused.
    const bool whole = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
    // `whole` has ruled out negative numbers, so the unsigned reads cannot wrap: -1 is refused
    // there, 0 and 1000 by the range, while 1 and 999 pass.
    if (!whole || it->get<std::uint64_t>() < 1 || it->get<std::uint64_t>() > 999)
      return R(core::Err{std::string("copies must be an integer from 1 to 999")});
    copies = std::uint32_t(it->get<std::uint64_t>());
  }
  if (const auto it = params.find("duplex"); it != params.end()) {
    if (it->is_null()) {
      duplex = plenk::Duplex::PrinterDefault;
    } else {
      const DuplexName* found = nullptr;
      if (it->is_string())
        for (const DuplexName& d : DUPLEX_NAMES)
          if (d.name == it->get_ref<const std::string&>()) found = &d;
      if (!found) return R(core::Err{std::string("duplex must be printerDefault, off, longEdge or shortEdge")});
      duplex = found->value;
    }
  }
  if (const auto it = params.find("grayscale"); it != params.end()) {
    if (!it->is_boolean()) return R(core::Err{std::string("grayscale must be a boolean")});
    grayscale = it->get<bool>();
  }
  // Handled last because starting a discovery is a lasting effect: a bad value in another key must
  // be refused before it happens. A `refresh` of false is accepted and does nothing.
  if (const auto it = params.find("refresh"); it != params.end()) {
    if (!it->is_boolean()) return R(core::Err{std::string("refresh must be a boolean")});
    if (it->get<bool>()) {
      if (!discover || !*discover) return R(core::Err{std::string("native printer discovery is unavailable here")});
      if (!refresh_printers(state, *discover))
        return R(core::Err{std::string("printer discovery or submission is already active")});
    }
  }
  state.printer = std::move(printer);
  state.copies = copies;
  state.grayscale = grayscale;
  state.duplex = duplex;
  nlohmann::json printers = nlohmann::json::array();
  for (const plenk::PrinterInfo& p : state.printers) printers.push_back({{"name", p.name}, {"default", p.is_default}});
  nlohmann::json r = nlohmann::json::object();
  r["printer"] = state.printer;
  r["copies"] = state.copies;
  r["duplex"] = std::string(duplex_name(state.duplex));
  r["grayscale"] = state.grayscale;
  r["printers"] = std::move(printers);
  r["busy"] = state.submission.has_value();
  r["discovering"] = state.discovery.has_value();
  // Right after a refresh this is false and `discovering` is true, while `printers` still shows
  // the earlier list.
  r["ready"] = print_ready(state);
  r["status"] = std::string(print_status_name(state.status));
  r["detail"] = state.status == PrintStatus::Submitted || state.status == PrintStatus::Failed ? state.status_text : std::string();
  return R(std::move(r));
}

}  // namespace quorvel::ui::printing
