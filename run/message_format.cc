/*
 * Uses a numbered message as the vsnprintf format, so the values passed must match its insertions
 * in type and order.
 */
#include "run/message_format.h"

#include <cstdarg>
#include <cstdio>

#include "msgfile/messages.h"

void FormatMessageText(char* out, std::size_t size, unsigned number, ...) {
  if (size == 0) return;
  if (size > 256) size = 256;
  va_list ap;
  va_start(ap, number);
  std::vsnprintf(out, size, Msg(number), ap);
  va_end(ap);
}
