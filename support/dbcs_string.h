// String helpers that respect double-byte character sets, and the case-blind
// character search. In a double-byte environment a lead byte and the byte
// after it form one character, and the second byte (which may equal "\") is
// never taken for a character of its own.
//
// The environment is pluggable so that the core stays portable: by default
// the system is single-byte; a front end installs its own test (the Win32
// one plugs in IsDBCSLeadByte), and SetDbcsCodePage gives the lead-byte
// ranges of the common double-byte code pages without any system call.
#pragma once

#include <cstddef>

// Answers whether a byte starts a double-byte character.
typedef int (*DbcsLeadByteTest)(unsigned char byte);
// Answers whether the system runs with a double-byte character set.
typedef int (*DbcsEnabledQuery)();

// Installs the environment; null arguments mean single-byte. The enabled
// answer is asked again at the next IsDBCSEnabled.
void SetDbcsEnvironment(DbcsEnabledQuery enabled, DbcsLeadByteTest is_lead);
// Installs the lead-byte ranges of code page 932, 936, 949 or 950; any other
// number installs the single-byte default.
void SetDbcsCodePage(unsigned code_page);

// 1 in a double-byte environment. Asked once and kept.
int IsDBCSEnabled();
// Whether byte is a lead byte of the installed environment (0 when single-byte).
int IsDbcsLeadByte(unsigned char byte);

// First occurrence of byte c (taken as unsigned char), stepping over whole
// double-byte characters in a double-byte environment; strchr otherwise. The
// terminating zero is never an answer; null when not found.
const char* DbcsStrchr(const char* text, int c);
// Last occurrence, with the same rules.
const char* DbcsStrrchr(const char* text, int c);
// Substring search. In a double-byte environment a one-character pattern is
// searched with DbcsStrchr and an empty pattern is not found; otherwise strstr.
const char* DbcsStrstr(const char* text, const char* pattern);
// Start of the last character of text (a whole double-byte character in a
// double-byte environment); null for an empty text.
const char* DbcsLastChar(const char* text);

// First position whose character equals c ignoring case (both upper-cased
// with toupper); null when none. The terminating zero is never matched.
const char* strichr(const char* text, int c);

inline char* DbcsStrchr(char* text, int c) {
  return const_cast<char*>(DbcsStrchr(static_cast<const char*>(text), c));
}
inline char* DbcsStrrchr(char* text, int c) {
  return const_cast<char*>(DbcsStrrchr(static_cast<const char*>(text), c));
}
inline char* DbcsStrstr(char* text, const char* pattern) {
  return const_cast<char*>(DbcsStrstr(static_cast<const char*>(text), pattern));
}
inline char* DbcsLastChar(char* text) {
  return const_cast<char*>(DbcsLastChar(static_cast<const char*>(text)));
}
inline char* strichr(char* text, int c) {
  return const_cast<char*>(strichr(static_cast<const char*>(text), c));
}

// In-place editing of a zero-terminated text in a buffer of size bytes.
// Each answers 1 when done and 0 (text unchanged) when the request lies
// outside the text or the result would not fit.
//
// Deletes count characters at pos; pos must lie inside the text and the
// stretch must end inside it.
int StrDelete(char* text, std::size_t pos, std::size_t count);
// Inserts insert at pos (not past the end).
int StrInsert(char* text, std::size_t size, std::size_t pos, const char* insert);
// Replaces the first occurrence of find (not empty) by with.
int StrReplace(char* text, std::size_t size, const char* find, const char* with);
