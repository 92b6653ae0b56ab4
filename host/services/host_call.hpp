#pragma once
// One call from the page to a host service, and the host's answer.
//
// The transport (host/bridge + host/shell) has already checked the invoke key, the
// caller's origin and the grant before a HostCall reaches a service; services check
// only their own argument scopes.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelvar::host {

struct HostCall {
  std::string service;   ///< page-side service name, e.g. "HostFiles". Immutable.
  std::string operation; ///< snake_case command name, e.g. "write_file". Immutable.
  /// Arguments when the page sent JSON (an object; empty object when absent or raw).
  nlohmann::json args = nlohmann::json::object();
  /// The body when the page sent raw bytes (application/octet-stream); empty otherwise.
  std::vector<std::uint8_t> raw;
  /// Request headers, names lower-cased (e.g. "path", "options" for HostFiles.write_file).
  std::map<std::string, std::string> headers;
};

struct HostReply {
  enum class Kind { Json, Text, Bytes };
  bool ok = true;                  ///< false selects the page's error callback
  Kind kind = Kind::Json;          ///< decides the reply's content type
  nlohmann::json json;             ///< Kind::Json payload (null for "nothing")
  std::string text;                ///< Kind::Text payload; the error text when !ok
  std::vector<std::uint8_t> bytes; ///< Kind::Bytes payload

  static HostReply value(nlohmann::json j) {
    HostReply r;
    r.json = std::move(j);
    return r;
  }
  static HostReply nothing() { return value(nullptr); }
  static HostReply binary(std::vector<std::uint8_t> b) {
    HostReply r;
    r.kind = Kind::Bytes;
    r.bytes = std::move(b);
    return r;
  }
  static HostReply error(std::string message) {
    HostReply r;
    r.ok = false;
    r.kind = Kind::Text;
    r.text = std::move(message);
    return r;
  }
};

/// Delivers the answer of one call. Must be called exactly once; may be called from any
/// thread (the transport marshals it back to the main thread).
using Responder = std::function<void(HostReply)>;

} // namespace quelvar::host
