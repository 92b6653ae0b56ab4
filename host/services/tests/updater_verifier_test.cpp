// Package signatures made by the real minisign tool, checked by MinisignVerifier.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/services/tests/service_test_support.hpp"
#include "host/services/updater/minisign_verifier.hpp"

namespace quelvar::host::updater {
namespace {

std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The length macro counts the terminating NUL, so 3 input bytes give 5 and the result is cut to 4
// characters.
std::string base64(const std::string &text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1); // the terminating NUL
  return out;
}

// Input comes from /dev/null, so a tool that asks a question gets end of file instead of hanging
// the test.
void run(const std::string &command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
}

// Two key pairs and one package, made once per suite with Debian's minisign.
class MinisignVerifierTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir(); // owned by the suite; freed in TearDownTestSuite
    const auto &d = dir_->path;
    for (const char *k : {"a", "b"}) {
      // -W leaves the secret key without a password, so signing later needs no prompt.
      run("minisign -G -W -p " + (d / k).string() + ".pub -s " + (d / k).string() + ".key");
    }
    std::ofstream(d / "package", std::ios::binary) << std::string(1000, 'p') << "new program";
    // -t sets the trusted comment, which the signature file also signs and verify returns.
    run("minisign -S -s " + (d / "a.key").string() + " -m " + (d / "package").string() + " -x " +
        (d / "a.minisig").string() + " -t 'version 1.2.1'");
    run("minisign -S -s " + (d / "b.key").string() + " -m " + (d / "package").string() + " -x " +
        (d / "b.minisig").string());
    // -l signs the bytes themselves rather than their hash, the older mode that the verifier must
    // refuse.
    run("minisign -S -l -s " + (d / "a.key").string() + " -m " + (d / "package").string() + " -x " +
        (d / "legacy.minisig").string());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string file(const char *name) { return read_file(dir_->path / name); }
  static std::vector<std::uint8_t> package() {
    const std::string p = file("package");
    return {p.begin(), p.end()};
  }
  // Null outside the suite's lifetime, so file() and package() work only between set-up and
  // tear-down.
  static inline testing::TempDir *dir_ = nullptr;
};

TEST_F(MinisignVerifierTest, PublicKeyIsOneLineOf152Characters) {
  // minisign prints the key id without leading zeros, so one key in a few is a little shorter.
  const auto length = base64(file("a.pub")).size();
  // 152 characters are 38 groups of four, standing for 112 to 114 bytes of key file. With 111
  // bytes the length drops to 148, and the lower bound of 140 still covers 103 bytes.
  EXPECT_LE(length, 152U);
  EXPECT_GE(length, 140U);
  EXPECT_NO_THROW(MinisignVerifier{base64(file("a.pub"))});
  // In turn: nothing to decode, bad Base64, no key line, and a key line that decodes to just two
  // bytes.
  const std::vector<std::string> bad = {"", "not base64!", base64("untrusted comment: x\n"),
                                        base64("comment\nRWQ=\n")};
  for (const auto &key : bad) {
    EXPECT_THROW(MinisignVerifier{key}, SignatureError) << key;
  }
}

TEST_F(MinisignVerifierTest, AcceptsOnlyAPrehashedSignatureOfTheExactBytesByTheBuiltInKey) {
  const MinisignVerifier verifier(base64(file("a.pub")));
  auto tampered = package();
  // Flips the lowest bit of one p, making it q; the length stays 1011 bytes.
  tampered[500] ^= 1;
  std::string swapped = file("a.minisig");
  // The 13 characters are replaced by as many, so the package signature still holds and only the
  // one over the trusted comment can fail.
  swapped.replace(swapped.find("version 1.2.1"), 13, "version 9.9.9");

  struct Case {
    const char *name;
    std::vector<std::uint8_t> data;
    std::string signature;
    const char *error; // nullptr: verifies
  };
  const std::vector<Case> cases = {
      {"signed by the built-in key", package(), base64(file("a.minisig")), nullptr},
      {"signed by another key", package(), base64(file("b.minisig")), "another key"},
      {"one byte changed", tampered, base64(file("a.minisig")), "does not verify"},
      {"one byte missing",
       {package().begin(), package().end() - 1},
       base64(file("a.minisig")),
       "does not verify"},
      {"legacy mode", package(), base64(file("legacy.minisig")), "prehashed"},
      {"trusted comment swapped", package(), base64(swapped), "trusted comment"},
      {"signature not base64", package(), "%%%", "not valid Base64"},
      {"signature without its lines", package(), base64("untrusted comment: x\n"),
       "not a minisign signature"},
  };
  for (const auto &c : cases) {
    if (c.error == nullptr) {
      // Success returns the trusted comment, so a caller can read the version from signed text.
      EXPECT_EQ(verifier.verify(c.data, c.signature), "version 1.2.1") << c.name;
      continue;
    }
    try {
      verifier.verify(c.data, c.signature);
      ADD_FAILURE() << c.name << ": verified";
    } catch (const SignatureError &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

} // namespace
} // namespace quelvar::host::updater
