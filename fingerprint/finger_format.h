// The fingerprint database format: a 32-byte text mark followed by items.
// Every item is a 32-bit tag and a 16-bit value, little-endian; a data item's
// value is the number of data bytes that follow it, a structural item's value
// is a count or a body length, an end item's value is 0.
#pragma once

#include <cstdint>
#include <string>

enum FP_TAG : uint32_t {
  FP_FORMAT = 0,     // 4: two 16-bit values 0, 1
  FP_DIRECTORY = 1,  // 16: offsets of sectors, files, options, hidden
  FP_FILES = 2,      // file count; the file records follow
  FP_OPTIONS = 3,    // 0; the options list follows
  FP_FILE = 4,       // body length (name length + 32)
  FP_FILE_NAME = 5,  // name length with its zero; the name
  FP_FILE_SIZE = 6,  // 4: file size
  FP_FILE_END = 7,
  FP_SECTORS = 8,  // sector count; the sector records follow
  FP_SECTORS_END = 9,
  FP_SECTOR = 10,          // 30, the body length
  FP_SECTOR_ADDRESS = 11,  // 8: drive, cylinder, head, sector
  FP_SECTOR_END = 12,
  FP_SIGNATURE = 13,      // 4: signature
  FP_OPTIONS_BEGIN = 14,  // byte length of the option items up to FP_OPTIONS_END
  FP_OPTIONS_END = 15,
  FP_PASSWORD_CHECK = 16,  // 2: password check value
  FP_SETTINGS = 17,        // 74: the flags record
  FP_SCAN_DIRS = 18,       // text without a zero
  FP_REPORT_NAME = 19,     // name with its zero, or value 0 for none
  FP_HIDDEN = 20,          // hidden count; the hidden records follow
  FP_END = 21,             // last item of the file
  FP_HIDDEN_ENTRY = 22,    // body length (name length + 12)
  FP_HIDDEN_NAME = 23,     // name length with its zero; the name
  FP_HIDDEN_END = 24,
  FP_IGNORE_DIRS = 25,  // text without a zero
  FP_EXTENSIONS = 26,   // total byte length of the extension items
  FP_EXTENSION = 27,    // one extension with its zero
  FP_EXTENSIONS_END = 28,
  FP_REPAIR_NAME = 29,  // repair database name with its zero
  FP_AUTH = 30,         // 54: the authentication block, after FP_END
  FP_STRONG = 31,       // 30: the strong digests' head, after FP_END; the entries follow
  FP_STRONG_END = 32,   // 0: after the strong digests' entries
};

// "Sentrine II - fingerprint file." followed by 0x1A, no terminating zero.
const unsigned FINGER_MARK_SIZE = 32;
extern const char finger_mark[FINGER_MARK_SIZE];

const unsigned FINGER_ITEM_SIZE = 6;       // tag and value
const unsigned FINGER_SECTOR_RECORD = 36;  // a whole sector record
const unsigned FINGER_SECTOR_BODY = 30;    // its body after FP_SECTOR
const unsigned FINGER_FILE_EXTRA = 38;     // file record size minus name length
const unsigned FINGER_HIDDEN_EXTRA = 18;   // hidden record size minus name length
const unsigned FINGER_NAME_MAX = 259;      // characters of a stored name
// The counts are 16-bit. A section of more records stores 65535 and holds
// every record; readers walk the records, not the count.
const unsigned FINGER_MAX_RECORDS = 65535;
// The stored count of a section of n records.
inline uint16_t FingerStoredCount(unsigned long n) {
  return n > FINGER_MAX_RECORDS ? uint16_t(FINGER_MAX_RECORDS) : uint16_t(n);
}
// The largest database the reader reads into memory, 512 MiB: some five
// million records of each kind with long names, and below what the record
// index can number (16,777,214 records of a kind at the shortest). An
// update never makes a database larger, so what it leaves can be opened
// again. Tests lower it to try the limit on small files.
unsigned long FingerMaxFileSize();
void SetFingerMaxFileSizeForTests(unsigned long size);  // 0: the default

// The authentication block: item FP_AUTH right after FP_END, the last bytes
// of the file. Its data: a 16-bit scheme (1: HMAC-SHA-256 under a key made
// by PBKDF2-HMAC-SHA-256), the 32-bit PBKDF2 iteration count, the 16-byte
// salt, the database's series (the 64-bit time of the create run that began
// it, in microseconds since 1970 UTC, and its 32-bit generation: 1 from that
// run, one more with every update), and the 32-byte MAC of every byte of the file
// before the MAC. Earlier writers made the block without the series (data
// of 54 bytes, the MAC right after the salt); such a block still holds, and
// its database counts as generation 0 of a series begun at time 0.
// A reader that follows the stored offsets never looks past FP_END, so
// databases with the block open in readers that do not know it.
const unsigned FINGER_AUTH_DATA = 66;
const unsigned FINGER_AUTH_SIZE = FINGER_ITEM_SIZE + FINGER_AUTH_DATA;
const unsigned FINGER_AUTH_DATA_UNSERIED = 54;
const unsigned FINGER_AUTH_SIZE_UNSERIED = FINGER_ITEM_SIZE + FINGER_AUTH_DATA_UNSERIED;
const unsigned FINGER_AUTH_SCHEME = 1;
const unsigned FINGER_AUTH_SALT = 16;
const unsigned FINGER_AUTH_MAC = 32;
// Where the parts lie, from the start of the block's item.
const unsigned FINGER_AUTH_ITERATIONS_AT = FINGER_ITEM_SIZE + 2;
const unsigned FINGER_AUTH_SALT_AT = FINGER_AUTH_ITERATIONS_AT + 4;
const unsigned FINGER_AUTH_CREATED_AT = FINGER_AUTH_SALT_AT + FINGER_AUTH_SALT;
const unsigned FINGER_AUTH_GENERATION_AT = FINGER_AUTH_CREATED_AT + 8;
const unsigned FINGER_AUTH_MAC_AT = FINGER_AUTH_GENERATION_AT + 4;
const unsigned FINGER_AUTH_MAC_AT_UNSERIED = FINGER_AUTH_SALT_AT + FINGER_AUTH_SALT;

// The strong digests: item FP_STRONG right after FP_END (before the
// authentication block, so the block covers them), its 30 data bytes a
// 16-bit scheme (1: HMAC-SHA-256 under a key made by PBKDF2-HMAC-SHA-256
// from the password over a salt of its own), the 32-bit PBKDF2 iteration
// count, the 16-byte salt, the 32-bit number of sector entries and of file
// entries; then one 48-byte entry per sector record and per file record, in
// record order, sectors first; then item FP_STRONG_END with value 0.
// An entry: byte 0 flags (bit 0: the digest was made), byte 1 the kind of
// attributes (0 none, 1 POSIX mode, owner and group, 2 the read-only,
// hidden and system attributes in the mode), 2 bytes 0, the 32-bit mode,
// owner and group (0xFFFFFFFF: none), and at byte 16 the 32-byte digest:
// the HMAC of the SHA-256 of the content followed by its length as a 64-bit
// number. Readers that follow the stored offsets never look past FP_END.
const unsigned FINGER_STRONG_DATA = 30;
const unsigned FINGER_STRONG_HEAD = FINGER_ITEM_SIZE + FINGER_STRONG_DATA;
const unsigned FINGER_STRONG_SCHEME = 1;
const unsigned FINGER_STRONG_ENTRY = 48;
const unsigned FINGER_STRONG_ITERATIONS_AT = FINGER_ITEM_SIZE + 2;
const unsigned FINGER_STRONG_SALT_AT = FINGER_STRONG_ITERATIONS_AT + 4;
const unsigned FINGER_STRONG_SECTORS_AT = FINGER_STRONG_SALT_AT + 16;
const unsigned FINGER_STRONG_FILES_AT = FINGER_STRONG_SECTORS_AT + 4;
const unsigned FINGER_STRONG_DIGEST_AT = 16;  // within an entry
const unsigned FINGER_SECTOR_BYTES = 512;     // what a sector's digest is made of

// What opening a fingerprint database found (FingerRead::status).
enum FINGER_STATUS {
  FINGER_USABLE = 0,
  FINGER_OLD_FORMAT = 1,    // an older text-format database
  FINGER_NOT_DATABASE = 2,  // not a fingerprint file, or damaged beyond use
  FINGER_CANNOT_OPEN = 3,
  FINGER_STATUS_NO_MEMORY = 4,
};

// Judges the start of a file (size bytes of it, fewer than 32 when the file
// is that short): FINGER_USABLE the mark; FINGER_OLD_FORMAT an older
// text-format database (it begins with "PARTITION:1" or "BOOT:", or has
// ":\ " at bytes 1 to 3); FINGER_NOT_DATABASE neither.
FINGER_STATUS FingerJudgeMark(const unsigned char* bytes, uint32_t size);

// The password check value: sum of i * c_i over the characters (signed
// bytes), in 16-bit wrap-around arithmetic.
unsigned short FingerPasswordCheck(const char* password);

// Encoders shared by the writer and the updates, so both produce the same
// bytes. Names are zero-terminated texts of at most FINGER_NAME_MAX
// characters (the caller checks).

void FingerPutItem(std::string& out, uint32_t tag, uint16_t value);
// A whole file record: n + 38 bytes for a name of n bytes with its zero.
std::string FingerFileRecord(const char* name, uint32_t size, uint32_t signature);
// A whole hidden record: n + 18 bytes.
std::string FingerHiddenRecord(const char* name);
// The 30-byte body of a sector record (after its FP_SECTOR item).
std::string FingerSectorBody(uint16_t drive, uint16_t cylinder, uint16_t head, uint16_t sector,
                             uint32_t signature);
