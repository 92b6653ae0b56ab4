/*
 * Keeps object bytes as plain files and maps stored-file URLs back to bucket and name. Writes go
 * to a temporary file that is renamed over the target, and copy reuses read and write to get the
 * same guarantee. File system failures come back as values, so callers have to look at the result.
 */
#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "object_store.hpp"

#include "bucket_catalog.hpp"
#include "object_path.hpp"

#include "../core/http_types.hpp"

#include <atomic>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace quelvar::gateway::storage {

namespace fs = std::filesystem;

ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) {}

fs::path ObjectStore::file_of(std::string_view bucket, std::string_view name) const {
  return root_ / std::string(bucket) / std::string(name);
}

std::string ObjectStore::write(std::string_view bucket, std::string_view name,
                               std::string_view bytes) const {
  // Together with the process id this keeps temporary names apart between concurrent uploads.
  static std::atomic<unsigned long> counter{0};
  const fs::path target = file_of(bucket, name);
  std::error_code ec;
  // Also creates the bucket folder on first use, which the temporary file needs.
  fs::create_directories(target.parent_path(), ec);
  if (ec)
    return "cannot create folder: " + ec.message();
  const fs::path temp =
      root_ / std::string(bucket) /
      (".upload-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out, so a full disk shows in the stream state tested next.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return "cannot write file";
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    // A separate code keeps the rename's error in `ec` for the message.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot store file: " + ec.message();
  }
  return {};
}

std::optional<std::string> ObjectStore::read(std::string_view bucket, std::string_view name) const {
  std::ifstream in(file_of(bucket, name), std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

bool ObjectStore::remove(std::string_view bucket, std::string_view name) const {
  std::error_code ec;
  fs::path file = file_of(bucket, name);
  const bool removed = fs::remove(file, ec);
  // Drop folders the removal left empty, never the bucket folder itself.
  const fs::path bucket_dir = root_ / std::string(bucket);
  // After removing docs/a/b/f.txt from bucket docs, this tries b, then a, and stops at docs. The
  // length test ends the climb even if the paths never compare equal.
  for (fs::path dir = file.parent_path();
       dir != bucket_dir && dir.string().size() > bucket_dir.string().size();
       dir = dir.parent_path()) {
    if (!fs::is_empty(dir, ec) || ec)
      break;
    fs::remove(dir, ec);
  }
  return removed;
}

std::string ObjectStore::copy(std::string_view bucket, std::string_view from,
                              std::string_view to) const {
  // Loads the whole source into memory; a missing source leaves the target untouched.
  const auto bytes = read(bucket, from);
  if (!bytes)
    return "source object not found";
  return write(bucket, to, *bytes);
}

std::optional<ObjectRef> parse_object_url(std::string_view url) {
  constexpr std::string_view marker = "/storage/v1/object/";
  const auto at = url.find(marker);
  if (at == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = url.substr(at + marker.size());
  // Cut before decoding, so an encoded "%3F" stays part of the name.
  if (const auto q = rest.find_first_of("?#"); q != std::string_view::npos)
    rest = rest.substr(0, q);
  for (const std::string_view kind : {"public/", "authenticated/", "sign/"}) {
    if (rest.substr(0, kind.size()) == kind) {
      rest.remove_prefix(kind.size());
      break;
    }
  }
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const auto bucket = find_bucket(rest.substr(0, slash));
  if (!bucket)
    return std::nullopt;
  // Decoded first, then checked, so "%2e%2e" is refused as a relative segment.
  auto name = normalise_object_path(url_decode(rest.substr(slash + 1), false));
  if (std::holds_alternative<PathError>(name))
    return std::nullopt;
  return ObjectRef{std::string(bucket->id), std::get<std::string>(std::move(name))};
}

} // namespace quelvar::gateway::storage
