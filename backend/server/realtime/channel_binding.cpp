/*
 * Turns the postgres_changes list of a join into ChannelBinding values and later tests changes
 * against them. parse_bindings normalises each entry for matching but also keeps the raw JSON,
 * from which reply_entry builds its echo. accepts looks at schema, table and type only; the filter
 * is left to the caller, which has the row.
 */
#include "channel_binding.hpp"

#include <cctype>

namespace quelvar::gateway::realtime {

bool ChannelBinding::accepts(const ChangeEvent &change) const {
  return change.schema == schema && (table == "*" || table == change.table) &&
         (event == "*" || event == change.type);
}

// A client that sent "insert" gets "insert" back although event holds "INSERT"; keys it left out
// stay out of the reply.
nlohmann::json ChannelBinding::reply_entry() const {
  nlohmann::json entry{{"id", id}};
  for (const char *key : {"event", "schema", "table", "filter"}) {
    if (const auto it = as_sent.find(key); it != as_sent.end())
      entry[key] = *it;
  }
  return entry;
}

std::variant<std::vector<ChannelBinding>, BindingError> parse_bindings(const nlohmann::json &config,
                                                                       int &next_id) {
  std::vector<ChannelBinding> out;
  // No config, or no list in it, is a valid join without change bindings, so the result is an
  // empty vector and not an error.
  if (!config.is_object())
    return out;
  const auto list = config.find("postgres_changes");
  if (list == config.end() || list->is_null())
    return out;
  if (!list->is_array())
    return BindingError{"postgres_changes must be a list"};
  for (const auto &item : *list) {
    if (!item.is_object())
      return BindingError{"invalid postgres_changes binding"};
    // These checks let text() below call get<std::string>, which throws on a JSON value that is
    // not a string.
    for (const char *key : {"event", "schema", "table"}) {
      if (const auto it = item.find(key); it != item.end() && !it->is_null() && !it->is_string())
        return BindingError{std::string("invalid ") + key};
    }
    ChannelBinding b;
    b.as_sent = item;
    auto text = [&item](const char *key, const char *fallback) {
      const auto it = item.find(key);
      return it == item.end() || it->is_null() ? std::string(fallback) : it->get<std::string>();
    };
    b.event = text("event", "*");
    for (auto &c : b.event)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    b.schema = text("schema", "public");
    b.table = text("table", "*");
    if (b.event != "*" && b.event != "INSERT" && b.event != "UPDATE" && b.event != "DELETE")
      return BindingError{"invalid event: " + b.event};
    if (b.schema != "public")
      return BindingError{"Unable to subscribe to changes of schema " + b.schema};
    if (b.table != "*" && !plain_identifier(b.table))
      return BindingError{"invalid table: " + b.table};
    if (const auto f = item.find("filter"); f != item.end() && !f->is_null()) {
      if (!f->is_string())
        return BindingError{"invalid filter"};
      b.filter = ChangeFilter::parse(f->get<std::string>());
      if (!b.filter)
        return BindingError{"invalid filter: " + f->get<std::string>()};
    }
    // With next_id at 4, two bindings get 4 and 5 and leave it at 6. If a later entry fails, the
    // ids already taken are not given back.
    b.id = next_id++;
    out.push_back(std::move(b));
  }
  return out;
}

} // namespace quelvar::gateway::realtime
