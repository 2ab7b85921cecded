// The converters' table of options: the rows and the reading of one argument.
#include "convert_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Every field starts null, zero or false, so a constructor below sets only what its kind uses, and
// cv_read_arg can test missing and seen for null.
cv_arg row_of(const char* name, cv_arg_kind kind, int values)
{
    cv_arg r;
    // This holds only while cv_arg has nothing but plain numbers and pointers; a member with a
    // constructor could not be zeroed so.
    std::memset(&r, 0, sizeof r);
    r.name = name;
    r.kind = kind;
    r.values = values;
    return r;
}

// With above set the lower end itself is refused: for lo_real 0, the value 0 fails unless zero_too
// lets it in, which is why that test comes first.
bool real_fits(const cv_arg& r, double v)
{
    if (r.zero_too && v == 0) return true;
    if (r.above ? !(v > r.lo_real) : !(v >= r.lo_real)) return false;
    return v <= r.hi_real;
}

// Stores the row's values (value[0..]) where the row says; false, with *bad
// the value that does not read, if one does not.
bool store(const cv_arg& r, char** value, const char** bad)
{
    *bad = value[0];
    long n = 0;
    switch (r.kind) {
    case CV_ARG_TEXT:
        *r.text = value[0];
        return true;
    case CV_ARG_TEXTS:
        r.texts->push_back(value[0]);
        return true;
    case CV_ARG_WHOLE:
        // The bounds are long but the target is an int, so a row's lo..hi has to lie within int
        // for the cast to keep the value.
        if (!cv_parse_long(value[0], r.lo, r.hi, &n)) return false;
        *r.whole = static_cast<int>(n);
        return true;
    case CV_ARG_REAL:
        for (int k = 0; k < r.values; ++k) {
            *bad = value[k];
            // Each number is stored before its range is checked, so after a failure real[] may
            // already hold the refused value and those before it.
            if (!cv_parse_real(value[k], &r.real[k]) || !real_fits(r, r.real[k])) return false;
        }
        return true;
    case CV_ARG_CLASS:
        if (std::strcmp(value[0], "auto") == 0) {
            *r.whole = -1;
            return true;
        }
        if (!cv_parse_long(value[0], 0, 15, &n)) return false;
        *r.whole = static_cast<int>(n);
        return true;
    case CV_ARG_CHOICE:
        // The loop ends only at the null pointer that closes words; for {"a", "b", nullptr} the
        // value "b" stores 1.
        for (int k = 0; r.words[k] != nullptr; ++k) {
            if (std::strcmp(value[0], r.words[k]) == 0) {
                *r.whole = k;
                return true;
            }
        }
        return false;
    // The flag, own and help kinds return from cv_read_arg before it calls store.
    default:
        return true;
    }
}

}  // namespace

cv_arg cv_flag(const char* name, bool* flag)
{
    cv_arg r = row_of(name, CV_ARG_FLAG, 0);
    r.flag = flag;
    return r;
}

cv_arg cv_text(const char* name, std::string* text, const char* missing)
{
    cv_arg r = row_of(name, CV_ARG_TEXT, 1);
    r.text = text;
    r.missing = missing;
    return r;
}

cv_arg cv_texts(const char* name, std::vector<std::string>* texts)
{
    cv_arg r = row_of(name, CV_ARG_TEXTS, 1);
    r.texts = texts;
    return r;
}

cv_arg cv_whole(const char* name, int* whole, long lo, long hi, const char* what)
{
    cv_arg r = row_of(name, CV_ARG_WHOLE, 1);
    r.whole = whole;
    r.lo = lo;
    r.hi = hi;
    r.what = what;
    return r;
}

cv_arg cv_real(const char* name, double* real, double lo, double hi, bool above, const char* what)
{
    cv_arg r = row_of(name, CV_ARG_REAL, 1);
    r.real = real;
    r.lo_real = lo;
    r.hi_real = hi;
    r.above = above;
    r.what = what;
    return r;
}

cv_arg cv_reals(const char* name, double* real, int n, const char* what, const char* missing)
{
    // Infinite bounds let real_fits pass every number, as cv_parse_real has already refused those
    // that are not finite.
    const double inf = std::numeric_limits<double>::infinity();
    cv_arg r = cv_real(name, real, -inf, inf, false, what);
    r.values = n;
    r.missing = missing;
    return r;
}

cv_arg cv_class(const char* name, int* whole)
{
    cv_arg r = row_of(name, CV_ARG_CLASS, 1);
    r.whole = whole;
    r.what = "a class 0..15 or auto";
    return r;
}

cv_arg cv_choice(const char* name, int* whole, const char* const* words, const char* what)
{
    cv_arg r = row_of(name, CV_ARG_CHOICE, 1);
    r.whole = whole;
    r.words = words;
    r.what = what;
    return r;
}

cv_arg cv_own(const char* name, int values) { return row_of(name, CV_ARG_OWN, values); }

cv_arg cv_help(const char* name) { return row_of(name, CV_ARG_HELP, 0); }

cv_arg cv_noting(cv_arg row, int* seen)
{
    row.seen = seen;
    return row;
}

// *row points into table, so the table must outlive its use. If two rows share a word, the first
// one wins.
cv_arg_result cv_read_arg(const std::vector<cv_arg>& table, int argc, char** argv, int* i,
                          const cv_arg** row, std::string& error)
{
    const char* a = argv[*i];
    *row = nullptr;
    for (const cv_arg& r : table) {
        if (std::strcmp(a, r.name) != 0) continue;
        *row = &r;
        // With argc 4, an option at index 3 wanting one value gives 3 + 1 >= 4: missing. A row
        // without values never fails here.
        if (*i + r.values >= argc) {
            error = std::string(a) + " wants " + (r.missing ? r.missing : "a value");
            return CV_ARG_BAD;
        }
        // The values and the seen index are both taken from *i before it moves on to the last
        // value.
        char** value = argv + *i + 1;
        if (r.seen) *r.seen = *i;
        *i += r.values;
        switch (r.kind) {
        case CV_ARG_FLAG:
            *r.flag = true;
            return CV_ARG_READ;
        case CV_ARG_OWN:
            return CV_ARG_OWNED;
        case CV_ARG_HELP:
            return CV_ARG_HELPED;
        default:
            break;
        }
        const char* bad = nullptr;
        if (!store(r, value, &bad)) {
            // Only kinds that store can refuse get here, and their rows must set what; text rows
            // leave it null.
            error = std::string(a) + " wants " + r.what + ", not \"" + bad + "\"";
            return CV_ARG_BAD;
        }
        return CV_ARG_READ;
    }
    // A value such as -5 is not tested here when it follows its option, because it was taken
    // together with it.
    if (a[0] == '-' && a[1] != '\0') {
        error = std::string("unknown option ") + a;
        return CV_ARG_BAD;
    }
    return CV_ARG_NAME;
}

bool cv_parse_long(const char* s, long lo, long hi, long* v)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    long r = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || r < lo || r > hi) return false;
    *v = r;
    return true;
}

bool cv_parse_real(const char* s, double* v)
{
    char* end = nullptr;
    double r = std::strtod(s, &end);
    // end == s catches an empty string; the finite test also catches overflow, which strtod
    // returns as infinity.
    if (end == s || *end != '\0' || !std::isfinite(r)) return false;
    *v = r;
    return true;
}
