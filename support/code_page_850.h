// Code page 850, the DOS code page for Western European languages: the
// Unicode code points of its bytes 0x80 to 0xFF (bytes below 0x80 are ASCII).
#pragma once

#include <cstdint>

extern const uint16_t kCodePage850High[128];
