// Keyed 32-bit signatures of files and sectors. The state is process-wide and
// serves one computation at a time: a caller clears crc and PassIndex, fills
// Buffer, calls MakeCRC once per chunk and takes crc. The mode, step and
// head-and-tail reading come from flags (signature_mode, sample_step, turbo),
// the key from Password.
#pragma once

#include <cstdint>

#include "crypto/des.h"
#include "crypto/sha256.h"

class ContentDigest;
class File;

// The content digest (fingerprint/strong_digest.h) of a whole reading of a
// file, made when one is asked for.
struct ContentHash {
  bool ok = false;  // every byte of the file was read and hashed
  unsigned char digest[SHA256_SIZE] = {0};
};

const unsigned SIGNATURE_BUFFER_SIZE = 8192;

// The data to be signed: a file chunk, a large file's first and last 4096
// bytes, or a 512-byte sector.
extern unsigned char Buffer[SIGNATURE_BUFFER_SIZE];
// The signature accumulator.
extern uint32_t crc;
// Position of the next key character in Password (modes 1 and 2); carries
// over from one chunk of a file to the next.
extern unsigned short PassIndex;
// DES mode: the key built from Password by initializearrays, and the
// chaining value, reset to the same rule at every MakeCRC call.
extern uint64_t keybuffer;
extern uint64_t initvec;

// Folds bytes 0 .. length-1 of Buffer into crc by flags.signature_mode,
// taking every step-th byte (mode 3: blocks of bytes step+1 apart). Lets the
// user interface run first. Length 0 is never passed. An unknown mode leaves
// crc alone and prints "Error default case in MakeCRC\n" to standard output.
void MakeCRC(unsigned short length, unsigned short step);
// The signature of a file into crc. 1 on success; 0 when the file cannot be
// opened or the head-and-tail reading of a large file falls short.
int SearchFile(File& file);
// SearchFile and, from the same reading of the file, the repair database's
// whole-file checksum: the signature with turbo off, step 1 and mode 2. The
// answer, crc and PassIndex are SearchFile's; when the file was signed,
// *checksum is its checksum and *checksum_ok 1 (0 when it could not be
// made). A file signed by its first and last 4096 bytes whose length is no
// longer its listed size is read twice, by the two procedures one after the
// other, as are files in the size mode. When one reading held the whole
// file (as long as its listed size), *whole points at its bytes and
// *whole_size is that size until the next signature of a file; otherwise
// *whole is null. With hash, the same reading also makes the content digest
// of every byte of the file; with checksum and checksum_ok null it makes no
// checksum (a reading for the digest alone).
int SearchFileWithChecksum(File& file, uint32_t* checksum, int* checksum_ok,
                           const unsigned char** whole = nullptr, unsigned long* whole_size = nullptr,
                           ContentHash* hash = nullptr);

// The content digest of a file read whole, for a check outside the walk's
// own reading (an accept, a repair's result): the walk's signature state is
// left as it was. 1 when every byte was read.
int ContentHashOfFile(File& file, ContentHash* out);

// The repair checksum of a file: its signature in the checksum mode over
// every byte (step 1, no head-and-tail reading). The run's signature
// settings and the signature state are saved before and restored after.
// 1 and *out on success; 0 when the file cannot be opened.
int RepairChecksum(File& file, uint32_t* out);
// The repair checksum of bytes that come in pieces, as RepairChecksum gives
// it for a file of those bytes (every byte counts, so where a piece ends
// does not matter). The signature state is left as it was.
class RepairChecksumFold {
 public:
  void Add(const unsigned char* data, unsigned long n);
  uint32_t Sum() const { return sum; }

 private:
  uint32_t sum = 0;
  unsigned short index = 0;
};

// What a reading thread's signer found for one file: SearchFile's answer
// and the crc and PassIndex it would leave (set_crc, set_index: whether it
// would change them at all), and with SignWithChecksum the repair checksum
// and, when one reading held the file, its bytes (valid until the signer's
// next file).
struct FileSignature {
  int signed_ok = 0;
  bool set_crc = false;
  bool set_index = false;
  uint32_t crc = 0;
  unsigned short index = 0;
  int checksum_ok = 0;
  uint32_t checksum = 0;
  const unsigned char* whole = nullptr;
  unsigned long whole_size = 0;
  // Leaves crc and PassIndex as SearchFile would have on the walk's thread.
  void ApplyToWalk() const;
};

// SearchFile and SearchFileWithChecksum for a thread other than the walk's:
// the run's signature settings, key and DES key schedule are taken when
// the signer is made (after initializearrays), and it has buffers and state
// of its own, so signers on several threads neither share nor touch Buffer,
// crc, PassIndex or the settings. It never lets the user interface run.
class FileSigner {
 public:
  FileSigner();
  ~FileSigner();
  FileSigner(const FileSigner&) = delete;
  FileSigner& operator=(const FileSigner&) = delete;
  int Sign(File& file, FileSignature* out);
  // Without checksum, no checksum is made (the digest alone is wanted).
  int SignWithChecksum(File& file, FileSignature* out, ContentHash* hash = nullptr, bool checksum = true);
  // SignWithChecksum in steps, with the digest made by the caller: a thread
  // with two signers reads two files at once and hashes them side by side
  // (crypto/sha256.h). BeginWhole is false when the reading is over at once
  // (the file did not open, or the mode reads it in two readings, which
  // make the hash themselves): the answer is then in *result. Otherwise,
  // while MoreWhole, each NextWhole reads up to read_size bytes (a multiple
  // of 8192, at most what SignWithChecksum reads at a time; any other size,
  // 0 among them, reads as SignWithChecksum does) and gives them,
  // to be added to a ContentDigest before the next call; EndWhole answers
  // and makes the hash from that digest, or from a reading of its own when
  // this one does not serve. The results are SignWithChecksum's.
  bool BeginWhole(File& file, FileSignature* out, ContentHash* hash, bool checksum, unsigned long read_size,
                  int* result);
  bool MoreWhole() const;
  unsigned long NextWhole(const unsigned char** bytes);
  int EndWhole(ContentDigest* digest);

 private:
  struct State;
  void Begin(FileSignature* out);
  void End(FileSignature* out);
  State* state;
};

// DES mode: builds keybuffer (and its round keys) from Password, then calls
// initialvector. Once per run, after the password and mode are final.
void initializearrays();
// DES mode: initvec from Password by the key's rule.
void initialvector();

// Clears all signature state (tests only).
void ResetSignatureForTests();
