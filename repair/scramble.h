// Position-keyed scrambling of the repair database. Every byte from file
// offset 42 on is stored XORed with decr_table[offset mod 256]; the table is
// derived from the 16-bit seed the database carries plainly in its header.
// Because the key depends only on the offset, any stretch can be read or
// written without reading what precedes it, and moving a stretch to another
// offset means reading it at the old one and writing it at the new one.
//
// The state is process-wide: one repair database is handled at a time.
#pragma once

#include <cstdint>
#include <cstdio>

// The seed: set by the writer when it assembles a database, or read from a
// database's header by the reader.
extern unsigned short encryption_checksum;
// The key table built from the seed by InitDecr.
extern unsigned char decr_table[256];
// Running file offset while a buffer is transformed.
extern uint32_t decr_pos;

// Builds decr_table from encryption_checksum.
void InitDecr();
// fread at the stream's position; the bytes delivered are unscrambled.
// Answers the whole items read; only bytes actually read are touched.
unsigned MY_fread(void* buf, unsigned size, unsigned count, std::FILE* stream);
// fwrite at the stream's position (through PlatformFwrite, so faults can be
// injected); the bytes stored are scrambled and buf holds the caller's data
// again on return. Answers the items written.
unsigned MY_fwrite(void* buf, unsigned size, unsigned count, std::FILE* stream);

// The table entry for one file offset (used to scramble in memory).
inline unsigned char ScrambleKey(uint32_t offset) { return decr_table[offset & 0xFF]; }
// XORs n bytes that belong at file offset `offset` with the key, in place.
// Applying it twice gives the bytes back.
void ScrambleBytes(unsigned char* data, uint32_t n, uint32_t offset);

// Seed 0 with its table, position 0 (tests only).
void ResetScrambleForTests();
