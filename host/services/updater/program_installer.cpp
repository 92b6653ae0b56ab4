/*
 * Swaps the installed program for new bytes by writing a temporary file beside it and renaming
 * that over the old name. TempFile owns the descriptor and the name, so an exception at any step
 * before the rename closes and deletes the file. The order in install() matters: write, flush, set
 * the mode, close, rename, and then keep(), which disarms the deletion.
 */
#include "host/services/updater/program_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quelvar::host::updater {
namespace {

std::string os_error() { return std::strerror(errno); }

/// Owns a file descriptor and, until `keep()`, the temporary file's name.
class TempFile {
public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    // mkstemp replaces the X's in place, so path_ becomes the real name. If it fails, the
    // constructor throws and the destructor never runs, leaving nothing to delete.
    fd_ = mkstemp(path_.data()); // created 0600, private to this user
    if (fd_ < 0) {
      throw InstallError("cannot create a temporary file beside the program: " + os_error());
    }
  }
  ~TempFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!kept_) {
      ::unlink(path_.c_str());
    }
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  int fd() const noexcept { return fd_; }
  const std::string &path() const noexcept { return path_; }
  void close() {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the same number again when this
    // throws; it might by then belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) {
      throw InstallError("cannot finish the new program: " + os_error());
    }
  }
  void keep() noexcept { kept_ = true; }

private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// write() may accept part of the data, so the span shrinks by what was taken. A signal just
// retries, and a result of 0 counts as failure, not as a reason to loop forever.
void write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      throw InstallError("cannot write the new program: " + os_error());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void sync_folder(const std::filesystem::path &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd); // best effort: the rename is already visible
    ::close(fd);
  }
}

} // namespace

void ProgramInstaller::install(std::span<const std::uint8_t> bytes) const {
  if (bytes.empty()) {
    throw InstallError("the update package is empty");
  }
  struct stat old {};
  // Besides proving that a regular file is there, this captures the mode that the new file
  // receives.
  if (::stat(program_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    throw InstallError("the installed program " + program_.string() + " cannot be replaced");
  }
  const std::filesystem::path folder = program_.parent_path();
  // The same folder means the same file system, which rename() needs to replace the name in one
  // step.
  TempFile temp((folder / ("." + program_.filename().string() + ".update-XXXXXX")).string());
  write_all(temp.fd(), bytes); // I1: the verified bytes, from memory
  // Flushed before the rename, or a crash could leave the program's name pointing at incomplete
  // data.
  if (::fsync(temp.fd()) != 0) {
    throw InstallError("cannot flush the new program: " + os_error());
  }
  // Executable like the old program, never wider than it was.
  if (::fchmod(temp.fd(), (old.st_mode & 07777) | S_IXUSR) != 0) {
    throw InstallError("cannot make the new program executable: " + os_error());
  }
  temp.close();
  // Processes already running the old program keep their open copy; just the name moves to the new
  // file.
  if (::rename(temp.path().c_str(), program_.c_str()) != 0) { // I2
    throw InstallError("cannot replace " + program_.string() + ": " + os_error());
  }
  // The temporary name no longer exists after the rename, so the destructor must not unlink it.
  temp.keep();
  sync_folder(folder);
}

} // namespace quelvar::host::updater
