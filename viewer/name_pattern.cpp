// File names with a number in them.
#include "viewer/name_pattern.h"

#include <cstdio>
#include <cstring>

// Counting and formatting walk the same small grammar: the first rejects any % that is not %% or a
// %d with a bounded width, the second builds the name piece by piece. Formatting does not check
// the syntax again, so a pattern must pass the count first.
int16_t name_pattern_conversions(const char* name)
{
    int16_t n = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (*p == '0') ++p;
        int32_t width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            width = width * 10 + (*p - '0');
            // Tested after each digit, so a long run of digits returns before width can overflow.
            if (width > NAME_PATTERN_WIDTH_MAX) return -1;
        }
        if (*p != 'd') return -1;
        ++n;
    }
    return n;
}

bool name_pattern_format(const char* pattern, int32_t number, char* out, size_t size)
{
    size_t k = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        char piece[32];
        if (*p != '%') {
            piece[0] = *p;
            piece[1] = '\0';
        } else if (p[1] == '%') {
            ++p;
            strcpy(piece, "%");
        } else {
            ++p;
            const bool zero = *p == '0';
            if (zero) ++p;
            int width = 0;
            for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
            // With 7, %03d gives 007 and %3d pads with spaces.
            snprintf(piece, sizeof piece, zero ? "%0*d" : "%*d", width, static_cast<int>(number));
        }
        const size_t n = strlen(piece);
        // The 1 is the terminator's byte: lbl07 needs size 6. On false, out is left unterminated.
        if (k + n + 1 > size) return false;
        memcpy(out + k, piece, n);
        k += n;
    }
    out[k] = '\0';
    return true;
}
