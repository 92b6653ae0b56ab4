/*
 * Checks parse_options with tables of argument lists: which options survive with and without
 * "--automation", and which lists are refused.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "src/main/options.hpp"

namespace quelvar::app {
namespace {

TEST(Options, TestHooksExistOnlyUnderAutomation) {
  struct Case {
    std::vector<std::string> args;
    bool automation;
    bool has_answers;
    bool has_relaunch_log;
    bool has_digest;
    // Not a test hook, so it is kept with or without automation.
    std::string data_dir;
  };
  // One row puts a hook before "--automation" and another after it; both must be kept, because
  // order does not matter.
  const std::vector<Case> cases = {
      {{}, false, false, false, false, ""},
      {{"--data-dir", "/tmp/d"}, false, false, false, false, "/tmp/d"},
      // A normal start never honours a test hook, whatever it is given.
      {{"--test-dialog-answers", "a.json", "--test-relaunch-log", "r", "--test-key-digest", "k"},
       false,
       false,
       false,
       false,
       ""},
      {{"--test-dialog-answers", "a.json", "--automation", "--test-key-digest", "k"},
       true,
       true,
       false,
       true,
       ""},
      {{"--automation", "--test-relaunch-log", "r", "--data-dir", "x"},
       true,
       false,
       true,
       false,
       "x"},
  };
  for (const auto &c : cases) {
    const auto o = parse_options(c.args);
    // front() must not be called on an empty list, so the row without arguments gets its own
    // label.
    const std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(o.automation, c.automation) << what;
    EXPECT_EQ(o.dialog_answers.has_value(), c.has_answers) << what;
    EXPECT_EQ(o.relaunch_log.has_value(), c.has_relaunch_log) << what;
    EXPECT_EQ(o.key_digest.has_value(), c.has_digest) << what;
    EXPECT_EQ(o.data_dir.value_or("").string(), c.data_dir) << what;
  }
}

TEST(Options, RefusesUnknownOptionsAndMissingValues) {
  // Covers an unknown option, a value missing at the end, an empty value, a valid option followed
  // by an incomplete one, and a bare word. No list may be empty, since back() labels the failure.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"--data-dir"}, {"--data-dir", ""}, {"--automation", "--download-dir"}, {"x"}};
  for (const auto &args : cases) {
    EXPECT_THROW(parse_options(args), std::invalid_argument) << args.back();
  }
}

} // namespace
} // namespace quelvar::app
