/*
 * Each lookup scans the list line by line and stops at the first match; the character getline
 * answers tells the scan when input has ended.
 */
#include "engine/exclusion_list.h"

#include "engine/text_compare.h"
#include "platform/stdio_file.h"

int gc(std::FILE* f) {
  int c;
  do {
    c = std::fgetc(f);
  } while (c == '\r');
  return c;
}

int isterm(int c) { return c == -2 || c == EOF || c == 0 || c == '\n'; }

// A control character other than TAB also ends a line.
static int EndsLine(int c) { return isterm(c) || (c != '\t' && ((c >= 0 && c < 0x20) || c == 0x7F)); }

int getline(std::FILE* f, char* buf, int len) {
  int n = 0;
  // Answered unchanged when len is 1 or less, as nothing is read then.
  int c = EOF;
  while (n < len - 1) {
    c = gc(f);
    if (EndsLine(c)) break;
    buf[n++] = static_cast<char>(c);
  }
  if (len > 0) buf[n] = 0;
  return c;
}

int ExcludedByListFile(const char* list_file, const char* dirname) {
  std::FILE* f = PlatformFopen(list_file, "rb");
  if (!f) return 0;
  char line[260];
  int found = 0;
  int last;
  do {
    last = getline(f, line, sizeof line);
    // Compared before last is tested, so a final line without a line feed still counts.
    if (EqualNoCase(line, dirname)) found = 1;
  } while (!found && last != EOF);
  std::fclose(f);
  return found;
}
