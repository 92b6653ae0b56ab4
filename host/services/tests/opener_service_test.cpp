/*
 * Drives the opener and shell services with real files in a temporary folder and checks both the
 * reply and what was launched. The fixture points QUELVAR_TEST_OPEN_LOG at a log file before a
 * test body runs, and opened() reads that log back afterwards. Each test walks a table of calls,
 * gathers the launches it expects from the accepted rows, and compares the whole log once at the
 * end, so a refused row that still launched something would show up as an extra line.
 */
#include "host/services/opener_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/services/shell_service.hpp"
#include "service_test_support.hpp"

namespace quelvar::host {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

// Every launch goes to the open log instead of a real handler.
class OpenerTest : public ::testing::Test {
protected:
  // Declared first because the paths below are built from it; members are destroyed in reverse
  // order, so the folder outlives both services.
  TempDir dir;
  fs::path local = dir.path / "local";
  fs::path log = dir.path / "opened.log";
  std::shared_ptr<WorkerPool> pool = std::make_shared<WorkerPool>(2);
  std::shared_ptr<SystemLauncher> launcher = std::make_shared<SystemLauncher>();
  OpenerService opener{local, launcher, pool};
  ShellService shell{launcher, pool};

  void SetUp() override {
    fs::create_directories(local);
    setenv("QUELVAR_TEST_OPEN_LOG", log.c_str(), 1);
  }
  void TearDown() override { unsetenv("QUELVAR_TEST_OPEN_LOG"); }

  // A log that was never created gives an empty list, since reading from a stream that failed to
  // open ends at once.
  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  fs::path make_file(const std::string &name, const std::string &bytes, bool executable = false) {
    const fs::path p = local / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the mode changes.
    std::ofstream(p, std::ios::binary) << bytes;
    fs::permissions(p, executable ? fs::perms(0755) : fs::perms(0644));
    return p;
  }
};

TEST_F(OpenerTest, OpenPathRefusesProgramsAndScriptsAndOpensDocuments) {
  struct Case {
    fs::path path;
    const char *refusal; // nullptr: opens
  };
  fs::create_directories(local / "folder");
  ASSERT_EQ(mkfifo((local / "pipe").c_str(), 0644), 0);
  // A real document, so its refusal below can only come from where it lies.
  std::ofstream(dir.path / "outside.pdf") << "%PDF";
  // The rows cover name, content, mode and file type: Setup.EXE is reported as .exe, so case is
  // folded, while notes.txt passes by name and fails on its leading #!. The ELF text is split
  // after \x7f because E is a hex digit and would join the escape, and the length 7 counts that
  // byte, the three letters and three more bytes.
  const Case cases[] = {
      {make_file("install.sh", "echo hi\n"), "files of type .sh may run programs"},
      {make_file("Setup.EXE", "MZ"), "files of type .exe may run programs"},
      {make_file("app.desktop", "[Desktop Entry]\nExec=sh\n"),
       "files of type .desktop may run programs"},
      {make_file("notes.txt", "#!/bin/sh\nrm -rf ~\n"), "it is a script"},
      {make_file("image.dat", std::string("\x7f"
                                          "ELF\x02\x01\x01",
                                          7)),
       "it is a program"},
      {make_file("report.txt", "plain words", true), "it is executable"},
      {local / "pipe", "it is not a regular file"},
      {local / "missing.pdf", "it does not exist"},
      {make_file("invoice.pdf", "%PDF-1.7\n"), nullptr},
      {make_file("photo.png", "\x89PNG\r\n"), nullptr},
      {local / "folder", nullptr},
  };
  std::vector<std::string> expected_log;
  for (const auto &c : cases) {
    const auto r = testing::call_and_wait(
        opener, testing::make_call("HostOpener", "open_path", {{"path", c.path.string()}}));
    if (c.refusal == nullptr) {
      EXPECT_TRUE(r.ok) << c.path << ": " << r.text;
      expected_log.push_back("file://" + c.path.string());
    } else {
      EXPECT_EQ(r.text,
                "HostOpener.open_path: refused to open " + c.path.string() + ": " + c.refusal);
    }
  }
  // Outside the local data folder, or the folder itself: refused before any check.
  for (const fs::path &p : {dir.path / "outside.pdf", local, local / ".." / "outside.pdf"}) {
    const auto r = testing::call_and_wait(
        opener, testing::make_call("HostOpener", "open_path", {{"path", p.string()}}));
    // The message repeats the path as given, with its .. still in place.
    EXPECT_EQ(r.text, "HostOpener.open_path: path not allowed: " + p.string());
  }
  // Revealing shows the containing folder, even for a script, and launches nothing else.
  ASSERT_TRUE(testing::call_and_wait(
                  opener, testing::make_call("HostOpener", "reveal_item_in_dir",
                                             {{"path", (local / "install.sh").string()}}))
                  .ok);
  expected_log.push_back("file://" + local.string());
  EXPECT_EQ(opened(), expected_log);
}

TEST_F(OpenerTest, AddressesOpenOnlyWhenTheirRuleAllowsThem) {
  struct Case {
    Service *service;
    const char *op;
    // The shell service takes the address as path, the opener as url.
    const char *key;
    const char *address;
    bool allowed;
  };
  const Case cases[] = {
      {&shell, "open", "path", "mailto:a@b", true},
      {&shell, "open", "path", "https://example.com/x", true},
      {&shell, "open", "path", "javascript:alert(1)", false},
      {&shell, "open", "path", "https://", false},
      {&shell, "open", "path", "file:///etc/passwd", false},
      {&opener, "open_url", "url", "tel:+441234", true},
      {&opener, "open_url", "url", "http://example.com", true},
      {&opener, "open_url", "url", "ftp://example.com", false},
      {&opener, "open_url", "url", "file:///etc/passwd", false},
  };
  std::vector<std::string> expected;
  for (const auto &c : cases) {
    const auto r = testing::call_and_wait(
        *c.service, testing::make_call(std::string(c.service->name()), c.op, {{c.key, c.address}}));
    EXPECT_EQ(r.ok, c.allowed) << c.address << ": " << r.text;
    if (c.allowed) {
      expected.push_back(c.address);
    } else {
      EXPECT_EQ(r.text, std::string(c.service->name()) + "." + c.op +
                            ": address not allowed: " + c.address);
    }
  }
  EXPECT_EQ(opened(), expected);
}

} // namespace
} // namespace quelvar::host
