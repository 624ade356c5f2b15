#pragma once

#include "status.h"
#include "textstream.h"

// Copies in to out, rewriting every hexadecimal number written with a
// leading '#' into suffix form: "#1F" becomes "01FH". Returns text_eof (-1)
// once the input has ended; the caller flushes out.
int hexsuf_filter(TextIn& in, TextOut& out);

// Runs the filter from handle 0 to handle 1, writes out the rest of the
// output and closes handle 1 once bytes went to it. Returns status_good;
// or, when a read or a write failed, status_lost, once it has said so on
// standard error.
int hexsuf_run();
