// Starting a thread without letting a failure escape as an exception: the
// system reports failures by result.
#pragma once

#include <thread>

// Starts fn(arg) on *out. 1 when the thread runs, 0 when the system could
// not start one (*out is then not joinable).
int StartThread(std::thread* out, void (*fn)(void*), void* arg);
