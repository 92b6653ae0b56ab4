#include "host/store/embedded_store.hpp"

// Generated at build time from the web build (see quelvar_embed_store in CMakeLists.txt).
#include "default_store_image.hpp"

namespace quelvar::store {

const EmbeddedStore &default_store() {
  // The image is data in the executable; wrapping it reads only its header.
  static const EmbeddedStore store{generated::default_store_image()};
  return store;
}

} // namespace quelvar::store
