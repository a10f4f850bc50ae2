/*
 * Turns message source text into two tables of code page 850 strings, and entry names into a C++
 * header. ParseMessageSource walks the lines, checks number and name, and has EncodeText convert
 * the text, one code point at a time. Accepted texts wait in a map until the last line has passed,
 * and the tables are filled after that. A parse that fails therefore leaves both tables empty,
 * though the version may already be set. MessageIdsHeader works from the names gathered on the
 * way, in source order.
 */
#include "message_source.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "msgfile/message_charset.h"
#include "msgfile/message_format.h"
#include "msgfile/message_insertions.h"

namespace {

// The first character must be a capital letter, so "_A" and "1A" are refused although '_' and
// digits may follow later.
bool IsMessageName(const std::string& name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Decodes one UTF-8 character at s[*i]; false on a malformed sequence.
bool NextCodePoint(const std::string& s, std::size_t* i, unsigned* cp) {
  // The caller must make sure that *i is inside the string. On failure *i and *cp stay as they
  // were.
  const unsigned char b = static_cast<unsigned char>(s[*i]);
  int extra;
  unsigned value, minimum;
  if (b < 0x80) {
    *cp = b;
    ++*i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1, value = b & 0x1F, minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, value = b & 0x0F, minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, value = b & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) cannot start a character, and lead bytes from 0xF8 up have no
    // valid length.
    return false;
  }
  // The remaining length includes the lead byte, so it must be greater than extra: E2 82 at the
  // end of the text leaves 2 bytes where 3 are needed.
  if (s.size() - *i <= static_cast<std::size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[*i + k]);
    if ((c & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, values past the Unicode range and surrogates. E0 80 AF decodes to
  // 0x2F, which is below the 0x800 that a three-byte form must reach.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  *i += extra + 1;
  return true;
}

bool ParseNumber(const std::string& s, unsigned long* out) {
  if (s.empty()) return false;
  int base = 10;
  std::size_t i = 0;
  // A bare "0x" is too short to count as hexadecimal and fails below at the 'x'. A leading zero
  // alone does not change the base: "010" is ten.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, i = 2;
  unsigned long v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Checked after every digit, so v cannot overflow however long the input: the largest value
    // reached here is 0xFFFF * 16 + 15.
    if (v > 0xFFFF) return false;
  }
  *out = v;
  return true;
}

// The text of an entry in code page 850; false with a reason.
bool EncodeText(const std::string& text, std::string* out, std::string* why) {
  out->clear();
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned cp;
    // Escapes are resolved first, and their result still goes through the code page conversion
    // like any other character.
    if (text[i] == '\\') {
      if (i + 1 >= text.size()) return *why = "a lone \\ ends the text (write \\\\)", false;
      switch (text[i + 1]) {
        case 'n': cp = '\n'; break;
        case 'r': cp = '\r'; break;
        case 't': cp = '\t'; break;
        case '\\': cp = '\\'; break;
        default: return *why = std::string("unknown escape \\") + text[i + 1], false;
      }
      i += 2;
    } else if (!NextCodePoint(text, &i, &cp)) {
      return *why = "not UTF-8", false;
    }
    // A negative answer means that the code page has no such character; U+00E9 becomes the single
    // byte 0x82.
    const int oem = UnicodeToOem(cp);
    if (oem < 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", cp);
      return *why = std::string("character ") + hex + " is not in the OEM code page 850", false;
    }
    out->push_back(static_cast<char>(oem));
  }
  return true;
}

}  // namespace

int ParseMessageSource(const std::string& source, MessageFileContents* contents, std::string* error,
                       std::vector<MessageName>* names) {
  *contents = MessageFileContents();
  // Kept locally so that the caller's list is written on success alone, and so that duplicates are
  // found even when names is null.
  std::vector<MessageName> names_seen;
  std::map<unsigned long, std::pair<std::string, int>> texts;  // number -> text, line
  bool have_version = false;
  std::size_t start = 0;
  int line_number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(line_number) + ": " + why;
    return 0;
  };
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    // A last line without a newline is still parsed; start then lands past the end and stops the
    // loop.
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Must come before the test for an empty line, or a blank line ending in CR LF would be taken
    // for an entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;

    const std::size_t gap = line.find_first_of(" \t");
    const std::string head = line.substr(0, gap);
    const std::string rest = gap == std::string::npos ? std::string() : line.substr(gap + 1);
    if (head == "version") {
      if (have_version) return fail("a second version line");
      const std::size_t dot = rest.find('.');
      // One to three digits, a dot and exactly two digits: "1.05" has its dot at 1 and length 4,
      // while "1.5" has length 3 and is refused. The short length also keeps std::stoul in range.
      bool digits = dot != std::string::npos && dot >= 1 && dot <= 3 && rest.size() == dot + 3;
      for (std::size_t k = 0; digits && k < rest.size(); ++k)
        digits = k == dot || (rest[k] >= '0' && rest[k] <= '9');
      // 256 marks a malformed version, so the next test catches it together with a major number
      // too big for one byte.
      const unsigned major = digits ? static_cast<unsigned>(std::stoul(rest.substr(0, dot))) : 256;
      if (major > 255) return fail("the version is written as major.minor with two digits, such as 1.05");
      const unsigned minor = static_cast<unsigned>(std::stoul(rest.substr(dot + 1)));
      contents->major = static_cast<unsigned char>(major);
      contents->minor = static_cast<unsigned char>(minor);
      have_version = true;
      continue;
    }
    unsigned long number;
    if (!ParseNumber(head, &number))
      return fail("expected a message number from 0 to 0xFFFF, found \"" + head + "\"");
    // The name: capitals, digits and '_', then one blank or tab before the text.
    const std::size_t name_end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string name = rest.substr(0, name_end);
    if (!IsMessageName(name))
      return fail("expected a name in capitals (A-Z, 0-9, _) after the number, found \"" + name + "\"");
    for (const MessageName& n : names_seen) {
      if (n.name == name)
        return fail("the name " + name + " is already given to message " + std::to_string(n.number));
    }
    names_seen.push_back({name, static_cast<unsigned>(number)});
    const std::string text = name_end < rest.size() ? rest.substr(name_end + 1) : std::string();
    auto seen = texts.find(number);
    if (seen != texts.end()) {
      return fail("message " + std::to_string(number) + " is already defined on line " +
                  std::to_string(seen->second.second));
    }
    std::string oem, why;
    if (!EncodeText(text, &oem, &why)) return fail(why);
    // Measured after encoding, so an accented letter counts as one byte however many it took in
    // UTF-8.
    if (oem.size() > kMaxMessageText) {
      return fail("the text is " + std::to_string(oem.size()) + " bytes long; at most 254 fit");
    }
    // A null answer leaves the text unchecked.
    const char* kinds = MessageInsertions(static_cast<unsigned>(number));
    if (kinds && !InsertionsMatch(oem.data(), oem.size(), kinds)) {
      return fail("message " + std::to_string(number) + " may only hold the insertions \"" + kinds +
                  "\" (s text, c character, d number) in that order; write %% for a percent sign");
    }
    texts[number] = {oem, line_number};
  }
  if (!have_version) {
    *error = "line " + std::to_string(line_number) + ": no version line";
    return 0;
  }
  for (const auto& t : texts) {
    std::vector<std::string>& table = t.first >= kFirstSharedNumber ? contents->shared : contents->own;
    const std::size_t index = t.first >= kFirstSharedNumber ? t.first - kFirstSharedNumber : t.first;
    // Growing the table fills unlisted numbers with empty strings: 0x8002 alone gives shared three
    // entries, with the text at index 2.
    if (table.size() <= index) table.resize(index + 1);
    table[index] = t.second.first;
  }
  if (names) *names = names_seen;
  return 1;
}

std::string MessageIdsHeader(const std::vector<MessageName>& names) {
  std::string out =
      "// Made by msgc from messages/messages.txt: the number of every message,\n"
      "// by the name its entry gives.\n"
      "#pragma once\n\n"
      "enum MessageId : unsigned {\n";
  for (const MessageName& n : names) {
    std::string id = "kMsg";
    bool upper = true;
    for (char c : n.name) {
      if (c == '_') {
        upper = true;
        continue;
      }
      // Keeps the first character after each '_' and lowers the other capitals, so A1_B2 becomes
      // A1B2.
      id += upper ? c : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      upper = false;
    }
    char number[16];
    // Shared numbers are written in hexadecimal and own numbers in decimal, as in 0x80A4 and 39.
    std::snprintf(number, sizeof number, n.number >= kFirstSharedNumber ? "0x%X" : "%u", n.number);
    out += "  " + id + " = " + number + ",\n";
  }
  out += "};\n";
  return out;
}
