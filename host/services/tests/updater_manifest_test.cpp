// The update manifest, semantic-version precedence and the address policy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/updater/https_fetcher.hpp"
#include "host/services/updater/sem_ver.hpp"
#include "host/services/updater/update_manifest.hpp"

namespace quelvar::host::updater {
namespace {

// The entry is pasted in as raw JSON, so a test can leave out or mistype a field. The Windows
// entry stands first, so picking the first platform instead of the Linux one would show.
std::string manifest(const std::string &version, const std::string &date,
                     const std::string &entry) {
  return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":")" + date +
         R"(","platforms":{"windows-x86_64":{"url":"https://x/a.msi","signature":"w"},)" +
         R"("linux-x86_64":)" + entry + "}}";
}

const std::string kEntry = R"({"url":"https://updates.example/q-1.2.1","signature":"c2ln"})";

TEST(UpdateManifest, ReadsTheEntryOfThisPlatform) {
  // The date has a fraction and an offset; it must be accepted and kept as written.
  const auto m = UpdateManifest::parse(manifest("1.2.1", "2026-12-01T10:00:00.5+01:00", kEntry));
  EXPECT_EQ(m.version.text(), "1.2.1");
  EXPECT_EQ(m.notes, "Fixes");
  EXPECT_EQ(m.pub_date, "2026-12-01T10:00:00.5+01:00");
  EXPECT_EQ(m.url, "https://updates.example/q-1.2.1");
  EXPECT_EQ(m.signature, "c2ln");
  EXPECT_EQ(m.raw["platforms"]["linux-x86_64"]["url"], "https://updates.example/q-1.2.1");
  // notes and pub_date may be absent.
  const auto bare =
      UpdateManifest::parse(R"({"version":"2.0.0","platforms":{"linux-x86_64":)" + kEntry + "}}");
  // Absent notes read as an empty string, while an absent date stays distinguishable as no value.
  EXPECT_EQ(bare.notes, "");
  EXPECT_FALSE(bare.pub_date.has_value());
}

TEST(UpdateManifest, RefusesWhatCannotBeInstalledSafely) {
  // Each row has one defect beside the error fragment it must cause. The date must be a real day,
  // so 30 February fails; hour 24 fails, and so does a time without Z or an offset.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {manifest("1.2.1", "2026-12-01T10:00:00Z", R"({"signature":"c2ln"})"), "has no url"},
      {manifest("1.2.1", "2026-12-01T10:00:00Z", R"({"url":"https://u"})"), "has no signature"},
      {manifest("1.2.1", "2026-12-01T10:00:00Z", R"({"url":"","signature":"c2ln"})"), "has no url"},
      {manifest("1.2.1", "2026-12-01T10:00:00Z", R"({"url":7,"signature":"c2ln"})"),
       "url must be a text"},
      {manifest("1.2.1", "yesterday", kEntry), "is not a valid date"},
      {manifest("1.2.1", "2026-02-30T10:00:00Z", kEntry), "is not a valid date"},
      {manifest("1.2.1", "2026-12-01T24:00:00Z", kEntry), "is not a valid date"},
      {manifest("1.2.1", "2026-12-01T10:00:00", kEntry), "is not a valid date"},
      {manifest("1.2", "2026-12-01T10:00:00Z", kEntry), "is not a semantic version"},
      {R"({"version":"1.2.1","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "no entry for platform linux-x86_64"},
      {R"({"version":"1.2.1"})", "has no platforms"},
      {"<html>", "not a JSON object"},
  };
  for (const auto &[text, error] : cases) {
    try {
      // Returning at all is the failure; a different exception type would escape and fail the test
      // too.
      UpdateManifest::parse(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ManifestError &e) {
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << text << " -> " << e.what();
    }
  }
}

TEST(SemVer, AnUpdateIsOnlyAStrictlyNewerVersion) {
  struct Case {
    const char *offered;
    const char *running;
    bool newer;
  };
  // Numbers compare as numbers, so 1.10.0 beats 1.9.0 and alpha.10 beats alpha.2. A pre-release
  // ranks below its own release but above the previous one: 1.2.1-beta is newer than 1.2.0,
  // 1.2.0-rc.1 is not. With equal leading parts the longer list wins, a numeric part ranks below a
  // word, and build data after + does not count.
  const std::vector<Case> cases = {
      {"1.2.1", "1.2.0", true},
      {"1.2.0", "1.2.0", false},
      {"1.1.9", "1.2.0", false},
      {"1.10.0", "1.9.0", true},
      {"2.0.0", "1.99.99", true},
      {"1.2.1-beta", "1.2.0", true},
      {"1.2.0-rc.1", "1.2.0", false},
      {"1.2.0-alpha.10", "1.2.0-alpha.2", true},
      {"1.2.0-alpha.1", "1.2.0-alpha", true},
      {"1.2.0-beta", "1.2.0-alpha.9", true},
      {"1.2.0-1", "1.2.0-alpha", false},
      {"1.2.0+build.7", "1.2.0", false},
  };
  for (const auto &c : cases) {
    const auto offered = SemVer::parse(c.offered), running = SemVer::parse(c.running);
    // Asserted because the next line dereferences both.
    ASSERT_TRUE(offered && running) << c.offered << " " << c.running;
    EXPECT_EQ(*offered > *running, c.newer) << c.offered << " vs " << c.running;
  }
  // Malformed text gives no value instead of an exception: a missing or fourth number, leading
  // zeros, a v prefix and empty identifiers all fail.
  for (const char *bad : {"", "1.2", "1.2.0.1", "01.2.0", "1.2.x", "v1.2.0", "1.2.0-", "1.2.0-a..b",
                          "1.2.0-01", "-1.2.0", "1.2.0+"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
}

TEST(UpdateManifest, APackageInstallsOnlyAsTheNewerVersionItsSignatureNames) {
  struct Case {
    const char *comment; // the signature's trusted comment
    const char *offered; // the manifest's version
    const char *error;   // nullptr: may be installed
  };
  // The version token must match whole: 1.2.10 is not taken for 1.2.1, and xversion: does not
  // count. The match is stricter than precedence, as 1.2.1+build.2 ranks equal to 1.2.1 yet is
  // refused. Two version tokens are refused even if one fits. A matching version must still be
  // newer than the running 1.2.0.
  const std::vector<Case> cases = {
      {"timestamp:1765000000\tfile:quelvarsuite\tversion:1.2.1", "1.2.1", nullptr},
      {"version:1.2.1", "1.2.1", nullptr},
      {"timestamp:1765000000 version:2.0.0-rc.1 hashed", "2.0.0-rc.1", nullptr},
      // An older release, validly signed, offered as a newer one.
      {"version:0.0.1", "99.0.0", "signed for version 0.0.1, not the offered version 99.0.0"},
      {"version:1.2.1+build.2", "1.2.1", "not the offered version"},
      {"version:1.2.10", "1.2.1", "not the offered version"},
      {"timestamp:1765000000\tfile:quelvarsuite\thashed", "1.2.1", "names no version"},
      {"version 1.2.1", "1.2.1", "names no version"},
      {"xversion:1.2.1", "1.2.1", "names no version"},
      {"version:1.2.1 version:9.0.0", "1.2.1", "more than one version"},
      // Signed for the version offered, but not newer than the running one.
      {"version:1.2.0", "1.2.0", "not newer than the running version 1.2.0"},
      {"version:1.1.0", "1.1.0", "not newer than the running version 1.2.0"},
  };
  const auto running = SemVer::parse("1.2.0");
  for (const auto &c : cases) {
    const auto offered = SemVer::parse(c.offered);
    ASSERT_TRUE(offered) << c.offered;
    try {
      check_signed_version(c.comment, *offered, *running);
      EXPECT_EQ(c.error, nullptr) << c.comment << ": accepted";
    } catch (const ManifestError &e) {
      // Also guards the search below, which must not be given a null pointer.
      ASSERT_NE(c.error, nullptr) << c.comment << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.comment << ": " << e.what();
    }
  }
}

TEST(HttpsFetcher, AcceptsOnlyHttpsAddresses) {
  // The scheme decides: a port or a numeric host is accepted under https, and text without a
  // scheme is refused.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://updates.example/latest.json", true},
      {"https://127.0.0.1:8443/p", true},
      {"http://updates.example/latest.json", false},
      {"ftp://updates.example/p", false},
      {"file:///etc/passwd", false},
      {"updates.example/latest.json", false},
      {"not an address", false},
  };
  for (const auto &[url, ok] : cases) {
    if (ok) {
      EXPECT_NO_THROW(HttpsFetcher::check_url(url)) << url;
    } else {
      EXPECT_THROW(HttpsFetcher::check_url(url), FetchError) << url;
    }
  }
  // The whole host counts, not its beginning: 127.0.0.1.example is an ordinary name that merely
  // starts like the loopback address.
  EXPECT_TRUE(HttpsFetcher::is_loopback("https://127.0.0.1:1/x"));
  EXPECT_TRUE(HttpsFetcher::is_loopback("https://[::1]:1/x"));
  EXPECT_FALSE(HttpsFetcher::is_loopback("https://127.0.0.1.example/x"));
  // Refused before any connection: the fetch itself enforces the policy.
  EXPECT_THROW(HttpsFetcher().get("http://127.0.0.1:9/latest.json", 10), FetchError);
}

} // namespace
} // namespace quelvar::host::updater
