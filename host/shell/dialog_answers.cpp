/*
 * Hands out scripted dialog answers in file order from a queue filled at construction, logging
 * each dialog before its answer is taken.
 */
#include "dialog_answers.hpp"

#include <fstream>
#include <stdexcept>

namespace quelvar::shell {

DialogAnswers::DialogAnswers(std::filesystem::path file) : log_(file.string() + ".shown") {
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("cannot read dialog answers " + file.string());
  }
  auto all = nlohmann::json::parse(in, nullptr, false);
  // A syntax error gives a discarded value, which is not an array either.
  if (!all.is_array()) {
    throw std::runtime_error("dialog answers " + file.string() + " are not a JSON array");
  }
  for (auto &answer : all) {
    queue_.push_back(std::move(answer));
  }
}

void DialogAnswers::record(const nlohmann::json &shown) {
  // Opened anew for each record, so the line is written out when this returns.
  std::ofstream out(log_, std::ios::app);
  out << shown.dump() << '\n';
}

std::optional<nlohmann::json> DialogAnswers::next(const nlohmann::json &shown) {
  record(shown);
  if (queue_.empty()) {
    return std::nullopt;
  }
  auto answer = std::move(queue_.front());
  queue_.pop_front();
  return answer;
}

} // namespace quelvar::shell
