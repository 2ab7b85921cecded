/*
 * Converts text to a bounded long through strtol, leaving *v untouched on any failure.
 */
#include "convert_args.h"

#include <cerrno>
#include <cstdlib>

bool cv_parse_long(const char* s, long lo, long hi, long* v)
{
    char* end = nullptr;
    errno = 0;
    long r = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || r < lo || r > hi) return false;
    *v = r;
    return true;
}
