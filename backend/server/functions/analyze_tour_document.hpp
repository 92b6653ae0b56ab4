// The checks and the clean-up behind analyze-tour-document, apart from the network and the
// database so that they are tested as plain functions.
//
// Invariants:
//   D1. The gateway reads a routing document only through a signed URL of its own storage: an
//       http(s) URL whose authority is one of the gateway's own and whose path is
//       /storage/v1/object/sign/<bucket>/<name> with a token; nothing is ever fetched from an
//       address a caller names.
//   D2. The answer holds only the venue fields the dialog reads, each in its type: text as text,
//       `country` an upper-case ISO alpha-2 code or null, `date` a real "YYYY-MM-DD" date or null,
//       `currency` an upper-case three-letter code or null, amounts as non-negative numbers
//       (0 when missing), rates as percentages within 0..100.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway::functions {

// At most this many venues are passed on from one document.
inline constexpr std::size_t kMaxDocumentVenues = 500;

struct SignedObjectLink {
  std::string bucket; // a bucket of ours (storage::find_bucket)
  std::string name;   // normalised object name
  std::string token;  // the signed URL's token, still to be verified
};

// D1: the object a signed URL of this gateway opens, or nothing for any other address.
// `own_authorities` are the host[:port] values the gateway answers as (compared ignoring case).
std::optional<SignedObjectLink>
parse_own_signed_url(std::string_view url, const std::vector<std::string> &own_authorities);

// The host[:port] of an absolute http(s) URL such as the gateway's issuer, or "".
std::string authority_of(std::string_view url);

// D2: the venue list of a model answer ({"venues": [...]} or a bare list); anything else is an
// empty list. Entries without a venue name, a city and a date are dropped.
nlohmann::json normalise_venues(const nlohmann::json &answer);

} // namespace quelvar::gateway::functions
