/*
 * Turns the names in FAT directory entries into UTF-8 or Windows-1252: long names from UTF-16,
 * short names and labels from an OEM code page. Apart from a shortcut for plain ASCII short names,
 * characters become code points and pass through AppendChecked, which writes '?' for one it cannot
 * deliver and keeps the first problem. FatLongName and FatShortName return the marked name
 * together with that problem, while FatLabel gives an empty string instead.
 */
#include "platform/image/fat_names.h"

#include <cstring>

#include "support/code_page_850.h"

namespace {

// Unicode of code page 437's bytes 0x80 to 0xFF (850's are in support).
const uint16_t kOem437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// Unicode of Windows-1252's bytes 0x80 to 0x9F (0: no character); the
// bytes from 0xA0 on are Latin-1's.
const uint16_t kAnsi1252High[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// The characters below 0x80 a name may not hold, one bit each: control
// bytes, DEL and \ / : * ? " < > |.
constexpr uint64_t kForbiddenLow = 0xFFFFFFFFull | 1ull << '/' | 1ull << ':' | 1ull << '*' | 1ull << '?' |
                                   1ull << '"' | 1ull << '<' | 1ull << '>';
// Bit c - 64 stands for character c: '\' is 92 and takes bit 28, '|' is 124 and takes bit 60, DEL
// is 127 and takes bit 63.
constexpr uint64_t kForbiddenHigh = 1ull << ('\\' - 64) | 1ull << ('|' - 64) | 1ull << (0x7F - 64);

bool Forbidden(uint32_t c) {
  if (c >= 0x80) return false;
  return ((c < 64 ? kForbiddenLow >> c : kForbiddenHigh >> (c - 64)) & 1) != 0;
}

// Appends code point c in charset; false when it has no form there.
bool Append(uint32_t c, FatCharset charset, std::string* out) {
  if (charset == kFatWindows1252) {
    // Code points 0x80 to 0x9F are not the bytes of the same value: U+0080 has no form here, while
    // U+20AC becomes byte 0x80 through the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out->push_back(char(c));
      return true;
    }
    for (int i = 0; i < 32; ++i) {
      if (kAnsi1252High[i] == c && c != 0) {
        out->push_back(char(0x80 + i));
        return true;
      }
    }
    return false;
  }
  // From here on the output is UTF-8, with six bits in each byte after the first: U+00E9 becomes
  // C3 A9.
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
  return true;
}

uint32_t OemToUnicode(unsigned char b, FatOemCodePage oem) {
  if (b < 0x80) return b;
  return oem == kFatOem437 ? kOem437[b - 0x80] : kCodePage850High[b - 0x80];
}

// Appends code point c in charset, or '?' for one that cannot be
// delivered; the first such problem is kept in *problem.
void AppendChecked(uint32_t c, FatCharset charset, std::string* out, FatProblem* problem) {
  FatProblem p = kFatProblemNone;
  // Tested before anything is appended, as a '/' or '\' in a stored name would otherwise read as a
  // path separator.
  if (Forbidden(c)) {
    p = kFatNameControlBytes;
  } else if (!Append(c, charset, out)) {
    p = kFatNameNotConvertible;
  }
  if (p == kFatProblemNone) return;
  // '?' is itself forbidden in a name, so one in the result always goes with a reported problem.
  out->push_back('?');
  if (*problem == kFatProblemNone) *problem = p;
}

// The OEM bytes [p, p + n) appended in charset, each ASCII letter lowered
// when lower is set.
void AppendOem(const unsigned char* p, size_t n, bool lower, FatOemCodePage oem, FatCharset charset,
               std::string* out, FatProblem* problem) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = OemToUnicode(p[i], oem);
    // Lowered after the conversion and for A to Z only, so accented capitals keep their case.
    if (lower && c >= 'A' && c <= 'Z') c += 'a' - 'A';
    AppendChecked(c, charset, out, problem);
  }
}

// Whether the n bytes are ASCII that a name may hold.
bool PlainAscii(const unsigned char* p, size_t n) {
  // A space passes, so the padding of a short name does not spoil the test.
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 0x80 || Forbidden(p[i])) return false;
  return true;
}

// Drops the padding at the end only; spaces inside stay, and a field of nothing but spaces gives
// 0.
size_t Trimmed(const unsigned char* p, size_t n) {
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

}  // namespace

uint8_t FatShortNameChecksum(const unsigned char* name11) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit and adds the next byte, modulo 256: a sum of 0x01 turns into
  // 0x80 before the addition. Padding counts, and a first byte of 0x05 must be passed as stored,
  // since 0xE5 would give another sum.
  for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

FatProblem FatLongName(const uint16_t* units, size_t n, FatCharset charset, std::string* out) {
  out->clear();
  FatProblem problem = kFatProblemNone;
  // A zero unit ends the name early; a name that fills all n units has none.
  for (size_t i = 0; i < n && units[i] != 0; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out->push_back('?');  // half a pair: no character at all
      if (problem == kFatProblemNone) problem = kFatNameNotConvertible;
      continue;
    }
    AppendChecked(c, charset, out, &problem);
  }
  return problem;
}

FatProblem FatShortName(const unsigned char* name11, uint8_t case_flags, FatOemCodePage oem,
                        FatCharset charset, std::string* stored, std::string* shown) {
  unsigned char raw[11];
  std::memcpy(raw, name11, 11);
  // A first byte of 0xE5 marks a deleted entry, so FAT stores a name that really begins with 0xE5
  // as 0x05.
  if (raw[0] == 0x05) raw[0] = 0xE5;
  const size_t base = Trimmed(raw, 8);
  const size_t ext = Trimmed(raw + 8, 3);
  if (base > 0 && PlainAscii(raw, 11)) {
    // Most names: ASCII that needs no conversion in any character set.
    char as_stored[12], as_shown[12];
    // At most 8 + 1 + 3 = 12 characters, which just fills both arrays. No terminator is written,
    // so the length n goes to assign.
    size_t n = 0;
    const auto put = [&](unsigned char c, bool lower) {
      as_stored[n] = char(c);
      as_shown[n++] = char(lower && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    };
    // Flag 0x08 lowers the base and 0x10 the extension, in the shown form only: "README  TXT" with
    // 0x08 is stored as README.TXT and shown as readme.TXT.
    for (size_t i = 0; i < base; ++i) put(raw[i], (case_flags & 0x08) != 0);
    if (ext > 0) put('.', false);
    for (size_t i = 0; i < ext; ++i) put(raw[8 + i], (case_flags & 0x10) != 0);
    stored->assign(as_stored, n);
    shown->assign(as_shown, n);
    return kFatProblemNone;
  }
  stored->clear();
  shown->clear();
  // An empty base is a problem of its own, reported although no '?' is written for it.
  FatProblem problem = base == 0 ? kFatNameControlBytes : kFatProblemNone;
  // Both passes convert the same bytes and differ only in the case of ASCII letters, so the second
  // meets no problem the first did not.
  for (int pass = 0; pass < 2; ++pass) {
    std::string* out = pass == 0 ? stored : shown;
    const bool lower_base = pass == 1 && (case_flags & 0x08);
    const bool lower_ext = pass == 1 && (case_flags & 0x10);
    AppendOem(raw, base, lower_base, oem, charset, out, &problem);
    if (ext > 0) {
      out->push_back('.');
      AppendOem(raw + 8, ext, lower_ext, oem, charset, out, &problem);
    }
  }
  return problem;
}

std::string FatLabel(const unsigned char* name11, FatOemCodePage oem, FatCharset charset) {
  std::string out;
  FatProblem problem = kFatProblemNone;
  // The label is one field of 11 bytes, so no dot is put in and no case flags apply.
  AppendOem(name11, Trimmed(name11, 11), false, oem, charset, &out, &problem);
  // One character that cannot be delivered discards the whole label, as there is no way here to
  // report the problem.
  return problem == kFatProblemNone ? out : std::string();
}
