// Making sure Password holds a usable signature password.
#pragma once

// Minimum length of a password.
const int PASSWORD_MIN = 8;

// 1 when Password holds a password (from "/X=", "/NOPSW" or the prompt),
// 0 when the user cancelled the prompt.
int GetPassword();
