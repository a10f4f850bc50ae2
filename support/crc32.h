// CRC-32 with the reflected polynomial 0xEDB88320 (zip, PNG, GPT headers).
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC-32 over n more bytes; start with 0.
uint32_t Crc32Update(uint32_t crc, const unsigned char* data, std::size_t n);
