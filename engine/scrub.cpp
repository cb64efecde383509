/*
 * Keeps passwords and overlong texts out of what is stored from command parameters. One walk
 * copies the parameters while leaving password members out, another edits them in place, and a
 * third overwrites password texts but leaves the members standing. All three ask is_password_key
 * which members count and keep their own stack of values still to visit instead of recursing. The
 * copying walk and keep_for_log also shorten long strings through capped_log_text.
 */
#include "engine/scrub.hpp"

#include <openssl/crypto.h>

#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quorvel::engine {

bool is_password_key(std::string_view key) {
  constexpr std::string_view word = "password";
  // A shorter key must leave here, since the subtraction below would wrap around. "filePassword"
  // matches by its last eight letters, while "passwordHint" does not.
  if (key.size() < word.size()) return false;
  return core::equals_ascii_nocase(key.substr(key.size() - word.size()), word);
}

std::string capped_log_text(const std::string& text) {
  if (text.size() <= LOGGED_TEXT_LIMIT) return text;
  // The byte at `cut` is the first one dropped. While it is a UTF-8 continuation byte, the cut
  // moves back to the character's start: a three-byte character beginning at 4095 is dropped
  // whole, leaving 4095 bytes.
  std::size_t cut = LOGGED_TEXT_LIMIT;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The note comes on top of the kept bytes, so the result can exceed the limit: 5000 ASCII bytes
  // become 4112. Capping such a result again would cut into the note.
  return text.substr(0, cut) + "\xE2\x80\xA6 [" + std::to_string(text.size()) + " bytes]";
}

namespace {

Json kept_value(const Json& value) {
  if (value.is_string() && value.get_ref<const std::string&>().size() > LOGGED_TEXT_LIMIT) {
    return capped_log_text(value.get_ref<const std::string&>());
  }
  return value;
}

}  // namespace

namespace {

// Removes the password members (their texts overwritten first) and, with `cap_texts`, cuts each
// text longer than the log keeps, in place.
void scrub_in_place(Json& params, bool cap_texts) {
  // An explicit work list: parameters may nest deeper than the call stack allows.
  std::vector<Json*> pending{&params};
  while (!pending.empty()) {
    Json& value = *pending.back();
    pending.pop_back();
    if (value.is_array()) {
      for (Json& item : value) pending.push_back(&item);
    } else if (value.is_object()) {
      for (auto it = value.begin(); it != value.end();) {
        if (is_password_key(it.key())) {
          // The overwrite must come before the erase, which frees the buffer with its contents
          // still in it. OPENSSL_cleanse is used because a plain memset before a free may be
          // optimised away.
          if (it->is_string()) OPENSSL_cleanse(it->get_ref<std::string&>().data(), it->get_ref<std::string&>().size());
          it = value.erase(it);
        } else {
          pending.push_back(&*it);
          ++it;
        }
      }
    } else if (cap_texts && value.is_string() && value.get_ref<const std::string&>().size() > LOGGED_TEXT_LIMIT) {
      value = capped_log_text(value.get_ref<const std::string&>());
    }
  }
}

}  // namespace

void remove_password_members(Json& params) { scrub_in_place(params, false); }

void keep_for_log(Json& params) { scrub_in_place(params, true); }

void wipe_password_members(Json& params) {
  // An explicit work list: parameters may nest deeper than the call stack allows.
  std::vector<Json*> pending{&params};
  while (!pending.empty()) {
    Json& value = *pending.back();
    pending.pop_back();
    if (value.is_array()) {
      for (Json& item : value) pending.push_back(&item);
    } else if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        // A password member that is not a string goes on the list like any other value, so
        // password texts nested inside it are still reached.
        if (is_password_key(it.key()) && it->is_string()) {
          std::string& text = it->get_ref<std::string&>();
          OPENSSL_cleanse(text.data(), text.size());
        } else {
          pending.push_back(&*it);
        }
      }
    }
  }
}

Json drop_password_members(const Json& params) {
  // An explicit work list: parameters come from scripts and may nest deeply.
  struct Task {
    const Json* from;
    Json* to;
  };
  // A lone value has nothing to walk and is returned at once, shortened if it is a long string.
  Json out = params.is_structured() ? (params.is_object() ? Json::object() : Json::array()) : kept_value(params);
  if (!params.is_structured()) return out;
  std::vector<Task> work{{&params, &out}};
  while (!work.empty()) {
    // The task is copied out before the pop, because pushes below may reallocate the list. Its
    // target is already an empty container of the source's kind, waiting to be filled.
    const Task task = work.back();
    work.pop_back();
    if (task.from->is_object()) {
      for (auto it = task.from->begin(); it != task.from->end(); ++it) {
        if (is_password_key(it.key())) continue;
        Json& slot = (*task.to)[it.key()];
        if (it->is_object()) {
          slot = Json::object();
          work.push_back({&*it, &slot});
        } else if (it->is_array()) {
          slot = Json::array();
          work.push_back({&*it, &slot});
        } else {
          slot = kept_value(*it);
        }
      }
    } else {
      // Reserve first: the tasks pushed below point into this array.
      task.to->get_ref<Json::array_t&>().reserve(task.from->size());
      // Items are appended in their original order, nested ones as empty containers filled later,
      // so each keeps its index.
      for (const Json& item : *task.from) {
        if (item.is_object()) {
          task.to->push_back(Json::object());
          work.push_back({&item, &task.to->back()});
        } else if (item.is_array()) {
          task.to->push_back(Json::array());
          work.push_back({&item, &task.to->back()});
        } else {
          task.to->push_back(kept_value(item));
        }
      }
    }
  }
  return out;
}

}  // namespace quorvel::engine
