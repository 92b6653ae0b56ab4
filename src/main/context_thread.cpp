/*
 * Builds the application context on a joinable thread with a fixed stack size and blocks the
 * caller until it ends. A Job on the caller's stack carries the store in and the context or a
 * failure text out; it needs no lock because the caller reads results only after the join.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace quelvar::app {

namespace {

// Shared with the thread only until it is joined.
struct Job {
  const store::EmbeddedStore *store = nullptr;
  bool fail_for_test = false;
  std::optional<host::ApplicationContext> context; // set on success
  std::string failure;                             // set when the build threw
};

// An exception leaving a thread's start function would end the process, so each one is turned into
// text for the caller.
void *build(void *data) {
  auto *job = static_cast<Job *>(data);
  try {
    if (job->fail_for_test) {
      throw std::runtime_error("context build failure requested by test");
    }
    job->context = host::buildApplicationContext(*job->store);
  } catch (const std::exception &e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// Releases the attributes on every way out, including the throws. A copy would destroy them twice.
class ThreadAttr {
public:
  ThreadAttr() { pthread_attr_init(&attr_); }
  ~ThreadAttr() { pthread_attr_destroy(&attr_); }
  ThreadAttr(const ThreadAttr &) = delete;
  ThreadAttr &operator=(const ThreadAttr &) = delete;
  pthread_attr_t *get() noexcept { return &attr_; }

private:
  pthread_attr_t attr_{};
};

// pthread functions return their error code instead of setting errno.
std::string os_error(int code) { return std::strerror(code); }

} // namespace

host::ApplicationContext build_context_on_thread(const store::EmbeddedStore &store,
                                                 bool fail_for_test) {
  Job job;
  job.store = &store;
  job.fail_for_test = fail_for_test;
  ThreadAttr attr;
  // Set explicitly: the default thread stack size differs between systems.
  if (int rc = pthread_attr_setstacksize(attr.get(), kContextThreadStack); rc != 0) {
    throw ContextThreadError(os_error(rc));
  }
  pthread_t thread{};
  if (int rc = pthread_create(&thread, attr.get(), &build, &job); rc != 0) {
    throw ContextThreadError(os_error(rc));
  }
  // Linux allows 15 characters for a thread name, and this one uses all of them.
  pthread_setname_np(thread, "app-context-new");
  if (int rc = pthread_join(thread, nullptr); rc != 0) {
    throw ContextBuildError("context creation thread could not be joined: " + os_error(rc));
  }
  // Tests the context, not the text, since an exception's message may be empty.
  if (!job.context) {
    throw ContextBuildError(job.failure);
  }
  return std::move(*job.context);
}

} // namespace quelvar::app
