/*
 * Exercises decryption of password-protected workbooks from whole files down to single AES and
 * hash steps. The tests run from the outside in: fixture files, then packages built on the spot
 * from recipes, then keys derived ahead and lent to the decryption, then the primitives, then the
 * parsing of the EncryptionInfo stream. Most go through tables of cases, and the outcome() helpers
 * flatten a result into text so that one string comparison covers success, the kind of error and
 * its message. The recipes take passwords as ready UTF-16 bytes while the code under test takes
 * UTF-8, so the conversion is checked against values written by hand.
 */
#include "xlsx/encryption.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "xlsx/cfb.hpp"
#include "xlsx/tests/cfb_builder.hpp"
#include "xlsx/tests/encrypted_package_builder.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {
namespace {

using namespace testing;  // the encryptor

// The UTF-16LE form of "secret": each letter is followed by a zero high byte. Recipes encrypt with
// these bytes and the tests then type "secret", so the two must be changed together.
const Bytes SECRET = {'s', 0, 'e', 0, 'c', 0, 'r', 0, 'e', 0, 't', 0};

// The text of a wrong password is dropped, while the other two kinds keep theirs after a prefix.
// Expected strings in the tables therefore pin the exact error messages, and rewording a message
// breaks them.
std::string outcome(const EncryptionResult<std::string>& r) {
  if (r) return "ok:" + *r;
  switch (r.error().kind) {
    case EncryptionError::WrongPassword:
      return "wrong password";
    case EncryptionError::Unsupported:
      return "unsupported: " + r.error().text;
    case EncryptionError::Damaged:
      return "damaged: " + r.error().text;
  }
  // Reached only if kind holds a value outside the three enumerators, since every case above
  // returns.
  return "?";
}

// A Unit carries nothing to print, so success is a bare "ok" without the colon. Errors are wrapped
// again as a string result so that both overloads word them the same way.
std::string outcome(const EncryptionResult<core::Unit>& r) {
  if (r) return "ok";
  return outcome(EncryptionResult<std::string>(core::Err{r.error()}));
}

// ---- Files from real producers ------------------------------------------------------------------

std::string read_fixture(const std::string& name) {
  // The path is relative to the working directory. A file that can't be opened gives an empty
  // string rather than an error, so callers have to check for content themselves.
  std::ifstream in("tests/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EncryptedFixtures, DecryptWithTheRightPasswordOnly) {
  const std::string plain = read_fixture("plain.xlsx");
  // substr(0, 2) is valid on an empty string, so missing fixtures end here with the hint instead
  // of an exception.
  ASSERT_EQ(plain.substr(0, 2), "PK") << "fixtures missing: run from the xlsx folder";
  // The unicode password is the UTF-8 for "Grüße" and U+1F600. Its literal is split after \x9F
  // because the next letter, e, is a hex digit and would otherwise be read as part of the escape.
  struct Case {
    const char* file;
    const char* password;
    bool same_as_plain;  // encrypted from plain.xlsx as it is
  } cases[] = {
      {"lo_standard.xlsx", "secret", false},
      {"octool_standard.xlsx", "secret", true},
      {"octool_agile.xlsx", "secret", true},
      {"octool_agile_unicode.xlsx", "Gr\xC3\xBC\xC3\x9F" "e\xF0\x9F\x98\x80", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = read_fixture(c.file);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(detect_encrypted_package(file));
    EXPECT_EQ(outcome(read_encryption_info(file)), "ok");
    auto result = decrypt_package(file, c.password);
    ASSERT_TRUE(result) << outcome(result);
    // A ZIP archive opens with these four bytes. Together with the two entry names searched for
    // below, they show a real workbook came out even where there is no identical plain file to
    // compare with.
    EXPECT_EQ(result->substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_NE(result->find("xl/workbook.xml"), std::string::npos);
    EXPECT_NE(result->find("[Content_Types].xml"), std::string::npos);
    if (c.same_as_plain) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary workbooks.
      EXPECT_TRUE(*result == plain);
    }
    // Differs from the right password only in the case of one letter, so this also shows that
    // passwords are case-sensitive.
    EXPECT_EQ(outcome(decrypt_package(file, "Secret")), "wrong password");
    EXPECT_EQ(outcome(decrypt_package(file, "")), "wrong password");
  }
}

TEST(EncryptedFixtures, SchemesAreTheOnesExpected) {
  struct Case {
    const char* file;
    EncryptionScheme::Kind kind;
  } cases[] = {
      {"lo_standard.xlsx", EncryptionScheme::Standard},
      {"octool_standard.xlsx", EncryptionScheme::Standard},
      {"octool_agile.xlsx", EncryptionScheme::Agile},
  };
  for (const Case& c : cases) {
    // Goes one layer below decrypt_package: the compound file is opened and only the version at
    // the start of EncryptionInfo is read, so no password is needed.
    auto streams = open_encrypted_streams(read_fixture(c.file));
    ASSERT_TRUE(streams) << c.file;
    auto scheme = read_encryption_version(streams->encryption_info);
    ASSERT_TRUE(scheme) << c.file;
    EXPECT_EQ(scheme->kind, c.kind) << c.file;
  }
}

// ---- Decryption, on files made here --------------------------------------------------------------

TEST(DecryptPackage, PasswordsBecomeUtf16) {
  // For U+1F600, subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, give the unit D83D
  // and its lower ten, 0x200, give DE00, which in little-endian order are the bytes 3D D8 00 DE.
  struct Case {
    Bytes utf16;
    std::string typed;
  } cases[] = {
      {{}, ""},
      {{0xFC, 0x00}, "\xC3\xBC"},                  // ü
      {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},  // U+1F600 as a surrogate pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    AgileRecipe recipe;
    recipe.password = c.utf16;
    const std::string file = make_agile(recipe);
    EXPECT_EQ(outcome(decrypt_package(file, c.typed)), "ok:" + recipe.plaintext);
    // One added letter must fail for every row, including the first, where the right password is
    // empty and "x" is typed.
    EXPECT_EQ(outcome(decrypt_package(file, c.typed + "x")), "wrong password");
  }
  // The recipe's password is left at its default, which the empty typed password has to match. A
  // single space is a different password, so nothing may be trimmed.
  StandardRecipe empty;
  const std::string standard = make_standard(empty);
  EXPECT_EQ(outcome(decrypt_package(standard, "")), "ok:" + empty.plaintext);
  EXPECT_EQ(outcome(decrypt_package(standard, " ")), "wrong password");
}

TEST(DecryptPackage, StandardKeySizesAndLengths) {
  // The optional sizes override what the builder would write. 100 bytes of plaintext need seven
  // AES blocks, 112 bytes: a 100-byte ciphertext covers the stated size but cuts the last block,
  // 112 is exact, and 200 passes although it isn't a multiple of 16, because only the first 112
  // are needed. In the last row 16 bytes of ciphertext can't hold a stated 17, which is a
  // different error.
  struct Case {
    unsigned key_bits;
    std::uint16_t major;
    std::string plaintext;
    std::optional<std::uint64_t> stream_size;
    std::optional<std::size_t> ciphertext_size;
    std::string expected;
  } cases[] = {
      {128, 3, "short", {}, {}, "ok:short"},
      {192, 2, std::string(33, 'q'), {}, {}, "ok:" + std::string(33, 'q')},
      {256, 4, "PK" + std::string(200, 'z'), {}, {}, "ok:PK" + std::string(200, 'z')},
      {128, 4, "", {}, {}, "ok:"},
      {128, 4, std::string(100, 'a'), {}, 100, "damaged: the package isn't whole AES blocks"},
      {128, 4, std::string(100, 'a'), {}, 112, "ok:" + std::string(100, 'a')},
      {128, 4, std::string(100, 'a'), {}, 200, "ok:" + std::string(100, 'a')},  // trailing bytes ignored
      {128, 4, std::string(16, 'a'), 17, {}, "damaged: the package is shorter than its stated size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key_bits) + " / " + std::to_string(c.plaintext.size()));
    StandardRecipe recipe;
    recipe.password = SECRET;
    recipe.key_bits = c.key_bits;
    recipe.major = c.major;
    recipe.plaintext = c.plaintext;
    recipe.stream_size = c.stream_size;
    recipe.ciphertext_size = c.ciphertext_size;
    EXPECT_EQ(outcome(decrypt_package(make_standard(recipe), "secret")), c.expected);
  }
}

TEST(DecryptPackage, AgileParameters) {
  // 5000 bytes is more than one 4096-byte segment, leaving 904 for a second, so these rows also
  // need the IV to change from segment to segment.
  const std::string big(5000, 'b');
  // The key_ fields describe how the password protects the package key, the data_ fields how that
  // key encrypts the package; several rows make them differ so that a mix-up fails. A 20-byte
  // SHA-1 digest can't fill a 32-byte AES key, so that row needs the digest extended. Ciphertext
  // of 4106 bytes leaves 10 for the second segment, not a whole block. With a stated size of 4000
  // the first segment is enough, and the 4095 odd bytes after it must not be looked at.
  struct Case {
    const char* what;
    std::string key_hash;
    unsigned key_bits;
    std::size_t key_salt;
    std::string data_hash;
    unsigned data_bits;
    std::string plaintext;
    std::optional<std::uint64_t> stream_size;
    std::optional<std::size_t> ciphertext_size;
    std::optional<std::size_t> key_value_size;
    std::string expected;
  } cases[] = {
      {"SHA-512, AES-256", "SHA512", 256, 16, "SHA512", 256, big, {}, {}, {}, "ok:" + big},
      {"SHA-1 with a 256-bit key", "SHA1", 256, 16, "SHA1", 256, big, {}, {}, {}, "ok:" + big},
      {"SHA-384, AES-192", "SHA384", 192, 16, "SHA256", 128, "x", {}, {}, {}, "ok:x"},
      {"SHA-256, AES-128", "SHA256", 128, 16, "SHA384", 192, big, {}, {}, {}, "ok:" + big},
      {"8-byte salt", "SHA512", 256, 8, "SHA512", 256, "eight", {}, {}, {}, "ok:eight"},
      {"64-byte salt", "SHA1", 128, 64, "SHA1", 128, "long", {}, {}, {}, "ok:long"},
      {"empty package", "SHA512", 256, 16, "SHA512", 256, "", {}, {}, {}, "ok:"},
      {"second segment not whole blocks", "SHA512", 256, 16, "SHA512", 256, std::string(4100, 'c'), {}, 4106, {},
       "damaged: ciphertext isn't whole AES blocks"},
      {"only the segments needed", "SHA512", 256, 16, "SHA512", 256, std::string(4096, 'd'), 4000, 4096 + 4095, {},
       "ok:" + std::string(4000, 'd')},
      {"short package key", "SHA512", 256, 16, "SHA512", 256, "k", {}, {}, 16, "damaged: a short encryptedKeyValue"},
      {"stated size too large", "SHA512", 256, 16, "SHA512", 256, "k", 17, {}, {},
       "damaged: the package is shorter than its stated size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgileRecipe recipe;
    recipe.password = SECRET;
    recipe.key_hash = c.key_hash;
    recipe.key_bits = c.key_bits;
    recipe.key_salt = c.key_salt;
    recipe.data_hash = c.data_hash;
    recipe.data_bits = c.data_bits;
    recipe.plaintext = c.plaintext;
    recipe.stream_size = c.stream_size;
    recipe.ciphertext_size = c.ciphertext_size;
    recipe.key_value_size = c.key_value_size;
    // The cost of a row grows with the spin count, so a small one keeps the table quick; the
    // expected results don't depend on it.
    recipe.spin = 10;
    EXPECT_EQ(outcome(decrypt_package(make_agile(recipe), "secret")), c.expected);
  }
}

TEST(DecryptPackage, DamagedStreams) {
  AgileRecipe recipe;
  recipe.password = SECRET;
  const std::string good = make_agile(recipe);
  auto streams = open_encrypted_streams(good);
  ASSERT_TRUE(streams);
  // The descriptor of a good file is reused, so the only thing wrong in the next check is the
  // package stream: seven bytes can't hold the eight-byte size it starts with.
  const std::string& info = streams->encryption_info;
  EXPECT_EQ(outcome(decrypt_package(compound(info, "1234567"), "secret")), "damaged: truncated EncryptedPackage");
  EXPECT_EQ(outcome(decrypt_package("PK\x03\x04", "secret")), "damaged: damaged compound file: missing signature");
  // The 2 in an entry marks a stream. Leaving out one stream at a time gives two different
  // answers: without the package the file is damaged, while a package without EncryptionInfo is
  // taken for rights management and reported as unsupported.
  EXPECT_EQ(outcome(decrypt_package(testing::build_cfb({{"EncryptionInfo", 2, info}}).bytes, "secret")),
            "damaged: no EncryptedPackage stream");
  EXPECT_EQ(outcome(decrypt_package(testing::build_cfb({{"EncryptedPackage", 2, "x"}}).bytes, "secret")),
            "unsupported: rights-management");
}

// ---- Keys worked out ahead ------------------------------------------------------------------------

TEST(PasswordKeys, ADerivedKeyIsTheDigestTheDecryptionUsesAndServesOnce) {
  // SHA-384 and 300 rounds are unlike the values of the Standard case, so the checks on the
  // derived key's algorithm and count can't pass with fixed values.
  AgileRecipe agile;
  agile.password = SECRET;
  agile.key_hash = "SHA384";
  agile.spin = 300;
  StandardRecipe standard;
  standard.password = SECRET;
  struct Case {
    const char* scheme;
    std::string file;
    HashAlgorithm algorithm;
    // The agile count is the one put in the recipe. No count is set for the Standard recipe, and
    // its key must come back with 50000 rounds of SHA-1.
    std::uint32_t spin;
    std::string plaintext;
  } cases[] = {
      {"agile", make_agile(agile), HashAlgorithm::Sha384, 300, agile.plaintext},
      {"standard", make_standard(standard), HashAlgorithm::Sha1, 50000, standard.plaintext},
  };
  // The third argument of derive_password_key is a cancel flag, so false lets the derivation run
  // to its end.
  const std::atomic<bool> go_on{false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    // The result has two layers: the outer one holds an error in the file, and the inner optional
    // is empty when the work was cancelled. Both must be checked before the key is read.
    auto derived = derive_password_key(c.file, "secret", go_on);
    ASSERT_TRUE(derived);
    ASSERT_TRUE(derived->has_value());
    const PasswordKey& key = **derived;
    EXPECT_EQ(key.algorithm, c.algorithm);
    EXPECT_EQ(key.spin_count, c.spin);
    // The stored hash is the digest after the last round, so it can be compared directly with a
    // fresh run over the same salt and count.
    EXPECT_EQ(key.hash, iterate_password_hash(c.algorithm, "secret", key.salt, c.spin));
    {
      // A key is lent for as long as this object lives, hence the inner braces. Success here
      // doesn't yet prove the key was used, because the decryption could have derived the same
      // digest itself; the spoiled key below settles that.
      const LentPasswordKey lent(key);
      EXPECT_EQ(outcome(decrypt_package(c.file, "secret")), "ok:" + c.plaintext);
    }
    // The lent digest is what the decryption uses: a spoiled one for the typed password fails it,
    // once; the next try works the rounds out again.
    PasswordKey spoiled = key;
    // One flipped bit changes the digest but leaves algorithm, salt and spin count as the file has
    // them, so the key still looks like the right one for it.
    spoiled.hash[0] ^= 1;
    {
      const LentPasswordKey lent(spoiled);
      EXPECT_EQ(outcome(decrypt_package(c.file, "secret")), "wrong password");
      EXPECT_EQ(outcome(decrypt_package(c.file, "secret")), "ok:" + c.plaintext);
    }
    // A key is not used for another password, nor after its lending ends.
    {
      const LentPasswordKey lent(spoiled);
      EXPECT_EQ(outcome(decrypt_package(c.file, "secreT")), "wrong password");
    }
    EXPECT_EQ(outcome(decrypt_package(c.file, "secret")), "ok:" + c.plaintext);
    { const LentPasswordKey lent(spoiled); }
    // The lending just above ended without any decryption, so the spoiled key was never used up.
    // It must go away with its object all the same.
    EXPECT_EQ(outcome(decrypt_package(c.file, "secret")), "ok:" + c.plaintext);
    // Nor for other key parameters (another salt).
    PasswordKey salted = key;
    // An extra byte makes the salt differ from the file's in length as well as content.
    salted.salt.push_back(0);
    {
      const LentPasswordKey lent(salted);
      EXPECT_EQ(outcome(decrypt_package(c.file, "secret")), "ok:" + c.plaintext);
    }
  }
  // The file's own errors come back as the decryption gives them.
  EXPECT_EQ(outcome(EncryptionResult<std::string>(core::Err{derive_password_key("PK", "x", go_on).error()})),
            "damaged: damaged compound file: missing signature");
}

TEST(PasswordKeys, DerivationAtTheSpinLimitStopsWhenCancelled) {
  AgileRecipe recipe;
  recipe.password = SECRET;
  // The file is built with ten rounds and only its descriptor is changed to the limit afterwards.
  // Building it with the full count would make the builder do those rounds too. The result can't
  // be decrypted any more, but derivation reads only the descriptor.
  recipe.spin = 10;
  auto streams = open_encrypted_streams(make_agile(recipe));
  ASSERT_TRUE(streams);
  std::string info = streams->encryption_info;
  const std::string from = "spinCount=\"10\"";
  // Guards the replacement: if the builder spelled the attribute differently, find would return
  // npos and replace would throw.
  ASSERT_NE(info.find(from), std::string::npos);
  info.replace(info.find(from), from.size(), "spinCount=\"" + std::to_string(MAX_SPIN_COUNT) + "\"");
  const std::string file = compound(info, streams->encrypted_package);

  // With the flag set before the call, the answer is a success holding no key. Cancelling isn't
  // reported as an error.
  std::atomic<bool> cancel{true};
  auto before = derive_password_key(file, "secret", cancel);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_value());
  // Cancelled while it runs, from another thread, it gives up rather than finish ten million rounds.
  cancel = false;
  // Wrapped in one more optional so that it can be declared before the worker fills it. The worker
  // holds references to these locals, so it has to be joined before they are read or go out of
  // scope.
  std::optional<EncryptionResult<std::optional<PasswordKey>>> during;
  std::thread worker([&] { during.emplace(derive_password_key(file, "secret", cancel)); });
  // Gives the worker time to get into the rounds. If it starts late and finds the flag already
  // set, the expected result is the same, so a slow machine doesn't break the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  cancel = true;
  worker.join();
  // The first test shows the worker stored something, the second that it isn't an error; only then
  // may the inner optional be looked at.
  ASSERT_TRUE(during && *during);
  EXPECT_FALSE((*during)->has_value());
}

// ---- Building blocks ----------------------------------------------------------------------------

TEST(CryptoBlocks, AesKnownAnswerAndArgumentChecks) {
  // FIPS-197, appendix C.1.
  Bytes key(16);
  // The key is the byte sequence 00 to 0F. The block below is the published ciphertext, and
  // decrypting it in place must give back 00 11 22 up to FF.
  for (int i = 0; i < 16; ++i) key[i] = std::uint8_t(i);
  std::array<std::uint8_t, 16> block = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                        0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  auto aes = make_aes_key(key);
  ASSERT_TRUE(aes);
  aes_decrypt_block(*aes, block);
  const std::array<std::uint8_t, 16> plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(block, plain);

  // Only 16, 24 and 32 bytes are AES key sizes. 20 is a multiple of four between two of them and
  // 33 is one past the largest, so neither rounding nor a mere range check would pass.
  for (const std::size_t n : {0u, 15u, 20u, 33u}) {
    auto bad = make_aes_key(Bytes(n));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), EncryptionError::damaged("a " + std::to_string(n) + "-byte AES key"));
  }
  // One byte more than a block: both modes must refuse it rather than leave the last byte
  // undecrypted.
  Bytes odd(17);
  Bytes iv(16);
  EXPECT_EQ(aes_ecb_decrypt(*aes, odd).error().text, "ciphertext isn't whole AES blocks");
  EXPECT_EQ(aes_cbc_decrypt(*aes, iv, odd).error().text, "ciphertext isn't whole AES blocks");
  Bytes block16(16);
  EXPECT_EQ(aes_cbc_decrypt(*aes, Bytes(15), block16).error().text, "an IV that isn't one AES block");
  Bytes none;
  // Zero bytes are zero whole blocks, so an empty buffer succeeds; empty packages rely on this
  // kind of input being accepted.
  EXPECT_TRUE(aes_cbc_decrypt(*aes, iv, none));
}

TEST(CryptoBlocks, CbcChainsBlocksAndEcbDoesNot) {
  const Bytes key = filled(32, 9);
  const Bytes iv = filled(16, 10);
  // Four blocks, so that chaining from one ciphertext block to the next matters and not just the
  // IV.
  const Bytes plain = filled(64, 11);
  auto aes = make_aes_key(key);
  ASSERT_TRUE(aes);
  // The builder's aes_encrypt uses CBC when given an IV and ECB when the pointer is null.
  // Decryption then works in place, which is why the ciphertext buffers themselves are compared
  // with the plaintext.
  Bytes cbc = aes_encrypt(key, &iv, plain);
  ASSERT_TRUE(aes_cbc_decrypt(*aes, iv, cbc));
  EXPECT_EQ(cbc, plain);
  Bytes ecb = aes_encrypt(key, nullptr, plain);
  ASSERT_TRUE(aes_ecb_decrypt(*aes, ecb));
  EXPECT_EQ(ecb, plain);
}

TEST(CryptoBlocks, Digests) {
  const Bytes abc = {'a', 'b', 'c'};
  const Bytes a = {'a'};
  const Bytes bc = {'b', 'c'};
  struct Case {
    HashAlgorithm algorithm;
    const char* name;
    std::size_t size;
  } cases[] = {
      {HashAlgorithm::Sha1, "SHA1", 20},
      {HashAlgorithm::Sha256, "SHA256", 32},
      {HashAlgorithm::Sha384, "SHA384", 48},
      {HashAlgorithm::Sha512, "SHA512", 64},
  };
  for (const Case& c : cases) {
    // The message goes in as two parts and must hash as if it were one, "abc". The digest is
    // copied into plain Bytes because the two sides have different types.
    const SecretBytes joined = hash_concat(c.algorithm, {a, bc});
    EXPECT_EQ(Bytes(joined.begin(), joined.end()), digest(c.name, abc)) << c.name;
    EXPECT_EQ(joined.size(), c.size);
    EXPECT_EQ(hash_size(c.algorithm), c.size);
  }
  // Fixed bytes from the published digest, so this check doesn't lean on the builder's own digest
  // function as the loop above does.
  const SecretBytes sha1 = hash_concat(HashAlgorithm::Sha1, {a, bc});
  EXPECT_EQ(sha1[0], 0xA9);  // SHA-1("abc") = a9993e36...
  EXPECT_EQ(sha1[19], 0x9D);
}

TEST(CryptoBlocks, IteratedPasswordHash) {
  const Bytes salt = filled(16, 12);
  // With n at 0 no round runs, which leaves the starting digest of salt and password by itself.
  // The other rows add a few rounds and characters that take one or two UTF-16 units.
  struct Case {
    std::string password;
    Bytes utf16;
    std::uint32_t n;
  } cases[] = {
      {"", {}, 0},
      {"ab", {'a', 0, 'b', 0}, 0},
      {"\xC3\xBC", {0xFC, 0}, 3},
      {"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE}, 1},
  };
  for (const Case& c : cases) {
    const SecretBytes h = iterate_password_hash(HashAlgorithm::Sha512, c.password, salt, c.n);
    EXPECT_EQ(Bytes(h.begin(), h.end()), iterate("SHA512", salt, c.utf16, c.n)) << c.password;
  }
}

TEST(CryptoBlocks, SegmentIv) {
  CipherParams params;
  params.salt = filled(16, 13);
  params.hash_algorithm = HashAlgorithm::Sha256;
  const std::array<std::uint8_t, 16> iv = segment_iv(params, 7);
  // The segment number is appended to the salt as four little-endian bytes, 07 00 00 00 here, and
  // the 32-byte SHA-256 digest is cut to the 16 bytes of an IV.
  const Bytes expected = fit(digest("SHA256", cat(params.salt, le32(7))), 16);
  EXPECT_EQ(Bytes(iv.begin(), iv.end()), expected);
}

TEST(CryptoBlocks, PackageSize) {
  EXPECT_EQ(read_package_size("1234567").error().text, "truncated EncryptedPackage");
  // The stream is an eight-byte little-endian size followed by ciphertext. A stated 3 with four
  // bytes present is fine, and the ciphertext comes back whole, not cut to 3, because padding
  // blocks are still needed for decryption.
  const std::string stated = to_string(le64(3)) + "abcd";
  auto r = read_package_size(stated);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stream_size, 3u);
  EXPECT_EQ(r->ciphertext, "abcd");
  EXPECT_EQ(read_package_size(to_string(le64(5)) + "abcd").error().text, "the package is shorter than its stated size");
  // The largest possible size checks for wraparound: adding 15 to round it up to whole blocks
  // would wrap to 14 and look tiny, so it has to be refused before such a sum can matter.
  EXPECT_EQ(read_package_size(to_string(le64(~0ull))).error().text, "the package is shorter than its stated size");
}

TEST(CryptoBlocks, Base64) {
  // A row without bytes expects an error. Whitespace and '=' are skipped wherever they stand, and
  // padding may be missing: "TWE" carries 18 bits, giving two bytes with two bits dropped. "+/+/"
  // uses the two highest values, 62 and 63. The URL alphabet's '-' and '_' are refused, as is a
  // byte above 0x7F, which would be negative where char is signed.
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},
      {"TQ==", "M"},
      {"T\r\nW F\tu\f", "Man"},
      {"=T=W=F=u=", "Man"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"TWF*", std::nullopt},
      {"TWFu\x80", std::nullopt},
      {"-_", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = decode_base64(c.text);
    if (c.bytes) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(to_string(*r), *c.bytes) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), EncryptionError::damaged("invalid base64"));
    }
  }
}

// ---- EncryptionInfo -----------------------------------------------------------------------------

TEST(EncryptionInfo, Versions) {
  // The stream starts with two little-endian 16-bit numbers, major then minor, so 04 01 04 00 is
  // version 260.4. Version 4.4 needs eight bytes before its descriptor, and seven are too few,
  // while unsupported versions are recognised from the first four alone. Lengths are passed
  // explicitly because the zeros would otherwise end the strings.
  struct Case {
    std::string info;
    std::string expected;
  } cases[] = {
      {std::string("\x04\x00", 2), "damaged: truncated EncryptionInfo"},
      {std::string("\x04\x00\x04\x00\x40\x00\x00", 7), "damaged: truncated EncryptionInfo"},
      {std::string("\x03\x00\x03\x00", 4) + std::string(200, '\0'), "unsupported: Extensible"},
      {std::string("\x04\x00\x03\x00", 4), "unsupported: Extensible"},
      {std::string("\x02\x00\x03\x00", 4), "unsupported: version 2.3"},
      {std::string("\x01\x00\x01\x00", 4), "unsupported: version 1.1"},
      {std::string("\x04\x01\x04\x00", 4), "unsupported: version 260.4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read_encryption_info(compound(c.info, "12345678"))), c.expected) << c.expected;
  }
  // Minor version 2 means Standard for majors 2, 3 and 4. The body starts right after the four
  // version bytes.
  for (const char* v : {"\x02\x00\x02\x00", "\x03\x00\x02\x00", "\x04\x00\x02\x00"}) {
    const std::string info = std::string(v, 4) + "body";
    auto scheme = read_encryption_version(info);
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->kind, EncryptionScheme::Standard);
    EXPECT_EQ(scheme->body, "body");
  }
}

// The defaults describe a header that is accepted: AES with a 128-bit key and SHA-1. The 72 bytes
// of the verifier are a 4-byte salt size, 16 of salt, 16 of encrypted verifier, a 4-byte hash size
// and 32 of encrypted hash.
struct StandardFields {
  std::uint32_t flags = 0x24;
  std::uint32_t header_size = 32;
  std::uint32_t alg_id = 0x660E;
  std::uint32_t alg_id_hash = 0x8004;
  std::uint32_t key_size = 128;
  std::uint32_t salt_size = 16;
  std::size_t verifier_size = 72;
};

// The bytes from offset 4 of a Standard EncryptionInfo.
std::string standard_body(const StandardFields& f) {
  Bytes b = cat(le32(f.flags), le32(f.header_size));
  // The flags appear a second time at the start of the header. The fields written here take 20
  // bytes and the resize fills up to header_size with zeros; a size of 16 cuts off the key size,
  // which comes last.
  Bytes header = cat(cat(le32(f.flags), le32(0)), cat(cat(le32(f.alg_id), le32(f.alg_id_hash)), le32(f.key_size)));
  header.resize(f.header_size, 0);
  b = cat(b, header);
  // Everything after the salt size is a known pattern, so a field read from the wrong offset shows
  // up as a wrong byte. A shorter verifier_size drops bytes from the end.
  Bytes verifier = cat(le32(f.salt_size), filled(68, 14));
  verifier.resize(f.verifier_size);
  return to_string(cat(b, verifier));
}

TEST(EncryptionInfo, StandardHeader) {
  // Starts from the valid fields and applies one change, so that each row differs from an accepted
  // header only in what it names.
  const auto with = [](auto change) {
    StandardFields f;
    change(f);
    return standard_body(f);
  };
  // Both 0x04 and 0x20 must be set in the flags, and 0x10 must not be. A cipher id of 0 is
  // accepted with 128 bits but not with 256, and a hash id of 0 is accepted too. The salt size is
  // judged before the verifier's length, so a verifier of three bytes is reported as a bad salt.
  // Cutting at 8 + 31 leaves the header one byte short. A header size of 0xFFFFFFFF plus the 8
  // bytes before it would wrap to 7 in 32 bits, so it must not pass as small.
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {with([](StandardFields&) {}), "ok"},
      {with([](StandardFields& f) { f.alg_id = 0; }), "ok"},
      {with([](StandardFields& f) { f.alg_id_hash = 0; }), "ok"},
      {with([](StandardFields& f) { f.alg_id = 0x6610; f.key_size = 256; }), "ok"},
      {"\x24\x00\x00", "damaged: truncated Standard encryption header"},
      {with([](StandardFields& f) { f.flags = 0x04; }), "unsupported: RC4"},
      {with([](StandardFields& f) { f.flags = 0x20; }), "unsupported: RC4"},
      {with([](StandardFields& f) { f.flags = 0x34; }), "unsupported: external"},
      {with([](StandardFields& f) { f.alg_id = 0x6801; }), "unsupported: cipher 0x6801"},
      {with([](StandardFields& f) { f.alg_id = 0; f.key_size = 256; }), "unsupported: cipher 0x0000"},
      {with([](StandardFields& f) { f.key_size = 256; }), "damaged: AES with a 256-bit key"},
      {with([](StandardFields& f) { f.alg_id = 0x660F; f.key_size = 128; }), "damaged: AES with a 128-bit key"},
      {with([](StandardFields& f) { f.alg_id_hash = 0x8003; }), "unsupported: hash 0x8003"},
      {with([](StandardFields& f) { f.header_size = 16; }), "damaged: truncated Standard encryption header"},
      {with([](StandardFields& f) { f.verifier_size = 71; }), "damaged: truncated Standard encryption header"},
      {with([](StandardFields& f) { f.verifier_size = 3; }), "damaged: a Standard salt that isn't 16 bytes"},
      {with([](StandardFields& f) { f.salt_size = 20; }), "damaged: a Standard salt that isn't 16 bytes"},
      {standard_body(StandardFields{}).substr(0, 8 + 31), "damaged: truncated Standard encryption header"},
      {std::string("\x24\x00\x00\x00\xFF\xFF\xFF\xFF", 8), "damaged: truncated Standard encryption header"},
  };
  for (const Case& c : cases) {
    auto r = read_standard_info(c.body);
    EXPECT_EQ(r ? std::string("ok") : outcome(EncryptionResult<core::Unit>(core::Err{r.error()})), c.expected)
        << c.expected;
  }
  auto info = read_standard_info(with([](StandardFields& f) { f.alg_id = 0x660F; f.key_size = 192; }));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->key_bytes, 24u);
  // In the 68-byte pattern the salt takes offsets 0 to 15, the verifier 16 to 31, the hash size 32
  // to 35 and the encrypted hash 36 to 67. Checking the hash's last byte proves that the four size
  // bytes were skipped.
  EXPECT_EQ(info->salt[0], filled(68, 14)[0]);
  EXPECT_EQ(info->encrypted_verifier[0], filled(68, 14)[16]);
  EXPECT_EQ(info->encrypted_verifier_hash[31], filled(68, 14)[67]);
}

// Default attributes of a well-formed descriptor; a test replaces or removes one.
std::string attrs(const std::vector<std::pair<std::string, std::string>>& changes, bool encrypted_key) {
  // These serve keyData and encryptedKey alike. The salt is the 16 bytes 00 to 0F.
  std::vector<std::pair<std::string, std::string>> list = {
      {"blockSize", "16"},
      {"keyBits", "256"},
      {"cipherAlgorithm", "AES"},
      {"cipherChaining", "ChainingModeCBC"},
      {"hashAlgorithm", "SHA512"},
      {"saltValue", "AAECAwQFBgcICQoLDA0ODw=="},
  };
  if (encrypted_key) {
    list.push_back({"spinCount", "100000"});
    // Each of these decodes to 16 bytes, one AES block. That is enough for parsing, and these
    // descriptors are never used to decrypt anything.
    list.push_back({"encryptedVerifierHashInput", "AAAAAAAAAAAAAAAAAAAAAA=="});
    list.push_back({"encryptedVerifierHashValue", "AAAAAAAAAAAAAAAAAAAAAA=="});
    list.push_back({"encryptedKeyValue", "AAAAAAAAAAAAAAAAAAAAAA=="});
  }
  for (const auto& [name, value] : changes) {
    bool found = false;
    for (auto& entry : list) {
      if (entry.first == name) {
        entry.second = value;
        found = true;
      }
    }
    // A name that isn't in the list is added instead of being ignored, so a test can also
    // introduce an attribute.
    if (!found) list.push_back({name, value});
  }
  std::string out;
  for (const auto& [name, value] : list) {
    // "-" can't be used as a real value for this reason. An empty string stays in as an empty
    // attribute, which the reader treats differently from a missing one.
    if (value == "-") continue;  // removed
    out += name + "=\"" + value + "\" ";
  }
  return out;
}

// Takes the bare XML, without the version bytes that precede it in the stream.
std::string agile_outcome(const std::string& descriptor) {
  auto r = read_agile_info(descriptor);
  return r ? std::string("ok") : outcome(EncryptionResult<core::Unit>(core::Err{r.error()}));
}

TEST(EncryptionInfo, AgileDescriptor) {
  using Changes = std::vector<std::pair<std::string, std::string>>;
  // The spin limit is inclusive: 10000000 passes and one more fails. A count that isn't a number
  // is reported like a missing one. Hash names may have a hyphen but must be in capitals. A
  // missing cipher or chaining attribute is accepted, yet an empty cipher name is unsupported, and
  // a missing salt has a different message from an empty one. Key sizes of the two elements may
  // differ.
  struct Case {
    Changes key_data;
    Changes encrypted_key;
    std::string expected;
  } cases[] = {
      {{}, {}, "ok"},
      {{}, {{"spinCount", "10000000"}}, "ok"},
      {{}, {{"spinCount", "10000001"}}, "damaged: a spin count of 10000001, more than the 10000000 allowed"},
      {{}, {{"spinCount", "-"}}, "damaged: no spinCount"},
      {{}, {{"spinCount", "x1"}}, "damaged: no spinCount"},
      {{{"hashAlgorithm", "SHA-512"}}, {{"hashAlgorithm", "SHA-1"}}, "ok"},
      {{{"hashAlgorithm", "-"}}, {{"hashAlgorithm", "SHA-384"}}, "ok"},
      {{{"hashAlgorithm", "sha512"}}, {}, "unsupported: sha512 hash"},
      {{}, {{"hashAlgorithm", "MD5"}}, "unsupported: MD5 hash"},
      {{{"cipherAlgorithm", "-"}, {"cipherChaining", "-"}}, {}, "ok"},
      {{{"cipherAlgorithm", "DES"}}, {}, "unsupported: DES"},
      {{{"cipherAlgorithm", ""}}, {}, "unsupported: "},
      {{}, {{"cipherChaining", "ChainingModeCFB"}}, "unsupported: AES ChainingModeCFB"},
      {{{"blockSize", "-"}}, {}, "damaged: an AES block size that isn't 16"},
      {{{"blockSize", "32"}}, {}, "damaged: an AES block size that isn't 16"},
      {{}, {{"keyBits", "-"}}, "damaged: AES with keyBits 0"},
      {{{"keyBits", "512"}}, {}, "damaged: AES with keyBits 512"},
      {{{"keyBits", "192"}}, {{"keyBits", "128"}}, "ok"},
      {{{"saltValue", "-"}}, {}, "damaged: no saltValue"},
      {{{"saltValue", ""}}, {}, "damaged: a salt that isn't 1 to 64 bytes"},
      {{{"saltValue", base64(Bytes(65, 1))}}, {}, "damaged: a salt that isn't 1 to 64 bytes"},
      {{{"saltValue", base64(Bytes(64, 1))}}, {}, "ok"},
      {{{"saltValue", "AAEC\nAwQF\nBgcICQoLDA0ODw"}}, {}, "ok"},
      {{{"saltValue", "AA!A"}}, {}, "damaged: invalid base64"},
      {{}, {{"encryptedVerifierHashInput", "-"}}, "damaged: no encryptedVerifierHashInput"},
      {{}, {{"encryptedVerifierHashValue", "-"}}, "damaged: no encryptedVerifierHashValue"},
      {{}, {{"encryptedKeyValue", "-"}}, "damaged: no encryptedKeyValue"},
      {{}, {{"encryptedKeyValue", "%%"}}, "damaged: invalid base64"},
  };
  for (const Case& c : cases) {
    const std::string d = agile_descriptor(attrs(c.key_data, false), attrs(c.encrypted_key, true));
    EXPECT_EQ(agile_outcome(d), c.expected) << d;
  }

  // The two elements get different key sizes and hashes, 128 bits with SHA-256 against 256 with
  // SHA-512, so values taken from the wrong element would be noticed.
  auto info = read_agile_info(agile_descriptor(attrs({{"keyBits", "128"}, {"hashAlgorithm", "SHA256"}}, false),
                                               attrs({{"spinCount", "7"}}, true)));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->key_data.key_bytes, 16u);
  EXPECT_EQ(info->key_data.hash_algorithm, HashAlgorithm::Sha256);
  EXPECT_EQ(info->key_data.salt.size(), 16u);
  EXPECT_EQ(info->key_encryptor.params.key_bytes, 32u);
  EXPECT_EQ(info->key_encryptor.params.hash_algorithm, HashAlgorithm::Sha512);
  EXPECT_EQ(info->key_encryptor.spin_count, 7u);
  EXPECT_EQ(info->key_encryptor.encrypted_key_value.size(), 16u);
}

TEST(EncryptionInfo, AgileStructure) {
  const std::string key_data = "<keyData " + attrs({}, false) + "/>";
  const std::string key = "<p:encryptedKey " + attrs({}, true) + "/>";
  const std::string password_uri = std::string(PASSWORD_KEY_ENCRYPTOR_URI);
  const std::string certificate = "<keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
                                  "<c:encryptedKey/></keyEncryptor>";
  // The prefixes are bound to the made-up namespaces "x" and "y", and the first row is still
  // accepted, so encryptedKey isn't recognised by its namespace. What selects the password
  // encryptor is the uri attribute.
  const auto doc = [](const std::string& body) { return "<encryption xmlns:p=\"x\" xmlns:c=\"y\">" + body + "</encryption>"; };
  // Without a matching uri the file counts as certificate-only, even if there are no encryptors or
  // the attribute is missing; with the right uri but no key inside, it is damaged. The last row
  // lacks both keyData and encryptors and must name keyData, which fixes the order of the checks.
  struct Case {
    std::string descriptor;
    std::string expected;
  } cases[] = {
      {doc(key_data + "<keyEncryptors><keyEncryptor uri=\"" + password_uri + "\">" + key + "</keyEncryptor></keyEncryptors>"),
       "ok"},
      // The password encryptor may follow a certificate one.
      {doc(key_data + "<keyEncryptors>" + certificate + "<keyEncryptor uri=\"" + password_uri + "\">" + key +
           "</keyEncryptor></keyEncryptors>"),
       "ok"},
      {doc(key_data + "<keyEncryptors>" + certificate + "</keyEncryptors>"), "unsupported: certificate"},
      {doc(key_data), "unsupported: certificate"},
      {doc(key_data + "<keyEncryptors><keyEncryptor>" + key + "</keyEncryptor></keyEncryptors>"),
       "unsupported: certificate"},
      {doc(key_data + "<keyEncryptors><keyEncryptor uri=\"" + password_uri + "\"/></keyEncryptors>"),
       "damaged: no encryptedKey"},
      {doc("<keyEncryptors><keyEncryptor uri=\"" + password_uri + "\">" + key + "</keyEncryptor></keyEncryptors>"),
       "damaged: no keyData"},
      // keyData must be a child of the root, not deeper.
      {doc("<x>" + key_data + "</x>"), "damaged: no keyData"},
  };
  for (const Case& c : cases) EXPECT_EQ(agile_outcome(c.descriptor), c.expected) << c.descriptor;

  // XML errors come with the display text of the parser's error.
  for (const char* broken : {"<encryption><keyData", "", "<a>\x80</a>"}) {
    // rfind with position 0 looks only at the start, so this is a prefix test that leaves the
    // parser's own wording open. The inputs are a cut-off tag, an empty document and a lone 0x80,
    // which isn't valid UTF-8.
    EXPECT_EQ(agile_outcome(broken).rfind("damaged: the file contains invalid XML: ", 0), 0u) << broken;
  }
}

TEST(EncryptionInfo, StreamsAndWholeFiles) {
  // Agile info is accepted whatever the package holds.
  const std::string info = agile_info(agile_descriptor(attrs({}, false), attrs({}, true)));
  EXPECT_EQ(outcome(read_encryption_info(compound(info, "anything"))), "ok");
  EXPECT_EQ(outcome(read_encryption_info(compound(info, ""))), "ok");
  EXPECT_EQ(outcome(read_encryption_info(testing::build_cfb({{"EncryptionInfo", 2, info}}).bytes)),
            "damaged: no EncryptedPackage stream");
  // The lower-case name still counts as the package, so names are matched without regard to case:
  // the answer is the one for a package lacking EncryptionInfo, not the one for a missing package
  // that "Other" gets below.
  EXPECT_EQ(outcome(read_encryption_info(testing::build_cfb({{"encryptedpackage", 2, "x"}}).bytes)),
            "unsupported: rights-management");
  EXPECT_EQ(outcome(read_encryption_info(testing::build_cfb({{"Other", 2, "x"}}).bytes)),
            "damaged: no EncryptedPackage stream");
  EXPECT_EQ(outcome(read_encryption_info("not a compound file")), "damaged: damaged compound file: missing signature");
  // A stream inside a storage does not count.
  const std::string nested =
      testing::build_cfb({{"EncryptionInfo", 2, info, testing::NONE, 2, testing::NONE},
                          {"Sub", 1, "", testing::NONE, testing::NONE, 3},
                          {"EncryptedPackage", 2, "x"}})
          .bytes;
  // The numbers after an entry's data are links to its left sibling, right sibling and child,
  // counting the root as 0. Sub, a storage of type 1, is entry 2 beside EncryptionInfo, and the
  // package is entry 3, reachable only as Sub's child.
  EXPECT_EQ(outcome(read_encryption_info(nested)), "damaged: no EncryptedPackage stream");
  const std::string standard = std::string("\x03\x00\x02\x00", 4) + standard_body(StandardFields{});
  EXPECT_EQ(outcome(read_encryption_info(compound(standard, "x"))), "ok");
  // Only the flags follow the version here, with no header size at all. RC4 must still be the
  // answer, so the flags are judged before the rest of the header is required.
  EXPECT_EQ(outcome(read_encryption_info(compound(std::string("\x03\x00\x02\x00\x04\x00\x00\x00", 8), "x"))),
            "unsupported: RC4");
}

}  // namespace
}  // namespace quorvel::xlsx
