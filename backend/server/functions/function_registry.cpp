/*
 * Keeps the server functions in a name-to-spec map that is filled once, on the first call of
 * builtins(), and then searched by name for each request, a null result meaning that no such
 * function exists.
 */
#include "function_registry.hpp"

#include "builtin_functions.hpp"

namespace quelvar::gateway::functions {

FunctionReply function_error(http::status status, std::string message) {
  return FunctionReply{status, nlohmann::json{{"error", std::move(message)}}};
}

const FunctionRegistry &FunctionRegistry::builtins() {
  static const FunctionRegistry registry = [] {
    FunctionRegistry r;
    add_builtin_functions(r);
    return r;
  }();
  return registry;
}

// A name added twice keeps the later spec.
void FunctionRegistry::add(std::string name, FunctionSpec spec) {
  specs_.insert_or_assign(std::move(name), std::move(spec));
}

const FunctionSpec *FunctionRegistry::find(const std::string &name) const {
  const auto it = specs_.find(name);
  return it == specs_.end() ? nullptr : &it->second;
}

} // namespace quelvar::gateway::functions
