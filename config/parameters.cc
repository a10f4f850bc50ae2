/*
 * Splits a command line into switch entries, rejected switches and remaining words. ParseCLI runs
 * ParseCommandLine first, which reads words with GetWord, looks them up in the table and cuts the
 * recognised ones out of arg_text, so that the rest can be served as non-switches. ParseProfile
 * then adds switches the command line did not give. Entries and rejected switches own their copies
 * until Reset; a failed allocation clears valid and ends the parsing.
 */
#include "config/parameters.h"

#include <cctype>
#include <cstring>
#include <string>

#include "config/profile_file.h"
#include "support/ascii_fold.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool SameText(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (AsciiUpper(static_cast<unsigned char>(*a)) != AsciiUpper(static_cast<unsigned char>(*b)))
      return false;
  }
  // True only if both texts end together: "/REPORT" against "/REPORT=" compares the terminator
  // with "=".
  return *a == *b;
}

// An OrvelLocalMalloc copy of text in a buffer of at least min_size bytes.
char* CopyText(const char* text, std::size_t min_size) {
  std::size_t n = std::strlen(text) + 1;
  std::size_t size = n < min_size ? min_size : n;
  char* p = static_cast<char*>(OrvelLocalMalloc(static_cast<unsigned>(size)));
  if (p) std::memcpy(p, text, n);
  return p;
}

// The profile key of a switch: without the leading "/", at most 9
// characters, cut at the first "=".
void ProfileKey(const char* text, char key[10]) {
  if (*text == '/') ++text;
  std::size_t n = 0;
  // Nine characters and the terminator fill key exactly.
  while (n < 9 && text[n] && text[n] != '=') {
    key[n] = text[n];
    ++n;
  }
  key[n] = '\0';
}

const char kProfileSection[] = "sentrine";

}  // namespace

// arg_text starts at the member empty_text and not at null, so it can be read at once. Comparing
// it with empty_text tells whether there is a block to free.
Parameters::Parameters()
    : valid(1),
      entry_count(0),
      argument_count(0),
      bad_cursor(0),
      bad_count(0),
      arg_text(empty_text),
      profile_name(nullptr),
      entries_full(0) {
  empty_text[0] = '\0';
  for (PARAM_ENTRY& e : entries) e = PARAM_ENTRY{0, nullptr};
  for (char*& b : bad_switches) b = nullptr;
}

Parameters::~Parameters() {
  Reset();
  if (arg_text != empty_text) OrvelLocalFree(arg_text);
  OrvelLocalFree(profile_name);
}

// Leaves the argument text, the profile name and valid as they are.
void Parameters::Reset() {
  for (int i = 0; i < entry_count; ++i) {
    OrvelLocalFree(entries[i].value);
    entries[i] = PARAM_ENTRY{0, nullptr};
  }
  for (int i = 0; i < bad_count; ++i) {
    OrvelLocalFree(bad_switches[i]);
    bad_switches[i] = nullptr;
  }
  entry_count = argument_count = bad_count = bad_cursor = 0;
  entries_full = 0;
}

int Parameters::SetArgText(const char* text) {
  // Copied before the old text is freed, so text may point into arg_text itself.
  char* copy = CopyText(text ? text : "", 1);
  if (arg_text != empty_text) OrvelLocalFree(arg_text);
  if (!copy) {
    valid = 0;
    arg_text = empty_text;
    empty_text[0] = '\0';
    return 0;
  }
  arg_text = copy;
  return 1;
}

const char* Parameters::ProfileName() const { return profile_name; }

// Reads the word at *pos and moves *pos behind it. Unless the text has ended it consumes at least
// one character, which the loops over arg_text need in order to finish. /REPORT="a b.txt" takes
// two calls: "/REPORT=" as a switch, then a b.txt as a quoted word without its quotes.
int Parameters::GetWord(const char* text, char* word, std::size_t word_size, int* pos) {
  std::size_t n = 0;
  auto put = [&](char c) {
    // A word that is too long is cut, yet *pos still passes all of it.
    if (n + 1 < word_size) word[n++] = c;
  };
  int p = *pos;
  int kind;
  const char c = text[p];
  if (c == '\0') {
    kind = WORD_END;
  } else if (IsBlank(c)) {
    while (IsBlank(text[p])) put(text[p++]);
    kind = WORD_BLANK;
  } else if (c == '/') {
    put(text[p++]);
    while (text[p] != '/') {  // a following "/" starts the next switch
      const char ch = text[p];
      // A digit ends the name, so "/N5" reads as "/N" and then the plain word "5".
      if (ch == '\0' || IsBlank(ch) || ch == '"' || ch == '\'' ||
          std::isdigit(static_cast<unsigned char>(ch)))
        break;
      put(ch);
      ++p;
      if (ch == ':' || ch == '=') break;
    }
    kind = WORD_SWITCH;
  } else if (c == '"') {
    ++p;
    while (text[p] && text[p] != '\n' && text[p] != '"') put(text[p++]);
    // Steps over the closing quote, or over the newline that ended an unclosed one.
    if (text[p]) ++p;
    kind = WORD_QUOTED;
  } else {
    while (text[p] && !IsBlank(text[p]) && text[p] != '"') {
      put(text[p++]);
      // "a/b" gives the plain word "a" and then the switch "/b".
      if (text[p] == '/') break;
    }
    kind = WORD_PLAIN;
  }
  if (word_size > 0) word[n < word_size ? n : word_size - 1] = '\0';
  *pos = p;
  return kind;
}

void Parameters::StripAreaFromString(char* text, int pos, int length) {
  if (pos < 0 || length <= 0) return;
  const std::size_t len = std::strlen(text);
  const std::size_t at = static_cast<std::size_t>(pos);
  if (at >= len) return;
  std::size_t cut = static_cast<std::size_t>(length);
  if (cut > len - at) cut = len - at;
  // The extra 1 moves the terminator along: cutting 2 characters at 2 from "a /Q b" leaves "a  b".
  std::memmove(text + at, text + at + cut, len - at - cut + 1);
}

// The caller must have checked that entry_count is below MAX_ENTRIES. Without has_value the
// entry's value is null, which differs from an empty value.
int Parameters::AddEntry(TOKEN_VAL token, const char* value, int has_value) {
  char* copy = nullptr;
  if (has_value) {
    copy = CopyText(value, VALUE_BUFFER);
    if (!copy) {
      valid = 0;
      return 0;
    }
  }
  entries[entry_count++] = PARAM_ENTRY{token, copy};
  return 1;
}

int Parameters::ParseCLI(const SYM_ENTRY* table, const char* profile_file) {
  ParseCommandLine(table);
  if (!valid || entries_full) return entry_count;
  PARAM_ENTRY ini;
  // An "/INI=" entry replaces profile_file even when its value is empty; then no profile is read.
  const char* file = FindSwitch(TOKEN_INI, &ini) ? ini.value : profile_file;
  if (file && file[0]) ParseProfile(table, file);
  return entry_count;
}

void Parameters::ParseCommandLine(const SYM_ENTRY* table) {
  // One word can be as long as the whole text, never longer.
  const std::size_t word_size = std::strlen(arg_text) + 1;
  char* word = static_cast<char*>(OrvelLocalMalloc(static_cast<unsigned>(word_size)));
  if (!word) {
    valid = 0;
    return;
  }
  int pos = 0;
  while (arg_text[pos]) {
    const int start = pos;
    GetWord(arg_text, word, word_size, &pos);
    if (word[0] != '\0' && !IsBlank(word[0])) ++argument_count;
    if (word[0] != '/') continue;

    const SYM_ENTRY* row = table;
    while (row->text && !SameText(row->text, word)) ++row;
    if (row->text) {
      // Checked before the cut, so a switch that finds no room stays in the text.
      if (entry_count >= MAX_ENTRIES) {
        entries_full = 1;
        break;
      }
      // The cut moves the following text up to start. From "/REPORT=a.txt /Q" this leaves "a.txt
      // /Q"; the value is read at 0 and cut too, and " /Q" remains for the next round.
      StripAreaFromString(arg_text, start, pos - start);
      pos = start;
      int ok;
      if (row->value_kind >= 1 && row->value_kind <= 4) {
        const int kind = GetWord(arg_text, word, word_size, &pos);
        bool take = (row->value_kind == 2 || row->value_kind == 3)
                        ? (kind == WORD_PLAIN || kind == WORD_QUOTED || kind == row->value_kind)
                        : kind == row->value_kind;
        if (take) {
          StripAreaFromString(arg_text, start, pos - start);
        } else {
          // A refused word stays in the text and is read again as a word of its own; the entry
          // gets an empty value.
          word[0] = '\0';
        }
        ok = AddEntry(row->token, word, 1);
      } else {
        ok = AddEntry(row->token, nullptr, 0);
      }
      pos = start;
      if (!ok) break;
    } else if (bad_count < MAX_BAD_SWITCHES) {
      char* copy = CopyText(word, 1);
      if (!copy) {
        valid = 0;
        break;
      }
      bad_switches[bad_count++] = copy;
      // Once MAX_BAD_SWITCHES are held, further unknown switches are neither recorded nor cut, and
      // pos just moves on.
      StripAreaFromString(arg_text, start, pos - start);
      pos = start;
    }
  }
  OrvelLocalFree(word);
}

void Parameters::ParseProfile(const SYM_ENTRY* table, const char* file) {
  profile_name = CopyText(file, 1);
  if (!profile_name) {
    valid = 0;
    return;
  }
  char value[PROFILE_VALUE_MAX + 1];
  for (const SYM_ENTRY* row = table; row->token != TOKEN_TABLE_END && entry_count < MAX_ENTRIES; ++row) {
    // Skipping tokens already entered lets the command line win over the profile, and lets the
    // first matching row win among synonyms.
    if (!row->text || FindSwitch(row->token, nullptr)) continue;
    char key[10];
    ProfileKey(row->text, key);
    if (row->value_kind == VALUE_NONE) {
      // Flags share one key: with options=QUIET BEEP, the row "/BEEP" matches the second word.
      GetProfileValue(profile_name, kProfileSection, "options", value, sizeof value);
      const char* p = value;
      while (*p && entry_count < MAX_ENTRIES) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if (end > p && SameText(std::string(p, end).c_str(), key) && !AddEntry(row->token, nullptr, 0))
          return;
        p = end;
      }
    } else if (row->value_kind == VALUE_WORD) {
      if (GetProfileValue(profile_name, kProfileSection, key, value, sizeof value) > 0 &&
          !AddEntry(row->token, value, 1))
        return;
    }
  }
}

// Gives the first entry with the token. The copied entry's value still belongs to this object and
// is freed by Reset.
int Parameters::FindSwitch(TOKEN_VAL token, PARAM_ENTRY* entry) const {
  for (int i = 0; i < entry_count; ++i) {
    if (entries[i].token == token) {
      if (entry) *entry = entries[i];
      return 1;
    }
  }
  return 0;
}

const char* Parameters::GetFirstBadSwitch() {
  bad_cursor = 0;
  return GetNextBadSwitch();
}

const char* Parameters::GetNextBadSwitch() {
  if (bad_cursor >= bad_count) return nullptr;
  return bad_switches[bad_cursor++];
}

namespace {
void CopyCut(char* out, std::size_t size, const char* text, std::size_t len) {
  if (size == 0) return;
  if (len > size - 1) len = size - 1;
  std::memcpy(out, text, len);
  out[len] = '\0';
}
}  // namespace

// Each of the max_count buffers must hold size bytes; longer switches are cut to fit.
int Parameters::GetBadSwitches(int* count, char** buffers, int max_count, std::size_t size) const {
  int n = 0;
  for (; n < bad_count && n < max_count; ++n)
    CopyCut(buffers[n], size, bad_switches[n], std::strlen(bad_switches[n]));
  *count = n;
  return n > 0;
}

// Returns 1 for any argument text that is not empty, so one of blanks alone gives 1 with a count
// of 0.
int Parameters::GetNonSwitches(int* count, char** buffers, int max_count, std::size_t size) const {
  *count = 0;
  if (arg_text[0] == '\0') return 0;
  std::string word(std::strlen(arg_text) + 1, '\0');
  int pos = 0;
  while (arg_text[pos]) {
    GetWord(arg_text, &word[0], word.size(), &pos);
    if (word[0] == '\0' || IsBlank(word[0])) continue;
    // Taken through c_str() because word keeps its full size and may hold the tail of an earlier,
    // longer word.
    if (*count < max_count) CopyCut(buffers[(*count)++], size, word.c_str(), std::strlen(word.c_str()));
  }
  return 1;
}

int Parameters::GetNonSwitches(char* buffer, std::size_t size) const {
  if (size == 0) return 0;
  const std::size_t len = std::strlen(arg_text);
  // Unlike the other form, this one refuses a text that does not fit instead of cutting it.
  if (len == 0 || len > size - 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, arg_text, len + 1);
  return 1;
}
