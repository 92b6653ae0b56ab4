// The module-access rule: may the calling user open a module of an artist's tours?
// Pure: the caller gathers the facts (from the database) and this decides.
//
// Precedence, first match wins:
//   1. no signed-in user                      -> denied  "Not authenticated"
//   2. module key not one of the six          -> denied  "Unknown module: <key>"
//   3. no artist found                        -> denied  "Could not determine artist"
//   4. no membership of the artist:
//        super administrator                  -> allowed "Super admin has full access"
//        otherwise                            -> denied  "User is not a member of this artist"
//   5. membership role "admin"                -> allowed "Artist admin has full access"
//   6. a module grant for the membership      -> allowed "Module access granted via
//   user_module_access"
//   7. otherwise                              -> denied  "No <key> module access for this user"
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quelvar::gateway::functions {

struct ModuleAccessFacts {
  bool authenticated = false;
  bool super_admin = false;
  std::string module_key;
  bool artist_found = false;
  std::optional<std::string> member_role; // the caller's artist_members role, when a member
  bool module_granted = false;            // a user_module_access row for (membership, module)
};

struct ModuleAccessVerdict {
  bool allowed = false;
  std::string reason;
  std::string precedence;                // the rule that decided, e.g. "artist_admin"
  std::vector<std::string> reason_codes; // every fact that counted, in rule order
  std::string blocked_by;                // the failing rule when denied, else ""
};

extern const std::vector<std::string> kAllModules; // budgeting, on_the_road, ... in order

ModuleAccessVerdict decide_module_access(const ModuleAccessFacts &facts);

// The JSON answer {allowed, reason, module} the client expects.
nlohmann::json verdict_json(const ModuleAccessVerdict &verdict, const std::string &module_key);

} // namespace quelvar::gateway::functions
