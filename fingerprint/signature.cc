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

void SumBytes(const unsigned char* data, unsigned length, unsigned step) {
  const unsigned key_length = PasswordLength();
  for (unsigned p = 0; p < length; p += step) crc = (crc + data[p]) ^ NextKeyByte(key_length);
}

// Mode 2 folds every taken byte v (data XOR key) as crc = rot24(crc) ^ v,
// rot24 rotating the low 24 bits left by one. The rotation is linear and
// rot24 applied 24 times is the identity, so after t bytes
//   crc = rot24^(t mod 24)(crc0) ^ XOR over i of rot24^((t-1-i) mod 24)(v_i):
// every byte counts by its position modulo 24 alone. The bytes are first
// XORed together in 24 lanes, wide words at a time, and the 24 lane values
// rotated into crc once per call. Data and key stream are folded separately
// (XOR is linear), the key stream from a table of the key repeated.

const unsigned LANES = 24;

uint32_t Rot24(uint32_t v, unsigned r) {
  return r == 0 ? v : ((v << r) | (v >> (LANES - r))) & 0xFFFFFFu;
}

// lanes[j] ^= XOR of bytes[i] for every i < n with i mod 24 == j.
void FoldLanes(const unsigned char* bytes, unsigned n, unsigned char lanes[LANES]) {
  // Four 24-byte blocks per round, three 64-bit words each; the twelve
  // accumulators are independent, so the loop runs on vector registers.
  uint64_t acc[12] = {0};
  unsigned i = 0;
  for (; i + 4 * LANES <= n; i += 4 * LANES) {
    for (unsigned w = 0; w < 12; ++w) {
      uint64_t word;
      std::memcpy(&word, bytes + i + 8 * w, 8);
      acc[w] ^= word;
    }
  }
  // Bytes stay bytes through memcpy, so the lane order is the same on any
  // byte order.
  unsigned char block[4 * LANES];
  std::memcpy(block, acc, sizeof block);
  for (unsigned j = 0; j < 4 * LANES; ++j) lanes[j % LANES] ^= block[j];
  for (unsigned j = 0; i < n; ++i, ++j) lanes[j % LANES] ^= bytes[i];
}

// lanes[j] ^= XOR of bytes[i*step] for every i*step < n with i mod 24 == j.
// Position i*step lies in lane j exactly when it is j*step modulo 24*step,
// so for a short step whole blocks of 24*step bytes are XORed together
// first and the lanes picked out of the one block left.
template <unsigned STEP>
void FoldBlocks(const unsigned char* bytes, unsigned n, unsigned char lanes[LANES]) {
  const unsigned period = LANES * STEP;  // a multiple of 8
  const unsigned words = period / 8;
  const unsigned blocks = n / period;
  uint64_t acc[words] = {0};
  for (unsigned b = 0; b < blocks; ++b) {
    const unsigned char* at = bytes + b * period;
    for (unsigned w = 0; w < words; ++w) {
      uint64_t word;
      std::memcpy(&word, at + 8 * w, 8);
      acc[w] ^= word;
    }
  }
  unsigned char block[sizeof acc];
  std::memcpy(block, acc, sizeof block);
  if (blocks > 0) {
    for (unsigned j = 0; j < LANES; ++j) lanes[j] ^= block[j * STEP];
  }
  const unsigned taken = (n + STEP - 1) / STEP;
  for (unsigned i = blocks * LANES; i < taken; ++i) lanes[i % LANES] ^= bytes[i * STEP];
}

void FoldSampledLanes(const unsigned char* bytes, unsigned n, unsigned step, unsigned char lanes[LANES]) {
  switch (step) {
    case 2: return FoldBlocks<2>(bytes, n, lanes);
    case 3: return FoldBlocks<3>(bytes, n, lanes);
    case 4: return FoldBlocks<4>(bytes, n, lanes);
    case 5: return FoldBlocks<5>(bytes, n, lanes);
    case 6: return FoldBlocks<6>(bytes, n, lanes);
    case 7: return FoldBlocks<7>(bytes, n, lanes);
    case 8: return FoldBlocks<8>(bytes, n, lanes);
    case 9: return FoldBlocks<9>(bytes, n, lanes);
    default: break;
  }
  // Steps beyond the switch's (only from a damaged settings block): byte
  // by byte.
  const unsigned taken = (n + step - 1) / step;
  for (unsigned i = 0; i < taken; ++i) lanes[i % LANES] ^= bytes[i * step];
}

// The key repeated: key_stream[m] is Password[m mod length], for every key
// position a chunk can start at plus the longest chunk; and the lanes of
// the key stream from each start position for the count of bytes last
// asked with it (chunks repeat the same few). Rebuilt when the key text
// changes.
unsigned char key_stream[SIGNATURE_BUFFER_SIZE + PASSWORD_BUFFER];
char key_stream_text[PASSWORD_BUFFER];
unsigned key_stream_length = 0;
bool key_stream_built = false;
struct KeyLanes {
  unsigned taken = 0;  // 0: not made
  unsigned char lanes[LANES];
};
KeyLanes key_lanes[PASSWORD_BUFFER];
// Every file's first chunk starts at key position 0 with a count that
// follows its size: the lanes from position 0 for each count, made up to
// the largest count asked so far (entry t+1 is entry t with key byte t
// folded in).
unsigned char start0_lanes[SIGNATURE_BUFFER_SIZE + 1][LANES];
unsigned start0_made = 0;

// The lanes of the key stream of taken bytes from key position start.
const unsigned char* KeyStreamLanes(unsigned key_length, unsigned start, unsigned taken) {
  if (!key_stream_built || key_length != key_stream_length ||
      std::memcmp(key_stream_text, Password, key_length) != 0) {
    std::memcpy(key_stream_text, Password, key_length);
    key_stream_length = key_length;
    for (unsigned m = 0; m < sizeof key_stream; ++m)
      key_stream[m] = static_cast<unsigned char>(Password[m % key_length]);
    for (KeyLanes& k : key_lanes) k.taken = 0;
    std::memset(start0_lanes[0], 0, LANES);
    start0_made = 0;
    key_stream_built = true;
  }
  if (start == 0 && taken <= SIGNATURE_BUFFER_SIZE) {
    for (; start0_made < taken; ++start0_made) {
      std::memcpy(start0_lanes[start0_made + 1], start0_lanes[start0_made], LANES);
      start0_lanes[start0_made + 1][start0_made % LANES] ^= key_stream[start0_made];
    }
    return start0_lanes[taken];
  }
  KeyLanes& k = key_lanes[start];
  if (k.taken != taken) {
    std::memset(k.lanes, 0, LANES);
    if (start + taken <= sizeof key_stream) {
      FoldLanes(key_stream + start, taken, k.lanes);
    } else {
      // Longer than the stream kept: lane and key position both repeat
      // after lcm(24, length) bytes, so whole such periods cancel in pairs
      // (XOR) and only an odd one and the rest are folded.
      unsigned a = LANES, b = key_length;
      while (b) {
        const unsigned t = a % b;
        a = b;
        b = t;
      }
      const unsigned period = LANES / a * key_length;  // at most 24 * 128 bytes
      if ((taken / period) % 2) FoldLanes(key_stream + start, period, k.lanes);
      FoldLanes(key_stream + start, taken % period, k.lanes);
    }
    k.taken = taken;
  }
  return k.lanes;
}

void ChecksumBytes(const unsigned char* data, unsigned length, unsigned step) {
  const unsigned key_length = PasswordLength();
  const unsigned taken = (length + step - 1) / step;
  if (taken == 0) return;
  unsigned char lanes[LANES] = {0};
  if (step == 1) {
    FoldLanes(data, taken, lanes);
  } else {
    FoldSampledLanes(data, length, step, lanes);
  }
  if (key_length > 0) {
    // The key stream goes on from PassIndex (from 0 should it lie beyond
    // the key, as after the key text was shortened).
    const unsigned start = PassIndex < key_length ? PassIndex : 0;
    const unsigned char* key = KeyStreamLanes(key_length, start, taken);
    for (unsigned j = 0; j < LANES; ++j) lanes[j] ^= key[j];
    PassIndex = static_cast<unsigned short>((start + taken) % key_length);
  } else {
    PassIndex = 0;
  }
  uint32_t sum = Rot24(crc & 0xFFFFFFu, taken % LANES);
  // The byte of lane j was followed by (taken-1-j) mod 24 rotations.
  unsigned rotation = (taken + LANES - 1) % LANES;
  for (unsigned j = 0; j < LANES; ++j) {
    sum ^= Rot24(lanes[j], rotation);
    rotation = rotation ? rotation - 1 : LANES - 1;
  }
  crc = sum;
}

// Cipher-block chaining over blocks of bytes step+1 apart; each block starts
// 8*step after the previous one. Only the low 16 bits of each shifted cipher
// byte are added, so bytes 7 and 8 of a block never count.
void DesBytes(const unsigned char* data, unsigned length, unsigned step) {
  initialvector();
  unsigned p0 = 0;
  do {
    uint64_t text = 0;
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned p = p0 + j * (step + 1);
      text = (text << 8) | (p < length ? data[p] : 0);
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

// MakeCRC's work on any bytes, in the given mode.
void FoldBytes(const unsigned char* data, unsigned length, unsigned step, int32_t mode) {
  // A step of 0 (possible only from a damaged stored settings block) would
  // never advance; it counts as 1. Lengths beyond Buffer are cut to it.
  const unsigned s = step ? step : 1;
  const unsigned n = length < SIGNATURE_BUFFER_SIZE ? length : SIGNATURE_BUFFER_SIZE;
  switch (mode) {
    case SIGN_SIZES:
      break;
    case SIGN_WHOLE_SUM:
      SumBytes(data, n, s);
      break;
    case SIGN_CHECKSUM:
      ChecksumBytes(data, n, s);
      break;
    case SIGN_DES:
      if (n > 0) DesBytes(data, n, s);
      break;
    default:
      std::fputs("Error default case in MakeCRC\n", stdout);
      break;
  }
}

}  // namespace

void MakeCRC(unsigned short length, unsigned short step) {
  Slice(SLICE_ENGINE);
  FoldBytes(Buffer, length, step, flags.signature_mode);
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

int RepairChecksum(File& file, uint32_t* out) {
  const int32_t mode = flags.signature_mode;
  const uint16_t step = flags.sample_step;
  const int32_t turbo = flags.turbo;
  const uint32_t saved_crc = crc;
  const unsigned short saved_index = PassIndex;
  flags.signature_mode = SIGN_CHECKSUM;
  flags.sample_step = 1;
  flags.turbo = 0;
  const int ok = SearchFile(file);
  const uint32_t sum = crc;
  flags.signature_mode = mode;
  flags.sample_step = step;
  flags.turbo = turbo;
  crc = saved_crc;
  PassIndex = saved_index;
  if (!ok) return 0;
  *out = sum;
  return 1;
}

void RepairChecksumFold::Add(const unsigned char* data, unsigned long n) {
  const uint32_t saved_crc = crc;
  const unsigned short saved_index = PassIndex;
  crc = sum;
  PassIndex = index;
  while (n > 0) {
    const unsigned piece = static_cast<unsigned>(n < SIGNATURE_BUFFER_SIZE ? n : SIGNATURE_BUFFER_SIZE);
    ChecksumBytes(data, piece, 1);
    data += piece;
    n -= piece;
  }
  sum = crc;
  index = PassIndex;
  crc = saved_crc;
  PassIndex = saved_index;
}

namespace {

int SeparateReadings(File& file, uint32_t* checksum, int* checksum_ok) {
  if (!SearchFile(file)) return 0;
  *checksum_ok = RepairChecksum(file, checksum);
  return 1;
}

// The combined reading reads many chunks at a time (the chunks, and so both
// sums, are the same as when read one by one) and keeps the first and the
// last 4096 bytes read.
const unsigned long READ_SIZE = 32 * SIGNATURE_BUFFER_SIZE;
unsigned char reading[READ_SIZE];
unsigned char head[HALF_BUFFER];
unsigned char tail[HALF_BUFFER];

}  // namespace

int SearchFileWithChecksum(File& file, uint32_t* checksum, int* checksum_ok, const unsigned char** whole,
                           unsigned long* whole_size) {
  *checksum_ok = 0;
  if (whole) *whole = nullptr;
  const int32_t mode = flags.signature_mode;
  // The size signature reads nothing, and an unknown mode reports itself
  // once per chunk: both keep the two readings.
  if (mode != SIGN_WHOLE_SUM && mode != SIGN_CHECKSUM && mode != SIGN_DES)
    return SeparateReadings(file, checksum, checksum_ok);
  if (!file.OpenRead()) return 0;
  const unsigned long size = file.Size();
  const bool head_and_tail = flags.turbo && size > SIGNATURE_BUFFER_SIZE;
  // Each sum keeps its own accumulator and key position; the globals hold
  // the one being folded.
  uint32_t sign_crc = 0, sum_crc = 0;
  unsigned short sign_index = 0, sum_index = 0;
  unsigned long total = 0, tail_n = 0;
  unsigned long got;
  unsigned chunk = 0;
  unsigned readings = 0;  // that gave bytes
  do {
    Slice(SLICE_ENGINE);
    got = file.Read(reading, READ_SIZE);
    if (got > READ_SIZE) got = 0;
    // The checksum takes every byte, so where the chunks begin does not
    // matter to it: the whole reading is folded at once.
    if (got > 0) {
      crc = sum_crc;
      PassIndex = sum_index;
      ChecksumBytes(reading, static_cast<unsigned>(got), 1);
      sum_crc = crc;
      sum_index = PassIndex;
    }
    for (unsigned long at = 0; at < got; at += SIGNATURE_BUFFER_SIZE, ++chunk) {
      const unsigned char* data = reading + at;
      const unsigned n = static_cast<unsigned>(got - at < SIGNATURE_BUFFER_SIZE ? got - at : SIGNATURE_BUFFER_SIZE);
      // Read in chunks, a file is signed chunk by chunk; with turbo a file
      // of at most one chunk is signed from its first chunk alone.
      if (!head_and_tail && (chunk == 0 || !flags.turbo)) {
        crc = sign_crc;
        PassIndex = sign_index;
        FoldBytes(data, n, flags.sample_step, mode);
        sign_crc = crc;
        sign_index = PassIndex;
      }
      if (chunk == 0 && n >= HALF_BUFFER) std::memcpy(head, data, HALF_BUFFER);
    }
    if (got >= HALF_BUFFER) {
      std::memcpy(tail, reading + got - HALF_BUFFER, HALF_BUFFER);
      tail_n = HALF_BUFFER;
    } else if (got > 0) {
      const unsigned long keep = tail_n < HALF_BUFFER - got ? tail_n : HALF_BUFFER - got;
      std::memmove(tail, tail + tail_n - keep, keep);
      std::memcpy(tail + keep, reading, got);
      tail_n = keep + got;
    }
    total += got;
    if (got > 0) ++readings;
  } while (got == READ_SIZE);

  if (head_and_tail) {
    // The first and last 4096 bytes by the listed size: should the file
    // have another length now, what a seek there would find is not what
    // this reading saw.
    if (total != size) return SeparateReadings(file, checksum, checksum_ok);
    std::memcpy(Buffer, head, HALF_BUFFER);
    std::memcpy(Buffer + HALF_BUFFER, tail, HALF_BUFFER);
    crc = 0;
    PassIndex = 0;
    FoldBytes(Buffer, SIGNATURE_BUFFER_SIZE, flags.sample_step, mode);
    sign_crc = crc;
    sign_index = PassIndex;
  }
  crc = sign_crc;
  PassIndex = sign_index;
  *checksum = sum_crc;
  *checksum_ok = 1;
  if (whole && readings <= 1 && total == size) {
    *whole = reading;
    if (whole_size) *whole_size = total;
  }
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
