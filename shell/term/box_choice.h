// The buttons of a message box as single-key choices, and the answer given
// for the user when nobody is at a terminal to choose.
#pragma once

#include <string>

#include "shell/term/key_decoder.h"

// The key hint line for the box's buttons, e.g. "[Y] Yes  [N] No".
std::string BoxKeyHint(int style);
// The answer (UiAnswer) a key gives, or 0 when it answers nothing. Yes/No
// questions need the letter: Enter alone does not say Yes.
int BoxAnswerForKey(int style, const Key& key);
// The answer that changes nothing: OK for a plain box, No or Cancel for a
// question. Also the answer when the user interrupts the box.
int BoxQuietAnswer(int style);
// The name of an answer ("OK", "Cancel", "Yes", "No").
const char* AnswerName(int answer);
