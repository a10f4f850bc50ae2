#include "fingerprint/signature.h"

#include <cstdio>
#include <cstring>

#include "config/flags.h"
#include "config/run_settings.h"
#include "platform/file.h"
#include "shell/slice.h"

unsigned char Buffer[SIGNATURE_BUFFER_SIZE];
uint32_t crc;
unsigned short PassIndex;
uint64_t keybuffer;
uint64_t initvec;

namespace {

const unsigned HALF_BUFFER = SIGNATURE_BUFFER_SIZE / 2;

DesKeySchedule ScheduleOf(uint64_t key) {
  DesKeySchedule s;
  DesSetKey(key, &s);
  return s;
}

// The round keys of keybuffer, made together with it.
DesKeySchedule key_schedule = ScheduleOf(0);

// Length of the key text, never beyond its buffer.
unsigned PasswordLength() {
  const void* end = std::memchr(Password, 0, PASSWORD_BUFFER);
  return end ? unsigned(static_cast<const char*>(end) - Password) : PASSWORD_BUFFER;
}

// Key character at position i as an unsigned byte; positions at or past the
// terminating zero count as 0, so what an earlier, longer text left in the
// buffer never enters a signature.
unsigned char PasswordByte(unsigned i) {
  return i < PasswordLength() ? static_cast<unsigned char>(Password[i]) : 0;
}

// Eight bytes from the low halves of key characters 1 to 16: byte i is
// character 2i-1 (high nibble) and character 2i (low nibble). Character 0
// never counts.
uint64_t KeyFromPassword() {
  uint64_t key = 0;
  for (unsigned i = 1; i <= 8; ++i) {
    const unsigned b = ((PasswordByte(2 * i - 1) & 0x0F) << 4) | (PasswordByte(2 * i) & 0x0F);
    key = (key << 8) | b;
  }
  return key;
}

// The next key-stream byte of modes 1 and 2; an empty key gives 0.
unsigned char NextKeyByte(unsigned key_length) {
  if (key_length == 0) {
    PassIndex = 0;
    return 0;
  }
  if (PassIndex >= key_length) PassIndex = 0;
  const unsigned char k = static_cast<unsigned char>(Password[PassIndex]);
  if (++PassIndex >= key_length) PassIndex = 0;
  return k;
}

void SumBytes(unsigned length, unsigned step) {
  const unsigned key_length = PasswordLength();
  for (unsigned p = 0; p < length; p += step) crc = (crc + Buffer[p]) ^ NextKeyByte(key_length);
}

// Rotates the low 24 bits left by one; the value stays within 24 bits.
void ChecksumBytes(unsigned length, unsigned step) {
  const unsigned key_length = PasswordLength();
  for (unsigned p = 0; p < length; p += step) {
    const uint32_t rot = ((crc << 1) & 0xFFFFFFu) | ((crc >> 23) & 1u);
    crc = rot ^ Buffer[p] ^ NextKeyByte(key_length);
  }
}

// Cipher-block chaining over blocks of bytes step+1 apart; each block starts
// 8*step after the previous one. Only the low 16 bits of each shifted cipher
// byte are added, so bytes 7 and 8 of a block never count.
void DesBytes(unsigned length, unsigned step) {
  initialvector();
  unsigned p0 = 0;
  do {
    uint64_t text = 0;
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned p = p0 + j * (step + 1);
      text = (text << 8) | (p < length ? Buffer[p] : 0);
    }
    const uint64_t c = DesCrypt(text ^ initvec, key_schedule, 1);
    initvec = c;
    for (unsigned j = 0; j < 8; ++j) {
      const uint32_t cj = uint32_t(c >> (56 - 8 * j)) & 0xFF;
      crc += (cj << (3 * j)) & 0xFFFFu;
    }
    p0 += 8 * step;
  } while (p0 < length);
}

// The size signature: the size mixed with key characters 0 to 7, the last
// four shifted left by one.
void SizeSignature(unsigned long size) {
  crc = uint32_t(size);
  for (unsigned i = 0; i < 8; ++i) crc ^= uint32_t(PasswordByte(i)) << (i / 4);
}

}  // namespace

void MakeCRC(unsigned short length, unsigned short step) {
  Slice(SLICE_ENGINE);
  // A step of 0 (possible only from a damaged stored settings block) would
  // never advance; it counts as 1. Lengths beyond Buffer are cut to it.
  const unsigned s = step ? step : 1;
  const unsigned n = length < SIGNATURE_BUFFER_SIZE ? length : SIGNATURE_BUFFER_SIZE;
  switch (flags.signature_mode) {
    case SIGN_SIZES:
      break;
    case SIGN_WHOLE_SUM:
      SumBytes(n, s);
      break;
    case SIGN_CHECKSUM:
      ChecksumBytes(n, s);
      break;
    case SIGN_DES:
      if (n > 0) DesBytes(n, s);
      break;
    default:
      std::fputs("Error default case in MakeCRC\n", stdout);
      break;
  }
}

int SearchFile(File& file) {
  if (!file.OpenRead()) return 0;
  if (flags.signature_mode == SIGN_SIZES) {
    SizeSignature(file.Size());
    return 1;
  }
  PassIndex = 0;
  crc = 0;
  const unsigned long size = file.Size();
  if (flags.turbo && size > SIGNATURE_BUFFER_SIZE) {
    // Head and tail only: the bytes in between are never read.
    Slice(SLICE_ENGINE);
    if (file.Read(Buffer, HALF_BUFFER) != HALF_BUFFER) return 0;
    if (!file.SeekStart(size - HALF_BUFFER)) return 0;
    if (file.Read(Buffer + HALF_BUFFER, HALF_BUFFER) != HALF_BUFFER) return 0;
    MakeCRC(SIGNATURE_BUFFER_SIZE, flags.sample_step);
    return 1;
  }
  // Chunk by chunk: every chunk restarts the sampling grid (and the DES
  // chain) while crc and PassIndex carry on.
  unsigned long n;
  do {
    Slice(SLICE_ENGINE);
    n = file.Read(Buffer, SIGNATURE_BUFFER_SIZE);
    if (n > SIGNATURE_BUFFER_SIZE) n = 0;
    if (n > 0) MakeCRC(static_cast<unsigned short>(n), flags.sample_step);
  } while (n == SIGNATURE_BUFFER_SIZE && !flags.turbo);
  return 1;
}

void initializearrays() {
  keybuffer = KeyFromPassword();
  DesSetKey(keybuffer, &key_schedule);
  initialvector();
}

void initialvector() { initvec = KeyFromPassword(); }

void ResetSignatureForTests() {
  std::memset(Buffer, 0, sizeof Buffer);
  crc = 0;
  PassIndex = 0;
  keybuffer = 0;
  initvec = 0;
  key_schedule = ScheduleOf(0);
}
