#include "realtime_routes.hpp"

#include "change_listener.hpp"
#include "realtime_hub.hpp"
#include "realtime_session.hpp"

#include <boost/asio/post.hpp>

#include <memory>

namespace quelvar::gateway {

namespace {

// The hub and the listener thread live as long as the route (the router outlives every
// session and is destroyed before the io_context, so the listener never posts to a dead one).
struct RealtimeService {
  explicit RealtimeService(AppContext &app)
      : listener(app.config.gateway_db_url, [this, &io = app.io](realtime::ChangeEvent change) {
          boost::asio::post(io, [this, change = std::move(change)] { hub.publish(change); });
        }) {}

  realtime::RealtimeHub hub;         // network thread only
  realtime::ChangeListener listener; // declared last: stops first
};

} // namespace

void register_realtime_routes(Router &router, AppContext &app) {
  auto service = std::make_shared<RealtimeService>(app);
  router.add_upgrade("/realtime/v1",
                     [service](boost::beast::tcp_stream stream, Request req, RequestAuth auth,
                               AppContext &ctx) -> boost::asio::awaitable<void> {
                       // The socket's token is its apikey query parameter (the client puts it in
                       // the address).
                       std::string token = auth.token;
                       const std::string_view target(req.target().data(), req.target().size());
                       for (const auto &p : parse_query(split_target(target).query))
                         if (p.key == "apikey" && token.empty())
                           token = p.value;
                       auto session = std::make_shared<realtime::RealtimeSession>(std::move(stream),
                                                                                  ctx, token);
                       service->hub.add(session);
                       co_await session->run(req);
                     });
}

} // namespace quelvar::gateway
