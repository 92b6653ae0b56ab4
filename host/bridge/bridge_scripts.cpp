/*
 * Builds the JavaScript texts from constant templates. The bridge and relay templates get their
 * values through fill, while start scripts are passed on unchanged. bridge_scripts joins both
 * kinds into one list, asking start_script_for about each service name.
 */
#include "bridge_scripts.hpp"

#include <nlohmann/json.hpp>

#include "bridge_js.hpp"

namespace quelvar::host {

namespace {

// Replaces the quoted placeholder `"<name>"` with `value` as a JSON string literal, so
// the value can never break out of its string whatever it contains.
void fill(std::string &script, std::string_view name, std::string_view value) {
  // The quotes belong to the searched text because dump() brings its own; replacing only the name
  // would leave doubled quotes.
  const std::string placeholder = "\"" + std::string(name) + "\"";
  const std::string literal = nlohmann::json(std::string(value)).dump();
  // The search resumes after the inserted literal. A value equal to the placeholder's own name
  // would otherwise be found and replaced again without end.
  for (auto at = script.find(placeholder); at != std::string::npos;
       at = script.find(placeholder, at + literal.size())) {
    script.replace(at, placeholder.size(), literal);
  }
}

} // namespace

std::string bridge_script(std::string_view platform, const InvokeKey &key) {
  std::string script(js::kBridge);
  fill(script, "@QUELVAR_PLATFORM@", platform);
  fill(script, "@QUELVAR_INVOKE_KEY@", key.text());
  return script;
}

std::string relay_script(const InvokeKey &key) {
  std::string script(js::kRelay);
  fill(script, "@QUELVAR_INVOKE_KEY@", key.text());
  return script;
}

std::optional<std::string_view> start_script_for(std::string_view service) noexcept {
  if (service == "HostShell") {
    return js::kShell;
  }
  if (service == "HostDialog") {
    return js::kDialog;
  }
  if (service == "HostOpener") {
    return js::kOpener;
  }
  if (service == "HostNotifications") {
    return js::kNotification;
  }
  return std::nullopt;
}

std::vector<std::string> bridge_scripts(std::string_view platform, const InvokeKey &key,
                                        const std::vector<std::string> &service_names) {
  std::vector<std::string> scripts{bridge_script(platform, key)};
  for (const auto &name : service_names) {
    // A name without a start script is skipped, not treated as an error. A name listed twice adds
    // its script twice.
    if (auto script = start_script_for(name)) {
      scripts.emplace_back(*script);
    }
  }
  return scripts;
}

} // namespace quelvar::host
