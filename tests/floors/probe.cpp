// Compiled with one floor's include folders and nothing else: whether the header
// QUILLOGNT_PROBE_HEADER names is reachable from that floor.
#include QUILLOGNT_PROBE_HEADER
