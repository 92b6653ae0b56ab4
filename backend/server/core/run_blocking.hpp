// Shared core header: run blocking work (libpq, file I/O) on a thread pool and co_await it,
// so the io_context never stalls.
#pragma once

#include <utility> // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace quelvar::gateway {

namespace detail {

// Initiation of run_blocking. With GCC 12, an initiation object passed through Boost 1.74's
// use_awaitable coroutine is copied bitwise, which corrupts members such as std::string. So the
// initiation is trivially copyable: it carries only pointers, and the job itself lives on the
// heap, owned again by a unique_ptr as soon as the worker receives it.
template <class F> struct BlockingInitiation {
  boost::asio::thread_pool *pool;
  F *job; // released from a unique_ptr by run_blocking; re-owned in operator()

  template <class Handler> void operator()(Handler handler) const {
    namespace asio = boost::asio;
    asio::post(*pool, [owned = std::unique_ptr<F>(job), handler = std::move(handler)]() mutable {
      F &fn = *owned;
      using R = std::invoke_result_t<F>;
      std::exception_ptr error;
      if constexpr (std::is_void_v<R>) {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
        auto ex = asio::get_associated_executor(handler);
        asio::post(ex, [handler = std::move(handler), error]() mutable { handler(error); });
      } else {
        R result{};
        try {
          result = fn();
        } catch (...) {
          error = std::current_exception();
        }
        auto ex = asio::get_associated_executor(handler);
        asio::post(ex, [handler = std::move(handler), error, result = std::move(result)]() mutable {
          handler(error, std::move(result));
        });
      }
    });
  }
};

template <class R> struct BlockingSignature { using type = void(std::exception_ptr, R); };
template <> struct BlockingSignature<void> { using type = void(std::exception_ptr); };

} // namespace detail

// Runs fn() on `pool`; the awaiting coroutine resumes on its own executor with the result
// (or the exception fn threw). The awaiting coroutine's frame outlives the job, so `fn` may
// capture its locals by reference; the rule on temporaries of a co_await expression
// (request_transaction.hpp) applies to `fn` as to every job.
template <class F>
auto run_blocking(boost::asio::thread_pool &pool, F fn)
    -> boost::asio::awaitable<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto job = std::make_unique<F>(std::move(fn));
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>,
                                     typename detail::BlockingSignature<R>::type>(
      detail::BlockingInitiation<F>{&pool, job.release()}, boost::asio::use_awaitable);
}

} // namespace quelvar::gateway
