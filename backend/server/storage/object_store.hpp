// File bytes of stored objects: $QUELVAR_VAR/storage/<bucket>/<object name>. Names reaching
// this class have passed normalise_object_path and buckets find_bucket, so every file stays
// inside its bucket folder. Metadata (owner, size, type) lives in storage.objects.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::gateway::storage {

class ObjectStore {
public:
  explicit ObjectStore(std::filesystem::path root); // <var>/storage

  // Writes atomically (temporary file in the bucket folder, then rename), so a reader never
  // sees half a file and a failed upload leaves the old bytes. "" on success, else the error.
  std::string write(std::string_view bucket, std::string_view name, std::string_view bytes) const;
  std::optional<std::string> read(std::string_view bucket, std::string_view name) const;
  // Removes the file and the folders it leaves empty; true when a file was removed.
  bool remove(std::string_view bucket, std::string_view name) const;
  // Copies bytes from one object to another (same rules as write).
  std::string copy(std::string_view bucket, std::string_view from, std::string_view to) const;

  const std::filesystem::path &root() const { return root_; }

private:
  std::filesystem::path file_of(std::string_view bucket, std::string_view name) const;

  std::filesystem::path root_; // immutable after construction
};

// The bucket and object name of a stored-file URL of this backend
// (".../storage/v1/object/[public/|authenticated/|sign/]<bucket>/<name>[?...]"), or nothing.
struct ObjectRef {
  std::string bucket;
  std::string name;
};
std::optional<ObjectRef> parse_object_url(std::string_view url);

} // namespace quelvar::gateway::storage
