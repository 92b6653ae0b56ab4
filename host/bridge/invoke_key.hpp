#pragma once
// The per-process secret every page call must carry.
//
// Invariants:
//  1. The key is drawn once per process from the kernel's CSPRNG (getrandom(2)) and
//     lives only in memory: it is never written to a log, a file or a reply.
//  2. Comparison is constant-time in the candidate's content, so a page cannot learn
//     the key byte by byte from reply timings.

#include <string>
#include <string_view>

namespace quelvar::host {

class InvokeKey {
public:
  /// 16 random bytes, Z85-encoded: 20 characters. Throws std::system_error when the
  /// random source fails (start-up cannot go on without a key).
  static InvokeKey generate();
  /// A known key, for tests of the checking side.
  static InvokeKey from_text(std::string text) { return InvokeKey(std::move(text)); }

  /// The key as injected into the bridge script. Immutable after construction.
  const std::string &text() const noexcept { return text_; }
  /// True when `candidate` equals the key (invariant 2).
  bool matches(std::string_view candidate) const noexcept;

private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

} // namespace quelvar::host
