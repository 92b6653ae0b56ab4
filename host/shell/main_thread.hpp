#pragma once
// Runs work on the main thread, where every GTK and WebKit call belongs.

#include <functional>

namespace quelvar::shell {

/// Queues `work` on the default main context (runs at once when called from the main
/// thread while it owns the context). Callable from any thread. Exceptions from `work`
/// are caught and logged: none may cross the GLib callback.
void run_on_main(std::function<void()> work);

} // namespace quelvar::shell
