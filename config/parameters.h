// The switch parser: reads an argument text against the switch table, keeps
// each recognised switch with its value, remembers unrecognised switch words,
// and completes the switches from the profile file named by "/INI=".
//
// The argument text is kept whole, however long: switches, their values and
// unrecognised switches are cut out of it as they are found, so afterwards it
// holds only the remaining words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/param_table.h"
#include "support/memory.h"

// Kinds of word answered by Parameters::GetWord.
enum WORD_KIND { WORD_END = 0, WORD_PLAIN = 2, WORD_QUOTED = 3, WORD_SWITCH = 4, WORD_BLANK = 5 };

// One recognised switch: its token and its value (a buffer owned by the
// Parameters object, at least VALUE_BUFFER bytes), or null for a flag.
struct PARAM_ENTRY {
  TOKEN_VAL token;
  char* value;
};

const int MAX_ENTRIES = 100;
const int MAX_BAD_SWITCHES = 9;  // stored; a tenth stays in the text
const std::size_t VALUE_BUFFER = 257;
const std::size_t PROFILE_VALUE_MAX = 255;  // characters read for one profile key

class Parameters : public MemoryBase {
 public:
  Parameters();
  ~Parameters() override;  // frees every value and stored bad switch

  // Parses arg_text against the table (ended by a row with a null text),
  // then the profile file: the value of "/INI=" when given, else
  // profile_file (may be null). Answers entry_count. On a failed allocation
  // `valid` becomes 0 and parsing stops.
  int ParseCLI(const SYM_ENTRY* table, const char* profile_file);

  // 1 when a switch with that token was found; the first one found is copied
  // into entry when not null (its value stays owned by this object).
  int FindSwitch(TOKEN_VAL token, PARAM_ENTRY* entry) const;

  // Reads one word of text at *pos into word (word_size bytes, always
  // terminated; a longer word is consumed whole but kept only up to the
  // buffer), advances *pos past it and answers its WORD_KIND.
  static int GetWord(const char* text, char* word, std::size_t word_size, int* pos);
  // Removes length characters at pos (clipped to the text).
  static void StripAreaFromString(char* text, int pos, int length);

  // The stored unrecognised switch words; null at the end.
  const char* GetFirstBadSwitch();
  const char* GetNextBadSwitch();
  // Copies up to max_count stored bad switches into buffers (size bytes
  // each, cut to fit); *count gets the number copied. Nonzero if any.
  int GetBadSwitches(int* count, char** buffers, int max_count, std::size_t size) const;
  // Copies up to max_count remaining non-blank words of arg_text into
  // buffers (size bytes each, cut to fit). 0 (count 0) when arg_text is empty.
  int GetNonSwitches(int* count, char** buffers, int max_count, std::size_t size) const;
  // Copies the whole remaining arg_text; 0 when it is empty or does not fit
  // (buffer emptied).
  int GetNonSwitches(char* buffer, std::size_t size) const;

  int NumberOfArguments() const { return argument_count; }
  int NumberOfNonSwitches() const { return argument_count - entry_count - bad_count; }
  // Forgets every entry and bad switch (their buffers are freed).
  void Reset();

  // Replaces arg_text with a copy of text; 0 (and valid 0) when no memory.
  int SetArgText(const char* text);
  const char* ArgText() const { return arg_text; }
  // Name of the profile file the last ParseCLI read, or null.
  const char* ProfileName() const;

  int valid;  // 0 after a failed allocation: the switches are incomplete
  PARAM_ENTRY entries[MAX_ENTRIES];
  int entry_count;
  int argument_count;  // non-blank words seen (values not counted)
  int bad_cursor;
  char* bad_switches[MAX_BAD_SWITCHES + 1];
  int bad_count;

 private:
  Parameters(const Parameters&) = delete;
  Parameters& operator=(const Parameters&) = delete;
  int AddEntry(TOKEN_VAL token, const char* value, int has_value);
  void ParseCommandLine(const SYM_ENTRY* table);
  void ParseProfile(const SYM_ENTRY* table, const char* file);

  char* arg_text;  // OrvelLocalMalloc'd, or empty_text
  char empty_text[1];
  char* profile_name;  // OrvelLocalMalloc'd copy, or null
  int entries_full;    // a switch was met with all entries in use
};
