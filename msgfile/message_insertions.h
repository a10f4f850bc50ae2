// The insertions a message text may carry. Some texts are used as format
// texts (the title line takes the version, the sector line four numbers);
// a message file is outside input, so a text used that way may hold only
// conversions its callers supply, or formatting it would read arguments that
// were never passed. The reader treats a text that breaks its
// rule as missing, and the message compiler refuses it.
#pragma once

#include <cstddef>

// The conversions text `number` is formatted with, one letter each in order:
// 's' a text, 'c' a character, 'd' an integer. Empty: used as a format text
// with no values, so it may hold no conversion (only "%%"). Null: the text is
// never used as a format and may hold anything.
const char* MessageInsertions(unsigned number);

// 1 when the conversions in the n bytes of text are, in order, the first
// ones of `kinds` (a text may leave values out, never use more or other
// ones): "%%" is a literal; a conversion is "%", optional flags "-+ #0", an
// optional width and precision in digits, and one letter: 's' for a text,
// 'c' for a character, 'd', 'i', 'u', 'x' or 'X' for an integer. Anything
// else after a "%" (lengths, "*", "%n", a "%" at the end, flags other than
// "-" on a text or character, a precision on a character) fails. The text
// ends at its first zero byte.
int InsertionsMatch(const char* text, std::size_t n, const char* kinds);
