#include "msgfile/message_insertions.h"

#include <cstring>

namespace {

struct Rule {
  unsigned number;
  const char* kinds;
};

// Texts used as format texts, and what their callers pass.
const Rule kRules[] = {
    {0, "s"},      // first title line: the version text
    {14, ""},      // database not found: formatted without values
    {31, ""},      // second title line, formatted without values
    {44, ""},      // out of memory: formatted without values
    {48, ""},      // database damaged: formatted without values
    {65, "s"},     // old-format database: its name
    {70, "dddd"},  // changed sector: drive, cylinder, head, sector
    {75, "d"},     // progress percentage
    {116, "c"},    // missing drive: its letter
    {117, "c"},    // drive dropped from the check: its letter
    {118, "s"},    // program changed since installation: its path
    {119, "s"},    // program unreadable: its path
    {120, "s"},    // program not registered: its name
    {130, "s"},    // fingerprint database cannot be made there: its name
    {131, "s"},    // fingerprint database over the count limit: its name
    {132, "s"},    // fingerprint database write failed: its name
    {133, "s"},    // repair database cannot be made there: its name
    {134, "s"},    // repair database write failed: its name
    {135, "s"},    // database held by another run: its name
    {138, "sc"},   // database on a missing drive: its name and letter
    {139, "d"},    // sectors not checked: the drive number
    {180, "d"},    // sectors not readable without rights: the drive number
    {181, "d"},    // sectors not checked, short: the drive number
    {182, "ddd"},  // table address and block number differ: the address used
    {140, "s"},    // findings not recorded: the temporary directory
    {141, "s"},    // temporary directory open to others: its path
    {142, "s"},    // database tampered with: its name
    {143, "s"},    // database not authenticated: its name
    {145, "s"},    // a pair replace was interrupted: the fingerprint database
    {210, "sss"},  // a write into an image undone: the image, the sectors, the journal
    {211, "ss"},   // an empty journal removed: the journal, the image
    {212, "ss"},   // a foreign journal left alone: the journal, the image
    {213, "ss"},   // an image's write not undone: the image, the reason
    {214, "s"},    // image not found: its path
    {215, "s"},    // image path the mapping cannot hold: the path
    {216, "s"},    // image unreadable: its path
    {217, "ss"},   // image in a container: the path, the container's name
    {218, "ss"},   // mapping heading: the path, the partition scheme
    {220, "ss"},   // no such partition: the image, the number
    {222, "ss"},   // partition passed over: its number, the reason
    {224, "sss"},  // a mapped drive: the letter, the partition, the file system
    {225, "s"},    // no FAT or NTFS partition: the image
    {243, "s"},    // NTFS partition passed over, no NTFS support: its number
    {244, "ss"},   // NTFS partition that does not mount: its number, the reason
    {279, "ss"},   // a partition's note: its number, the note
    {288, "s"},    // an image's databases: their directory
    {289, "s"},    // an image's database directory not made: the directory
    {261, "ss"},   // container image without qemu-nbd: its path and kind
    {262, "s"},    // container image in use by another program: its path
    {263, "ss"},   // container image qemu-nbd does not read: its path and kind
    {264, "s"},    // differencing VHD: its path
    {265, "s"},    // container whose backing image is no local file: its path
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* MessageInsertions(unsigned number) {
  for (const Rule& r : kRules) {
    if (r.number == number) return r.kinds;
  }
  return nullptr;
}

int InsertionsMatch(const char* text, std::size_t n, const char* kinds) {
  std::size_t k = 0;
  const std::size_t want = std::strlen(kinds);
  for (std::size_t i = 0; i < n && text[i]; ++i) {  // a format ends at its first zero byte
    if (text[i] != '%') continue;
    if (++i >= n) return 0;
    if (text[i] == '%') continue;
    bool numeric_flags = false;  // flags C defines for integers only
    for (; i < n && text[i] && std::strchr("-+ #0", text[i]); ++i) numeric_flags |= text[i] != '-';
    while (i < n && IsDigit(text[i])) ++i;
    bool precision = false;
    if (i < n && text[i] == '.') {
      precision = true;
      ++i;
      while (i < n && IsDigit(text[i])) ++i;
    }
    if (i >= n) return 0;
    char kind;
    switch (text[i]) {
      case 's': kind = 's'; break;
      case 'c': kind = 'c'; break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': kind = 'd'; break;
      default: return 0;
    }
    if (kind != 'd' && numeric_flags) return 0;
    if (kind == 'c' && precision) return 0;
    if (k >= want || kinds[k] != kind) return 0;
    ++k;
  }
  return 1;
}
