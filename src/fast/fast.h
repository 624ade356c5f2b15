#pragma once

#include "textstream.h"

// The quickest way to move text from in to out, rewriting
// the numbers on the way exactly as the filter's character loop would.
// in_number says, on the way in and on the way out, whether the last
// character written was part of a number. Returns when the character loop
// is to take the next character itself: at a Ctrl-Z, at the end of the
// input, and at once when output is written a character at a time. It may
// return earlier; the loop then takes one character and calls it again.
// chunks.cpp, beside this file, moves it a chunk at a time: 64 bytes with
// SSE2, 32 without.
void fast_copy(TextIn& in, TextOut& out, bool& in_number);
