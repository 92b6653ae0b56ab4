#pragma once
// Builds the application context on its own thread with an explicit 8 MiB stack, and
// waits for it.

#include <stdexcept>

#include "host/config/application_context.hpp"

namespace quelvar::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024; // 8,388,608 bytes

/// The operating system refused the thread; what() carries its error text.
class ContextThreadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The thread ended abnormally while building the context.
class ContextBuildError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Runs buildApplicationContext(store) on the context creation thread and joins it.
/// `fail_for_test` makes the build fail (automated tests of the failure path).
host::ApplicationContext build_context_on_thread(const store::EmbeddedStore &store,
                                                 bool fail_for_test);

} // namespace quelvar::app
