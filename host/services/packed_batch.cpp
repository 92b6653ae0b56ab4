/*
 * Decodes the raw body of a batch write into a database key, a statement and typed values, and
 * throws PackedBatchError on a malformed one. A Reader walks the bytes from front to back and
 * checks that enough are left before it takes them. The constructor decodes the whole body, while
 * database_of stops after the key and leaves the rest unchecked. Text and blob values keep only an
 * offset and a size into the body that the batch owns.
 */
#include "host/services/packed_batch.hpp"

#include <glib.h>

#include <cstring>
#include <limits>
#include <utility>

namespace quelvar::host {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'B', '1'};

class Reader {
public:
  explicit Reader(const std::vector<std::uint8_t> &body) : body_(body) {}

  std::size_t position() const noexcept { return at_; }
  bool at_end() const noexcept { return at_ == body_.size(); }

  // Compares with what is left instead of adding to `at_`, so a huge `n` cannot overflow. The
  // subtraction cannot wrap either, since `at_` moves only past bytes already checked here.
  void need(std::size_t n) const {
    if (n > body_.size() - at_) {
      throw PackedBatchError("packed batch is truncated at byte " + std::to_string(at_));
    }
  }

  std::uint8_t u8() {
    need(1);
    return body_[at_++];
  }

  std::uint32_t u32() {
    need(4);
    std::uint32_t v = 0;
    // Goes from the last byte to the first because the lowest byte is stored first: 01 02 00 00
    // gives 0x0201, which is 513.
    for (int i = 3; i >= 0; --i) {
      v = (v << 8) | body_[at_ + static_cast<std::size_t>(i)];
    }
    at_ += 4;
    return v;
  }

  std::uint64_t u64() {
    need(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
      v = (v << 8) | body_[at_ + static_cast<std::size_t>(i)];
    }
    at_ += 8;
    return v;
  }

  /// A u32 length and that many bytes; gives where they start.
  std::size_t span(std::size_t &size) {
    size = u32();
    need(size);
    const std::size_t start = at_;
    at_ += size;
    return start;
  }

  std::string text(const char *what) {
    std::size_t size = 0;
    const std::size_t start = span(size);
    const auto *p = reinterpret_cast<const char *>(body_.data() + start);
    // With an explicit length GLib also refuses a zero byte inside the text, not just broken
    // sequences.
    if (!g_utf8_validate(p, static_cast<gssize>(size), nullptr)) {
      throw PackedBatchError(std::string("packed batch ") + what + " is not UTF-8");
    }
    return std::string(p, size);
  }

  // Must be the first read: it compares the start of the body and sets the position to just after
  // the mark, wherever the reader stood.
  void magic() {
    need(sizeof kMagic);
    if (std::memcmp(body_.data(), kMagic, sizeof kMagic) != 0) {
      throw PackedBatchError("not a packed batch");
    }
    at_ = sizeof kMagic;
  }

private:
  const std::vector<std::uint8_t> &body_;
  std::size_t at_ = 0;
};

} // namespace

std::string PackedBatch::database_of(const std::vector<std::uint8_t> &body) {
  Reader in(body);
  in.magic();
  return in.text("database key");
}

PackedBatch::PackedBatch(std::vector<std::uint8_t> body) : body_(std::move(body)) {
  // Reads the member, since the parameter has just been moved from.
  Reader in(body_);
  in.magic();
  database_ = in.text("database key");
  query_ = in.text("statement");
  rows_ = in.u32();
  columns_ = in.u32();
  // Each value takes at least its tag byte, so a count the body cannot hold is refused before
  // anything is reserved for it.
  const std::size_t left = body_.size() - in.position();
  // Dividing avoids a product that might overflow. With 10 bytes left and 3 columns, 10 / 3 allows
  // 3 rows (9 values) and refuses 4. Zero columns skip the test, which would divide by zero, and
  // lead to no values at all.
  if (columns_ != 0 && rows_ > left / columns_) {
    throw PackedBatchError("packed batch counts more values than its body holds");
  }
  values_.resize(rows_ * columns_);
  for (auto &v : values_) {
    const auto tag = in.u8();
    switch (tag) {
    case 0:
      v.type = PackedValue::Type::Null;
      break;
    case 1:
      v.type = PackedValue::Type::Integer;
      v.integer = static_cast<std::int64_t>(in.u64());
      break;
    case 2: {
      v.type = PackedValue::Type::Real;
      const std::uint64_t bits = in.u64();
      static_assert(sizeof(double) == sizeof bits && std::numeric_limits<double>::is_iec559);
      // Copies the bit pattern unchanged; a cast would convert the number instead.
      std::memcpy(&v.real, &bits, sizeof bits);
      break;
    }
    case 3: {
      v.type = PackedValue::Type::Text;
      // An offset, unlike a pointer, stays right when the batch is copied along with its body.
      v.offset = in.span(v.size);
      const auto *p = reinterpret_cast<const char *>(body_.data() + v.offset);
      if (!g_utf8_validate(p, static_cast<gssize>(v.size), nullptr)) {
        throw PackedBatchError("packed batch text at byte " + std::to_string(v.offset) +
                               " is not UTF-8");
      }
      break;
    }
    case 4:
      v.type = PackedValue::Type::Blob;
      v.offset = in.span(v.size);
      break;
    default:
      throw PackedBatchError("packed batch value has an unknown tag " + std::to_string(tag));
    }
  }
  // Counts that are too small would otherwise drop values unnoticed. With zero columns the body
  // must end right after the counts, whatever `rows_` says.
  if (!in.at_end()) {
    throw PackedBatchError("packed batch has bytes after its last value");
  }
}

} // namespace quelvar::host
