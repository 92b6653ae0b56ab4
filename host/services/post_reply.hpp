#pragma once
// The one way a service runs an operation off the main thread and answers it: the work
// returns its reply, and anything it throws becomes the call's error reply (the text of the
// exception), so a failing operation is never left unanswered and never ends the program.

#include <exception>
#include <utility>

#include "host/services/host_call.hpp"

namespace quelvar::host {

/// Answers what `work()` returns, or the error text of what it throws.
template <typename Work> void reply_with(const Responder &respond, Work &work) noexcept {
  try {
    respond(work());
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  } catch (...) {
    respond(HostReply::error("unexpected failure"));
  }
}

/// Queues `work` on `worker` (a WorkerPool or a SerialWorker) and answers as `reply_with`.
template <typename Worker, typename Work>
void post_reply(Worker &worker, Responder respond, Work work) {
  worker.post([respond = std::move(respond), work = std::move(work)]() mutable {
    reply_with(respond, work);
  });
}

} // namespace quelvar::host
