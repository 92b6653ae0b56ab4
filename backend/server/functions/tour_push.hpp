// A push message to the devices of everyone who accepted a place on a tour, recorded in
// public.push_broadcasts. Delivered through the configured push relay (PUSH_PROVIDER_URL,
// PUSH_PROVIDER_KEY); without one it is recorded with a note and nothing is delivered.
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>

namespace quelvar::gateway::functions {

struct TourPush {
  std::size_t devices = 0, delivered = 0;
  std::string note; // why nothing (or not everything) was delivered; "" when all was
};

// `sender_id` is recorded as the broadcast's sender; `exclude_user` ("" for nobody) gets no copy.
// The caller has checked that the sender may speak to the tour.
boost::asio::awaitable<TourPush> push_to_tour(AppContext &app, const std::string &tour_id,
                                              const std::string &sender_id,
                                              const std::string &exclude_user,
                                              const std::string &title, const std::string &body,
                                              const nlohmann::json &data);

} // namespace quelvar::gateway::functions
