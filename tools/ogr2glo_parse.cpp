// ogr2glo's readers of text values: times of features, -every durations,
// colours and colour mappings, label texts.  Each reads the whole text or
// fails; none of them throws, allocates without bound or reads past the text.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ogr2glo.h"

namespace {

// The index of a name is its colour number, which o2g_parse_colour returns as it stands, so the
// order matters. The names must stay in lower case and with "gray", since the text is brought to
// that form before it is compared.
const char* const COLOUR_NAMES[16] = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgray",    "darkgray", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white",
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Works on ASCII letters alone and without the locale; other bytes, such as those of UTF-8 text,
// pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string trim(const std::string& s)
{
    // Both loops stop when a meets b, so a text of blanks gives an empty string. Line ends are not
    // stripped.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Exactly n digits at s[*i]; their value in *v.
bool digits(const std::string& s, size_t* i, int n, int* v)
{
    int r = 0;
    for (int k = 0; k < n; ++k) {
        // On failure *v is untouched but *i may already have moved, so a caller must give up and
        // not try another reading from *i.
        if (*i >= s.size() || !is_digit(s[*i])) return false;
        r = r * 10 + (s[*i] - '0');
        ++*i;
    }
    *v = r;
    return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table; o2g_parse_time tests the month earlier in the
// same condition.
int month_days(int y, int m)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long days_from_civil(long long y, int m, int d)
{
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the very end of a year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down; yoe then
    // stays within 0..399.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // Five months from March on hold 153 days, which gives the day of the year without a table.
    // For 1970-01-01 y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same eras of 146097 days and years from March. Day 0
// gives doe 135080, yoe 369, doy 306 and mp 10, which is January 1, and the year goes up by one
// again to 1970.
void civil_from_days(long long z, int* y, int* m, int* d)
{
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    // The divisions take out the leap days passed so far, so that dividing by 365 gives the year
    // even on the last day of a leap year.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

double o2g_civil_seconds(int year, int month, int day, int hour, int minute, double second)
{
    // The fields are simply added, so a second of 60 runs over into the next minute, and instants
    // before 1970 come out negative.
    return static_cast<double>(days_from_civil(year, month, day)) * 86400.0 + hour * 3600.0 +
           minute * 60.0 + second;
}

bool o2g_parse_time(const std::string& text, double* seconds)
{
    std::string s = trim(text);
    size_t i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    if (!digits(s, &i, 4, &year)) return false;
    if (i >= s.size() || (s[i] != '-' && s[i] != '/')) return false;
    // The second separator must equal the first: "2019/08/24" reads, "2019-08/24" does not.
    char sep = s[i++];
    if (!digits(s, &i, 2, &month) || i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!digits(s, &i, 2, &day)) return false;
    // The order of the tests matters: month_days may be called only once the month is known to be
    // 1..12.
    if (month < 1 || month > 12 || day < 1 || day > month_days(year, month)) return false;
    if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
        ++i;
        if (!digits(s, &i, 2, &hour) || i >= s.size() || s[i] != ':') return false;
        ++i;
        if (!digits(s, &i, 2, &minute)) return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            int whole = 0;
            if (!digits(s, &i, 2, &whole)) return false;
            second = whole;
            // A comma is taken as the decimal sign too.
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                double scale = 0.1;
                size_t first = i;
                while (i < s.size() && is_digit(s[i]) && i - first < 9) {
                    second += (s[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
                // A decimal sign needs at least one digit after it, so "06:00:00." fails.
                if (i == first) return false;
                while (i < s.size() && is_digit(s[i])) ++i;  // beyond nanoseconds: dropped
            }
        }
        // Seconds up to 60.999 pass for the sake of leap seconds; 23:59:60 becomes 00:00:00 of the
        // next day.
        if (hour > 23 || minute > 59 || second >= 61) return false;
    }
    double offset = 0;  // seconds east of UTC
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size()) {
        std::string rest = s.substr(i);
        if (rest == "Z" || rest == "z" || rest == "UTC" || rest == "GMT") {
            i = s.size();
        } else if (rest[0] == '+' || rest[0] == '-') {
            int sign = rest[0] == '-' ? -1 : 1;
            ++i;
            int oh = 0, om = 0;
            if (!digits(s, &i, 2, &oh)) return false;
            if (i < s.size() && s[i] == ':') ++i;
            if (i < s.size() && !digits(s, &i, 2, &om)) return false;
            if (oh > 23 || om > 59) return false;
            // The offset is subtracted at the end, as local time runs ahead of UTC in the east:
            // 06:00+02:00 is 04:00 UTC.
            offset = sign * (oh * 3600.0 + om * 60.0);
        } else {
            return false;
        }
    }
    // Anything left over, such as a fifth digit in the offset, makes the whole text fail; *seconds
    // is written only after this.
    if (i != s.size()) return false;
    *seconds = o2g_civil_seconds(year, month, day, hour, minute, second) - offset;
    return true;
}

// Adds up the pairs in whatever order they come, repeats included: "1d12h" is 86400 + 43200 =
// 129600 seconds. Units are in lower case only, and *seconds is set only on success.
bool o2g_parse_duration(const std::string& text, double* seconds)
{
    const std::string s = trim(text);
    const char* p = s.c_str();
    const char* end = p + s.size();
    double total = 0;
    int pairs = 0;
    while (p < end) {
        // a plain decimal number: digits, a point, digits (no sign, exponent or blank)
        const char* first = p;
        double v = 0, scale = 1;
        bool point = false, any = false;
        // A second point ends the number and is then refused as a unit, so "1.5.2h" fails.
        for (; p < end && (is_digit(*p) || (*p == '.' && !point)); ++p) {
            if (*p == '.') {
                point = true;
                continue;
            }
            // Remembers that a digit was seen, so that a lone "." is not taken for zero.
            any = true;
            if (point) {
                scale /= 10;
                v += (*p - '0') * scale;
            } else {
                v = v * 10 + (*p - '0');
            }
        }
        if (!any || p == first) return false;
        double unit = 0;
        // Tested before the single letters; otherwise "90min" would read as "90m" and fail on the
        // "in" that follows.
        if (end - p >= 3 && std::strncmp(p, "min", 3) == 0) {
            unit = 60;
            p += 3;
        } else if (p < end) {
            switch (*p) {
            case 's':
                unit = 1;
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = 86400;
                break;
            case 'w':
                unit = 7 * 86400;
                break;
            default:
                return false;
            }
            ++p;
        } else {
            return false;  // a number needs its unit
        }
        total += v * unit;
        ++pairs;
    }
    // Refuses an empty text, a zero such as "0h", and a number so long that the sum overflows to
    // infinity.
    if (pairs == 0 || !std::isfinite(total) || !(total > 0)) return false;
    *seconds = total;
    return true;
}

int o2g_parse_colour(const std::string& text)
{
    std::string s;
    for (char c : trim(text)) s += lower(c);
    if (s.empty()) return -1;
    bool number = true;
    for (char c : s) number = number && is_digit(c);
    if (number) {
        // With two digits at most atoi cannot overflow. "07" is 7, while "007" and "16" give -1.
        if (s.size() > 2) return -1;
        int v = std::atoi(s.c_str());
        return v <= 15 ? v : -1;
    }
    // Turns "lightgrey" into the table's "lightgray"; plain "grey" becomes "gray", which is not in
    // the table and gives -1.
    size_t grey = s.find("grey");
    if (grey != std::string::npos) s.replace(grey, 4, "gray");
    for (int c = 0; c < 16; ++c)
        if (s == COLOUR_NAMES[c]) return c;
    return -1;
}

bool o2g_parse_colour_rule(const std::string& text, o2g_colour_rule* rule, std::string& error)
{
    // Only the first "=" divides, so values may hold further ones. Without one, substr takes the
    // whole text as the field and the map stays empty.
    size_t eq = text.find('=');
    // Built aside and copied at the end, so a failure leaves *rule as it was.
    o2g_colour_rule r;
    r.field = text.substr(0, eq);
    if (r.field.empty()) {
        error = "-colour-field wants a field name";
        return false;
    }
    if (eq != std::string::npos) {
        std::string rest = text.substr(eq + 1);
        size_t at = 0;
        for (;;) {
            size_t comma = rest.find(',', at);
            std::string item =
                rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            // The last colon divides, so a value may hold colons: "06:00:red" maps "06:00" to red.
            // A comma cannot be part of a value, and an empty item, as after a trailing comma, is
            // an error.
            size_t colon = item.rfind(':');
            if (colon == std::string::npos) {
                error = "-colour-field: \"" + item + "\" is not value:colour";
                return false;
            }
            int c = o2g_parse_colour(item.substr(colon + 1));
            if (c < 0) {
                error = "-colour-field: \"" + item.substr(colon + 1) +
                        "\" is not a colour 0..15 or a colour's name";
                return false;
            }
            // The value keeps its blanks and case, unlike the colour. Repeated values are all
            // kept, in the order given.
            r.map.emplace_back(item.substr(0, colon), static_cast<uint8_t>(c));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    *rule = r;
    return true;
}

bool o2g_parse_label(const std::string& text, std::vector<o2g_label_part>* parts, std::string& error)
{
    std::vector<o2g_label_part> out;
    // Without braces the whole text is one field name, not literal text.
    if (text.find_first_of("{}") == std::string::npos) {
        if (text.empty()) {
            error = "-label-field wants a field name";
            return false;
        }
        out.push_back({true, text});
        *parts = out;
        return true;
    }
    std::string literal;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Doubled braces must be tested first, or "{{" would open a field.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal += c;
            ++i;
        } else if (c == '{') {
            size_t close = text.find('}', i + 1);
            if (close == std::string::npos) {
                error = "-label-field: a \"{\" has no \"}\"";
                return false;
            }
            std::string field = text.substr(i + 1, close - i - 1);
            if (field.empty() || field.find('{') != std::string::npos) {
                error = "-label-field: \"{" + field + "}\" names no field";
                return false;
            }
            // The literal gathered so far goes out before the field to keep the order: "{name} cat
            // {category}" gives field, " cat ", field.
            if (!literal.empty()) out.push_back({false, literal});
            literal.clear();
            out.push_back({true, field});
            // The loop's own increment then steps past the closing brace.
            i = close;
        } else if (c == '}') {
            error = "-label-field: a \"}\" has no \"{\"";
            return false;
        } else {
            literal += c;
        }
    }
    if (!literal.empty()) out.push_back({false, literal});
    *parts = out;
    return true;
}

std::string o2g_format_time(double seconds)
{
    // Beyond some ten million years either way the day count leaves what
    // the calendar arithmetic holds; no data is dated there.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 3e14) return "?";
    // Rounding down keeps the rest within the day for negative times too: -1 is day -1 with 86399
    // seconds, shown as 1969-12-31 23:59:59.
    double whole_days = std::floor(seconds / 86400.0);
    double rest = seconds - whole_days * 86400.0;
    int y = 0, m = 0, d = 0;
    civil_from_days(static_cast<long long>(whole_days), &y, &m, &d);
    long r = std::lround(rest);
    // A rest of 86399.7 rounds to 86400, which would print as hour 24.
    if (r >= 86400) r = 86399;  // a rounding at the day's end stays in its day
    char buf[64];
    if (r % 60 != 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld:%02ld UTC", y, m, d, r / 3600,
                      r / 60 % 60, r % 60);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld UTC", y, m, d, r / 3600, r / 60 % 60);
    return buf;
}
