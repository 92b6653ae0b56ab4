// Server functions reachable at /functions/v1/<name>. Each function lives in its own file with
// an `add_<name>(FunctionRegistry&)` entry point, listed once in builtin_functions.hpp.
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"
#include "../core/claims.hpp"
#include "../core/http_types.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace quelvar::gateway::functions {

struct FunctionCall {
  const Request &req;
  const Claims *claims; // the verified caller; null only for functions open to anonymous callers
  nlohmann::json body;  // the JSON body (an empty object when none was sent)
  AppContext &app;
};

struct FunctionReply {
  http::status status = http::status::ok;
  nlohmann::json body = nlohmann::json::object();
};

// A failure answer as the client's function wrappers read it: {"error": message}.
FunctionReply function_error(http::status status, std::string message);

// Handlers take the call by reference: it lives in the route's coroutine frame while they run
// (a by-value argument built inside a co_await expression is destroyed twice by GCC 12).
using FunctionHandler = std::function<boost::asio::awaitable<FunctionReply>(FunctionCall &)>;

struct FunctionSpec {
  FunctionHandler handler;
  bool allow_anonymous = false; // true: callers with only the anonymous key may call it
};

class FunctionRegistry {
public:
  // The registry the gateway serves: every function of builtin_functions.hpp, built on first
  // use (thread-safe static initialisation) and read-only afterwards.
  static const FunctionRegistry &builtins();

  void add(std::string name, FunctionSpec spec);
  const FunctionSpec *find(const std::string &name) const;

private:
  std::map<std::string, FunctionSpec> specs_; // written only while the registry is built
};

} // namespace quelvar::gateway::functions
