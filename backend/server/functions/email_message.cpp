/*
 * Turns text from outside into something a mail can carry. parse_email_request reads a JSON body
 * into an EmailMessage or gives the reason for refusing it. sign_as_sender then replaces the
 * display name and Reply-To and adds a closing line, using mail_safe_phrase for the name and
 * safe_mail_html for the HTML. The HTML is rebuilt from a list of kept tags instead of having bad
 * parts cut out, so a tag nobody thought of disappears. Nothing is shared between calls.
 */
#include "email_message.hpp"

#include "../core/jwt.hpp"

#include <algorithm>
#include <cctype>

namespace quelvar::gateway::functions {

namespace {

bool has_line_break(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

// A value of another type counts as missing: {"subject": 5} reads as "" and is then refused as an
// empty subject.
std::string string_field(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// The length of the character at `i` when it is one a mail must not carry from outside text:
// a C1 control, or an invisible format character that reorders or hides what is shown (bidi
// overrides and isolates such as U+202E, zero-width characters, line and paragraph separators,
// the byte-order mark). 0 otherwise.
std::size_t invisible_at(std::string_view t, std::size_t i) {
  // Reads past the end give 0, which fits none of the patterns below, so a sequence cut short by
  // the end of the text is not matched. The cast matters where char is signed, as 0xC2 would
  // otherwise be negative.
  const auto at = [&](std::size_t k) {
    return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0U;
  };
  if (at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F)
    return 2; // U+0080-U+009F
  if (at(0) == 0xD8 && at(1) == 0x9C)
    return 2; // U+061C
  // U+202E is E2 80 AE and falls in the second range. The gap between the ranges leaves U+2010 to
  // U+2027 alone, which includes the dot leader E2 80 A4 that mail_safe_phrase writes.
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

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Tags kept (without attributes; links keep a safe href).
bool kept_tag(std::string_view name) {
  return is_one_of(name,
                   {"p",          "br",   "b",    "strong", "i",     "em",    "u",  "s",  "a",
                    "ul",         "ol",   "li",   "h1",     "h2",    "h3",    "h4", "h5", "h6",
                    "blockquote", "span", "div",  "table",  "thead", "tbody", "tr", "td", "th",
                    "hr",         "pre",  "code", "small",  "sub",   "sup"});
}

// Tags that go with everything up to their closing tag.
bool dropped_with_content(std::string_view name) {
  return is_one_of(name, {"script",   "style",    "iframe", "frame", "frameset", "object",  "embed",
                          "applet",   "template", "svg",    "math",  "noscript", "head",    "title",
                          "textarea", "select",   "button", "xmp",   "noembed",  "noframes"});
}

std::string lower_name(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The href of an opening <a> tag's attribute text, when it is an http(s) or mailto address.
std::string safe_href(std::string_view attrs) {
  std::size_t i = 0;
  // Each round reads one attribute, as a name with an optional value. The first href decides and
  // ends the search, even when its address is refused, so a later duplicate is not considered.
  while (i < attrs.size()) {
    while (i < attrs.size() &&
           (std::isspace(static_cast<unsigned char>(attrs[i])) != 0 || attrs[i] == '/'))
      ++i;
    const std::size_t name_start = i;
    while (i < attrs.size() && attrs[i] != '=' && attrs[i] != '/' &&
           std::isspace(static_cast<unsigned char>(attrs[i])) == 0)
      ++i;
    const std::string name = lower_name(attrs.substr(name_start, i - name_start));
    while (i < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[i])) != 0)
      ++i;
    std::string value;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[i])) != 0)
        ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        const char quote = attrs[i++];
        // Without a closing quote the value runs to the end of the text and `i` lands one past it.
        // Every later read tests `i` against the size first, so that ends the loop.
        const std::size_t end = std::min(attrs.find(quote, i), attrs.size());
        value = attrs.substr(i, end - i);
        i = end + 1;
      } else {
        // An unquoted value ends at white space only, not at "/", or an address would be cut at
        // its first slash.
        const std::size_t start = i;
        while (i < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[i])) == 0)
          ++i;
        value = attrs.substr(start, i - start);
      }
    }
    if (name == "href") {
      // The scheme is compared in lower case, but the address is returned in its own case because
      // paths can depend on it. It must stand at the very start, so a leading space or a scheme
      // spelled with character references is refused.
      const std::string address = lower_name(value);
      if (!address.starts_with("https://") && !address.starts_with("http://") &&
          !address.starts_with("mailto:"))
        return {};
      // The result goes between double quotes, so a quote inside the value must not end the
      // attribute. "&" stays as it is, which keeps an existing "&amp;" from being escaped twice.
      std::string quoted;
      for (const char c : value) {
        if (c == '"')
          quoted += "&quot;";
        else if (c == '<')
          quoted += "&lt;";
        else if (c == '>')
          quoted += "&gt;";
        else if (static_cast<unsigned char>(c) >= 0x20)
          quoted.push_back(c);
      }
      return quoted;
    }
    if (name.empty() && i < attrs.size())
      ++i;
  }
  return {};
}

// The end of the tag opened at `lt` (the index after its '>'), quotes respected; npos when the
// text ends first.
std::size_t tag_end(std::string_view html, std::size_t lt) {
  // In <a title="1 > 0"> the first ">" lies inside quotes and is passed over. A quote that is
  // never closed gives npos, and safe_mail_html then drops the rest of the text.
  char quote = 0;
  for (std::size_t i = lt + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Where the closing tag of `name` (lower case) starts at or after `from`, in any letter case;
// npos when there is none.
std::size_t closing_tag_at(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 2)) {
    // Near the end of the text substr returns fewer characters than asked for. The size test must
    // come first, since std::equal runs over the candidate's length and would accept "</scr" for
    // script.
    const std::string_view candidate = html.substr(at + 2, name.size());
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return at;
  }
  return std::string_view::npos;
}

} // namespace

std::string safe_mail_html(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::size_t i = 0;
  // Each round handles one character, comment or tag and moves `i` forward. <p onclick="x">Hi</p>
  // becomes <p>Hi</p>: tags are written anew from their name, so attributes have no way through.
  while (i < html.size()) {
    const char c = html[i];
    if (c == '>') {
      out += "&gt;";
      ++i;
      continue;
    }
    if (c != '<') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (html.substr(i).starts_with("<!--")) {
      // A comment that is never closed takes the rest of the text with it.
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    // For a "<" that is the last character, `next` stays on it. It is then neither a slash nor a
    // letter, so it is escaped below without reading past the end.
    const std::size_t next = i + 1 < html.size() ? i + 1 : i;
    const bool closing = html[next] == '/';
    std::size_t name_start = closing ? next + 1 : next;
    std::size_t name_end = name_start;
    while (name_end < html.size() && std::isalnum(static_cast<unsigned char>(html[name_end])) != 0)
      ++name_end;
    const bool declaration = html[next] == '!' || html[next] == '?';
    // In "a < b" a space follows the "<", so there is no name and the sign is kept as text.
    if (name_end == name_start && !declaration) {
      out += "&lt;"; // a "<" that starts no tag
      ++i;
      continue;
    }
    const std::size_t end = tag_end(html, i);
    if (end == std::string_view::npos)
      break; // an unfinished tag at the end goes
    const std::string name = lower_name(html.substr(name_start, name_end - name_start));
    i = end;
    if (declaration)
      continue;
    if (!closing && dropped_with_content(name)) {
      // Everything up to the matching closing tag goes (to the end when there is none).
      const std::size_t close = closing_tag_at(html, i, name);
      const std::size_t after = close == std::string_view::npos ? close : tag_end(html, close);
      i = after == std::string_view::npos ? html.size() : after;
      continue;
    }
    // Only the tag itself goes here and the text around it stays: <font>Hi</font> leaves Hi. This
    // also removes the stray closing tags of elements dropped with their content.
    if (!kept_tag(name))
      continue;
    if (closing) {
      out += "</" + name + ">";
    } else if (name == "a") {
      // `end - 1` is the index of the ">", so the slice is what lies between the tag name and that
      // sign. With a refused address the link text remains inside a bare <a>.
      const std::string href = safe_href(html.substr(name_end, end - 1 - name_end));
      out += href.empty() ? "<a>" : "<a href=\"" + href + "\">";
    } else {
      out += "<" + name + ">";
    }
  }
  return out;
}

void sign_as_sender(EmailMessage &message, std::string_view sender_name,
                    std::string_view sender_email) {
  // This overwrites any display name taken from the request. Call the function once per message,
  // as a second call would add a second closing line.
  message.from_name = kSystemSenderName;
  const bool address = valid_email_address(sender_email);
  message.reply_to = address ? std::string(sender_email) : std::string{};
  const std::string name = mail_safe_phrase(sender_name);
  std::string who = name;
  if (address)
    who += (who.empty() ? "" : " ") + std::string("<") + message.reply_to + ">";
  if (who.empty())
    who = "an account";
  const std::string closing = "Sent by " + who + " through " + std::string(kSystemSenderName) + ".";
  // "-- " on its own line is the usual mark before a mail signature. An empty text stays empty, so
  // an HTML-only mail gains no text part here.
  if (!message.text.empty())
    message.text += "\n\n-- \n" + closing;
  if (!message.html.empty()) {
    // The closing line is plain text holding an address in angle brackets, which HTML would read
    // as a tag. The name may also contain "&".
    std::string escaped;
    for (const char c : closing) {
      if (c == '<')
        escaped += "&lt;";
      else if (c == '>')
        escaped += "&gt;";
      else if (c == '&')
        escaped += "&amp;";
      else
        escaped.push_back(c);
    }
    // The line is added after the clean-up, because an unclosed comment or <script> in the
    // caller's HTML would otherwise swallow it.
    message.html = safe_mail_html(message.html) + "<hr><p>" + escaped + "</p>";
  }
}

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
  // A comma or semicolon could add a recipient, and a line break, covered by the 0x20 limit, could
  // add a header. Bytes from 0x80 up are accepted.
  return std::none_of(a.begin(), a.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F || ch == '<' || ch == '>' || ch == ',' || ch == ';' ||
           ch == '"' || ch == '(' || ch == ')' || ch == '\\' || ch == '[' || ch == ']';
  });
}

std::string mail_display_name(std::string_view name) {
  if (name.empty())
    return {};
  // Control characters fail this test too, so a line break ends up inside the encoded word and not
  // raw in the header.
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
  // Blanks and controls are only remembered and written before the next kept character, which
  // trims both ends and joins runs. Removed characters leave no gap, so "Bob", a line break and
  // "<b>" give "Bob b".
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
      // One less than the length, because the loop adds the last step itself.
      i += skip - 1;
      continue;
    }
    // A host name's wide full stop is a dot too, and never shown as one.
    const std::size_t wide_dot = wide_dot_at(text, i);
    const bool starts_char = (c & 0xC0) != 0x80; // not a UTF-8 continuation byte
    // The limit counts characters, not bytes, and is tested only where one starts, so a multi-byte
    // character is not cut in half. A pending blank counts as well: after 79 characters and a
    // blank the loop stops, and the result does not end in a space.
    if (starts_char && chars + (blank ? 1 : 0) >= kMaxPhraseChars)
      break;
    if (blank) {
      kept.push_back(' ');
      ++chars;
      blank = false;
    }
    // The dot in "evil.example" is replaced, but those in "St. Mary" and at the end of a name
    // stay, as no letter or digit follows directly.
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

// The first failed check sets `error`, which is left untouched on success. Reply-To, copies and
// attachments are not read from the body, so a caller cannot set them this way.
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
  // A line break in the subject would start a new header line.
  if (m.subject.empty() || has_line_break(m.subject) || m.subject.size() > kMaxSubjectBytes) {
    error = "A one-line subject is required";
    return std::nullopt;
  }
  if (m.text.empty() && m.html.empty()) {
    error = "An e-mail needs a body or html";
    return std::nullopt;
  }
  // The limit holds for each form separately, so a mail with both may carry up to 4 MiB.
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
