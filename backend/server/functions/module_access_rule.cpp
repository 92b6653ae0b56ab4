/*
 * Decides module access from facts already gathered, by a chain of early returns in which the
 * first matching rule wins. Reason codes pile up along the way, so a verdict carries the trail
 * that led to it. The order of the checks is the rule itself, so moving one changes who gets in.
 */
#include "module_access_rule.hpp"

#include <algorithm>

namespace quelvar::gateway::functions {

const std::vector<std::string> kAllModules{"budgeting", "on_the_road", "quelvar",
                                           "riders",    "advance",     "merch"};

namespace {
ModuleAccessVerdict verdict(bool allowed, std::string reason, std::string precedence,
                            std::vector<std::string> codes) {
  ModuleAccessVerdict v;
  v.allowed = allowed;
  v.reason = std::move(reason);
  // Copied before the next line moves `precedence` away; swapped, a denial would lose its blocking
  // rule.
  v.blocked_by = allowed ? "" : precedence;
  v.precedence = std::move(precedence);
  v.reason_codes = std::move(codes);
  return v;
}
} // namespace

ModuleAccessVerdict decide_module_access(const ModuleAccessFacts &f) {
  std::vector<std::string> codes;
  if (!f.authenticated)
    return verdict(false, "Not authenticated", "authentication", {"no_user"});
  codes.emplace_back("authenticated");
  if (std::find(kAllModules.begin(), kAllModules.end(), f.module_key) == kAllModules.end()) {
    codes.emplace_back("unknown_module");
    return verdict(false, "Unknown module: " + f.module_key, "module_key", codes);
  }
  if (!f.artist_found) {
    codes.emplace_back("no_artist");
    return verdict(false, "Could not determine artist", "artist", codes);
  }
  // Super administrator status counts only without a membership. A super administrator who is a
  // member with role "viewer" and no grant is denied, with codes authenticated, member:viewer,
  // no_module_grant.
  if (!f.member_role) {
    codes.emplace_back("no_membership");
    if (f.super_admin) {
      codes.emplace_back("super_admin");
      return verdict(true, "Super admin has full access", "super_admin", codes);
    }
    return verdict(false, "User is not a member of this artist", "membership", codes);
  }
  codes.emplace_back("member:" + *f.member_role);
  if (*f.member_role == "admin") {
    return verdict(true, "Artist admin has full access", "artist_admin", codes);
  }
  // Reached only by members whose role is not "admin", so a grant without a membership opens
  // nothing.
  if (f.module_granted) {
    codes.emplace_back("module_grant");
    return verdict(true, "Module access granted via user_module_access", "module_grant", codes);
  }
  codes.emplace_back("no_module_grant");
  return verdict(false, "No " + f.module_key + " module access for this user", "module_grant",
                 codes);
}

nlohmann::json verdict_json(const ModuleAccessVerdict &v, const std::string &module_key) {
  return {{"allowed", v.allowed}, {"reason", v.reason}, {"module", module_key}};
}

} // namespace quelvar::gateway::functions
