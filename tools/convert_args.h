// The converters' reading of numbers on their command lines.
#pragma once

// True, with *v set, when s is a whole decimal number (sign allowed, nothing
// after it) within lo..hi.
bool cv_parse_long(const char* s, long lo, long hi, long* v);
