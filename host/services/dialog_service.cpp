/*
 * Turns page calls into native dialogs. Arguments are read before a dialog is asked for, so a bad
 * one throws first and the catch answers it as an error. `message` is answered at once, while
 * `confirm` and `save` hand a copy of the responder to a callback that answers with the user's
 * choice.
 */
#include "host/services/dialog_service.hpp"

#include <exception>
#include <stdexcept>
#include <vector>

#include "host/services/call_args.hpp"

namespace quelvar::host {
namespace {

std::vector<DialogFilter> read_filters(const HostCall &call) {
  std::vector<DialogFilter> filters;
  const auto it = call.args.find("filters");
  if (it == call.args.end() || it->is_null()) {
    return filters;
  }
  if (!it->is_array()) {
    throw std::invalid_argument("HostDialog.save: argument filters must be a list");
  }
  for (const auto &f : *it) {
    DialogFilter filter;
    filter.name = f.value("name", std::string());
    for (const auto &e : f.value("extensions", nlohmann::json::array())) {
      // Extensions that are not strings are skipped, whereas a `filters` value that is not a list
      // fails the whole call.
      if (e.is_string()) {
        filter.extensions.push_back(e.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

} // namespace

void DialogService::call(HostCall call, Responder respond) {
  try {
    const std::string &op = call.operation;
    if (op == "message") {
      ui_.show_message(optional_string(call, "title").value_or(""),
                       required_string(call, "message"),
                       optional_string(call, "kind").value_or("info"));
      respond(HostReply::nothing());
    } else if (op == "confirm") {
      ui_.confirm(optional_string(call, "title").value_or(""), required_string(call, "message"),
                  optional_string(call, "okLabel").value_or(""),
                  optional_string(call, "cancelLabel").value_or(""),
                  optional_string(call, "kind").value_or("info"),
                  [respond](bool ok) { respond(HostReply::value(ok)); });
    } else if (op == "save") {
      // The callback holds its own responder and a share of the picked set, not `this`, so it does
      // not depend on the service's lifetime.
      ui_.save_dialog(optional_string(call, "defaultPath").value_or(""), read_filters(call),
                      [respond, picked = picked_](std::optional<std::string> path) {
                        if (!path) {
                          respond(HostReply::nothing());
                          return;
                        }
                        // Recorded before the reply, so a write_file sent on receiving the path
                        // already finds it allowed.
                        picked->add(*path);
                        respond(HostReply::value(*path));
                      });
    } else if (op == "ask" || op == "open") {
      respond(not_available(call));
    } else {
      respond(unknown_operation(call));
    }
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

} // namespace quelvar::host
