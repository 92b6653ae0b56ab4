// One row change as the database announces it on the `quelvar_realtime` notification channel:
// {"schema", "table", "type": INSERT|UPDATE|DELETE, "id", "commit_timestamp", "scope": {...}}.
// The payload names the row, it does not carry it: each subscriber re-reads the row under its
// own role and claims.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quelvar::gateway::realtime {

inline constexpr const char *kNotifyChannel = "quelvar_realtime";

struct ChangeEvent {
  std::string schema;                              // always a plain identifier
  std::string table;                               // always a plain identifier
  std::string type;                                // INSERT | UPDATE | DELETE
  std::string id;                                  // the row's id
  std::string commit_timestamp;                    // ISO-8601
  nlohmann::json scope = nlohmann::json::object(); // tour_id, artist_id, ... of the row
};

// Lower-case letters, digits and '_', starting with a letter or '_', at most 63 bytes: the only
// table and schema names the gateway ever puts into a statement.
bool plain_identifier(std::string_view name);

std::optional<ChangeEvent> parse_change_event(std::string_view payload);

} // namespace quelvar::gateway::realtime
