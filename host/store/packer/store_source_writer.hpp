#pragma once
// Writes a store image as C++: a source file holding the image as constant data and a
// header declaring its accessor `quelvar::store::generated::<name>()`.

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

namespace quelvar::store::packer {

/// `name` must be a C++ identifier; `header_name` is how the source includes the header.
/// The data is written as adjacent string literals (compilers read those far faster than
/// brace lists of numbers), with a trailing terminator that the accessor leaves out.
void write_store_source(std::ostream &source, std::span<const std::uint8_t> image,
                        std::string_view name, std::string_view header_name);
void write_store_header(std::ostream &header, std::string_view name);

/// True when `name` is a usable C++ identifier (letters, digits, "_", not a digit first).
bool is_identifier(std::string_view name) noexcept;

} // namespace quelvar::store::packer
