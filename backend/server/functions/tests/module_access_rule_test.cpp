/*
 * Checks the module access decision as a table of facts against the expected verdict and reason.
 * Each row goes through decide_module_access and then verdict_json, so the decision and its JSON
 * form are held to the same answer. Reasons are compared word for word, which shows which rule
 * decided and not merely the outcome.
 */
#include "functions/module_access_rule.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::functions;

namespace {

TEST(ModuleAccessRule, FirstMatchingRuleDecides) {
  struct Case {
    ModuleAccessFacts facts;
    bool allowed;
    std::string reason;
  };
  auto member = [](std::optional<std::string> role, bool granted, bool super_admin = false) {
    ModuleAccessFacts f;
    f.authenticated = true;
    f.module_key = "budgeting";
    f.artist_found = true;
    f.member_role = std::move(role);
    f.module_granted = granted;
    f.super_admin = super_admin;
    return f;
  };
  // Every other fact here would grant access, so only the missing sign-in can explain the refusal.
  ModuleAccessFacts anonymous = member("admin", true, true);
  anonymous.authenticated = false;
  // Being a super administrator does not help when no artist was found: that check comes before
  // the super administrator rule.
  ModuleAccessFacts no_artist = member(std::nullopt, false, true);
  no_artist.artist_found = false;
  ModuleAccessFacts bad_module = member("admin", true);
  bad_module.module_key = "payroll";

  const Case cases[] = {
      {anonymous, false, "Not authenticated"},
      {bad_module, false, "Unknown module: payroll"},
      {no_artist, false, "Could not determine artist"},
      {member(std::nullopt, false), false, "User is not a member of this artist"},
      {member(std::nullopt, false, true), true, "Super admin has full access"},
      {member("admin", false), true, "Artist admin has full access"},
      {member("editor", true), true, "Module access granted via user_module_access"},
      {member("viewer", false), false, "No budgeting module access for this user"},
      // A super administrator who is a plain member is answered like any member.
      {member("viewer", false, true), false, "No budgeting module access for this user"},
  };
  for (const auto &c : cases) {
    const auto v = decide_module_access(c.facts);
    EXPECT_EQ(v.allowed, c.allowed) << c.reason;
    EXPECT_EQ(v.reason, c.reason);
    // blocked_by must be empty exactly when access is allowed.
    EXPECT_EQ(v.blocked_by.empty(), c.allowed) << c.reason;
    const auto json = verdict_json(v, c.facts.module_key);
    EXPECT_EQ(json["allowed"], c.allowed);
    EXPECT_EQ(json["reason"], c.reason);
  }
}

} // namespace
