#include "engine/is_executable.h"

#include <cstring>

#include "config/run_settings.h"
#include "engine/text_compare.h"
#include "platform/disk.h"
#include "platform/file.h"

// Files that share an executable extension but are data or are held open by
// the system; signing them would only report noise.
static const char* const kNeverExecutable[] = {
    "config.sys", "rmtab.sys", "rmlogd.sys", "bootconf.sys", "telix.fon", "rntab.sys", "rnlogd.sys",
};

int MatchExtension(const char* pattern, const char* ext) {
  for (;; ++pattern, ++ext) {
    if (*pattern == '*') return 1;
    if (*pattern == 0) return *ext == 0;
    if (*ext == 0) return 0;  // '?' and letters need a character
    if (*pattern != '?' && *pattern != *ext) return 0;
  }
}

int IsExecutable(char* name) {
  char* dot = std::strrchr(name, '.');
  char* ext = dot ? dot + 1 : name + std::strlen(name);
  UpperCase(ext);

  // Most names fail on their extension; only the others are held against
  // the names that are never executable.
  int matched = 0;
  for (int i = 0; i < EXE_EXTENSION_SLOTS && EXE_extensions[i] && !matched; ++i) {
    const char first = EXE_extensions[i][0];
    // A pattern whose first letter is not the extension's cannot match.
    if (first != '?' && first != '*' && first != ext[0]) continue;
    matched = MatchExtension(EXE_extensions[i], ext);
  }
  if (!matched) return 0;
  if (GetWin32Type(nullptr, 0) == 1 && EqualNoCase(name, "pagefile.sys")) return 0;
  for (const char* never : kNeverExecutable) {
    if (EqualNoCase(name, never)) return 0;
  }
  return 1;
}

int HasProgramHeader(const unsigned char* bytes, unsigned long n) {
  if (n >= 4 && std::memcmp(bytes,
                            "\x7f"
                            "ELF",
                            4) == 0)
    return 1;
  return n >= 2 && (std::memcmp(bytes, "#!", 2) == 0 || std::memcmp(bytes, "MZ", 2) == 0) ? 1 : 0;
}

int IsSelectedFile(File& file) {
  char name[260];
  file.FileName(name);
  if (IsExecutable(name)) return 1;
  if (!programs_by_content) return 0;
  if (file.ExecuteBit()) return 1;
  if (!file.OpenRead()) return 0;
  unsigned char head[4] = {0};
  const unsigned long n = file.SeekStart(0) ? file.Read(head, sizeof head) : 0;
  file.Close();
  return HasProgramHeader(head, n);
}
