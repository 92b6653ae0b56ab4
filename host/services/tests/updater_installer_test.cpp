// Installing verified bytes over a program file: atomic, exact, and leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/services/tests/service_test_support.hpp"
#include "host/services/updater/program_installer.hpp"

namespace quelvar::host::updater {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so a caller expecting several names must sort them.
std::vector<std::string> names_in(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

TEST(ProgramInstaller, ReplacesTheProgramWithExactlyTheGivenBytes) {
  testing::TempDir dir;
  const fs::path program = dir.path / "quelvarsuite";
  std::ofstream(program) << "old program";
  // An uncommon mode, so the check below shows that install keeps the old file's permissions
  // rather than a default.
  fs::permissions(program, fs::perms(0750));
  std::vector<std::uint8_t> bytes(70000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps the value modulo 256: i = 9 gives 279, stored as 23. As 31 is odd, each run
    // of 256 bytes holds all byte values, zero and newline included.
    bytes[i] = static_cast<std::uint8_t>(i * 31);
  }
  ProgramInstaller(program).install(bytes);

  std::ifstream in(program, std::ios::binary);
  const std::vector<std::uint8_t> installed{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(installed, bytes);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0750U);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"quelvarsuite"}); // no temp left
}

TEST(ProgramInstaller, LeavesTheOldProgramWhenItCannotInstall) {
  testing::TempDir dir;
  const fs::path program = dir.path / "quelvarsuite";
  std::ofstream(program) << "old program";
  const std::vector<std::uint8_t> some{1, 2, 3};
  struct Case {
    const char *name;
    fs::path target;
    std::vector<std::uint8_t> bytes;
  };
  fs::create_directory(dir.path / "folder");
  // Each row breaks one condition: no bytes, no existing target, or a target that is not a regular
  // file.
  const std::vector<Case> cases = {
      {"empty package", program, {}},
      {"no program there", dir.path / "missing", some},
      {"program is a folder", dir.path / "folder", some},
  };
  for (const auto &c : cases) {
    EXPECT_THROW(ProgramInstaller(c.target).install(c.bytes), InstallError) << c.name;
  }
  std::ifstream in(program);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old program");
  auto names = names_in(dir.path);
  std::sort(names.begin(), names.end());
  // Neither missing nor a temporary file may appear, so a failed install creates nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "quelvarsuite"}));
}

} // namespace
} // namespace quelvar::host::updater
