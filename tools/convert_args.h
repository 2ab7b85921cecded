// The converters' command lines, read through one table of options.
//
// Every option is a row: its word, what kind of value follows it, and where
// the value goes.  cv_read_arg takes one argument (and the values after it)
// at a time, so that the tool keeps its own order of things: an option such
// as -c changes what the names after it get, and each name is handed back
// to the tool where it stands.  Words are matched whole and case-sensitively;
// a value is always the next argument (or the next few); an argument that
// begins with "-" and is in no row is an unknown option, "-" alone a name.
// A value that does not read gives "NAME wants WHAT, not "VALUE"", a missing
// one "NAME wants MISSING" (MISSING is "a value" unless the row says).
#pragma once
#include <string>
#include <vector>

enum cv_arg_kind {
    CV_ARG_FLAG,    // no value: *flag = true
    CV_ARG_TEXT,    // *text = the value
    CV_ARG_TEXTS,   // the value appended to *texts
    CV_ARG_WHOLE,   // a whole decimal number lo..hi into *whole
    CV_ARG_REAL,    // `values` finite numbers, each within the row's range, into real[0..]
    CV_ARG_CLASS,   // a detail class 0..15 into *whole, or "auto": -1
    CV_ARG_CHOICE,  // one of the words of `words` (null-terminated): its index into *whole
    CV_ARG_OWN,     // `values` values that the tool reads itself
    CV_ARG_HELP,    // the tool prints its usage
};

struct cv_arg {
    const char* name;  // the option's word, "-o"
    cv_arg_kind kind;
    int values;                       // arguments that follow the word
    const char* what;                 // what a bad value should have been: "a record count 1..799"
    const char* missing;              // what a missing value should have been; null: "a value"
    bool* flag;                       // CV_ARG_FLAG
    std::string* text;                // CV_ARG_TEXT
    std::vector<std::string>* texts;  // CV_ARG_TEXTS
    int* whole;                       // CV_ARG_WHOLE, CV_ARG_CLASS, CV_ARG_CHOICE
    double* real;                     // CV_ARG_REAL
    long lo, hi;                      // CV_ARG_WHOLE
    // CV_ARG_REAL: lo_real <= v <= hi_real (v > lo_real when above), or v == 0 when zero_too
    double lo_real, hi_real;
    bool above, zero_too;
    const char* const* words;  // CV_ARG_CHOICE
    int* seen;                 // if set: the index in argv where the option was last given
};

cv_arg cv_flag(const char* name, bool* flag);
cv_arg cv_text(const char* name, std::string* text, const char* missing = nullptr);
cv_arg cv_texts(const char* name, std::vector<std::string>* texts);
cv_arg cv_whole(const char* name, int* whole, long lo, long hi, const char* what);
// A number v with lo <= v <= hi (lo < v when above).
cv_arg cv_real(const char* name, double* real, double lo, double hi, bool above, const char* what);
// n numbers of any finite value into real[0..n-1].
cv_arg cv_reals(const char* name, double* real, int n, const char* what, const char* missing);
cv_arg cv_class(const char* name, int* whole);
cv_arg cv_choice(const char* name, int* whole, const char* const* words, const char* what);
cv_arg cv_own(const char* name, int values = 1);
cv_arg cv_help(const char* name);

// The row with seen set: where in argv the option was given last (0: never).
cv_arg cv_noting(cv_arg row, int* seen);

enum cv_arg_result {
    CV_ARG_READ,    // an option of the table, read and stored
    CV_ARG_NAME,    // not an option: argv[*i] is a name for the tool
    CV_ARG_OWNED,   // a CV_ARG_OWN option: *row is it, its values argv[*i - values + 1 .. *i]
    CV_ARG_HELPED,  // a CV_ARG_HELP option
    CV_ARG_BAD,     // error says what is wrong
};

// Reads the argument argv[*i] and the values of its option, leaving *i at
// the last argument it took.  *row is the row of the option read (null for
// a name).
cv_arg_result cv_read_arg(const std::vector<cv_arg>& table, int argc, char** argv, int* i,
                          const cv_arg** row, std::string& error);

// True, with *v set, when s is a whole decimal number (sign allowed, nothing
// after it) within lo..hi.
bool cv_parse_long(const char* s, long lo, long hi, long* v);

// True, with *v set, when s is a finite decimal number with nothing after it.
bool cv_parse_real(const char* s, double* v);
