#pragma once
// A GInputStream that Brotli-decodes one store entry while WebKit reads it, so a served
// file is never held decompressed in memory as a whole.

#include <gio/gio.h>

#include "host/store/store_entry.hpp"

namespace quelvar::shell {

/// A new stream (transfer full) over `entry`, whose bytes live for the whole process.
/// A damaged entry makes the read fail with G_IO_ERROR_INVALID_DATA naming the problem.
GInputStream *decode_stream_new(const store::StoreEntry &entry);

} // namespace quelvar::shell
