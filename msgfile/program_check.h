// The self-integrity check of a program file: its size and CRC-32 (the
// reflected polynomial 0xEDB88320 of zip and PNG), recorded by the build in
// the message file's check table and compared by Messages::SetupOK.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crc32.h"

struct ProgramCheckValue {
  uint32_t size;
  uint32_t crc;
};

// The check value of a whole file (reached through the platform layer). 1 on
// success, 0 when it cannot be read or is 4 GB or larger.
int ComputeProgramCheck(const char* path, ProgramCheckValue* out);
