// Included first in the words build of the chunk path: that build is the
// only test of its word-at-a-time code, which it is only without SSE2.
#ifdef __SSE2__
#error "the words build of the chunk path is compiled with SSE2, so its word-at-a-time code goes untested"
#endif
