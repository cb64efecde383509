/*
 * Checks password hashing and verification, and the base64 coding that carries digests and salts
 * as text, against fixed expected values and by round trips. A password, a salt and a round count
 * go through the digest, the result is stored as text in a PasswordHash, and verification takes
 * that record and a candidate password to a yes, a no or an error. Most tests run tables of cases,
 * with the case's input or label in the failure message. The expected digests depend on the fixed
 * salt built by a helper here, so the two must change together.
 */
#include "model/password_hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::model {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
// The bytes 00 to 0F, which encode to "AAECAwQFBgcICQoLDA0ODw==", the salt text that later tests
// spell out.
Bytes salt16() {
  Bytes salt;
  for (std::uint8_t i = 0; i < 16; ++i) salt.push_back(i);
  return salt;
}
// Hash and salt are both strings, so swapping them still compiles; the order is algorithm, hash,
// salt, rounds.
PasswordHash iterated(std::string algorithm, std::string hash, std::string salt, std::uint32_t spin) {
  return PasswordHash{PasswordHash::Iterated{std::move(algorithm), std::move(hash), std::move(salt), spin}};
}

TEST(PasswordHash, LegacyHashOfEveryCodeUnit) {
  struct Case {
    const char* password;
    std::uint16_t hash;
  } cases[] = {
      {"", 0xCE4B},  {"a", 0xCE88}, {"abc", 0xCC1A}, {"password", 0x83AF},
      {"\xF0\x9F\x98\x80", 0x8630},  // one character outside the BMP: two code units, n = 2
      {"xxxxxxxxxxxxxxxxxxxx", 0xC40F},  // nothing is cut after 15 characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(legacy_password_hash(c.password), c.hash) << c.password;
    EXPECT_EQ(verify_password_hash(c.password, PasswordHash{PasswordHash::Legacy{c.hash}}).value(), true);
  }
  // 0xCE88 is the hash of "a" in the table above, so "b" must give a plain no rather than an
  // error.
  EXPECT_EQ(verify_password_hash("b", PasswordHash{PasswordHash::Legacy{0xCE88}}).value(), false);
}

TEST(PasswordHash, IteratedDigests) {
  // Reference digests of the salt 00 01 ... 0F followed by "Secret" in UTF-16LE, 1000 rounds.
  struct Case {
    DigestAlgorithm algorithm;
    const char* base64;
  } cases[] = {
      {DigestAlgorithm::Sha256, "mXcPaIxOdAPO6xQhT/AbGp08VeCorrcvpV0kwXYez0Q="},
      {DigestAlgorithm::Sha384, "BStvmiWQuzrnhtpgT0e0cZSeeBR0WH2z+VGcPmg1QaVp09jsLaFAAGhz/eAy1L7T"},
      {DigestAlgorithm::Sha512,
       "39JqAjWkB9QkiI9sjIT8+ZSsHARRPxYCuzt301Zdqv95JuFItmQqTklWaEfcQ6FCHzK+6XGj2S4OWBCjRlLEWA=="},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_encode(iterated_hash(c.algorithm, "Secret", salt16(), 1000)), c.base64);
  // No rounds: the digest of salt and password alone (here both empty).
  EXPECT_EQ(base64_encode(iterated_hash(DigestAlgorithm::Sha256, "", {}, 0)),
            "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(PasswordHash, HashPasswordAndVerify) {
  // With the salt given, the result is repeatable and can be compared with literal text.
  const PasswordHash h = hash_password("password", salt16());
  const auto* it = h.iterated();
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->algorithm, "SHA-512");
  EXPECT_EQ(it->spin_count, 100000u);
  EXPECT_EQ(it->salt, "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(it->hash, "x01qKaF9y9cQwPxHrE46zKhOLAHXLgmWjpZRPwqjkl6tpT1Lq9JXlHzPvHxsy/q0gWkWsUumW+mgF2sVqd4VXQ==");
  EXPECT_TRUE(verify_password_hash("password", h).value());
  EXPECT_FALSE(verify_password_hash("Password", h).value());

  // Salts come from the cryptographic generator: fresh each time.
  const Bytes s1 = random_salt();
  const Bytes s2 = random_salt();
  EXPECT_EQ(s1.size(), 16u);
  EXPECT_NE(s1, s2);
  // The salt is made inside the call, so no fixed digest can be expected: only the salt's decoded
  // length and a successful check are tested.
  const PasswordHash fresh = hash_new_password("x");
  EXPECT_EQ(base64_decode(fresh.iterated()->salt)->size(), 16u);
  EXPECT_TRUE(verify_password_hash("x", fresh).value());
}

// Rows with several faults at once pin the order of the checks by which error comes back: empty
// algorithm, spin count, undecodable hash or salt, then unsupported algorithm. The row with no
// algorithm also has 20,000,000 rounds and bad text, yet must report damage, not the spin count.
TEST(PasswordHash, VerifyChecksTheStoredHashInOrder) {
  const std::string salt = "AAECAwQFBgcICQoLDA0ODw==";
  // Made with 3 rounds, so the row that stores 4 gets a different digest and a no.
  const std::string sha256 = base64_encode(iterated_hash(DigestAlgorithm::Sha256, "pw", salt16(), 3));
  const char* damaged = "the stored password hash is damaged";
  const char* spin = "the password uses a spin count of 10000001, more than the 10000000 allowed";
  struct Case {
    const char* what;
    PasswordHash stored;
    std::optional<bool> result;  // none: the error below
    const char* error;
  } cases[] = {
      {"lower case with underscore", iterated("sha_256", sha256, salt, 3), true, nullptr},
      {"wrong password digest", iterated("SHA-256", sha256, salt, 4), false, nullptr},
      {"a digest of another length is a plain no", iterated("SHA-512", sha256, salt, 3), false, nullptr},
      {"empty algorithm first", iterated("", "*", "*", 20'000'000), std::nullopt, damaged},
      {"spin count before damage", iterated("SHA-256", "*", "*", 10'000'001), std::nullopt, spin},
      {"damaged hash", iterated("SHA-256", "ab*c", salt, 3), std::nullopt, damaged},
      {"damaged salt", iterated("SHA-256", sha256, "A*", 3), std::nullopt, damaged},
      {"damage before the algorithm", iterated("SHA-1", "*", salt, 3), std::nullopt, damaged},
      {"unsupported", iterated("SHA-1", sha256, salt, 3), std::nullopt, "passwords hashed with SHA-1 aren't supported"},
      {"named as stored", iterated("md5_x", sha256, salt, 3), std::nullopt, "passwords hashed with md5_x aren't supported"},
  };
  for (const Case& c : cases) {
    auto got = verify_password_hash("pw", c.stored);
    // Tests whether a result is expected, not its value: a row expecting false comes this way too,
    // and only rows with nullopt read the error text.
    if (c.result) {
      ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
      EXPECT_EQ(got.value(), *c.result) << c.what;
    } else {
      ASSERT_FALSE(got.ok()) << c.what;
      EXPECT_EQ(got.error(), c.error) << c.what;
    }
  }
  // Line breaks and extra "=" in the stored texts decode normally.
  std::string spread = sha256.substr(0, 10) + "\r\n=" + sha256.substr(10);
  // The salt here has a space, a tab and no padding, and still decodes to the same 16 bytes.
  EXPECT_TRUE(verify_password_hash("pw", iterated("SHA-256", spread, "AAEC AwQF\tBgcICQoLDA0ODw", 3)).value());
}

TEST(PasswordHash, SpinCountLimitIsInclusive) {
  // 10,000,000 rounds pass the limit (the damaged salt then stops the check before any digest runs).
  auto got = verify_password_hash("pw", iterated("SHA-256", "AAAA", "*", 10'000'000));
  ASSERT_FALSE(got.ok());
  // Getting this message instead of the spin count one shows that the limit itself is accepted,
  // while 10,000,001 above is refused.
  EXPECT_EQ(got.error(), "the stored password hash is damaged");
}

TEST(Base64, EncodeAndDecode) {
  struct Case {
    const char* raw;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  // Lengths 0 to 6 cover each remainder by three, so no padding, one "=" and two are all met.
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(bytes_of(c.raw)), c.text);
    EXPECT_EQ(base64_decode(c.text), bytes_of(c.raw));
  }
  // Every byte value once; 256 leaves a remainder of one, so the text ends in "==". The counter is
  // an int because a std::uint8_t would wrap before reaching 256.
  const Bytes all = [] {
    Bytes b;
    for (int i = 0; i < 256; ++i) b.push_back(std::uint8_t(i));
    return b;
  }();
  EXPECT_EQ(base64_decode(base64_encode(all)), all);

  // Whitespace and "=" are skipped anywhere, and leftover bits short of a byte are dropped: "YWJ"
  // holds 18 bits and gives two bytes, "Y" holds 6 and gives none. That empty result is a success,
  // unlike nullopt, which marks text that must be refused, including "-" and "_".
  struct Odd {
    const char* text;
    std::optional<std::string> raw;
  } odd[] = {
      {"YW Jj", "abc"},  {"YWJ", "ab"},  {"YQ", "a"},  {"Y", ""},  {"==Y=W=J=j==", "abc"},
      {"YW\nJj\r\n", "abc"}, {"Y\fW\tJj", "abc"}, {"YW*j", std::nullopt}, {"YW-j", std::nullopt},
      {"YW_j", std::nullopt}, {"\xC3\xA9", std::nullopt},
  };
  for (const Odd& c : odd) {
    auto got = base64_decode(c.text);
    if (c.raw) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.raw) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorvel::model
