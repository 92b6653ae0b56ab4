#pragma once
// Replaces the installed program with verified bytes, atomically.
//
// I1 the bytes written are exactly the bytes that were verified: they are handed over in
//    memory, never re-read from a file another process could change;
// I2 the old program stays whole until the new one is complete on disk: the bytes go to a
//    private temporary file (mode 0700 while written) in the program's own folder, are
//    flushed, given the old program's permission bits, then renamed over it; on any
//    failure the temporary file is removed and the old program is untouched.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

namespace quelvar::host::updater {

class InstallError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ProgramInstaller {
public:
  /// `program`: the installed program file to replace. Immutable.
  explicit ProgramInstaller(std::filesystem::path program) : program_(std::move(program)) {}

  /// Installs `bytes` over the program. Throws InstallError; blocking (worker thread).
  void install(std::span<const std::uint8_t> bytes) const;

  const std::filesystem::path &program() const noexcept { return program_; }

private:
  std::filesystem::path program_;
};

} // namespace quelvar::host::updater
