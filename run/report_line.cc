/*
 * Copies a text byte by byte, spelling control bytes out in hex.
 */
#include "run/report_line.h"

std::string ReportSafe(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // High digit first: 0x1B gives '1' (27 >> 4), then 'b' (27 & 15).
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
