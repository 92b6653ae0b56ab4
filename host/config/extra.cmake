# Build-time settings of the application context: the updater's manifest address and
# signature public key (empty by default: no update source configured).
set(QUELVAR_UPDATE_ENDPOINT "" CACHE STRING "Update manifest address")
set(QUELVAR_UPDATE_PUBKEY "" CACHE STRING "Update signature public key (minisign)")
set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/application_context.cpp" APPEND PROPERTY
  COMPILE_DEFINITIONS "QUELVAR_UPDATE_ENDPOINT=\"${QUELVAR_UPDATE_ENDPOINT}\""
  "QUELVAR_UPDATE_PUBKEY=\"${QUELVAR_UPDATE_PUBKEY}\"")

# The window icon, decoded at build time into 32 x 32 RGBA pixels. Without a source
# image the program has no window icon.
pkg_check_modules(QUELVAR_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
set(QUELVAR_WINDOW_ICON "${CMAKE_SOURCE_DIR}/web/public/pwa-192x192.png"
    CACHE FILEPATH "Image the window icon is decoded from")
add_executable(quelvar_icon_rgba "${CMAKE_CURRENT_SOURCE_DIR}/tools/icon_rgba.cpp")
target_link_libraries(quelvar_icon_rgba PRIVATE PkgConfig::QUELVAR_PIXBUF Quelvar::warnings)
set(_icon_out "${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon.cpp")
if(EXISTS "${QUELVAR_WINDOW_ICON}")
  set(_icon_in "${QUELVAR_WINDOW_ICON}")
else()
  set(_icon_in "")
endif()
add_custom_command(OUTPUT "${_icon_out}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND quelvar_icon_rgba "${_icon_in}" "${_icon_out}"
  DEPENDS quelvar_icon_rgba ${_icon_in}
  COMMENT "Decoding the window icon"
  VERBATIM)
target_sources(quelvar_config PRIVATE "${_icon_out}")
