// Bytes as lower-case hexadecimal text, two digits a byte: how the
// findings' JSON gives bytes that are no text and how the record of the
// last database used writes its salt.
#pragma once

#include <cstddef>
#include <string>

std::string HexText(const void* bytes, std::size_t n);
inline std::string HexText(const std::string& bytes) { return HexText(bytes.data(), bytes.size()); }
