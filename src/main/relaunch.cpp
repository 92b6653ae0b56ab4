#include "relaunch.hpp"

#include <spawn.h>

#include <filesystem>
#include <string>
#include <system_error>

extern char **environ;

namespace quelvar::app {

namespace {
// Resolved before an update can rename a new program over this one: afterwards
// /proc/self/exe still names the old, replaced file.
const std::string kProgram = [] {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("/proc/self/exe") : path.string();
}();
} // namespace

void spawn_self(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (const auto &a : args) {
    argv.push_back(const_cast<char *>(a.c_str())); // posix_spawn does not modify them
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv.data(), environ);
      rc != 0) {
    throw std::system_error(rc, std::generic_category(), "relaunch");
  }
}

} // namespace quelvar::app
