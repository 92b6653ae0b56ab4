#pragma once
// Scripted answers to the native dialogs, so automated tests never wait for a person.
// Enabled only together with automation (--test-dialog-answers FILE).
//
// FILE holds a JSON array; each save or confirm dialog takes the first remaining entry:
// a save dialog wants a path text or null (cancelled), a confirm dialog true or false.
// Message boxes need no answer. Every dialog shown, answered or not, is appended as one
// JSON line to FILE + ".shown" ({"dialog": "save"|"confirm"|"message", ...its fields}),
// so a test can check what the user would have seen. Main thread only.

#include <deque>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace quelvar::shell {

class DialogAnswers {
public:
  /// Reads the queue; throws std::runtime_error when the file is missing or not an array.
  explicit DialogAnswers(std::filesystem::path file);

  /// Records `shown` and takes the next answer; nullopt when the queue is empty.
  std::optional<nlohmann::json> next(const nlohmann::json &shown);
  /// Records a dialog that needs no answer.
  void record(const nlohmann::json &shown);

private:
  std::filesystem::path log_;        ///< FILE + ".shown"
  std::deque<nlohmann::json> queue_; ///< answers not yet used
};

} // namespace quelvar::shell
