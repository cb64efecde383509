#pragma once
// The password of an encrypted workbook, tried without holding up the window: OK of the password
// dialog starts working the password's key out on the thread "quorvel-password" while the dialog
// shows a spinner and Cancel; once the key is there the ordinary `file.open` runs with the key lent
// to its decryption, which then costs no rounds of its own. A file the thread cannot read, or that
// gives no key (not encrypted, damaged), leaves everything to `file.open` and its messages.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "xlsx/encryption.hpp"

namespace quorvel::ui {

struct DialogBody;
namespace platform {
class WakeHandle;
}

class PasswordWork {
 public:
  // Starts on the file at `path` with a copy of `password` (wiped when this goes); `wake` gets the
  // window's next frame drawn once the work is over.
  PasswordWork(std::string path, std::string_view password, std::shared_ptr<platform::WakeHandle> wake = {});
  // Stops the rounds (they look at the flag every few milliseconds) and waits for the thread.
  ~PasswordWork();
  PasswordWork(const PasswordWork&) = delete;
  PasswordWork& operator=(const PasswordWork&) = delete;

  bool done() const { return done_.load(std::memory_order_acquire); }
  // Once done: whether a key was found, and then lends it until this object goes.
  bool lend_key();

 private:
  void run();

  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::string path_;
  std::shared_ptr<platform::WakeHandle> wake_;
  xlsx::SecretBytes password_;
  std::optional<xlsx::PasswordKey> key_;  // the thread's, until `done_`
  std::optional<xlsx::LentPasswordKey> lent_;
  std::thread thread_;
};

// The password dialog's body: its form and OK/Cancel; while the key is being worked out its note,
// a spinner with "Checking the password…" and a Cancel that stops the work and gives the form back.
// The frame after the work ends confirms the dialog, so that its command runs with the key lent.
void draw_open_password(DialogBody& body);

}  // namespace quorvel::ui
