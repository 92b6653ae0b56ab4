// A small multipart/form-data reader for uploads (the client sends a form with
// "cacheControl", optional "metadata" and the file as an unnamed or named part).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway::storage {

struct FormPart {
  std::string name;         // the part's form-field name (may be empty)
  std::string filename;     // present when the part is a file
  std::string content_type; // the part's own Content-Type, "" when absent
  std::string data;         // raw bytes
};

// The boundary of a "multipart/form-data; boundary=..." content type, or nothing.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of `body`, or nothing when the body is not a well-formed form with that boundary.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                     std::string_view boundary);

// The part holding the file: the first part with a file name, else the first part that is
// neither "cacheControl" nor "metadata".
const FormPart *file_part(const std::vector<FormPart> &parts);

} // namespace quelvar::gateway::storage
