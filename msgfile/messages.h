// The message file "MESSAGES.DRV": every text the program shows, prints, logs
// or writes to a report, addressed by number. Numbers below 0x8000 are the
// program's own texts (section "SN"), numbers from 0x8000 on the texts shared
// by the kit. Recently used texts are kept in a least-recently-used cache
// whose nodes live in the fixed block `cache_mm`.
#pragma once

#include <cstddef>
#include <cstdio>

#include "support/memory.h"

struct ProgramCheckValue;

// The program's own version; a message file must be at least this new.
const unsigned char PROGRAM_VERSION_MAJOR = 1;
const unsigned char PROGRAM_VERSION_MINOR = 5;

// Section code of this program's texts: "SN", low byte first.
const unsigned short MESSAGES_SECTION_SN = 'S' | ('N' << 8);
// Capacity of the run's text cache: exactly the texts preloaded at start-up.
const unsigned short MESSAGES_CACHE_SIZE = 359;

// The block the message cache allocates from (30000 bytes, "Messages"); it
// lives for the whole program.
extern MemoryManager cache_mm;
// True when cache_mm has its block.
int CacheMemoryManagerOK();

// One cached text. Allocated from cache_mm; its text bytes too.
struct strings_struct : public MemoryBase {
  strings_struct() : key(0), length(0), text(nullptr), next(nullptr), prev(nullptr) {}
  ~strings_struct() override;  // frees `text` in cache_mm

  int key;               // text number
  unsigned char length;  // bytes in text
  char* text;            // the bytes, no terminator
  strings_struct* next;  // towards older
  strings_struct* prev;  // towards newer
};

// Least-recently-used cache of texts by number.
class Cache : public MemoryBase {
 public:
  explicit Cache(int capacity);
  ~Cache() override;  // destroys every node

  // Copies text `key` (terminated) into out when given and makes it the most
  // recently used; answers its length, or -1 (out emptied) when not held.
  int GetString(int key, char* out);
  // Caches a text unless it is empty or already held; evicts the least
  // recently used when full or when cache_mm has no room. A text that cannot
  // be had memory for is not cached.
  void AddString(int key, const char* text, unsigned char length);
  // 1 when the key is held; does not change the order.
  int InCache(int key);
  // Evicts the least recently used text; nothing when empty.
  void DeleteLast();

  int count;             // texts held
  int capacity;          // most texts held
  strings_struct* head;  // most recently used
  strings_struct* tail;  // least recently used
};

class Messages : public MemoryBase {
 public:
  // Opens and validates the file and builds a cache of cache_size texts (0:
  // none). preload, when given, lists numbers to cache at once, ended by
  // 0xFFFF. keep_open 0: the file is opened and closed for each operation.
  // Read `status` right after construction.
  Messages(const char* file, unsigned short section, unsigned short cache_size, unsigned short* preload,
           int keep_open);
  ~Messages() override;

  // Copies text `number` (terminated, in the Windows character set) into out
  // (at least 256 bytes); answers its length, or -1 with out emptied when the
  // file has no such text or cannot be read.
  int GetMessageA(char* out, unsigned short number);
  // The first number of the texts the kit's programs share; the program's
  // own texts come below it.
  static const unsigned short kFirstSharedText = 0x8000;
  // Caches texts first..last of one table (both in the shared range, or both
  // in the program's); nothing when last < first or there is no cache.
  void PreLoad(unsigned short first, unsigned short last);
  // 2 when the file may be used with this program, else 0 with the text to
  // show in `message` (256 bytes). The program's own file (program_path)
  // must match the size and CRC-32 the build recorded for program_name in
  // the check table. version_text (16 bytes) gets the program's version as
  // "%d.%02d".
  int SetupOK(const char* program_path, const char* program_name, char* message, char* version_text);
  // 16-bit sum of all descrambled bytes from offset 50 to the end (0 when
  // the file cannot be read).
  unsigned short GetMessageChecksum();
  // fread that descrambles each byte by its file position.
  std::size_t MY_fread(void* buffer, unsigned size, unsigned count, std::FILE* f);

  static const char badmessages[];  // Bad "MESSAGES.DRV"

  int status;  // 0 usable; 1 cannot open; 2 bad mark; 3 bad sum or index; 4 table missing
  std::FILE* work;
  unsigned short reserved_a, reserved_b;
  unsigned short version;
  int keep_open;
  char path[260];
  unsigned long shared_offset;
  unsigned long own_offset;
  unsigned long check_offset;
  Cache* cache;
  unsigned short cache_size;
  unsigned char table[256];
  unsigned short seed;
  unsigned long position;

 private:
  int Open();
  void Close();
  void CloseIfTransient();
  int Validate();  // the status of the freshly opened file
  unsigned short Sum(unsigned long* size);
  int ReadAt(unsigned long offset, unsigned char* out, std::size_t n);
  int SeekTable(unsigned short number, unsigned* index);
  int ReadEntry(char* out);  // the length, or -1 at the table's end
  int SkipEntry();
  int Accept(unsigned short number, char* text, int length);
  int FindCheck(const char* program_name, ProgramCheckValue* out);
  void Explain(char* message, unsigned short number, const char* insertion);

  unsigned short section_;
  unsigned long file_size_;
  bool usable_;  // validated at construction; lookups may be served
};

// The run's message file; null when none is open.
extern Messages* pmessages;

// Text `number` from pmessages; "#<number>" when pmessages is null or has no
// such text. The answer stays valid for the life of the process.
const char* Msg(unsigned number);
