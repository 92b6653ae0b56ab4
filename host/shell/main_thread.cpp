/*
 * Carries a callable to the main thread in a heap box that run_on_main gives up and run_once takes
 * back, runs and frees, even when the callable throws.
 */
#include "main_thread.hpp"

#include <glib.h>

#include <exception>
#include <iostream>
#include <memory>

namespace quelvar::shell {

namespace {

gboolean run_once(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(data));
  try {
    (*work)();
  } catch (const std::exception &e) {
    std::cerr << "[Host] main-thread task failed: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "[Host] main-thread task failed\n";
  }
  // Any other value would call run_once again with the freed box.
  return G_SOURCE_REMOVE;
}

} // namespace

void run_on_main(std::function<void()> work) {
  auto boxed = std::make_unique<std::function<void()>>(std::move(work));
  // Ownership passes to run_once, which frees it after running.
  g_main_context_invoke(nullptr, &run_once, boxed.release());
}

} // namespace quelvar::shell
