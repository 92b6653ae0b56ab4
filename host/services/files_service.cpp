#include "host/services/files_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "host/config/scopes.hpp"
#include "host/services/call_args.hpp"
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
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

[[noreturn]] void fail(const HostCall &call, const fs::path &path, int err) {
  throw std::runtime_error(command_name(call) + ": " + path.string() + ": " + std::strerror(err));
}

[[noreturn]] void fail(const HostCall &call, const fs::path &path, const std::error_code &ec) {
  throw std::runtime_error(command_name(call) + ": " + path.string() + ": " + ec.message());
}

bool option_flag(const nlohmann::json &options, const char *key) {
  return options.is_object() && options.value(key, false) == true;
}

void write_all(const HostCall &call, const fs::path &path, const std::uint8_t *data,
               std::size_t size, bool append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  Fd file(::open(path.c_str(), flags, 0644)); // F2
  if (file.fd < 0) {
    fail(call, path, errno);
  }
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
  if (::close(std::exchange(file.fd, -1)) != 0) { // a full disk may only show here
    fail(call, path, errno);
  }
}

std::vector<std::uint8_t> read_all(const HostCall &call, const fs::path &path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)); // F2
  if (file.fd < 0) {
    fail(call, path, errno);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    fail(call, path, errno);
  }
  if (!S_ISREG(st.st_mode)) {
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
    if (n == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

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

std::int64_t millis(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

} // namespace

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
    if (i + 2 >= encoded.size() || !g_ascii_isxdigit(encoded[i + 1]) ||
        !g_ascii_isxdigit(encoded[i + 2])) {
      throw std::invalid_argument("malformed percent-encoding in the path header");
    }
    out.push_back(static_cast<char>(g_ascii_xdigit_value(encoded[i + 1]) * 16 +
                                    g_ascii_xdigit_value(encoded[i + 2])));
    i += 2;
  }
  return out;
}

fs::path FilesService::checked(const Scope &scope, const HostCall &call, const std::string &raw,
                               bool allow_picked) {
  const auto path = normalize_scope_path(raw);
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
  post_reply(*pool_, std::move(respond),
             [scope = scope_, call = std::move(call)] { return run(*scope, call); });
}

namespace {

using Checker = std::function<fs::path(const std::string &raw, bool allow_picked)>;

nlohmann::json options_of(const HostCall &call) {
  return call.args.value("options", nlohmann::json::object());
}

HostReply write_op(const HostCall &call, const Checker &check) {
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
  const nlohmann::json options = opts == call.headers.end()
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
  std::error_code ec;
  if (option_flag(options_of(call), "recursive")) {
    fs::create_directories(path, ec);
  } else if (!fs::create_directory(path, ec) && !ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  if (ec) {
    fail(call, path, ec);
  }
  return HostReply::nothing();
}

HostReply exists_op(const HostCall &call, const Checker &check) {
  std::error_code ec;
  return HostReply::value(fs::exists(check(required_string(call, "path"), false), ec));
}

HostReply remove_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  std::error_code ec;
  const bool removed = option_flag(options_of(call), "recursive") ? fs::remove_all(path, ec) > 0
                                                                  : fs::remove(path, ec);
  if (!ec && !removed) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (ec) {
    fail(call, path, ec);
  }
  return HostReply::nothing();
}

HostReply read_dir_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  std::error_code ec;
  nlohmann::json entries = nlohmann::json::array();
  for (const auto &entry : fs::directory_iterator(path, ec)) {
    std::error_code ignore;
    entries.push_back({{"name", entry.path().filename().string()},
                       {"isDirectory", entry.is_directory(ignore)},
                       {"isFile", entry.is_regular_file(ignore)},
                       {"isSymlink", entry.is_symlink(ignore)}});
  }
  if (ec) {
    fail(call, path, ec);
  }
  return HostReply::value(std::move(entries));
}

HostReply stat_op(const HostCall &call, const Checker &check) {
  const fs::path path = check(required_string(call, "path"), false);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) {
    fail(call, path, ec);
  }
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
  std::error_code ec;
  if (rename) {
    fs::rename(from, to, ec);
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) {
    fail(call, from, ec);
  }
  return HostReply::nothing();
}

HostReply not_offered_op(const HostCall &call, const Checker &) { return not_available(call); }

using Handler = HostReply (*)(const HostCall &, const Checker &);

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
  return it->second(call, [&](const std::string &raw, bool allow_picked) {
    return checked(scope, call, raw, allow_picked);
  });
}

} // namespace quelvar::host
