#pragma once
// Reading a call's JSON arguments. A missing or mistyped argument throws
// std::invalid_argument naming the command and the argument; services turn it into the
// call's error reply.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/services/host_call.hpp"

namespace quelvar::host {

/// "<Service>.<operation>", the name every error text of a call starts with.
inline std::string command_name(const HostCall &call) {
  return call.service + "." + call.operation;
}

/// The string argument `key`; throws when it is absent or not a string.
inline std::string required_string(const HostCall &call, const char *key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_string()) {
    throw std::invalid_argument(command_name(call) + ": argument " + key + " must be a string");
  }
  return it->get<std::string>();
}

/// The string argument `key`, or nullopt when absent or null; throws on another type.
inline std::optional<std::string> optional_string(const HostCall &call, const char *key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) {
    return std::nullopt;
  }
  if (!it->is_string()) {
    throw std::invalid_argument(command_name(call) + ": argument " + key + " must be a string");
  }
  return it->get<std::string>();
}

/// The argument `key` as an unsigned 32-bit number (ids and handles); throws otherwise.
inline std::uint32_t required_u32(const HostCall &call, const char *key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_number_integer() ||
      (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) ||
      it->get<std::uint64_t>() > UINT32_MAX) {
    throw std::invalid_argument(command_name(call) + ": argument " + key +
                                " must be an unsigned 32-bit number");
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

/// The error reply for an operation this service does not have.
inline HostReply unknown_operation(const HostCall &call) {
  return HostReply::error("unknown operation " + command_name(call));
}

/// The error reply for a granted operation that this platform does not offer.
inline HostReply not_available(const HostCall &call) {
  return HostReply::error(command_name(call) + " is not available on this platform");
}

} // namespace quelvar::host
