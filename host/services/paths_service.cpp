/*
 * Answers questions about the program's folders and does path arithmetic on text, without looking
 * at what exists on disk. Each call is answered before it returns: run picks the operation and
 * returns a reply, and call turns an exception from it, such as one for a bad argument, into an
 * error reply. Paths are brought to one normal form before they are joined, split or returned,
 * except in is_absolute and the folder lookup.
 */
#include "host/services/paths_service.hpp"

#include <exception>
#include <stdexcept>

#include "host/services/call_args.hpp"

namespace quelvar::host {
namespace fs = std::filesystem;

namespace {

/// Lexical normal form without a trailing separator ("" becomes ".").
std::string normal(const std::string &path) {
  if (path.empty()) {
    return ".";
  }
  // Works on the text alone, so "a/b/../c/" becomes "a/c" even if b is a link to somewhere else.
  // The size test below keeps the root "/" from being stripped to nothing.
  std::string s = fs::path(path).lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') {
    s.pop_back();
  }
  return s.empty() ? "." : s;
}

// One bad entry fails the whole call instead of being skipped. An empty list passes: join then
// gives "." and resolve the current directory.
std::vector<std::string> parts(const HostCall &call) {
  const auto it = call.args.find("paths");
  if (it == call.args.end() || !it->is_array()) {
    throw std::invalid_argument(command_name(call) + ": argument paths must be a list");
  }
  std::vector<std::string> out;
  for (const auto &p : *it) {
    if (!p.is_string()) {
      throw std::invalid_argument(command_name(call) + ": every path must be a string");
    }
    out.push_back(p.get<std::string>());
  }
  return out;
}

} // namespace

void PathsService::call(HostCall call, Responder respond) {
  try {
    respond(run(call));
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

HostReply PathsService::run(const HostCall &call) const {
  const std::string &op = call.operation;
  if (op == "resolve_directory") {
    const std::string which = required_string(call, "directory");
    if (which == "Download") {
      return HostReply::value(dirs_.downloads.string());
    }
    if (which == "AppLocalData") {
      return HostReply::value(dirs_.local_data.string());
    }
    if (which == "AppData") {
      return HostReply::value(dirs_.data.string());
    }
    throw std::invalid_argument("HostPaths.resolve_directory: unknown directory " + which);
  }
  if (op == "join" || op == "resolve") {
    std::string joined;
    for (const auto &p : parts(call)) {
      if (p.empty()) {
        continue;
      }
      // Here the two operations differ: for "a", "/b", "c", join gives "a/b/c" and resolve gives
      // "/b/c". The double slash that join builds on the way is removed by normal().
      if (op == "resolve" && p.front() == '/') {
        joined = p; // an absolute part starts over
      } else {
        joined += joined.empty() || joined.back() == '/' ? p : "/" + p;
      }
    }
    if (op == "resolve" && (joined.empty() || joined.front() != '/')) {
      joined = fs::current_path().string() + "/" + joined;
    }
    return HostReply::value(normal(joined));
  }
  const std::string path = required_string(call, "path");
  if (op == "normalize") {
    return HostReply::value(normal(path));
  }
  if (op == "is_absolute") {
    return HostReply::value(fs::path(path).is_absolute());
  }
  // Normalising first drops a trailing separator, so "/a/b/" has the basename "b" and the dirname
  // "/a"; unnormalised, its filename would be empty.
  const fs::path p = fs::path(normal(path));
  if (op == "dirname") {
    const std::string dir = p.parent_path().string();
    return HostReply::value(dir.empty() ? "." : dir);
  }
  if (op == "extname") {
    return HostReply::value(p.extension().string());
  }
  if (op == "basename") {
    std::string base = p.filename().string();
    const auto ext = optional_string(call, "ext");
    // The name must be longer than the suffix, so ".txt" with ext ".txt" stays whole while "a.txt"
    // becomes "a".
    if (ext && base.size() > ext->size() && base.ends_with(*ext)) {
      base.resize(base.size() - ext->size());
    }
    return HostReply::value(base);
  }
  return unknown_operation(call);
}

} // namespace quelvar::host
