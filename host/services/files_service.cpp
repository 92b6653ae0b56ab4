/*
 * Carries out the page's file operations on a worker pool, within one data folder plus the files
 * picked in the save dialog. `call` queues a job, and `run` looks the operation up in a table and
 * gives its handler a checker bound to the scope. A handler must pass each raw path through that
 * checker and use only the normalized path it returns. Most handlers then open the parent folder
 * link by link from the root and act on the last name relative to that descriptor. Failures travel
 * as exceptions naming the command and, where known, the path.
 */
#include "host/services/files_service.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "host/config/scopes.hpp"
#include "host/services/call_args.hpp"
#include "host/services/json_depth.hpp"
#include "host/services/post_reply.hpp"

namespace quelvar::host {
namespace fs = std::filesystem;

namespace {

/// Owns one file descriptor.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  // The source is left with -1, which the destructor skips, so each descriptor is closed once.
  Fd(Fd &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

// `err` is passed by value because building the message may itself change errno.
[[noreturn]] void fail(const HostCall &call, const fs::path &path, int err) {
  throw std::runtime_error(command_name(call) + ": " + path.string() + ": " + std::strerror(err));
}

[[noreturn]] void fail(const HostCall &call, const fs::path &path, const std::error_code &ec) {
  throw std::runtime_error(command_name(call) + ": " + path.string() + ": " + ec.message());
}

// Gives false when `options` is not an object or lacks the key; a value that is not a boolean
// makes value() throw.
bool option_flag(const nlohmann::json &options, const char *key) {
  return options.is_object() && options.value(key, false) == true;
}

// F3: the folder that holds `path`, opened by walking the path from "/" one component at a
// time without following any link, so a link swapped into the path after the scope test
// fails the walk instead of leading somewhere else.
Fd open_parent(const HostCall &call, const fs::path &path) {
  // O_PATH needs no read permission on the folder; the descriptor serves only as the base for the
  // *at calls.
  Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    fail(call, path, errno);
  }
  // For "/data/app/a.txt" this enters "data", then "app". For "/a.txt" it does not run, and the
  // root itself is the parent.
  for (const auto &part : path.parent_path().relative_path()) {
    Fd next(::openat(dir.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      // O_DIRECTORY with O_NOFOLLOW reports a link as ENOTDIR, so that is shown as ELOOP; a plain
      // file in mid-path gets the same text.
      fail(call, path, errno == ENOTDIR ? ELOOP : errno);
    }
    // After the swap `next` holds the folder just left and closes it at the end of the turn.
    std::swap(dir.fd, next.fd);
  }
  return dir;
}

// F3: what is at the final name, without following it; a link there is refused. Returns
// false when nothing is there.
bool entry_at(const HostCall &call, const fs::path &path, int parent, struct stat &st) {
  if (::fstatat(parent, path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return false;
    }
    fail(call, path, errno);
  }
  if (S_ISLNK(st.st_mode)) {
    throw std::runtime_error(command_name(call) + ": " + path.string() +
                             ": refused: the path is a symbolic link");
  }
  return true;
}

// A missing entry passes, because write_all and the target of a rename may be new names.
void no_link_at(const HostCall &call, const fs::path &path, int parent) {
  struct stat st {};
  entry_at(call, path, parent, st);
}

void write_all(const HostCall &call, const fs::path &path, const std::uint8_t *data,
               std::size_t size, bool append) {
  const Fd parent = open_parent(call, path);
  no_link_at(call, path, parent.fd);
  // O_NOFOLLOW also covers a link that appears after the test above: the open then fails with
  // ELOOP.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  Fd file(::openat(parent.fd, path.filename().c_str(), flags, 0644)); // F2
  if (file.fd < 0) {
    fail(call, path, errno);
  }
  // write() may take fewer bytes than asked: if 65536 of 100000 are taken, the next turn sends the
  // remaining 34464. With size 0 the loop is skipped and the file is left as the open made it.
  while (size > 0) {
    const ssize_t n = ::write(file.fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail(call, path, errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  // The descriptor is given up before the close, so the destructor cannot close the same number
  // again after another thread has been given it.
  if (::close(std::exchange(file.fd, -1)) != 0) { // a full disk may only show here
    fail(call, path, errno);
  }
}

std::vector<std::uint8_t> read_all(const HostCall &call, const fs::path &path) {
  const Fd parent = open_parent(call, path);
  Fd file(::openat(parent.fd, path.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)); // F2
  if (file.fd < 0) {
    fail(call, path, errno);
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the type tested is that of the very file read
  // below.
  if (::fstat(file.fd, &st) != 0) {
    fail(call, path, errno);
  }
  if (!S_ISREG(st.st_mode)) {
    // A folder can be opened read-only without error, so it has to be turned away here.
    fail(call, path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail(call, path, errno);
    }
    // The end is where read() returns 0; the size from fstat is not relied on, as the file may
    // change meanwhile.
    if (n == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// Removes `name` in `parent` and, for a folder, everything in it. Links inside are removed
// as links, never followed.
void remove_tree(const HostCall &call, const fs::path &shown, int parent, const char *name) {
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    fail(call, shown, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    // Opened for reading, not with O_PATH, because readdir needs it. If the folder was replaced by
    // a link since the fstatat, O_NOFOLLOW makes this fail.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      fail(call, shown, errno);
    }
    DIR *dir = ::fdopendir(fd); // owns fd from here
    if (dir == nullptr) {
      // Saved first, since close() may overwrite errno.
      const int err = errno;
      ::close(fd);
      fail(call, shown, err);
    }
    std::unique_ptr<DIR, int (*)(DIR *)> closer(dir, &::closedir);
    while (const dirent *entry = ::readdir(dir)) {
      const std::string_view child = entry->d_name;
      if (child != "." && child != "..") {
        // `shown` stays the path the page asked for, so an error deep in the tree names that path
        // and not the child.
        remove_tree(call, shown, ::dirfd(dir), entry->d_name);
      }
    }
  }
  // Comes after the children because AT_REMOVEDIR removes only an empty folder; the folder's
  // stream is already closed by now.
  if (::unlinkat(parent, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    fail(call, shown, errno);
  }
}

// Valid UTF-8 passes unchanged; otherwise GLib puts U+FFFD in place of the bad bytes. The text
// goes into a JSON value, and nlohmann's dump() throws by default on invalid UTF-8.
std::string as_utf8(const std::vector<std::uint8_t> &bytes) {
  const auto *p = reinterpret_cast<const char *>(bytes.data());
  const auto n = static_cast<gssize>(bytes.size());
  if (g_utf8_validate(p, n, nullptr)) {
    return std::string(p, bytes.size());
  }
  gchar *valid = g_utf8_make_valid(p, n);
  std::string text(valid);
  g_free(valid);
  return text;
}

// file_clock's epoch depends on the implementation, so the time is moved to the system clock to
// count from the Unix epoch.
std::int64_t millis(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

} // namespace

// The scope is immutable and shared, so jobs on several pool threads read it without a lock and
// keep it alive for as long as they run.
FilesService::FilesService(fs::path local_data, std::shared_ptr<PickedPaths> picked,
                           std::shared_ptr<WorkerPool> pool)
    : scope_(std::make_shared<const Scope>(Scope{std::move(local_data), std::move(picked)})),
      pool_(std::move(pool)) {}

std::string FilesService::percent_decode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    // At least two characters must follow the sign: "%4" has i + 2 == 2 and size 2, and is
    // refused.
    if (i + 2 >= encoded.size() || !g_ascii_isxdigit(encoded[i + 1]) ||
        !g_ascii_isxdigit(encoded[i + 2])) {
      throw std::invalid_argument("malformed percent-encoding in the path header");
    }
    // "%41" gives 4 * 16 + 1 = 65, the letter A. A decoded NUL or "/" is possible, so decoding
    // must come before the path check, which refuses NUL.
    out.push_back(static_cast<char>(g_ascii_xdigit_value(encoded[i + 1]) * 16 +
                                    g_ascii_xdigit_value(encoded[i + 2])));
    i += 2;
  }
  return out;
}

std::optional<fs::path> FilesService::normalize_entry_path(std::string_view raw) {
  if (raw.empty() || raw.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  // A relative path is taken from the process's working directory, and dots are folded by text
  // alone: "/data/x/../y" becomes "/data/y".
  fs::path lexical = fs::absolute(fs::path(raw), ec).lexically_normal();
  if (ec) {
    return std::nullopt;
  }
  if (lexical.has_relative_path() && !lexical.has_filename()) {
    lexical = lexical.parent_path(); // "a/b/" names "a/b"
  }
  if (!lexical.has_relative_path()) {
    return lexical; // the root itself
  }
  // Only the parent goes through normalize_scope_path. The last name is put back untouched, so the
  // handlers judge the entry itself, which may not exist yet.
  auto parent = normalize_scope_path(lexical.parent_path().native());
  if (!parent) {
    return std::nullopt;
  }
  return *parent / lexical.filename();
}

fs::path FilesService::checked(const Scope &scope, const HostCall &call, const std::string &raw,
                               bool allow_picked) {
  const auto path = normalize_entry_path(raw);
  // The root is normalized by the same function as the entry's parent, so the two compare like for
  // like. If either cannot be normalized, the path is refused.
  const auto root = normalize_scope_path(scope.local_data.native());
  if (path && root) {
    if (path_within(*path, *root, true) ||
        (allow_picked && scope.picked && scope.picked->contains(*path))) {
      return *path;
    }
  }
  throw std::invalid_argument(command_name(call) + ": path not allowed: " + raw);
}

void FilesService::call(HostCall call, Responder respond) {
  // The job takes a share of the scope and the whole call instead of `this`, so it needs nothing
  // from the service once queued.
  post_reply(*pool_, std::move(respond),
             [scope = scope_, call = std::move(call)] { return run(*scope, call); });
}

namespace {

using Checker = std::function<fs::path(const std::string &raw, bool allow_picked)>;

nlohmann::json options_of(const HostCall &call) {
  return call.args.value("options", nlohmann::json::object());
}

HostReply write_op(const HostCall &call, const Checker &check) {
  // Two call forms arrive here: write_text_file with everything in its JSON arguments, and either
  // operation with a path header and the content as raw body.
  if (call.operation == "write_text_file" && call.headers.count("path") == 0) {
    const fs::path path = check(required_string(call, "path"), false);
    const std::string data = required_string(call, "data");
    write_all(call, path, reinterpret_cast<const std::uint8_t *>(data.data()), data.size(),
              option_flag(options_of(call), "append"));
    return HostReply::nothing();
  }
  const auto header = call.headers.find("path");
  if (header == call.headers.end()) {
    throw std::invalid_argument(command_name(call) + ": missing path header");
  }
  const auto opts = call.headers.find("options");
  // Absent options, or ones json_depth_within rejects, count as empty. Text that does not parse
  // yields a discarded value, which option_flag reads as false, so the file is replaced and not
  // appended to.
  const nlohmann::json options = opts == call.headers.end() || !json_depth_within(opts->second)
                                     ? nlohmann::json::object()
                                     : nlohmann::json::parse(opts->second, nullptr, false);
  // Only write_file may reach a file picked in the save dialog.
  const fs::path path =
      check(FilesService::percent_decode(header->second), call.operation == "write_file");
  write_all(call, path, call.raw.data(), call.raw.size(), option_flag(options, "append"));
  return HostReply::nothing();
}

HostReply read_op(const HostCall &call, const Checker &check) {
  auto bytes = read_all(call, check(required_string(call, "path"), false));
  return call.operation == "read_file" ? HostReply::binary(std::move(bytes))
                                       : HostReply::value(as_utf8(bytes));
}

HostReply mkdir_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  // Without `recursive` the parent must exist and the folder must not; with it, an existing folder
  // is a success.
  if (!option_flag(options_of(call), "recursive")) {
    const Fd parent = open_parent(call, path);
    if (::mkdirat(parent.fd, path.filename().c_str(), 0755) != 0) {
      fail(call, path, errno);
    }
    return HostReply::nothing();
  }
  // Each folder is made (or found) and entered without following a link.
  Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const auto &part : path.relative_path()) {
    // The walk starts at "/", so EEXIST is normal for the leading folders. Whether the existing
    // entry really is a folder is settled by the openat below.
    if (::mkdirat(dir.fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      fail(call, path, errno);
    }
    Fd next(::openat(dir.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      // ENOTDIR here means that a file or a link already holds the name, hence EEXIST.
      fail(call, path, errno == ENOTDIR ? EEXIST : errno);
    }
    std::swap(dir.fd, next.fd);
  }
  return HostReply::nothing();
}

HostReply exists_op(const HostCall &call, const Checker &check) {
  // Passed so that symlink_status does not throw: a missing entry is an ordinary false. A path
  // outside the scope still throws in `check`.
  std::error_code ec;
  // A link counts as an entry; its target (maybe outside the scope) is not looked at.
  return HostReply::value(
      fs::exists(fs::symlink_status(check(required_string(call, "path"), false), ec)));
}

HostReply remove_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  const Fd parent = open_parent(call, path);
  struct stat st {};
  // A link at the path itself is refused here, unlike links found deeper in a removed tree.
  if (!entry_at(call, path, parent.fd, st)) {
    fail(call, path, ENOENT);
  }
  // Without `recursive`, a folder is removed only if it is empty.
  if (option_flag(options_of(call), "recursive")) {
    remove_tree(call, path, parent.fd, path.filename().c_str());
  } else if (::unlinkat(parent.fd, path.filename().c_str(),
                        S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    fail(call, path, errno);
  }
  return HostReply::nothing();
}

HostReply read_dir_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  // The temporary Fd lives until the full expression ends, so the descriptor stays open throughout
  // the test.
  no_link_at(call, path, open_parent(call, path).fd);
  std::error_code ec;
  nlohmann::json entries = nlohmann::json::array();
  for (const auto &entry : fs::directory_iterator(path, ec)) {
    // A failed test leaves its flag false instead of ending the whole listing.
    std::error_code ignore;
    entries.push_back({{"name", entry.path().filename().string()},
                       {"isDirectory", entry.is_directory(ignore)},
                       {"isFile", entry.is_regular_file(ignore)},
                       {"isSymlink", entry.is_symlink(ignore)}});
  }
  // When the folder cannot be opened the iterator equals the end, the loop does not run, and the
  // error surfaces here.
  if (ec) {
    fail(call, path, ec);
  }
  return HostReply::value(std::move(entries));
}

HostReply stat_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  std::error_code ec;
  // A link is described as a link; its target (maybe outside the scope) is not looked at.
  const auto status = fs::symlink_status(path, ec);
  // A missing entry sets `ec` as well, so stat fails where exists would answer false.
  if (ec) {
    fail(call, path, ec);
  }
  // Size is asked only of a regular file; everything else reports 0.
  const bool regular = fs::is_regular_file(status);
  return HostReply::value({{"isFile", regular},
                           {"isDirectory", fs::is_directory(status)},
                           {"isSymlink", fs::is_symlink(fs::symlink_status(path, ec))},
                           {"size", regular ? fs::file_size(path, ec) : 0},
                           {"mtime", millis(fs::last_write_time(path, ec))}});
}

HostReply move_op(const HostCall &call, const Checker &check) {
  const bool rename = call.operation == "rename";
  const fs::path from = check(required_string(call, rename ? "oldPath" : "fromPath"), false);
  const fs::path to = check(required_string(call, rename ? "newPath" : "toPath"), false);
  if (!rename) {
    // The whole source is in memory before the target is opened and emptied, so copying a file
    // onto itself keeps its content.
    const auto bytes = read_all(call, from);
    write_all(call, to, bytes.data(), bytes.size(), false);
    return HostReply::nothing();
  }
  const Fd from_parent = open_parent(call, from);
  const Fd to_parent = open_parent(call, to);
  // A missing source passes this test and is then reported by renameat as ENOENT.
  no_link_at(call, from, from_parent.fd);
  no_link_at(call, to, to_parent.fd);
  // An existing target file is replaced in one step; a move to another file system fails with
  // EXDEV, as nothing falls back to copying.
  if (::renameat(from_parent.fd, from.filename().c_str(), to_parent.fd, to.filename().c_str()) !=
      0) {
    fail(call, from, errno);
  }
  return HostReply::nothing();
}

HostReply not_offered_op(const HostCall &call, const Checker &) { return not_available(call); }

using Handler = HostReply (*)(const HostCall &, const Checker &);

// Built once on first use, which C++ makes thread-safe, and only read afterwards by the pool's
// jobs. Operations that share a handler are told apart inside it by `call.operation`.
const std::map<std::string, Handler, std::less<>> &handlers() {
  static const std::map<std::string, Handler, std::less<>> table{
      {"write_file", write_op},
      {"write_text_file", write_op},
      {"read_file", read_op},
      {"read_text_file", read_op},
      {"mkdir", mkdir_op},
      {"exists", exists_op},
      {"remove", remove_op},
      {"read_dir", read_dir_op},
      {"stat", stat_op},
      {"rename", move_op},
      {"copy_file", move_op},
      // Granted, but handle-based file access is not offered here.
      {"create", not_offered_op},
      {"open", not_offered_op},
      {"read", not_offered_op},
      {"write", not_offered_op},
      {"ftruncate", not_offered_op},
      {"truncate", not_offered_op},
      {"read_text_file_lines", not_offered_op},
      {"read_text_file_lines_next", not_offered_op},
  };
  return table;
}

} // namespace

HostReply FilesService::run(const Scope &scope, const HostCall &call) {
  const auto it = handlers().find(call.operation);
  if (it == handlers().end()) {
    return unknown_operation(call);
  }
  // The checker refers to `scope` and `call` by reference, so a handler may use it only until it
  // returns.
  return it->second(call, [&](const std::string &raw, bool allow_picked) {
    return checked(scope, call, raw, allow_picked);
  });
}

} // namespace quelvar::host
