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
      if (n == 0 || n > len - i || code < 0xA0) {
        Hex(out, b), ++i;
      } else {
        out.append(reinterpret_cast<const char*>(s + i), n);
        i += n;
      }
    }
  }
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
  for (unsigned char c : safe)
    if ((c & 0xC0) != 0x80) ++columns;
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
      while (i + n < safe.size() && (static_cast<unsigned char>(safe[i + n]) & 0xC0) == 0x80) ++n;
    }
    std::size_t cols = (safe[i] == '\\') ? n : 1;
    if (columns + cols > width) break;
    columns += cols;
    i += n;
  }
  return safe.substr(0, i);
}
