/*
 * Searches and edits zero-terminated strings in which a character may take two bytes.
 * SetDbcsCodePage picks a lead-byte test and passes it to SetDbcsEnvironment; the Dbcs searches
 * then step through the text by CharLength, or use the plain C functions when double-byte mode is
 * off. Until an environment is set, each byte counts as one character. strichr and the Str editing
 * functions work on bytes and never consult that state.
 */
#include "support/dbcs_string.h"
#include "support/ascii_fold.h"

#include <cctype>
#include <cstring>

namespace {

int SingleByte(unsigned char) { return 0; }
int Enabled() { return 1; }

int LeadByte932(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
int LeadByteWide(unsigned char b) { return b >= 0x81 && b <= 0xFE; }  // 936, 949, 950

DbcsEnabledQuery enabled_query = nullptr;
DbcsLeadByteTest lead_test = SingleByte;
int dbcs_enabled = -1;  // not yet asked

// Length in bytes of the character at p (p not at the terminating zero): 2 for
// a lead byte followed by a trail byte, else 1, so a lead byte just before
// the end never steps past it.
std::size_t CharLength(const char* p) {
  if (IsDbcsLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0') return 2;
  return 1;
}

}  // namespace

void SetDbcsEnvironment(DbcsEnabledQuery enabled, DbcsLeadByteTest is_lead) {
  enabled_query = enabled;
  // Never left null, so IsDbcsLeadByte can call it unchecked.
  lead_test = is_lead ? is_lead : SingleByte;
  // Drops the cached answer, so the next IsDBCSEnabled asks the new query.
  dbcs_enabled = -1;
}

void SetDbcsCodePage(unsigned code_page) {
  switch (code_page) {
    case 932: SetDbcsEnvironment(Enabled, LeadByte932); break;
    case 936:
    case 949:
    case 950: SetDbcsEnvironment(Enabled, LeadByteWide); break;
    default: SetDbcsEnvironment(nullptr, nullptr); break;
  }
}

int IsDBCSEnabled() {
  if (dbcs_enabled < 0) dbcs_enabled = (enabled_query && enabled_query()) ? 1 : 0;
  return dbcs_enabled;
}

int IsDbcsLeadByte(unsigned char byte) { return lead_test(byte) ? 1 : 0; }

const char* DbcsStrchr(const char* text, int c) {
  const char wanted = static_cast<char>(static_cast<unsigned char>(c));
  // A search for zero finds nothing here, whereas std::strchr would return the terminator.
  if (wanted == '\0') return nullptr;
  if (!IsDBCSEnabled()) return std::strchr(text, wanted);
  for (const char* p = text; *p;) {
    std::size_t n = CharLength(p);
    // Only whole single-byte characters match. In code page 932 the pair 0x83 0x5C is one
    // character, so its second byte is not taken for a backslash.
    if (n == 1 && *p == wanted) return p;
    p += n;
  }
  return nullptr;
}

const char* DbcsStrrchr(const char* text, int c) {
  const char wanted = static_cast<char>(static_cast<unsigned char>(c));
  if (wanted == '\0') return nullptr;
  if (!IsDBCSEnabled()) return std::strrchr(text, wanted);
  const char* found = nullptr;
  for (const char* p = text; *p;) {
    std::size_t n = CharLength(p);
    if (n == 1 && *p == wanted) found = p;
    p += n;
  }
  return found;
}

const char* DbcsStrstr(const char* text, const char* pattern) {
  if (IsDBCSEnabled()) {
    if (pattern[0] == '\0') return nullptr;
    if (pattern[1] == '\0') return DbcsStrchr(text, static_cast<unsigned char>(pattern[0]));
  }
  return std::strstr(text, pattern);
}

// Walks from the start in double-byte mode, because a byte seen from the end does not tell whether
// it is a trail byte.
const char* DbcsLastChar(const char* text) {
  if (*text == '\0') return nullptr;
  if (!IsDBCSEnabled()) return text + std::strlen(text) - 1;
  const char* p = text;
  for (;;) {
    const char* next = p + CharLength(p);
    if (*next == '\0') return p;
    p = next;
  }
}

const char* strichr(const char* text, int c) {
  const int wanted = AsciiUpper(static_cast<unsigned char>(c));
  if (static_cast<unsigned char>(c) == 0) return nullptr;
  for (const char* p = text; *p; ++p) {
    if (AsciiUpper(static_cast<unsigned char>(*p)) == wanted) return p;
  }
  return nullptr;
}

int StrDelete(char* text, std::size_t pos, std::size_t count) {
  const std::size_t len = std::strlen(text);
  // Comparing count with len - pos, once pos is known to be below len, avoids the wrap that pos +
  // count could have.
  if (pos >= len || count > len - pos) return 0;
  // The extra 1 carries the terminator along: deleting 2 at position 1 of "abcdef" moves the 4
  // bytes of "def" and its zero, giving "adef".
  std::memmove(text + pos, text + pos + count, len - pos - count + 1);
  return 1;
}

int StrInsert(char* text, std::size_t size, std::size_t pos, const char* insert) {
  const std::size_t len = std::strlen(text);
  const std::size_t add = std::strlen(insert);
  // One byte of size is kept for the terminator: with size 8 and length 5, at most 2 characters
  // fit. On refusal the text stays unchanged.
  if (pos > len || size <= len || add > size - 1 - len) return 0;
  std::memmove(text + pos + add, text + pos, len - pos + 1);
  std::memcpy(text + pos, insert, add);
  return 1;
}

int StrReplace(char* text, std::size_t size, const char* find, const char* with) {
  if (find[0] == '\0') return 0;
  char* at = std::strstr(text, find);
  if (!at) return 0;
  const std::size_t len = std::strlen(text);
  const std::size_t cut = std::strlen(find);
  const std::size_t add = std::strlen(with);
  // Only growth needs room, and add > cut is tested first so that the unsigned add - cut cannot
  // wrap.
  if (size <= len || (add > cut && add - cut > size - 1 - len)) return 0;
  const std::size_t pos = static_cast<std::size_t>(at - text);
  // The tail moves before the new text is copied in, since a longer replacement would overwrite
  // its beginning.
  std::memmove(text + pos + add, text + pos + cut, len - pos - cut + 1);
  std::memcpy(text + pos, with, add);
  return 1;
}
