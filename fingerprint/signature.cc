#include "fingerprint/signature.h"
#include "fingerprint/strong_digest.h"

#include <cstdio>
#include <cstring>

#include "config/flags.h"
#include "config/run_settings.h"
#include "fingerprint/finger_auth.h"
#include "platform/file.h"
#include "port/slice.h"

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

// Length of a key text, never beyond its buffer.
unsigned KeyLength(const char* key) {
  const void* end = std::memchr(key, 0, PASSWORD_BUFFER);
  return end ? unsigned(static_cast<const char*>(end) - key) : PASSWORD_BUFFER;
}

// Key character at position i as an unsigned byte; positions at or past the
// terminating zero count as 0, so what an earlier, longer text left in the
// buffer never enters a signature.
unsigned char KeyByte(const char* key, unsigned i) {
  return i < KeyLength(key) ? static_cast<unsigned char>(key[i]) : 0;
}

// Eight bytes from the low halves of key characters 1 to 16: byte i is
// character 2i-1 (high nibble) and character 2i (low nibble). Character 0
// never counts.
uint64_t KeyFromText(const char* key) {
  uint64_t k = 0;
  for (unsigned i = 1; i <= 8; ++i) {
    const unsigned b = ((KeyByte(key, 2 * i - 1) & 0x0F) << 4) | (KeyByte(key, 2 * i) & 0x0F);
    k = (k << 8) | b;
  }
  return k;
}

const unsigned LANES = 24;

uint32_t Rot24(uint32_t v, unsigned r) { return r == 0 ? v : ((v << r) | (v >> (LANES - r))) & 0xFFFFFFu; }

// lanes[j] ^= XOR of bytes[i] for every i < n with i mod 24 == j.
void FoldLanes(const unsigned char* bytes, unsigned n, unsigned char lanes[LANES]) {
  // Four 24-byte blocks per round, three 64-bit words each; the twelve
  // accumulators are independent, so the loop runs on vector registers.
  uint64_t acc[12] = {0};
  unsigned i = 0;
  for (; i + 4 * LANES <= n; i += 4 * LANES) {
    for (unsigned w = 0; w < 12; ++w) {
      uint64_t word;
      std::memcpy(&word, bytes + i + 8 * std::size_t(w), 8);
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
    const unsigned char* at = bytes + std::size_t(b) * period;
    for (unsigned w = 0; w < words; ++w) {
      uint64_t word;
      std::memcpy(&word, at + 8 * std::size_t(w), 8);
      acc[w] ^= word;
    }
  }
  unsigned char block[sizeof acc];
  std::memcpy(block, acc, sizeof block);
  if (blocks > 0) {
    for (unsigned j = 0; j < LANES; ++j) lanes[j] ^= block[j * STEP];
  }
  const unsigned taken = (n + STEP - 1) / STEP;
  for (unsigned i = blocks * LANES; i < taken; ++i) lanes[i % LANES] ^= bytes[std::size_t(i) * STEP];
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
  for (unsigned i = 0; i < taken; ++i) lanes[i % LANES] ^= bytes[std::size_t(i) * step];
}

// The key repeated: stream[m] is the key text at m mod length, for every
// key position a chunk can start at plus the longest chunk; and the lanes of
// the key stream from each start position for the count of bytes last asked
// with it (chunks repeat the same few). Rebuilt when the key text changes.
// Every file's first chunk starts at key position 0 with a count that
// follows its size: the lanes from position 0 for each count, made up to the
// largest count asked so far (entry t+1 is entry t with key byte t folded
// in). One cache serves one thread.
struct KeyLanes {
  unsigned taken = 0;  // 0: not made
  unsigned char lanes[LANES];
};
struct SignKeyCache {
  unsigned char stream[SIGNATURE_BUFFER_SIZE + PASSWORD_BUFFER];
  char text[PASSWORD_BUFFER];
  unsigned length = 0;
  bool built = false;
  KeyLanes lanes[PASSWORD_BUFFER];
  unsigned char start0[SIGNATURE_BUFFER_SIZE + 1][LANES];
  unsigned start0_made = 0;
};

// The lanes of the key stream of taken bytes from key position start.
const unsigned char* KeyStreamLanes(SignKeyCache& c, const char* key, unsigned key_length, unsigned start,
                                    unsigned taken) {
  if (!c.built || key_length != c.length || std::memcmp(c.text, key, key_length) != 0) {
    std::memcpy(c.text, key, key_length);
    c.length = key_length;
    for (unsigned m = 0; m < sizeof c.stream; ++m)
      c.stream[m] = static_cast<unsigned char>(key[m % key_length]);
    for (KeyLanes& k : c.lanes) k.taken = 0;
    std::memset(c.start0[0], 0, LANES);
    c.start0_made = 0;
    c.built = true;
  }
  if (start == 0 && taken <= SIGNATURE_BUFFER_SIZE) {
    for (; c.start0_made < taken; ++c.start0_made) {
      std::memcpy(c.start0[c.start0_made + 1], c.start0[c.start0_made], LANES);
      c.start0[c.start0_made + 1][c.start0_made % LANES] ^= c.stream[c.start0_made];
    }
    return c.start0[taken];
  }
  KeyLanes& k = c.lanes[start];
  if (k.taken != taken) {
    std::memset(k.lanes, 0, LANES);
    if (start + taken <= sizeof c.stream) {
      FoldLanes(c.stream + start, taken, k.lanes);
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
      if ((taken / period) % 2) FoldLanes(c.stream + start, period, k.lanes);
      FoldLanes(c.stream + start, taken % period, k.lanes);
    }
    k.taken = taken;
  }
  return k.lanes;
}

// The state one signature computation works on: the run's settings, the
// key, the accumulator and key position, the DES chain, the key cache. The
// walk's context is made of the process-wide globals; a reading thread has
// one of its own.
struct SignContext {
  int32_t mode;
  unsigned step;
  int32_t turbo;
  const char* key;  // Password
  unsigned key_length;
  uint64_t start_vector;  // the DES chain's starting value
  const DesKeySchedule* schedule;
  uint32_t* crc;
  unsigned short* index;
  uint64_t* initvec;
  SignKeyCache* cache;
  unsigned char* buffer;  // 8192 bytes for the head and tail
  bool slice;             // lets the user interface run (the walk's thread only)
  bool* opened;           // set when the file opened (null: not wanted)
  ContentDigest* digest;  // takes every chunk read (null: none is made)
};

// The walk's key cache.
SignKeyCache walk_cache;

// The walk's context: the globals and the run settings as they are now.
SignContext WalkContext() {
  SignContext c;
  c.mode = flags.signature_mode;
  c.step = flags.sample_step;
  c.turbo = flags.turbo;
  c.key = Password;
  c.key_length = KeyLength(Password);
  c.start_vector = KeyFromText(Password);
  c.schedule = &key_schedule;
  c.crc = &crc;
  c.index = &PassIndex;
  c.initvec = &initvec;
  c.cache = &walk_cache;
  c.buffer = Buffer;
  c.slice = true;
  c.opened = nullptr;
  c.digest = nullptr;
  return c;
}

void Yield(const SignContext& c) {
  if (c.slice) Slice(SLICE_ENGINE);
}

// The next key-stream byte of modes 1 and 2; an empty key gives 0.
unsigned char NextKeyByte(const SignContext& c) {
  unsigned short& index = *c.index;
  if (c.key_length == 0) {
    index = 0;
    return 0;
  }
  if (index >= c.key_length) index = 0;
  const unsigned char k = static_cast<unsigned char>(c.key[index]);
  if (++index >= c.key_length) index = 0;
  return k;
}

void SumBytes(const SignContext& c, const unsigned char* data, unsigned length, unsigned step) {
  uint32_t& acc = *c.crc;
  for (unsigned p = 0; p < length; p += step) acc = (acc + data[p]) ^ NextKeyByte(c);
}

void ChecksumBytes(const SignContext& c, const unsigned char* data, unsigned length, unsigned step) {
  const unsigned key_length = c.key_length;
  const unsigned taken = (length + step - 1) / step;
  if (taken == 0) return;
  unsigned char lanes[LANES] = {0};
  if (step == 1) {
    FoldLanes(data, taken, lanes);
  } else {
    FoldSampledLanes(data, length, step, lanes);
  }
  unsigned short& index = *c.index;
  if (key_length > 0) {
    // The key stream goes on from the key position (from 0 should it lie
    // beyond the key, as after the key text was shortened).
    const unsigned start = index < key_length ? index : 0;
    const unsigned char* key = KeyStreamLanes(*c.cache, c.key, key_length, start, taken);
    for (unsigned j = 0; j < LANES; ++j) lanes[j] ^= key[j];
    index = static_cast<unsigned short>((start + taken) % key_length);
  } else {
    index = 0;
  }
  uint32_t sum = Rot24(*c.crc & 0xFFFFFFu, taken % LANES);
  // The byte of lane j was followed by (taken-1-j) mod 24 rotations.
  unsigned rotation = (taken + LANES - 1) % LANES;
  for (unsigned j = 0; j < LANES; ++j) {
    sum ^= Rot24(lanes[j], rotation);
    rotation = rotation ? rotation - 1 : LANES - 1;
  }
  *c.crc = sum;
}

// Cipher-block chaining over blocks of bytes step+1 apart; each block starts
// 8*step after the previous one. Only the low 16 bits of each shifted cipher
// byte are added, so bytes 7 and 8 of a block never count.
void DesBytes(const SignContext& c, const unsigned char* data, unsigned length, unsigned step) {
  uint64_t& chain = *c.initvec;
  chain = c.start_vector;
  unsigned p0 = 0;
  do {
    uint64_t text = 0;
    for (unsigned j = 0; j < 8; ++j) {
      const unsigned p = p0 + j * (step + 1);
      text = (text << 8) | (p < length ? data[p] : 0);
    }
    const uint64_t out = DesCrypt(text ^ chain, *c.schedule, 1);
    chain = out;
    for (unsigned j = 0; j < 8; ++j) {
      const uint32_t cj = uint32_t(out >> (56 - 8 * j)) & 0xFF;
      *c.crc += (cj << (3 * j)) & 0xFFFFu;
    }
    p0 += 8 * step;
  } while (p0 < length);
}

// The size signature: the size mixed with key characters 0 to 7, the last
// four shifted left by one.
void SizeSignature(const SignContext& c, unsigned long size) {
  *c.crc = uint32_t(size);
  for (unsigned i = 0; i < 8; ++i) *c.crc ^= uint32_t(KeyByte(c.key, i)) << (i / 4);
}

// MakeCRC's work on any bytes, in the given mode.
void FoldBytes(const SignContext& c, const unsigned char* data, unsigned length, unsigned step,
               int32_t mode) {
  // A step of 0 (possible only from a damaged stored settings block) would
  // never advance; it counts as 1. Lengths beyond Buffer are cut to it.
  const unsigned s = step ? step : 1;
  const unsigned n = length < SIGNATURE_BUFFER_SIZE ? length : SIGNATURE_BUFFER_SIZE;
  switch (mode) {
    case SIGN_SIZES: break;
    case SIGN_WHOLE_SUM: SumBytes(c, data, n, s); break;
    case SIGN_CHECKSUM: ChecksumBytes(c, data, n, s); break;
    case SIGN_DES:
      if (n > 0) DesBytes(c, data, n, s);
      break;
    default: std::fputs("Error default case in MakeCRC\n", stdout); break;
  }
}

// MakeCRC in a context: yield, then fold bytes 0 .. length-1 of its buffer.
void MakeCRCIn(const SignContext& c, const unsigned char* data, unsigned length) {
  Yield(c);
  FoldBytes(c, data, length, c.step, c.mode);
}

int SearchFileIn(const SignContext& c, File& file, unsigned char* chunk) {
  if (!file.OpenRead()) return 0;
  if (c.opened) *c.opened = true;
  if (c.mode == SIGN_SIZES) {
    SizeSignature(c, file.Size());
    return 1;
  }
  *c.index = 0;
  *c.crc = 0;
  const unsigned long size = file.Size();
  if (c.turbo && size > SIGNATURE_BUFFER_SIZE) {
    // Head and tail only: the bytes in between are never read.
    Yield(c);
    if (file.Read(c.buffer, HALF_BUFFER) != HALF_BUFFER) return 0;
    if (!file.SeekStart(size - HALF_BUFFER)) return 0;
    if (file.Read(c.buffer + HALF_BUFFER, HALF_BUFFER) != HALF_BUFFER) return 0;
    MakeCRCIn(c, c.buffer, SIGNATURE_BUFFER_SIZE);
    return 1;
  }
  // Chunk by chunk: every chunk restarts the sampling grid (and the DES
  // chain) while the accumulator and the key position carry on.
  unsigned long n;
  do {
    Yield(c);
    n = file.Read(chunk, SIGNATURE_BUFFER_SIZE);
    if (n > SIGNATURE_BUFFER_SIZE) n = 0;
    if (n > 0 && c.digest) c.digest->Add(chunk, n);
    if (n > 0) MakeCRCIn(c, chunk, static_cast<unsigned>(n));
  } while (n == SIGNATURE_BUFFER_SIZE && !c.turbo);
  return 1;
}

// The context's repair checksum: its signature in the checksum mode over
// every byte, with an accumulator and key position of its own.
int RepairChecksumIn(const SignContext& c, File& file, unsigned char* chunk, uint32_t* out,
                     ContentDigest* digest = nullptr) {
  SignContext k = c;
  k.digest = digest;
  uint32_t sum = 0;
  unsigned short index = 0;
  k.mode = SIGN_CHECKSUM;
  k.step = 1;
  k.turbo = 0;
  k.crc = &sum;
  k.index = &index;
  k.opened = nullptr;
  if (!SearchFileIn(k, file, chunk)) return 0;
  *out = sum;
  return 1;
}

void FoldChecksum(const SignContext& c, uint32_t* sum, unsigned short* index, const unsigned char* data,
                  unsigned long n) {
  SignContext k = c;
  k.crc = sum;
  k.index = index;
  while (n > 0) {
    const unsigned piece = static_cast<unsigned>(n < SIGNATURE_BUFFER_SIZE ? n : SIGNATURE_BUFFER_SIZE);
    ChecksumBytes(k, data, piece, 1);
    data += piece;
    n -= piece;
  }
}

// The combined reading reads many chunks at a time (the chunks, and so both
// sums, are the same as when read one by one) and keeps the first and the
// last 4096 bytes read.
const unsigned long READ_SIZE = 32ul * SIGNATURE_BUFFER_SIZE;

struct Readings {
  unsigned char reading[READ_SIZE];
  unsigned char head[HALF_BUFFER];
  unsigned char tail[HALF_BUFFER];
};

// The signature's reading and then the checksum's (which reads every byte,
// and hashes them when hash is given).
int SeparateReadingsIn(const SignContext& c, File& file, unsigned char* chunk, uint32_t* checksum,
                       int* checksum_ok, ContentHash* hash) {
  if (!SearchFileIn(c, file, chunk)) return 0;
  ContentDigest digest;
  *checksum_ok = RepairChecksumIn(c, file, chunk, checksum, hash ? &digest : nullptr);
  if (hash && *checksum_ok) {
    digest.Finish(hash->digest);
    hash->ok = true;
  }
  return 1;
}

// The combined reading in steps: Begin, then Next while More, each reading's
// bytes going to the content digest, then End. The object must stay where
// it is from Begin to End (its contexts point into it).
class WholeReading {
 public:
  // False when the reading is over at once: the file did not open, or the
  // mode reads it otherwise (two readings, the digest made by them); the
  // answer is then in *result.
  bool Begin(const SignContext& c, File& file, Readings& r, unsigned long read_size, uint32_t* checksum,
             int* checksum_ok, const unsigned char** whole, unsigned long* whole_size, ContentHash* hash,
             int* result);
  bool More() const { return more_; }
  // Reads on: the bytes read (none at the end of the file), which the
  // caller adds to the digest before the next call.
  unsigned long Next(const unsigned char** bytes);
  // The answer; the hash is made from digest, which has taken every byte
  // Next gave, unless the file is read once more here (a head and tail no
  // longer where its listed size puts them).
  int End(ContentDigest* digest);

 private:
  SignContext c_, sign_, sum_;
  File* file_ = nullptr;
  Readings* r_ = nullptr;
  unsigned long read_size_ = 0;
  uint32_t* checksum_ = nullptr;
  int* checksum_ok_ = nullptr;
  const unsigned char** whole_ = nullptr;
  unsigned long* whole_size_ = nullptr;
  ContentHash* hash_ = nullptr;
  bool want_checksum_ = false;
  bool head_and_tail_ = false;
  bool more_ = false;
  unsigned long size_ = 0;
  uint32_t sign_crc_ = 0, sum_crc_ = 0;
  unsigned short sign_index_ = 0, sum_index_ = 0;
  uint32_t unused_sum_ = 0;
  int unused_ok_ = 0;
  unsigned long total_ = 0, tail_n_ = 0;
  unsigned chunk_ = 0;
  unsigned readings_ = 0;  // that gave bytes
};

bool WholeReading::Begin(const SignContext& c, File& file, Readings& r, unsigned long read_size,
                         uint32_t* checksum, int* checksum_ok, const unsigned char** whole,
                         unsigned long* whole_size, ContentHash* hash, int* result) {
  // Without checksum the reading makes none (the digest is all it is for).
  want_checksum_ = checksum != nullptr;
  if (!checksum) checksum = &unused_sum_;
  if (!checksum_ok) checksum_ok = &unused_ok_;
  *checksum_ok = 0;
  if (whole) *whole = nullptr;
  if (hash) hash->ok = false;
  more_ = false;
  const int32_t mode = c.mode;
  // The size signature reads nothing, and an unknown mode reports itself
  // once per chunk: both keep the two readings.
  if (mode != SIGN_WHOLE_SUM && mode != SIGN_CHECKSUM && mode != SIGN_DES) {
    *result = SeparateReadingsIn(c, file, r.reading, checksum, checksum_ok, hash);
    return false;
  }
  if (!file.OpenRead()) {
    *result = 0;
    return false;
  }
  if (c.opened) *c.opened = true;
  c_ = c;
  file_ = &file;
  r_ = &r;
  read_size_ = read_size;
  checksum_ = checksum;
  checksum_ok_ = checksum_ok;
  whole_ = whole;
  whole_size_ = whole_size;
  hash_ = hash;
  size_ = file.Size();
  head_and_tail_ = c.turbo && size_ > SIGNATURE_BUFFER_SIZE;
  // Each sum keeps its own accumulator and key position.
  sign_ = c;
  sum_ = c;
  sign_crc_ = sum_crc_ = 0;
  sign_index_ = sum_index_ = 0;
  sign_.crc = &sign_crc_;
  sign_.index = &sign_index_;
  sum_.crc = &sum_crc_;
  sum_.index = &sum_index_;
  total_ = tail_n_ = 0;
  chunk_ = 0;
  readings_ = 0;
  more_ = true;
  return true;
}

unsigned long WholeReading::Next(const unsigned char** bytes) {
  Readings& r = *r_;
  Yield(c_);
  unsigned long got = file_->Read(r.reading, read_size_);
  if (got > read_size_) got = 0;
  *bytes = r.reading;
  // The checksum takes every byte, so where the chunks begin does not
  // matter to it: the whole reading is folded at once.
  if (got > 0 && want_checksum_) ChecksumBytes(sum_, r.reading, static_cast<unsigned>(got), 1);
  for (unsigned long at = 0; at < got; at += SIGNATURE_BUFFER_SIZE, ++chunk_) {
    const unsigned char* data = r.reading + at;
    const unsigned n =
        static_cast<unsigned>(got - at < SIGNATURE_BUFFER_SIZE ? got - at : SIGNATURE_BUFFER_SIZE);
    // Read in chunks, a file is signed chunk by chunk; with turbo a file
    // of at most one chunk is signed from its first chunk alone.
    if (!head_and_tail_ && (chunk_ == 0 || !c_.turbo)) FoldBytes(sign_, data, n, c_.step, c_.mode);
    if (chunk_ == 0 && n >= HALF_BUFFER) std::memcpy(r.head, data, HALF_BUFFER);
  }
  if (got >= HALF_BUFFER) {
    std::memcpy(r.tail, r.reading + got - HALF_BUFFER, HALF_BUFFER);
    tail_n_ = HALF_BUFFER;
  } else if (got > 0) {
    const unsigned long keep = tail_n_ < HALF_BUFFER - got ? tail_n_ : HALF_BUFFER - got;
    std::memmove(r.tail, r.tail + tail_n_ - keep, keep);
    std::memcpy(r.tail + keep, r.reading, got);
    tail_n_ = keep + got;
  }
  total_ += got;
  if (got > 0) ++readings_;
  more_ = got == read_size_;
  return got;
}

int WholeReading::End(ContentDigest* digest) {
  Readings& r = *r_;
  more_ = false;
  if (head_and_tail_) {
    // The first and last 4096 bytes by the listed size: should the file
    // have another length now, what a seek there would find is not what
    // this reading saw.
    if (total_ != size_) {
      SignContext again = c_;
      again.opened = nullptr;
      return SeparateReadingsIn(again, *file_, r.reading, checksum_, checksum_ok_, hash_);
    }
    std::memcpy(c_.buffer, r.head, HALF_BUFFER);
    std::memcpy(c_.buffer + HALF_BUFFER, r.tail, HALF_BUFFER);
    sign_crc_ = 0;
    sign_index_ = 0;
    FoldBytes(sign_, c_.buffer, SIGNATURE_BUFFER_SIZE, c_.step, c_.mode);
  }
  *c_.crc = sign_crc_;
  *c_.index = sign_index_;
  *checksum_ = sum_crc_;
  *checksum_ok_ = want_checksum_ ? 1 : 0;
  if (hash_) {
    digest->Finish(hash_->digest);
    hash_->ok = true;
  }
  if (whole_ && readings_ <= 1 && total_ == size_) {
    *whole_ = r.reading;
    if (whole_size_) *whole_size_ = total_;
  }
  return 1;
}

int SearchFileWithChecksumIn(const SignContext& c, File& file, Readings& r, uint32_t* checksum,
                             int* checksum_ok, const unsigned char** whole, unsigned long* whole_size,
                             ContentHash* hash) {
  WholeReading reading;
  int result = 0;
  if (!reading.Begin(c, file, r, READ_SIZE, checksum, checksum_ok, whole, whole_size, hash, &result))
    return result;
  ContentDigest digest;
  while (reading.More()) {
    const unsigned char* bytes;
    const unsigned long got = reading.Next(&bytes);
    if (got > 0 && hash) digest.Add(bytes, got);
  }
  return reading.End(&digest);
}

Readings walk_readings;

}  // namespace

void MakeCRC(unsigned short length, unsigned short step) {
  SignContext c = WalkContext();
  Yield(c);
  FoldBytes(c, Buffer, length, step, c.mode);
}

int SearchFile(File& file) { return SearchFileIn(WalkContext(), file, Buffer); }

int RepairChecksum(File& file, uint32_t* out) {
  // The walk's signature state is left alone: the checksum has its own.
  return RepairChecksumIn(WalkContext(), file, Buffer, out);
}

void RepairChecksumFold::Add(const unsigned char* data, unsigned long n) {
  FoldChecksum(WalkContext(), &sum, &index, data, n);
}

int SearchFileWithChecksum(File& file, uint32_t* checksum, int* checksum_ok, const unsigned char** whole,
                           unsigned long* whole_size, ContentHash* hash) {
  return SearchFileWithChecksumIn(WalkContext(), file, walk_readings, checksum, checksum_ok, whole,
                                  whole_size, hash);
}

int ContentHashOfFile(File& file, ContentHash* out) {
  const uint32_t saved_crc = crc;
  const unsigned short saved_index = PassIndex;
  const int read = SearchFileWithChecksum(file, nullptr, nullptr, nullptr, nullptr, out);
  crc = saved_crc;
  PassIndex = saved_index;
  return read && out->ok ? 1 : 0;
}

// A reading thread's signer: the settings, key and key schedule as they are
// when it is made, and state of its own throughout.
struct FileSigner::State {
  char key[PASSWORD_BUFFER];
  DesKeySchedule schedule;
  SignContext context;
  uint32_t acc = 0;
  unsigned short index = 0;
  uint64_t chain = 0;
  bool opened = false;
  SignKeyCache cache;
  unsigned char buffer[SIGNATURE_BUFFER_SIZE];
  Readings readings;
  WholeReading stepping;  // BeginWhole to EndWhole
  FileSignature* stepping_out = nullptr;
};

FileSigner::FileSigner() : state(new State) {
  State& s = *state;
  std::memcpy(s.key, Password, PASSWORD_BUFFER);
  s.key[PASSWORD_BUFFER - 1] = 0;
  s.schedule = key_schedule;
  SignContext& c = s.context;
  c = WalkContext();
  c.key = s.key;
  c.key_length = KeyLength(s.key);
  c.start_vector = KeyFromText(s.key);
  c.schedule = &s.schedule;
  c.crc = &s.acc;
  c.index = &s.index;
  c.initvec = &s.chain;
  c.cache = &s.cache;
  c.buffer = s.buffer;
  c.slice = false;
}

FileSigner::~FileSigner() { delete state; }

void FileSigner::Begin(FileSignature* out) {
  State& s = *state;
  s.acc = 0;
  s.index = 0;
  s.opened = false;
  s.context.opened = &s.opened;
  *out = FileSignature();
}

void FileSigner::End(FileSignature* out) {
  State& s = *state;
  // The walk's SearchFile leaves crc and PassIndex alone when the file does
  // not open, and the size signature leaves PassIndex alone.
  out->set_crc = s.opened;
  out->set_index = s.opened && s.context.mode != SIGN_SIZES;
  out->crc = s.acc;
  out->index = s.index;
}

int FileSigner::Sign(File& file, FileSignature* out) {
  Begin(out);
  out->signed_ok = SearchFileIn(state->context, file, state->buffer);
  End(out);
  return out->signed_ok;
}

int FileSigner::SignWithChecksum(File& file, FileSignature* out, ContentHash* hash, bool checksum) {
  Begin(out);
  out->signed_ok =
      SearchFileWithChecksumIn(state->context, file, state->readings, checksum ? &out->checksum : nullptr,
                               checksum ? &out->checksum_ok : nullptr, &out->whole, &out->whole_size, hash);
  End(out);
  return out->signed_ok;
}

bool FileSigner::BeginWhole(File& file, FileSignature* out, ContentHash* hash, bool checksum,
                            unsigned long read_size, int* result) {
  State& s = *state;
  Begin(out);
  s.stepping_out = out;
  if (read_size == 0 || read_size > READ_SIZE || read_size % SIGNATURE_BUFFER_SIZE != 0)
    read_size = READ_SIZE;
  if (s.stepping.Begin(s.context, file, s.readings, read_size, checksum ? &out->checksum : nullptr,
                       checksum ? &out->checksum_ok : nullptr, &out->whole, &out->whole_size, hash, result))
    return true;
  out->signed_ok = *result;
  End(out);
  return false;
}

bool FileSigner::MoreWhole() const { return state->stepping.More(); }

unsigned long FileSigner::NextWhole(const unsigned char** bytes) { return state->stepping.Next(bytes); }

int FileSigner::EndWhole(ContentDigest* digest) {
  State& s = *state;
  FileSignature* out = s.stepping_out;
  out->signed_ok = s.stepping.End(digest);
  End(out);
  return out->signed_ok;
}

void FileSignature::ApplyToWalk() const {
  if (set_crc) ::crc = crc;
  if (set_index) PassIndex = index;
}

void initializearrays() {
  keybuffer = KeyFromText(Password);
  DesSetKey(keybuffer, &key_schedule);
  initialvector();
}

void initialvector() { initvec = KeyFromText(Password); }

void ResetSignatureForTests() {
  std::memset(Buffer, 0, sizeof Buffer);
  crc = 0;
  PassIndex = 0;
  keybuffer = 0;
  initvec = 0;
  key_schedule = ScheduleOf(0);
  // Databases written by tests are authenticated with few PBKDF2 rounds, so
  // that the tests stay quick; the block stores the count it was made with.
  finger_auth_iterations = 2;
}
