/*
 * Turns a notification payload into a ChangeEvent, or into nothing when schema, table, type or id
 * is not a string or fails its check. The identifier check matters later on, because the session's
 * deliver puts the table name into SQL text.
 */
#include "change_event.hpp"
#include "../core/json_input.hpp"

namespace quelvar::gateway::realtime {

// For example "tour_dates" and "_x1" pass, while "Tours", "a-b", "2024_log" and the empty name
// fail.
bool plain_identifier(std::string_view name) {
  if (name.empty() || name.size() > 63)
    return false;
  if (name.front() >= '0' && name.front() <= '9')
    return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

std::optional<ChangeEvent> parse_change_event(std::string_view payload) {
  const auto doc = parse_json(payload);
  if (!doc.is_object())
    return std::nullopt;
  // A wrong type counts as a missing key, so a numeric id such as 7 rejects the whole event.
  auto text = [&](const char *key) -> std::optional<std::string> {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string())
      return std::nullopt;
    return it->get<std::string>();
  };
  ChangeEvent e;
  const auto schema = text("schema");
  const auto table = text("table");
  const auto type = text("type");
  const auto id = text("id");
  if (!schema || !table || !type || !id || id->empty())
    return std::nullopt;
  if (!plain_identifier(*schema) || !plain_identifier(*table))
    return std::nullopt;
  if (*type != "INSERT" && *type != "UPDATE" && *type != "DELETE")
    return std::nullopt;
  e.schema = *schema;
  e.table = *table;
  e.type = *type;
  e.id = *id;
  e.commit_timestamp = text("commit_timestamp").value_or("");
  // Anything but an object leaves the default {}; deliver sets a key on a copy of scope, which
  // needs an object.
  if (const auto s = doc.find("scope"); s != doc.end() && s->is_object())
    e.scope = *s;
  return e;
}

} // namespace quelvar::gateway::realtime
