// Protecting and unprotecting a sheet (the actions left allowed, an optional password) and the
// workbook's structure. New passwords get random salts; supplied passwords are checked against the
// stored verifier of whichever form the workbook carries.

#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/review/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/password_hash.hpp"

namespace quorvel::engine {

namespace protection_cpp {

// Part of the stored format: with another start value, older_password_hash would no longer
// reproduce the verifiers that sheets already carry.
constexpr std::uint64_t OLDER_HASH_START = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;
constexpr std::string_view WRONG_PASSWORD = "The password you supplied is not correct.";

// A missing flag reads as false, so an action is left allowed only when the caller asks for it.
bool flag_param(const Json& params, std::string_view key) { return get_bool_param(params, key).value_or(false); }

// A supplied password against a stored verifier: none when it matches.
std::optional<EngineError> check_password(std::string_view supplied, const model::PasswordHash& stored) {
  // A verifier that can't be checked gives its own message, distinct from the one for a wrong
  // password.
  auto matched = model::verify_password_hash(supplied, stored);
  if (!matched.ok()) return EngineError::message(matched.error());
  if (!matched.value()) return EngineError::message(std::string(WRONG_PASSWORD));
  return std::nullopt;
}

// Shared by protecting and unprotecting: a value replaces the sheet's whole protection, and
// nullopt removes it. It checks no password, so callers must do that first.
CommandResult set_sheet_protection(Engine& engine, const Json& params, std::size_t sheet_index,
                                   std::optional<model::SheetProtection> protection) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!sheet.ok()) return core::Err{sheet.error()};
    (*sheet)->protection = protection;
    return Json(nullptr);
  });
}

}  // namespace protection_cpp

using namespace protection_cpp;

std::uint64_t older_password_hash(std::string_view password) {
  std::uint64_t state = OLDER_HASH_START;
  // The unsigned type matters: as a signed char, byte 0xC3 would be sign-extended to
  // 0xFFFFFFFFFFFFFFC3 and change the hash of any password with non-ASCII text. An empty password
  // returns the start value.
  for (unsigned char byte : password) {
    state ^= byte;
    // The product wraps modulo 2^64, which is part of the algorithm. The XOR has to come before
    // the multiplication, or the results would differ from the stored ones.
    state *= FNV_PRIME;
  }
  return state;
}

namespace review {

CommandResult protect_sheet(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Sheet& sheet = *book->model->sheets[*sheet_index];
  // Protection without a password may be replaced directly, which lets the allowed actions be
  // changed without unprotecting first.
  if (sheet.protection && sheet.protection->has_password()) {
    return core::Err{EngineError::message(
        "The sheet is protected with a password. Unprotect it first (Review \xE2\x80\xBA Unprotect Sheet).")};
  }
  // Built from scratch, so options of an earlier protection do not carry over.
  model::SheetProtection protection;
  protection.format_cells = flag_param(params, "formatCells");
  protection.format_columns = flag_param(params, "formatColumns");
  protection.format_rows = flag_param(params, "formatRows");
  protection.insert_columns = flag_param(params, "insertColumns");
  protection.insert_rows = flag_param(params, "insertRows");
  protection.delete_columns = flag_param(params, "deleteColumns");
  protection.delete_rows = flag_param(params, "deleteRows");
  protection.sort = flag_param(params, "sort");
  protection.autofilter = flag_param(params, "autofilter");
  // An empty password stores no verifier, and unprotect_sheet then asks for none.
  if (const auto password = get_str_param(params, "password"); password && !password->empty()) {
    protection.password = model::hash_new_password(*password);
  }
  return set_sheet_protection(engine, params, *sheet_index, std::move(protection));
}

CommandResult unprotect_sheet(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Sheet& sheet = *book->model->sheets[*sheet_index];
  // A missing password is checked as empty text, so it fails against a verifier made from any
  // other password in the same way as a wrong one.
  const std::string_view supplied = get_str_param(params, "password").value_or("");
  if (sheet.protection) {
    // The salted verifier takes precedence, and the older 64-bit one is compared only when there
    // is no salted one. With neither, whatever was supplied is accepted.
    if (sheet.protection->password) {
      if (auto refused = check_password(supplied, *sheet.protection->password)) return core::Err{std::move(*refused)};
    } else if (sheet.protection->password_hash && older_password_hash(supplied) != *sheet.protection->password_hash) {
      return core::Err{EngineError::message(std::string(WRONG_PASSWORD))};
    }
  }
  return set_sheet_protection(engine, params, *sheet_index, std::nullopt);
}

CommandResult protect_workbook(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  const bool current = wb.protected_structure;
  const std::optional<bool> on = get_bool_param(params, "on");
  // Without `on` the command toggles, so a protected structure becomes unprotected and the other
  // way round.
  const bool target = on.value_or(!current);
  // Asking for the state already in force returns before any password is read or transaction
  // started. Sending on = true with a new password to a protected workbook therefore keeps the old
  // password.
  if (on && *on == current) {
    Json out = Json::object();
    out["on"] = current;
    return out;
  }
  const std::string_view supplied = get_str_param(params, "password").value_or("");
  // Stays empty when protection is switched off or switched on without a password; the transaction
  // then clears the stored verifier.
  std::optional<model::PasswordHash> password;
  if (!target) {
    if (wb.structure_password) {
      if (auto refused = check_password(supplied, *wb.structure_password)) return core::Err{std::move(*refused)};
    }
  } else if (!supplied.empty()) {
    password = model::hash_new_password(supplied);
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The flag and its verifier are written together, so no verifier from an earlier protection
    // outlives a change of state.
    tx.workbook.protected_structure = target;
    tx.workbook.structure_password = password;
    Json out = Json::object();
    out["on"] = target;
    return out;
  });
}

}  // namespace review

}  // namespace quorvel::engine
