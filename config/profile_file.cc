/*
 * Looks up one key in one section by scanning the INI text line by line, without building a table.
 * The built-in reader loads the file into memory and hands the bytes to that scan; nothing is
 * cached, so each lookup opens the file again. GetProfileValue sends the request to the installed
 * reader or, by default, to the built-in one. With a nonzero out_size the result is emptied first,
 * so early exits leave a terminated empty string.
 */
#include "config/profile_file.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/stdio_file.h"
#include "support/ascii_fold.h"

namespace {

// Null selects ReadProfileFile. The setting is shared by the whole process.
ProfileReader active_reader = nullptr;

// '\r' counts as a blank, so CRLF lines need no treatment of their own.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// [begin, end) without blanks on either side.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
}

// The range has no terminator but name does. The last test refuses a mere prefix: "X" does not
// match "XY".
bool SameName(const char* begin, const char* end, const char* name) {
  for (const char* p = begin; p < end; ++p, ++name) {
    if (*name == '\0') return false;
    if (AsciiUpper(static_cast<unsigned char>(*p)) != AsciiUpper(static_cast<unsigned char>(*name)))
      return false;
  }
  return *name == '\0';
}

}  // namespace

std::size_t ProfileLookup(const char* data, std::size_t size, const char* section, const char* key, char* out,
                          std::size_t out_size) {
  if (out_size == 0) return 0;
  out[0] = '\0';
  const char* const limit = data + size;
  bool in_section = false;
  for (const char* line = data; line < limit;) {
    const char* eol = line;
    while (eol < limit && *eol != '\n') ++eol;
    const char* begin = line;
    const char* end = eol;
    // Moved on before the tests below, so that each "continue" goes to the next line.
    line = eol < limit ? eol + 1 : limit;
    Trim(begin, end);
    if (begin == end || *begin == ';') continue;
    if (*begin == '[') {
      // Without a "]" the rest of the line is the name.
      const char* close = begin + 1;
      while (close < end && *close != ']') ++close;
      const char* name = begin + 1;
      const char* name_end = close;
      Trim(name, name_end);
      // Decided afresh at each header, so a later section of the same name is searched too.
      in_section = SameName(name, name_end, section);
      continue;
    }
    if (!in_section) continue;
    const char* eq = begin;
    while (eq < end && *eq != '=') ++eq;
    if (eq == end) continue;
    const char* key_end = eq;
    const char* key_begin = begin;
    Trim(key_begin, key_end);
    if (!SameName(key_begin, key_end, key)) continue;
    const char* value = eq + 1;
    const char* value_end = end;
    Trim(value, value_end);
    // The length test keeps a lone quote from serving as both ends. Trimming came first, so blanks
    // inside the quotes survive.
    if (value_end - value >= 2 && (*value == '"' || *value == '\'') && value_end[-1] == *value) {
      ++value;
      --value_end;
    }
    std::size_t n = 0;
    // One byte is kept for the terminator; a zero byte in the data ends the value early.
    for (const char* p = value; p < value_end && n < out_size - 1 && *p != '\0'; ++p) out[n++] = *p;
    out[n] = '\0';
    return n;
  }
  return 0;
}

std::size_t ReadProfileFile(const char* file, const char* section, const char* key, char* out,
                            std::size_t out_size) {
  if (out_size == 0) return 0;
  out[0] = '\0';
  if (file == nullptr || file[0] == '\0') return 0;
  std::FILE* f = PlatformFopen(file, "rb");
  if (!f) return 0;
  std::string data;
  char chunk[4096];
  std::size_t got;
  while (data.size() < PROFILE_FILE_LIMIT && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // The last piece is cut so that the data never exceeds the limit.
    data.append(chunk, got < PROFILE_FILE_LIMIT - data.size() ? got : PROFILE_FILE_LIMIT - data.size());
  }
  PlatformFclose(f);
  return ProfileLookup(data.data(), data.size(), section, key, out, out_size);
}

std::size_t GetProfileValue(const char* file, const char* section, const char* key, char* out,
                            std::size_t out_size) {
  return (active_reader ? active_reader : ReadProfileFile)(file, section, key, out, out_size);
}

void SetProfileReader(ProfileReader reader) { active_reader = reader; }
