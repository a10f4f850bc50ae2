// Small real COM and EXE programs for the file-repair tests and benchmark,
// and the four ways code gets attached to a program that the repair
// strategies undo. Bytes are deterministic for a given seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/byte_reader.h"

// Pseudo-random filler (a 32-bit linear congruential sequence).
inline std::string FillerBytes(std::size_t n, uint32_t seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = char(x >> 24);
  }
  return out;
}

// A COM program of `size` bytes (at least 3) that starts with a near jump to
// offset `entry`.
inline std::string MakeComProgram(std::size_t size, uint16_t entry, uint32_t seed) {
  std::string p = FillerBytes(size, seed);
  p[0] = char(0xE9);
  EncodeU16(reinterpret_cast<unsigned char*>(&p[1]), uint16_t(entry - 3));
  return p;
}

// Writes the MZ header fields that depend on the file's size and entry point.
inline void SetExeHeader(std::string& p, uint16_t cs, uint16_t ip) {
  unsigned char* h = reinterpret_cast<unsigned char*>(&p[0]);
  EncodeU16(h + 2, uint16_t(p.size() % 512));          // bytes in the last page
  EncodeU16(h + 4, uint16_t((p.size() + 511) / 512));  // pages
  EncodeU16(h + 20, ip);
  EncodeU16(h + 22, cs);
}

// An EXE program: an MZ header of `header_paragraphs` paragraphs (zero-filled
// behind the 28 header bytes) with the entry point CS:IP, then a load module
// of `module_size` bytes.
inline std::string MakeExeProgram(uint16_t header_paragraphs, uint16_t cs, uint16_t ip,
                                  std::size_t module_size, uint32_t seed) {
  std::string p(std::size_t(header_paragraphs) * 16, '\0');
  p += FillerBytes(module_size, seed);
  unsigned char* h = reinterpret_cast<unsigned char*>(&p[0]);
  h[0] = 'M';
  h[1] = 'Z';
  EncodeU16(h + 8, header_paragraphs);
  EncodeU16(h + 10, 0x10);    // minimum extra paragraphs
  EncodeU16(h + 12, 0xFFFF);  // maximum extra paragraphs
  EncodeU16(h + 16, 0x100);   // SP
  EncodeU16(h + 24, 0x1C);    // relocation table offset
  SetExeHeader(p, cs, ip);
  return p;
}

// A block appended behind the program and the start changed to reach it: a
// COM program's first three bytes become a jump to the block, an EXE
// program's header gets the block as its entry point and the new size.
inline std::string InfectAppend(const std::string& program, bool exe, std::size_t block, uint32_t seed) {
  std::string p = program + FillerBytes(block, seed);
  if (exe) {
    const uint16_t paragraphs = DecodeU16(reinterpret_cast<const unsigned char*>(program.data()) + 8);
    const std::size_t module_offset = program.size() - std::size_t(paragraphs) * 16;
    SetExeHeader(p, uint16_t(module_offset / 16), uint16_t(module_offset % 16));
  } else {
    p[0] = char(0xE9);
    EncodeU16(reinterpret_cast<unsigned char*>(&p[1]), uint16_t(program.size() - 3));
  }
  return p;
}

// A block put in front of the program.
inline std::string InfectPrepend(const std::string& program, std::size_t block, uint32_t seed) {
  return FillerBytes(block, seed) + program;
}

// The program's first `moved` bytes moved to its end and replaced by other
// code ("topsy").
inline std::string InfectTopsy(const std::string& program, std::size_t moved, uint32_t seed) {
  return FillerBytes(moved, seed) + program.substr(moved) + program.substr(0, moved);
}

// A block inserted at offset `at` (behind an EXE program's header area).
inline std::string InfectInsert(const std::string& program, std::size_t at, std::size_t block,
                                uint32_t seed) {
  return program.substr(0, at) + FillerBytes(block, seed) + program.substr(at);
}
