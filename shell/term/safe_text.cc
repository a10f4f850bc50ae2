#include "shell/term/safe_text.h"

#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence starting at s (1 to 4), or 0 when
// the bytes there do not form one. *code gets its code point.
std::size_t Utf8Sequence(const unsigned char* s, unsigned* code) {
  unsigned c = s[0];
  std::size_t n;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, c &= 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, c &= 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, c &= 0x07;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code = c;
  return n;
}

// Unicode controls that are not C1 but still change how a line shows: the
// bidirectional marks, embeddings, overrides and isolates (a name could read
// backwards, "XE.MOC" looking like a .COM file) and the line and paragraph
// separators.
bool LayoutControl(unsigned code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void Hex(std::string& out, unsigned char b) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02x", b);
  out += buf;
}

void AppendSafe(std::string& out, const unsigned char* s, std::size_t len) {
  for (std::size_t i = 0; i < len;) {
    unsigned char b = s[i];
    if (b == '\t') {
      out += "\\t", ++i;
    } else if (b == '\n') {
      out += "\\n", ++i;
    } else if (b == '\r') {
      out += "\\r", ++i;
    } else if (b < 0x20 || b == 0x7F) {
      Hex(out, b), ++i;
    } else if (b < 0x80) {
      out += char(b), ++i;
    } else {
      unsigned code = 0;
      std::size_t n = Utf8Sequence(s + i, &code);
      // Guard against a sequence running past len (only possible when the
      // caller's range is not the whole text).
      if (n == 0 || n > len - i || code < 0xA0 || LayoutControl(code)) {
        Hex(out, b), ++i;
      } else {
        out.append(reinterpret_cast<const char*>(s + i), n);
        i += n;
      }
    }
  }
}

// Columns a terminal gives the character whose n bytes (well-formed UTF-8,
// as SafeText leaves it) start at s: two for the wide East Asian scripts,
// full-width forms and emoji, else one. Counting a character as narrower
// than it shows would make a line wrap and the block lose its place.
std::size_t CharColumns(const unsigned char* s, std::size_t n) {
  if (n < 2) return 1;
  unsigned c = s[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (s[i] & 0x3F);
  static const struct {
    unsigned first, last;
  } wide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (const auto& r : wide)
    if (c >= r.first && c <= r.last) return 2;
  return 1;
}

// Bytes of the character starting at safe[i]: the lead byte and its
// continuation bytes.
std::size_t CharBytes(const std::string& safe, std::size_t i) {
  std::size_t n = 1;
  while (i + n < safe.size() && (static_cast<unsigned char>(safe[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

std::string SafeText(const char* text) {
  std::string out;
  if (!text) return out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t len = 0;
  while (s[len]) ++len;
  AppendSafe(out, s, len);
  return out;
}

std::vector<std::string> SafeLines(const char* text) {
  std::vector<std::string> lines;
  if (!text) text = "";
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    std::size_t len = 0;
    while (s[len] && s[len] != '\n') ++len;
    std::size_t keep = (s[len] == '\n' && len > 0 && s[len - 1] == '\r') ? len - 1 : len;
    std::string line;
    AppendSafe(line, s, keep);
    lines.push_back(line);
    if (!s[len]) break;
    s += len + 1;
  }
  return lines;
}

std::size_t DisplayWidth(const std::string& safe) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < safe.size();) {
    std::size_t n = CharBytes(safe, i);
    columns += CharColumns(reinterpret_cast<const unsigned char*>(safe.data() + i), n);
    i += n;
  }
  return columns;
}

std::string FitWidth(const std::string& safe, std::size_t width) {
  std::size_t columns = 0, i = 0;
  while (i < safe.size()) {
    std::size_t n = 1;
    if (safe[i] == '\\' && i + 1 < safe.size()) {
      // An escape made by SafeText: \t, \n, \r or \xNN stays whole; a
      // backslash of the text itself (a path separator) is one column.
      char k = safe[i + 1];
      if (k == 't' || k == 'n' || k == 'r')
        n = 2;
      else if (k == 'x' && i + 3 < safe.size())
        n = 4;
    } else {
      n = CharBytes(safe, i);
    }
    std::size_t cols =
        (safe[i] == '\\') ? n : CharColumns(reinterpret_cast<const unsigned char*>(safe.data() + i), n);
    if (columns + cols > width) break;
    columns += cols;
    i += n;
  }
  return safe.substr(0, i);
}
