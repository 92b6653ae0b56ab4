// Packages as the maker may publish them: the program itself, or a (gzip) tar archive
// holding only it. Archives are made with the real tar tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/services/tests/service_test_support.hpp"
#include "host/services/updater/package_unpacker.hpp"

namespace quelvar::host::updater {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> read_bytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PackageUnpacker, YieldsTheProgramOnlyFromAPackageHoldingNothingElse) {
  testing::TempDir dir;
  const auto &d = dir.path;
  // The text is 19 + 3000 = 3019 bytes. Tar stores it in six 512-byte blocks, 3072 bytes, so 53
  // bytes of padding must be cut off before the result equals the input.
  const std::string program = "#!/bin/sh\necho new\n" + std::string(3000, 'x');
  std::ofstream(d / "quelvarsuite", std::ios::binary) << program;
  std::ofstream(d / "other") << "other";
  std::filesystem::create_directory(d / "folder");
  std::filesystem::create_symlink("/etc/passwd", d / "link");
  // Builds an archive and returns its bytes. -C makes member names relative to the folder, and
  // members may list several names separated by spaces. EXPECT is used since ASSERT needs a
  // function returning void.
  const auto tar = [&](const std::string &name, const std::string &flags,
                       const std::string &members) {
    const std::string cmd = "tar -C " + d.string() + " --format=ustar " + flags + " -f " +
                            (d / name).string() + " " + members + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_bytes(d / name);
  };
  auto damaged = tar("damaged.tar.gz", "-cz", "quelvarsuite");
  // Half of the gzip stream keeps a valid header, so the package still looks compressed and fails
  // while being unpacked.
  damaged.resize(damaged.size() / 2);

  struct Case {
    const char *name;
    std::vector<std::uint8_t> package;
    const char *error; // nullptr: yields `program`
  };
  // The folder row also holds the program, so one foreign entry is enough to refuse the package;
  // the link row shows that a lone entry which is no regular file does not pass as the program.
  const std::vector<Case> cases = {
      {"the program itself", bytes_of(program), nullptr},
      {"tar.gz holding only it", tar("one.tar.gz", "-cz", "quelvarsuite"), nullptr},
      {"tar holding only it", tar("one.tar", "-c", "quelvarsuite"), nullptr},
      {"two files", tar("two.tar.gz", "-cz", "quelvarsuite other"), "exactly the program"},
      {"a folder", tar("dir.tar.gz", "-cz", "folder quelvarsuite"), "something other"},
      {"a link", tar("link.tar.gz", "-cz", "link"), "something other"},
      {"damaged compression", damaged, "damaged"},
  };
  for (const auto &c : cases) {
    if (c.error == nullptr) {
      EXPECT_EQ(PackageUnpacker::program_bytes(c.package), bytes_of(program)) << c.name;
      continue;
    }
    try {
      PackageUnpacker::program_bytes(c.package);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const PackageError &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

} // namespace
} // namespace quelvar::host::updater
