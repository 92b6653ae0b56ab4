#pragma once
// Starts a new process of this program with the same arguments.

#include <string>
#include <vector>

namespace quelvar::app {

/// Spawns /proc/self/exe with `args` (argv[0] included). Throws std::system_error when the
/// system refuses.
void spawn_self(const std::vector<std::string> &args);

} // namespace quelvar::app
