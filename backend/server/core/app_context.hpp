// Shared core header: what every route handler may reach.
#pragma once

#include "bounded_pool.hpp"
#include "config.hpp"
#include "db_pool.hpp"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>

namespace quelvar::gateway {

class Catalogue;

struct AppContext {
  boost::asio::io_context &io; // the one network thread runs it
  const Config &config;        // immutable
  DbPool &db;                  // login `authenticator`; use with run_as
  DbPool &admin;               // privileged login: auth (sign-in, refresh, …) and the catalogue
  // The same privileged login for server functions and storage (share links, public forms, the
  // outbox), kept apart from `admin` so that no function open to anonymous callers waits in
  // front of sign-in.
  DbPool &service;
  // Kept apart from `admin`, which serves sign-in, so that no route open to anonymous callers can
  // hold up authentication: password hashing and checks outside sign-in (share links) ...
  BoundedPool &hashing;
  // ... and every call to an outside service (AI, mail, push, maps, travel, mailbox providers).
  BoundedPool &outside;
  // The REST schema cache (tables, columns, foreign keys, functions); replaced whole on a
  // reload, so a holder keeps a consistent snapshot.
  std::function<std::shared_ptr<const Catalogue>()> catalogue;
  // Asks for the schema cache to be read again (after DDL); returns at once.
  std::function<void()> reload_catalogue;
};

} // namespace quelvar::gateway
