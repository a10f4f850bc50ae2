#include "run/report_line.h"

#include "support/dbcs_string.h"

namespace {

// Bytes with no character in code page 1252: a reader may take them for C1
// controls.
bool Unassigned1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

void Hex(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string ReportSafe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c >= 0x80 && next >= 0x20 && IsDbcsLeadByte(c)) {
      // A lead byte and its trail byte (which may lie in 0x80-0x9F) are one
      // character.
      out += static_cast<char>(c);
      out += static_cast<char>(next);
      ++i;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      Hex(out, c);  // a C1 control in UTF-8
      Hex(out, next);
      ++i;
    } else if (c < 0x20 || c == 0x7F || Unassigned1252(c)) {
      Hex(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
