// The postgres_changes bindings of one joined channel, from the join payload's
// config.postgres_changes list [{event, schema, table, filter}].
#pragma once

#include "change_event.hpp"
#include "change_filter.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quelvar::gateway::realtime {

struct ChannelBinding {
  int id = 0;             // server-assigned, unique within the connection
  std::string event;      // "*", "INSERT", "UPDATE" or "DELETE" (upper-cased)
  nlohmann::json as_sent; // the client's binding: its fields are echoed in the join reply,
                          // where the client compares them exactly
  std::string schema;     // "public" (the only schema with change triggers)
  std::string table;      // a plain identifier, or "*" for every table of the schema
  std::optional<ChangeFilter> filter;

  // Whether a change of this table and type concerns the binding (before any row check).
  bool accepts(const ChangeEvent &change) const;
  // The reply entry {id, event, schema, table[, filter]} the client matches against its own.
  nlohmann::json reply_entry() const;
};

struct BindingError {
  std::string reason;
};

// Bindings for a join's config; ids are taken from `next_id` onwards (advanced past them).
std::variant<std::vector<ChannelBinding>, BindingError> parse_bindings(const nlohmann::json &config,
                                                                       int &next_id);

} // namespace quelvar::gateway::realtime
