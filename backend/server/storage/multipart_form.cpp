/*
 * Splits a multipart/form-data body into its parts and picks the one to store as the file. The
 * boundary comes from the request's content type and drives a single forward pass over the body,
 * in which each round starts just behind a delimiter. Malformed input yields nothing at all rather
 * than the parts read so far.
 */
#include "multipart_form.hpp"
#include "../core/text.hpp"

#include <algorithm>
#include <cctype>

namespace quelvar::gateway::storage {

namespace {

// The value of `key` in a header value such as `form-data; name="x"; filename="y"`.
std::string param_value(std::string_view header, std::string_view key) {
  // Keys are matched in lower case, so `key` must be lower case too; the value is copied from the
  // untouched header.
  const std::string lowered = lower_ascii(header);
  std::size_t pos = 0;
  const std::string needle = std::string(key) + "=";
  while ((pos = lowered.find(needle, pos)) != std::string::npos) {
    // Without this test, looking for name= would match the tail of filename= when that comes
    // first.
    const bool at_start = pos == 0 || lowered[pos - 1] == ';' || lowered[pos - 1] == ' ';
    if (!at_start) {
      pos += needle.size();
      continue;
    }
    std::size_t v = pos + needle.size();
    if (v < header.size() && header[v] == '"') {
      std::string out;
      for (++v; v < header.size() && header[v] != '"'; ++v) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (header[v] == '\\' && v + 1 < header.size())
          ++v;
        out += header[v];
      }
      return out;
    }
    const std::size_t end = header.find(';', v);
    return std::string(trim(header.substr(v, end == std::string_view::npos ? end : end - v)));
  }
  return {};
}

} // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  if (lower_ascii(content_type).rfind("multipart/form-data", 0) != 0)
    return std::nullopt;
  std::string boundary = param_value(content_type, "boundary");
  // An empty boundary would reduce the delimiter to two hyphens, which file data can easily
  // contain.
  if (boundary.empty() || boundary.size() > 200)
    return std::nullopt;
  return boundary;
}

std::optional<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                     std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  // Anything before the first delimiter is skipped.
  std::size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos)
    return std::nullopt;
  std::vector<FormPart> parts;
  pos += delimiter.size();
  for (;;) {
    // For the boundary abc the form ends with --abc--. pos is at most the body's size here, so
    // substr cannot throw.
    if (body.substr(pos, 2) == "--")
      return parts; // closing delimiter
    if (body.substr(pos, 2) != "\r\n")
      return std::nullopt;
    pos += 2;
    const std::size_t headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos)
      return std::nullopt;
    FormPart part;
    std::string_view headers = body.substr(pos, headers_end - pos);
    while (!headers.empty()) {
      const std::size_t eol = headers.find("\r\n");
      const std::string_view line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos)
        return std::nullopt;
      const std::string name = lower_ascii(trim(line.substr(0, colon)));
      const std::string_view value = trim(line.substr(colon + 1));
      if (name == "content-disposition") {
        part.name = param_value(value, "name");
        part.filename = param_value(value, "filename");
      } else if (name == "content-type") {
        part.content_type = std::string(value);
      }
    }
    const std::size_t data_start = headers_end + 4;
    // The line break before a delimiter belongs to the delimiter, so it is not part of the data.
    // An empty part is found at data_start itself.
    const std::size_t next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos)
      return std::nullopt;
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    pos = next + 2 + delimiter.size();
  }
}

// The result points into `parts` and is valid only as long as that vector is unchanged. Null means
// no part qualified.
const FormPart *file_part(const std::vector<FormPart> &parts) {
  for (const auto &p : parts) {
    if (!p.filename.empty())
      return &p;
  }
  for (const auto &p : parts) {
    if (p.name != "cacheControl" && p.name != "metadata")
      return &p;
  }
  return nullptr;
}

} // namespace quelvar::gateway::storage
