/*
 * Checks how a multipart body is taken apart: the boundary is read from the Content-Type header,
 * the body is split by it, and the file part is picked from the result.
 */
#include "storage/multipart_form.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::storage;

namespace {

// The form the storage client sends for a Blob: cacheControl, then the file as an unnamed part.
const std::string kBoundary = "----formdata-undici-0123456789";
std::string client_form(const std::string &file_bytes) {
  return "--" + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
         "--" +
         kBoundary +
         "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
         "Content-Type: image/png\r\n\r\n" +
         file_bytes + "\r\n--" + kBoundary + "--\r\n";
}

TEST(MultipartForm, FindsTheFilePartWithBinaryBytesIntact) {
  // The length 27 is given because the bytes hold a NUL, at which a plain C string would end. They
  // also hold CRLF and two dashes, which must not pass for a delimiter.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\r\n--not-a-boundary", 27);
  const auto boundary = multipart_boundary("multipart/form-data; boundary=" + kBoundary);
  ASSERT_TRUE(boundary);
  const auto parts = parse_multipart(client_form(bytes), *boundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  const FormPart *file = file_part(*parts);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->data, bytes);
  EXPECT_EQ(file->content_type, "image/png");
  EXPECT_EQ((*parts)[0].name, "cacheControl");
  EXPECT_EQ((*parts)[0].data, "3600");
}

TEST(MultipartForm, RefusesWhatIsNotAFormOfThatBoundary) {
  EXPECT_FALSE(multipart_boundary("application/json"));
  EXPECT_FALSE(multipart_boundary("multipart/form-data"));
  EXPECT_EQ(*multipart_boundary("multipart/form-data; boundary=\"abc\""), "abc");
  // The first delimiter, its header and 3600 take 95 characters, so cutting at 120 ends the body
  // inside the second 32-character delimiter, before any closing one.
  const std::string truncated = client_form("xyz").substr(0, 120);
  EXPECT_FALSE(parse_multipart(truncated, kBoundary));
  EXPECT_FALSE(parse_multipart("no delimiters here", kBoundary));
}

} // namespace
