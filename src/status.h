#pragma once

// How a run ends: the process's exit status. A good run ends with 255, for
// DOS programs of this kind did; 1 once the one line on standard error has
// said what output was lost or what input could not be read; 3 when the
// program could not start.
enum { status_good = 255, status_lost = 1, status_cannot_start = 3 };
