/*
 * Implements a GInputStream subclass that produces decoded bytes on demand. decode_stream_new
 * creates the instance and gives it a Decoder; each read first hands out what is left in `pending`
 * and asks the decoder for more only when that is used up. Finalize frees both buffers' owners
 * when the last reference goes.
 */
#include "decode_stream.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/store/decoder.hpp"

namespace {

// GObject instance: `decoder` and `pending` are touched only by the thread that runs the
// current read (GIO allows one outstanding operation per stream).
struct QvDecodeStream {
  GInputStream parent;
  quelvar::store::Decoder *decoder;   // owned; freed in finalize
  std::vector<std::uint8_t> *pending; // decoded bytes not yet read; owned
  std::size_t offset;                 // read position in *pending
  bool finished;
};

struct QvDecodeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QvDecodeStream, qv_decode_stream, G_TYPE_INPUT_STREAM)

gssize qv_decode_stream_read(GInputStream *stream, void *buffer, gsize count, GCancellable *,
                             GError **error) {
  auto *self = reinterpret_cast<QvDecodeStream *>(stream);
  // Loops because a step may yield no bytes, and returning 0 would tell the reader that the stream
  // has ended. With 10 bytes pending and a count of 4, reads return 4, 4 and 2 before the decoder
  // is asked again.
  while (self->offset >= self->pending->size() && !self->finished) {
    auto step = self->decoder->next();
    if (step.status == quelvar::store::DecodeStatus::error) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "damaged store entry: %s",
                  step.error.c_str());
      return -1;
    }
    if (step.status == quelvar::store::DecodeStatus::done) {
      self->finished = true;
      break;
    }
    self->pending->assign(step.bytes.begin(), step.bytes.end());
    self->offset = 0;
  }
  const std::size_t available = self->pending->size() - self->offset;
  const std::size_t n = std::min<std::size_t>(available, count);
  if (n > 0) {
    std::memcpy(buffer, self->pending->data() + self->offset, n);
    self->offset += n;
  }
  return static_cast<gssize>(n);
}

void qv_decode_stream_finalize(GObject *object) {
  auto *self = reinterpret_cast<QvDecodeStream *>(object);
  // The instance owns these two; adopting them frees them here.
  const std::unique_ptr<quelvar::store::Decoder> decoder(self->decoder);
  const std::unique_ptr<std::vector<std::uint8_t>> pending(self->pending);
  self->decoder = nullptr;
  self->pending = nullptr;
  // GObject requires chaining up, so that the base classes can release their own part.
  G_OBJECT_CLASS(qv_decode_stream_parent_class)->finalize(object);
}

void qv_decode_stream_class_init(QvDecodeStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = qv_decode_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = qv_decode_stream_read;
}

void qv_decode_stream_init(QvDecodeStream *self) {
  self->decoder = nullptr;
  self->pending = std::make_unique<std::vector<std::uint8_t>>().release();
  self->offset = 0;
  self->finished = false;
}

} // namespace

namespace quelvar::shell {

GInputStream *decode_stream_new(const store::StoreEntry &entry) {
  auto *self = static_cast<QvDecodeStream *>(g_object_new(qv_decode_stream_get_type(), nullptr));
  // g_object_new has run only the init function, which leaves the decoder null, so it must be set
  // before the stream is handed out and read.
  self->decoder = std::make_unique<store::Decoder>(entry).release();
  return G_INPUT_STREAM(self);
}

} // namespace quelvar::shell
