// The message file: validation, descrambling reads, lookups and the setup
// check. Layout in message_format.h.
#include "msgfile/messages.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "msgfile/message_charset.h"
#include "msgfile/message_format.h"
#include "msgfile/message_insertions.h"
#include "msgfile/message_scramble.h"
#include "msgfile/program_check.h"
#include "platform/stdio_file.h"
#include "support/ascii_fold.h"
#include "support/byte_reader.h"

Messages* pmessages = nullptr;

const char Messages::badmessages[] = "Bad \"MESSAGES.DRV\"";

namespace {

// Texts of the setup check (formats, one text insertion each).
const unsigned short kMsgProgramChanged = 118;
const unsigned short kMsgProgramUnreadable = 119;
const unsigned short kMsgProgramNotListed = 120;

// The stored name has a length and no terminator, so the lengths are compared first; that also
// keeps b from being read past its end.
bool SameNameIgnoringCase(const unsigned char* a, std::size_t n, const char* b) {
  if (std::strlen(b) != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// Opens, validates, builds the cache and then serves the preload list. status and usable_ can part
// ways later: a failed reopen sets status to 1 while usable_ stays true, so cached texts are still
// answered.
Messages::Messages(const char* file, unsigned short section, unsigned short cache_size_,
                   unsigned short* preload, int keep_open_)
    : status(0),
      work(nullptr),
      reserved_a(0),
      reserved_b(0),
      version(0),
      keep_open(keep_open_),
      shared_offset(0),
      own_offset(0),
      check_offset(0),
      cache(nullptr),
      cache_size(cache_size_),
      seed(0),
      position(0),
      section_(section),
      file_size_(0),
      usable_(false) {
  std::memset(table, 0, sizeof table);
  path[0] = 0;
  // A name of 260 or more characters does not fit with its terminator; path then stays empty and
  // status becomes 1.
  if (file && std::strlen(file) < sizeof path) std::strcpy(path, file);
  if (!path[0] || !Open()) {
    status = 1;
    return;
  }
  status = Validate();
  if (status == 0) {
    usable_ = true;
    if (cache_size) cache = new (MEMORY_FAR) Cache(cache_size);
  }
  if (!keep_open || status != 0) Close();
  // This may follow Close, because GetMessageA opens the file itself when it needs to.
  if (usable_ && preload) {
    char text[256];
    for (; *preload != 0xFFFF; ++preload) GetMessageA(text, *preload);
  }
}

Messages::~Messages() {
  delete cache;
  Close();
}

int Messages::Open() {
  if (!work) work = PlatformFopen(path, "rb");
  return work != nullptr;
}

void Messages::Close() {
  if (work) PlatformFclose(work);
  work = nullptr;
}

void Messages::CloseIfTransient() {
  if (!keep_open) Close();
}

// Checks in the order the data becomes readable: the plain mark, the key and its table, the sum,
// the header fields, then the section index. The caller must have opened work. A file with a good
// mark but fewer than 50 bytes gives 3, not 2.
int Messages::Validate() {
  unsigned char head[kMessagesScrambledFrom];
  const std::size_t got = std::fread(head, 1, sizeof head, work);
  if (got < kMessagesMarkSize || std::memcmp(head, kMessagesMark, kMessagesMarkSize) != 0) return 2;
  if (got < sizeof head) return 3;
  const unsigned short key = DecodeU16(head + kMessagesKeyAt);
  // Sum and ReadAt read through MY_fread, which needs this table first.
  seed = BuildScrambleTable(key, table);

  unsigned long size = 0;
  const unsigned short sum = Sum(&size);
  // A size of 0 means the read failed; without that test, a failed sum of 0 would match a stored
  // key of 0.
  if (size == 0 || sum != key) return 3;
  file_size_ = size;
  if (file_size_ < kMessagesHeaderSize) return 3;

  unsigned char fixed[kMessagesHeaderSize - kMessagesReservedAt];
  if (!ReadAt(kMessagesReservedAt, fixed, sizeof fixed)) return 3;
  reserved_a = DecodeU16(fixed);
  reserved_b = DecodeU16(fixed + 2);
  version = static_cast<unsigned short>(fixed[4] * 100 + fixed[5]);
  const unsigned long index = DecodeU32(fixed + (kMessagesIndexAt - kMessagesReservedAt));
  check_offset = DecodeU32(fixed + (kMessagesCheckAt - kMessagesReservedAt));

  bool have_shared = false, have_own = false;
  if (index >= file_size_ || std::fseek(work, static_cast<long>(index), SEEK_SET) != 0) return 3;
  // The end code is the one good way out; a file that ends first gives 3. When a section code is
  // repeated, the last entry wins.
  for (;;) {
    unsigned char code[2];
    if (MY_fread(code, 1, 2, work) != 2) return 3;
    const unsigned short section = DecodeU16(code);
    if (section == kSectionEnd) break;
    unsigned char offset[4];
    if (MY_fread(offset, 1, 4, work) != 4) return 3;
    if (section == kSectionShared) {
      shared_offset = DecodeU32(offset);
      have_shared = true;
    }
    if (section == section_) {
      own_offset = DecodeU32(offset);
      have_own = true;
    }
  }
  return have_shared && have_own ? 0 : 4;
}

// Adds up the descrambled bytes in pieces. total starts at 50, so *size becomes the length of the
// whole file. On failure *size stays 0, which tells it from a true sum of 0. The size limit keeps
// later offsets within a 32-bit long.
unsigned short Messages::Sum(unsigned long* size) {
  *size = 0;
  if (std::fseek(work, kMessagesScrambledFrom, SEEK_SET) != 0) return 0;
  unsigned char piece[1024];
  unsigned short sum = 0;
  unsigned long total = kMessagesScrambledFrom;
  std::size_t got;
  while ((got = MY_fread(piece, 1, sizeof piece, work)) > 0) {
    for (std::size_t i = 0; i < got; ++i) sum = static_cast<unsigned short>(sum + piece[i]);
    total += got;
  }
  if (std::ferror(work) || total > 0x7FFFFFFFul) return 0;
  *size = total;
  return sum;
}

unsigned short Messages::GetMessageChecksum() {
  if (!Open()) {
    status = 1;
    return 0;
  }
  unsigned long size;
  const unsigned short sum = Sum(&size);
  CloseIfTransient();
  return sum;
}

// The file position picks the table entry, so a read may start after any seek: the byte at offset
// 300 uses table[300 & 0xFF], which is table[44].
std::size_t Messages::MY_fread(void* buffer, unsigned size, unsigned count, std::FILE* f) {
  const long p = std::ftell(f);
  if (p < 0) return 0;
  const std::size_t items = std::fread(buffer, size, count, f);
  const std::size_t bytes = items * size;
  unsigned char* b = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < bytes; ++i) b[i] ^= table[(static_cast<unsigned long>(p) + i) & 0xFF];
  position = static_cast<unsigned long>(p) + bytes;
  return items;
}

int Messages::ReadAt(unsigned long offset, unsigned char* out, std::size_t n) {
  // Testing offset first lets the subtraction replace offset + n, which could wrap around.
  if (offset >= file_size_ || n > file_size_ - offset) return 0;
  if (std::fseek(work, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  return MY_fread(out, 1, static_cast<unsigned>(n), work) == n;
}

// Leaves work at the start of the table that holds number and sets *index to the place in it:
// 0x8001 gives the shared table and index 1. Validate does not compare the table offsets with the
// file size, so that happens here.
int Messages::SeekTable(unsigned short number, unsigned* index) {
  unsigned long start;
  if (number >= kFirstSharedNumber) {
    start = shared_offset;
    *index = number - kFirstSharedNumber;
  } else {
    start = own_offset;
    *index = number;
  }
  if (start >= file_size_) return 0;
  return std::fseek(work, static_cast<long>(start), SEEK_SET) == 0;
}

// out needs room for 254 bytes and the terminator. An empty text answers 0, which callers must
// keep apart from -1.
int Messages::ReadEntry(char* out) {
  unsigned char length;
  if (MY_fread(&length, 1, 1, work) != 1 || length == kTableEnd) return -1;
  if (length && MY_fread(out, 1, length, work) != length) return -1;
  out[length] = 0;
  return length;
}

int Messages::SkipEntry() {
  unsigned char length;
  if (MY_fread(&length, 1, 1, work) != 1 || length == kTableEnd) return 0;
  // A seek past the end of the file can succeed; the next read of a length byte then fails and
  // ends the walk.
  return std::fseek(work, length, SEEK_CUR) == 0;
}

// The last step of both GetMessageA and PreLoad. The insertion check comes before AddString, so a
// refused text does not enter the cache and a cached one needs no second check.
int Messages::Accept(unsigned short number, char* text, int length) {
  OemToAnsi(text, static_cast<std::size_t>(length));
  const char* kinds = MessageInsertions(number);
  if (kinds && !InsertionsMatch(text, static_cast<std::size_t>(length), kinds)) {
    text[0] = 0;
    return -1;
  }
  if (cache) cache->AddString(number, text, static_cast<unsigned char>(length));
  return length;
}

int Messages::GetMessageA(char* out, unsigned short number) {
  out[0] = 0;
  if (!usable_) return -1;
  if (cache) {
    const int cached = cache->GetString(number, out);
    if (cached >= 0) return cached;
  }
  if (!Open()) {
    status = 1;
    return -1;
  }
  unsigned index;
  int length = -1;
  if (SeekTable(number, &index)) {
    // Entries can be found only by walking the table: number 3 skips three entries and reads the
    // fourth.
    unsigned k = 0;
    while (k < index && SkipEntry()) ++k;
    if (k == index) length = ReadEntry(out);
  }
  CloseIfTransient();
  if (length < 0) {
    // ReadEntry may have written part of a text before it failed.
    out[0] = 0;
    return -1;
  }
  return Accept(number, out, length);
}

void Messages::PreLoad(unsigned short first, unsigned short last) {
  if (last < first || !cache || !usable_) return;
  if (last >= kFirstSharedNumber && first < kFirstSharedNumber - 1) return;
  // 0x7FFF as first counts as the shared table's start.
  unsigned short number = last >= kFirstSharedNumber ? kFirstSharedNumber : 0;
  if (!Open()) {
    status = 1;
    return;
  }
  unsigned index;
  // One pass from the table's start serves the whole range; entries below first are read just to
  // get past them.
  if (SeekTable(number, &index)) {
    char text[256];
    for (;;) {
      const int length = ReadEntry(text);
      if (length < 0) break;
      if (number >= first) Accept(number, text, length);
      // Leaving before the increment keeps a last of 0xFFFF from wrapping number to 0.
      if (number == last) break;
      ++number;
    }
  }
  CloseIfTransient();
}

// Scans the check table up to the first matching name; *out is written only on a match, so callers
// must test the answer first.
int Messages::FindCheck(const char* program_name, ProgramCheckValue* out) {
  if (!Open()) {
    status = 1;
    return 0;
  }
  int found = 0;
  if (check_offset < file_size_ && std::fseek(work, static_cast<long>(check_offset), SEEK_SET) == 0) {
    for (;;) {
      unsigned char length;
      unsigned char name[256];
      unsigned char value[8];
      if (MY_fread(&length, 1, 1, work) != 1 || length == kTableEnd || length == 0) break;
      if (MY_fread(name, 1, length, work) != length || MY_fread(value, 1, 8, work) != 8) break;
      if (SameNameIgnoringCase(name, length, program_name)) {
        out->size = DecodeU32(value);
        out->crc = DecodeU32(value + 4);
        found = 1;
        break;
      }
    }
  }
  CloseIfTransient();
  return found;
}

void Messages::Explain(char* message, unsigned short number, const char* insertion) {
  char format[256];
  // An empty text (length 0) also falls back to the built-in one, so message is not left blank.
  if (GetMessageA(format, number) > 0) {
    std::snprintf(message, 256, format, insertion);
  } else {
    std::strcpy(message, badmessages);
  }
}

// The checks run from the message file to the program: status, listing, readability, size and CRC,
// then version. version_text is filled only once the program's file has matched, and also when the
// version is then refused.
int Messages::SetupOK(const char* program_path, const char* program_name, char* message, char* version_text) {
  message[0] = 0;
  if (status != 0) {
    std::strcpy(message, badmessages);
    return 0;
  }
  // The program's own file must be exactly what the build recorded.
  ProgramCheckValue expected, actual;
  if (!program_name || !FindCheck(program_name, &expected)) {
    Explain(message, kMsgProgramNotListed, program_name ? program_name : "");
    return 0;
  }
  if (!program_path || !ComputeProgramCheck(program_path, &actual)) {
    Explain(message, kMsgProgramUnreadable, program_path ? program_path : "");
    return 0;
  }
  if (actual.size != expected.size || actual.crc != expected.crc) {
    Explain(message, kMsgProgramChanged, program_path);
    return 0;
  }
  std::snprintf(version_text, 16, "%d.%02d", PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR);
  // Program 1.05 counts as 105, so a message file of 1.04 (104) is refused and 2.00 (200) is
  // accepted.
  if (PROGRAM_VERSION_MAJOR * 100 + PROGRAM_VERSION_MINOR > version) {
    std::strcpy(message, badmessages);
    return 0;
  }
  return 2;
}

const char* Msg(unsigned number) {
  // Every distinct answer is kept once, so a caller may hold on to it.
  static std::set<std::string> answers;
  char text[256];
  // The range test must come before the cast, which would turn 0x10000 into text 0.
  if (!pmessages || number > 0xFFFF ||
      pmessages->GetMessageA(text, static_cast<unsigned short>(number)) < 0) {
    std::snprintf(text, sizeof text, "#%u", number);
  }
  // A std::set does not move its elements, so this pointer survives later insertions.
  return answers.insert(text).first->c_str();
}
