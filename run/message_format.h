// Formatting a message text with its insertions. The message file checks
// that a text used as a format holds exactly the insertions its callers give,
// so only the values named by the message's own rule may be passed.
#pragma once

#include <cstddef>

// Formats message `number` with the values into out (size bytes, always
// terminated, at most 255 characters).
void FormatMessageText(char* out, std::size_t size, unsigned number, ...);
