/*
 * Answers the page's calls to look for, download and install a program update. call() picks the
 * operation and checks settings and arguments on the calling thread, then the slow work goes to
 * the worker pool, whose tasks send the reply. The operations are linked by handles in the shared
 * ResourceTable: check stores a PendingUpdate, download looks it up and either installs the
 * verified program or stores it as a DownloadedPackage, and install looks that one up. The page
 * therefore has to call them in that order.
 */
#include "host/services/updater_service.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <vector>

#include "host/services/call_args.hpp"
#include "host/services/post_reply.hpp"
#include "host/services/updater/https_fetcher.hpp"
#include "host/services/updater/minisign_verifier.hpp"
#include "host/services/updater/package_unpacker.hpp"
#include "host/services/updater/program_installer.hpp"
#include "host/services/updater/sem_ver.hpp"
#include "host/services/updater/update_manifest.hpp"

namespace quelvar::host {
namespace {

using nlohmann::json;
using namespace updater;

// Size limits handed to HttpsFetcher::get: 1 << 20 is 1 MiB and 1024 << 20 is 1 GiB.
constexpr std::uint64_t kMaxManifestBytes = 1U << 20;     // a manifest is a few lines
constexpr std::uint64_t kMaxPackageBytes = 1024ULL << 20; // far above any real program
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

/// A manifest offer the page holds by handle until it installs or closes it.
struct PendingUpdate {
  UpdateManifest manifest;
};

/// Verified package bytes (from download), waiting for install.
struct DownloadedPackage {
  std::vector<std::uint8_t> bytes;
};

/// The settings in force: the build's, or a loopback test server's under automation.
struct Effective {
  std::string endpoint;
  std::string pubkey;
  std::string current_version;
  // Set only together with a test endpoint; otherwise the fetcher is built with an empty optional.
  std::optional<std::string> loopback_ca;
};

// A variable that is set but empty counts as unset, so it cannot blank out a build setting.
const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

/// Throws std::runtime_error("updater is not configured") when there are no settings.
Effective effective(const std::shared_future<UpdaterConfig> &future) {
  // valid() has to come first, since waiting on a future without shared state is undefined. The
  // zero timeout only polls, so a call made before the context exists fails at once instead of
  // blocking the calling thread.
  if (!future.valid() || future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    throw std::runtime_error("updater is not configured");
  }
  const UpdaterConfig &config = future.get();
  Effective e;
  e.current_version = config.current_version;
  if (!config.settings.endpoints.empty()) {
    e.endpoint = config.settings.endpoints.front();
  }
  e.pubkey = config.settings.pubkey;
  if (config.automation) {
    // The test key and CA are read only inside this branch, so without a test endpoint they have
    // no effect on the build's own endpoint.
    if (const char *endpoint = env("QUELVAR_TEST_UPDATE_ENDPOINT")) {
      // Test hooks reach only a server on this machine.
      if (!HttpsFetcher::is_loopback(endpoint)) {
        throw std::runtime_error("the test update endpoint must be a loopback address");
      }
      e.endpoint = endpoint;
      if (const char *key = env("QUELVAR_TEST_UPDATE_PUBKEY")) {
        e.pubkey = key;
      }
      if (const char *ca = env("QUELVAR_TEST_UPDATE_CA")) {
        e.loopback_ca = ca;
      }
    }
  }
  // Tested after the overrides, so a build without update settings can still run under automation
  // when both test endpoint and test key are given.
  if (e.endpoint.empty() || e.pubkey.empty()) {
    throw std::runtime_error("updater is not configured");
  }
  return e;
}

SemVer running_version(const Effective &settings) {
  auto version = SemVer::parse(settings.current_version);
  if (!version) {
    throw std::runtime_error("the running version is not a semantic version");
  }
  return std::move(*version);
}

/// Sends indexed messages to one page channel, then its end marker.
class ChannelWriter {
public:
  ChannelWriter(DesktopUi &ui, std::uint32_t id) : ui_(ui), id_(id) {}
  void send(json message) {
    ui_.run_page_callback(id_, json{{"index", next_++}, {"message", std::move(message)}});
  }
  // The marker carries the index of the last message: after four messages, numbered 0 to 3, it is
  // 3. The cast to a signed type comes before the subtraction, so a channel that got no message
  // ends with -1 instead of a wrapped number.
  void end() { ui_.run_page_callback(id_, json{{"end", static_cast<std::int64_t>(next_) - 1}}); }

private:
  DesktopUi &ui_;
  std::uint32_t id_;
  std::uint32_t next_ = 0; ///< worker thread only
};

std::uint32_t channel_id(const HostCall &call) {
  const std::string text = required_string(call, "onEvent");
  if (!text.starts_with(kChannelPrefix)) {
    throw std::invalid_argument(command_name(call) + ": argument onEvent must be a channel");
  }
  try {
    std::size_t used = 0;
    // `used` must cover the whole rest of the text: "__CHANNEL__:7" gives 7, while
    // "__CHANNEL__:7x" stops after one of two characters and is refused. stoul throws when there
    // are no digits or the number is too large; the empty catch lets those cases reach the same
    // error below.
    const unsigned long id = std::stoul(text.substr(kChannelPrefix.size()), &used);
    if (used == text.size() - kChannelPrefix.size() && id <= UINT32_MAX) {
      return static_cast<std::uint32_t>(id);
    }
  } catch (const std::exception &) {
  }
  throw std::invalid_argument(command_name(call) + ": argument onEvent must be a channel");
}

/// Downloads the package of `pending`, streaming events, verifies it (U3) and that it is
/// signed for the offered version, newer than the running one, and returns the program it
/// holds.
std::vector<std::uint8_t> fetch_verified(const PendingUpdate &pending, const Effective &settings,
                                         ChannelWriter &events) {
  // Built before the fetch, so a key that the constructor rejects stops the work before any
  // download.
  const MinisignVerifier verifier(settings.pubkey);
  const HttpsFetcher fetcher(settings.loopback_ca);
  auto bytes = fetcher.get(
      pending.manifest.url, kMaxPackageBytes,
      [&](std::optional<std::uint64_t> length) {
        events.send({{"event", "Started"},
                     {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
      },
      [&](std::size_t chunk) {
        events.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
      });
  // Finished marks the end of the transfer only. The package may still be refused below, which the
  // page learns from the reply.
  events.send({{"event", "Finished"}});
  // The order matters: the comment is used only once the signature has verified, and the package
  // is unpacked only after the version in that comment has been accepted.
  const std::string comment = verifier.verify(bytes, pending.manifest.signature);
  check_signed_version(comment, pending.manifest.version, running_version(settings));
  return PackageUnpacker::program_bytes(bytes); // from the verified bytes in memory
}

// Pool tasks may log at the same time; the one static mutex keeps their lines from mixing.
void log_line(const std::string &line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cerr << "[Updater] " << line << '\n';
}

} // namespace

UpdaterService::UpdaterService(std::shared_future<UpdaterConfig> config,
                               std::shared_ptr<ResourceTable> resources,
                               std::shared_ptr<WorkerPool> pool, DesktopUi &ui,
                               std::filesystem::path program)
    : config_(std::move(config)), resources_(std::move(resources)), pool_(std::move(pool)), ui_(ui),
      program_(std::move(program)) {}

// Covers what fails before work is queued, such as missing settings, a bad argument or an unknown
// handle: the exception becomes an error reply. Failures inside a queued task do not pass through
// here.
void UpdaterService::call(HostCall call, Responder respond) {
  try {
    const std::string &op = call.operation;
    if (op == "check") {
      check(respond);
    } else if (op == "download_and_install" || op == "download") {
      download(call, op == "download_and_install", respond);
    } else if (op == "install") {
      install(call, respond);
    } else {
      respond(unknown_operation(call));
    }
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

void UpdaterService::check(const Responder &respond) {
  Effective settings = effective(config_);
  // The object is dropped at once; it is built only so that its constructor checks the key before
  // anything is fetched.
  MinisignVerifier{settings.pubkey}; // a malformed built-in key fails every check
  post_reply(*pool_, respond, [settings = std::move(settings), resources = resources_] {
    const SemVer current = running_version(settings);
    const HttpsFetcher fetcher(settings.loopback_ca);
    const auto body = fetcher.get(settings.endpoint, kMaxManifestBytes);
    auto manifest = UpdateManifest::parse(
        std::string_view(reinterpret_cast<const char *>(body.data()), body.size()));
    if (!(manifest.version > current)) { // U2: never offer the same or an older version
      return HostReply::nothing();
    }
    // Runs before the offer is stored, so an address refused here by an exception never gets a
    // rid.
    HttpsFetcher::check_url(manifest.url); // U1
    json reply{{"version", manifest.version.text()},
               {"currentVersion", settings.current_version},
               {"date", manifest.pub_date ? json(*manifest.pub_date) : json(nullptr)},
               {"body", manifest.notes},
               {"rawJson", manifest.raw},
               {"available", true}};
    // The manifest is moved away here, so the reply fields above must be filled in first.
    reply["rid"] =
        resources->add(std::make_shared<PendingUpdate>(PendingUpdate{std::move(manifest)}));
    return HostReply::value(std::move(reply));
  });
}

void UpdaterService::download(const HostCall &call, bool install_after, const Responder &respond) {
  Effective settings = effective(config_);
  const std::uint32_t rid = required_u32(call, "rid");
  const std::uint32_t channel = channel_id(call);
  auto pending = resources_->get<PendingUpdate>(rid);
  if (!pending) {
    throw std::invalid_argument(command_name(call) + ": no pending update with id " +
                                std::to_string(rid));
  }
  // The task holds its own copies and shared pointers, so the manifest stays alive even if the
  // page closes its handle meanwhile. Only the UI is captured by reference: it must outlive the
  // queued tasks, including those the pool still runs while it is being destroyed.
  pool_->post([settings = std::move(settings), pending, channel, install_after, &ui = ui_,
               resources = resources_, program = program_, respond]() {
    ChannelWriter events(ui, channel);
    try {
      auto bytes = fetch_verified(*pending, settings, events);
      events.end();
      if (!install_after) {
        const auto package =
            std::make_shared<DownloadedPackage>(DownloadedPackage{std::move(bytes)});
        respond(HostReply::value(resources->add(package)));
        return;
      }
      updater::ProgramInstaller(program).install(bytes);
      log_line("installed version " + pending->manifest.version.text() + " over " +
               program.string());
      respond(HostReply::nothing());
    } catch (const std::exception &e) {
      events.end();
      log_line(std::string("refused update: ") + e.what());
      respond(HostReply::error(e.what()));
    }
  });
}

// Does not verify again: a DownloadedPackage is created only in download, after fetch_verified has
// returned, and holds the unpacked program bytes.
void UpdaterService::install(const HostCall &call, const Responder &respond) {
  const std::uint32_t rid = required_u32(call, "rid");
  auto package = resources_->get<DownloadedPackage>(rid);
  if (!package) {
    throw std::invalid_argument(command_name(call) + ": no downloaded package with id " +
                                std::to_string(rid));
  }
  // Capturing `package` keeps the bytes in memory until the installer is done with them.
  post_reply(*pool_, respond, [package, program = program_] {
    updater::ProgramInstaller(program).install(package->bytes);
    return HostReply::nothing();
  });
}

} // namespace quelvar::host
