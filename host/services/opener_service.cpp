/*
 * Hands addresses, files and folders to the desktop's launcher once they pass their checks. An
 * address is checked on the calling thread and only its launch is queued; for a path, checks and
 * launch run in one pool task, because they touch the file system. There the path is first
 * confined to the local data folder, and open_path then consults refusal_reason before launching.
 * Tasks hold their own copies of what they need and do not use the service object.
 */
#include "host/services/opener_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "host/config/scopes.hpp"
#include "host/services/call_args.hpp"
#include "host/services/post_reply.hpp"

namespace quelvar::host {
namespace fs = std::filesystem;

namespace {

// Types whose default handler may run them: desktop entries, shell scripts and the
// Windows executable and script types.
constexpr std::array<std::string_view, 28> kRefusedExtensions{
    ".desktop",  ".sh",  ".bash", ".zsh", ".ksh", ".csh", ".tcsh", ".fish", ".command", ".run",
    ".appimage", ".exe", ".com",  ".bat", ".cmd", ".msi", ".scr",  ".ps1",  ".vbs",     ".js",
    ".jar",      ".lnk", ".pif",  ".hta", ".wsf", ".reg", ".vbe",  ".jse"};

std::string lower(std::string s) {
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 0x7f can become.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

/// The file's first four bytes (fewer when it is shorter).
std::string head_bytes(const fs::path &file) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name leads to a FIFO; O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return {};
  }
  char buffer[4] = {};
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

/// O2: the normalised path when it lies strictly below the local data folder.
fs::path below_local_data(const HostCall &call, const fs::path &local_data,
                          const std::string &raw) {
  // Both sides go through the same normaliser, so the comparison is between like forms; if either
  // fails to normalise, the path is refused.
  const auto path = normalize_scope_path(raw);
  const auto root = normalize_scope_path(local_data.native());
  if (!path || !root || !path_within(*path, *root, false)) {
    throw std::invalid_argument(command_name(call) + ": path not allowed: " + raw);
  }
  return *path;
}

} // namespace

std::optional<std::string> OpenerService::refusal_reason(const fs::path &file) {
  // stat follows links, so type and mode are those of the target, while the extension below is
  // taken from the name given.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    return "it does not exist";
  }
  // Must precede the execute-bit test: on a folder those bits mean search permission and are
  // normally set.
  if (S_ISDIR(st.st_mode)) {
    return std::nullopt; // a folder opens in the file manager
  }
  if (!S_ISREG(st.st_mode)) {
    return "it is not a regular file";
  }
  // Only the last suffix counts, in lower case: "Setup.EXE" gives ".exe" and is refused here,
  // "notes.sh.txt" gives ".txt" and goes on to the next tests.
  const std::string ext = lower(file.extension().string());
  if (std::find(kRefusedExtensions.begin(), kRefusedExtensions.end(), ext) !=
      kRefusedExtensions.end()) {
    return "files of type " + ext + " may run programs";
  }
  // One bit for owner, group or others is enough: mode 0744 is refused, 0644 passes.
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    return "it is executable";
  }
  const std::string head = head_bytes(file);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  if (head.rfind("#!", 0) == 0) {
    return "it is a script";
  }
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // be read as part of it.
  if (head == "\x7f"
              "ELF") {
    return "it is a program";
  }
  return std::nullopt;
}

void OpenerService::call(HostCall call, Responder respond) {
  try {
    const std::string &op = call.operation;
    if (op == "open_url") {
      const std::string url = required_string(call, "url");
      if (!opener_url_in_scope(url)) { // O1
        respond(HostReply::error("HostOpener.open_url: address not allowed: " + url));
        return;
      }
      post_reply(*pool_, std::move(respond), [launcher = launcher_, url] {
        launcher->open_uri(url);
        return HostReply::nothing();
      });
      return;
    }
    if (op != "open_path" && op != "reveal_item_in_dir") {
      respond(unknown_operation(call));
      return;
    }
    // op refers into call, so it must not be read after this move; the task uses call.operation
    // instead.
    post_reply(*pool_, std::move(respond),
               [call = std::move(call), local = local_data_, launcher = launcher_] {
                 const fs::path path = below_local_data(call, local, required_string(call, "path"));
                 if (call.operation == "open_path") {
                   if (auto reason = refusal_reason(path)) { // O3
                     throw std::invalid_argument("HostOpener.open_path: refused to open " +
                                                 path.string() + ": " + *reason);
                   }
                   launcher->open_uri(SystemLauncher::file_uri(path.string()));
                 } else {
                   // Shows the folder that holds the item; the item itself is never launched.
                   launcher->open_uri(SystemLauncher::file_uri(path.parent_path().string()));
                 }
                 return HostReply::nothing();
               });
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

} // namespace quelvar::host
