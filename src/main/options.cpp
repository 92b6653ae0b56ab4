/*
 * Turns the argument list into Options in one pass from left to right, and holds the usage text.
 * Unknown options and missing values throw std::invalid_argument, which main reports together with
 * the usage text before exiting with status 2.
 */
#include "options.hpp"

#include <stdexcept>

namespace quelvar::app {

const char *usage() noexcept {
  return "usage: quelvarsuite [--data-dir DIR] [--download-dir DIR] [--dev-server]\n"
         "                    [--automation [--test-dialog-answers FILE]\n"
         "                     [--test-relaunch-log FILE] [--test-key-digest FILE]]\n"
         "  --data-dir DIR        keep data, local data and web-view storage under DIR\n"
         "  --download-dir DIR    use DIR as the download folder\n"
         "  --dev-server          development: load the page from http://localhost:5173\n"
         "                        (npm run dev in web/) instead of the embedded store\n"
         "  --automation          let WebKitWebDriver drive the window\n"
         "  --test-dialog-answers FILE  answer save/confirm dialogs from a JSON array\n"
         "                        (each dialog shown is logged to FILE.shown)\n"
         "  --test-relaunch-log FILE    record relaunch requests instead of relaunching\n"
         "  --test-key-digest FILE      write the invoke key's SHA-256 (never the key)\n"
         "  Test options are ignored without --automation.\n";
}

Options parse_options(const std::vector<std::string> &args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Takes the next argument and moves i onto it, so the loop does not read the value as an
    // option. For "--data-dir x" at i = 0 it returns "x" and leaves i at 1. A missing value and an
    // empty one are both refused.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        throw std::invalid_argument("option " + a + " needs a value");
      }
      return args[++i];
    };
    if (a == "--automation") {
      o.automation = true;
    } else if (a == "--dev-server") {
      o.dev_server = true;
    } else if (a == "--data-dir") {
      o.data_dir = value();
    } else if (a == "--download-dir") {
      o.download_dir = value();
    } else if (a == "--test-dialog-answers") {
      o.dialog_answers = value();
    } else if (a == "--test-relaunch-log") {
      o.relaunch_log = value();
    } else if (a == "--test-key-digest") {
      o.key_digest = value();
    } else {
      throw std::invalid_argument("unknown option " + a);
    }
  }
  // Runs after the loop, so "--automation" may come before or after the hooks. A hook without a
  // value still throws, even when it would have been dropped here.
  if (!o.automation) {
    o.dialog_answers.reset();
    o.relaunch_log.reset();
    o.key_digest.reset();
  }
  return o;
}

} // namespace quelvar::app
