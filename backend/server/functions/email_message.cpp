#include "email_message.hpp"

#include "../core/jwt.hpp"

#include <algorithm>
#include <cctype>

namespace quelvar::gateway::functions {

namespace {

bool has_line_break(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

std::string string_field(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// The length of the character at `i` when it is one a mail must not carry from outside text:
// a C1 control, or an invisible format character that reorders or hides what is shown (bidi
// overrides and isolates such as U+202E, zero-width characters, line and paragraph separators,
// the byte-order mark). 0 otherwise.
std::size_t invisible_at(std::string_view t, std::size_t i) {
  const auto at = [&](std::size_t k) {
    return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0U;
  };
  if (at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F)
    return 2; // U+0080-U+009F
  if (at(0) == 0xD8 && at(1) == 0x9C)
    return 2; // U+061C
  if (at(0) == 0xE2 && at(1) == 0x80 &&
      ((at(2) >= 0x8B && at(2) <= 0x8F) || (at(2) >= 0xA8 && at(2) <= 0xAE)))
    return 3; // U+200B-U+200F, U+2028-U+202E
  if (at(0) == 0xE2 && at(1) == 0x81 && at(2) >= 0xA0 && at(2) <= 0xAF)
    return 3; // U+2060-U+206F
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
    return 3; // U+FEFF
  return 0;
}

// The length of the character at `i` when it is a full stop that host names read as "."
// (U+3002, U+FF0E, U+FF61). 0 otherwise.
std::size_t wide_dot_at(std::string_view t, std::size_t i) {
  const std::string_view rest = t.substr(i);
  for (const std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"})
    if (rest.starts_with(dot))
      return dot.size();
  return 0;
}

} // namespace

bool valid_email_address(std::string_view a) {
  if (a.empty() || a.size() > 254)
    return false;
  const auto at = a.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size())
    return false;
  if (a.find('@', at + 1) != std::string_view::npos)
    return false;
  if (a.substr(at + 1).find('.') == std::string_view::npos)
    return false;
  return std::none_of(a.begin(), a.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F || ch == '<' || ch == '>' || ch == ',' || ch == ';' ||
           ch == '"' || ch == '(' || ch == ')' || ch == '\\' || ch == '[' || ch == ']';
  });
}

std::string mail_display_name(std::string_view name) {
  if (name.empty())
    return {};
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (!ascii)
    return "=?UTF-8?B?" + base64_encode(name) + "?=";
  std::string out = "\"";
  for (const char c : name) {
    if (c == '\\' || c == '"')
      out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string mail_safe_phrase(std::string_view text) {
  constexpr std::size_t kMaxPhraseChars = 80;
  constexpr std::string_view kLeftOut = "<>/:@\"`\\[]()";
  // A dot inside a word ("evil.example") would let a mail reader show the name as a link.
  constexpr std::string_view kDotLeader = "\xE2\x80\xA4";
  std::string kept;
  std::size_t chars = 0;
  bool blank = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || ch == ' ') {
      blank = !kept.empty();
      continue;
    }
    if (kLeftOut.find(ch) != std::string_view::npos)
      continue;
    if (const std::size_t skip = invisible_at(text, i); skip > 0) {
      i += skip - 1;
      continue;
    }
    // A host name's wide full stop is a dot too, and never shown as one.
    const std::size_t wide_dot = wide_dot_at(text, i);
    const bool starts_char = (c & 0xC0) != 0x80; // not a UTF-8 continuation byte
    if (starts_char && chars + (blank ? 1 : 0) >= kMaxPhraseChars)
      break;
    if (blank) {
      kept.push_back(' ');
      ++chars;
      blank = false;
    }
    const bool dot_in_word = ch == '.' && i + 1 < text.size() &&
                             std::isalnum(static_cast<unsigned char>(text[i + 1])) != 0;
    if (wide_dot > 0) {
      kept += kDotLeader;
      i += wide_dot - 1;
    } else if (dot_in_word) {
      kept += kDotLeader;
    } else {
      kept.push_back(ch);
    }
    if (starts_char)
      ++chars;
  }
  return kept.empty() ? std::string{} : "\"" + kept + "\"";
}

std::optional<EmailMessage> parse_email_request(const nlohmann::json &body, std::string &error) {
  if (!body.is_object()) {
    error = "Request body must be a JSON object";
    return std::nullopt;
  }
  EmailMessage m;
  m.to = string_field(body, "to");
  m.subject = string_field(body, "subject");
  m.text = string_field(body, "body");
  m.html = string_field(body, "html");
  m.from_name = string_field(body, "from_name");
  if (!valid_email_address(m.to)) {
    error = "A valid recipient address (to) is required";
    return std::nullopt;
  }
  if (m.subject.empty() || has_line_break(m.subject) || m.subject.size() > kMaxSubjectBytes) {
    error = "A one-line subject is required";
    return std::nullopt;
  }
  if (m.text.empty() && m.html.empty()) {
    error = "An e-mail needs a body or html";
    return std::nullopt;
  }
  if (m.text.size() > kMaxEmailBodyBytes || m.html.size() > kMaxEmailBodyBytes) {
    error = "E-mail body too large";
    return std::nullopt;
  }
  if (has_line_break(m.from_name) || m.from_name.find('"') != std::string::npos ||
      m.from_name.size() > 200) {
    error = "Invalid sender name";
    return std::nullopt;
  }
  return m;
}

} // namespace quelvar::gateway::functions
