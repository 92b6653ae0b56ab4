#pragma once
// A batch write in the page's compact form: the database key, one statement and a flat run of
// typed values, as the raw body of HostDatabase.execute. Texts and byte strings are not copied
// out of the body: each value names its place in it, so the statement can bind them in place.
//
// Layout (integers little-endian):
//   "QVB1"
//   u32 length, UTF-8 bytes      the database key
//   u32 length, UTF-8 bytes      the statement
//   u32 rows, u32 columns
//   rows x columns values, each a one-byte tag and its body:
//     0 NULL | 1 INTEGER, i64 | 2 REAL, f64 | 3 TEXT, u32 length + UTF-8 | 4 BLOB, u32 length +
//     bytes

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvar::host {

/// A body that is not a well-formed packed batch; `what()` says where it breaks.
class PackedBatchError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

struct PackedValue {
  enum class Type : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };
  Type type = Type::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::size_t offset = 0; ///< Text/Blob: where the bytes start in the body
  std::size_t size = 0;   ///< Text/Blob: how many bytes
};

class PackedBatch {
public:
  /// Reads and checks the whole body (texts must be UTF-8); throws PackedBatchError.
  explicit PackedBatch(std::vector<std::uint8_t> body);

  /// The database key alone, read from the start of a body; throws PackedBatchError.
  static std::string database_of(const std::vector<std::uint8_t> &body);

  const std::string &database() const noexcept { return database_; }
  const std::string &query() const noexcept { return query_; }
  std::size_t rows() const noexcept { return rows_; }
  std::size_t columns() const noexcept { return columns_; }
  const PackedValue &at(std::size_t row, std::size_t column) const {
    return values_[row * columns_ + column];
  }
  /// The bytes of a Text or Blob value; valid while this batch lives.
  const std::uint8_t *data(const PackedValue &v) const noexcept { return body_.data() + v.offset; }

private:
  std::vector<std::uint8_t> body_;
  std::string database_;
  std::string query_;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::vector<PackedValue> values_;
};

} // namespace quelvar::host
