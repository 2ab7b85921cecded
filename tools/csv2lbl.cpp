// csv2lbl's pieces: the table reader, the anchors of a label, the file image
// both ways, the table writer and the command line.
#include "csv2lbl.h"

#include "convert_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

const double DEG = 3.14159265358979323846 / 180.0;

enum column { COL_NAME, COL_LAT, COL_LON, COL_COLOUR, COL_LOW, COL_HIGH, COL_HEIGHT, COL_COUNT };

struct column_name {
    const char* name;
    column col;
};
const column_name COLUMN_NAMES[] = {
    {"name", COL_NAME},         {"latitude", COL_LAT}, {"lat", COL_LAT},   {"longitude", COL_LON},
    {"lon", COL_LON},           {"long", COL_LON},     {"colour", COL_COLOUR}, {"color", COL_COLOUR},
    {"low", COL_LOW},           {"high", COL_HIGH},    {"height", COL_HEIGHT},
};
const char* const CANONICAL[COL_COUNT] = {"name", "latitude", "longitude", "colour",
                                          "low",  "high",     "height"};

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Splits one line into fields; a field that starts (after blanks) with a
// double quote runs to the matching quote, "" standing for one quote.
bool split_csv(const std::string& line, std::vector<std::string>& fields, std::string& error) {
    fields.clear();
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string f;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "a quoted field has no closing quote";
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        f += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] != ',') {
                error = "text after a quoted field";
                return false;
            }
        } else {
            size_t comma = line.find(',', i);
            f = trim(line.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
            i = comma == std::string::npos ? line.size() : comma;
        }
        fields.push_back(f);
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

bool parse_double(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    double r = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(r)) return false;
    *v = r;
    return true;
}

bool parse_int(const std::string& s, int* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long r = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || r < -100000 || r > 100000) return false;
    *v = static_cast<int>(r);
    return true;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

cv_vec from_units(const int16_t p[3]) {
    return {p[0] / double(CV_UNITS), p[1] / double(CV_UNITS), p[2] / double(CV_UNITS)};
}

// Angle between two points seen from the Earth's centre, in radians.
double angle_between(cv_vec a, cv_vec b) {
    cv_vec c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double s = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    return std::atan2(s, a.x * b.x + a.y * b.y + a.z * b.z);
}

int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool c2l_read_table(std::istream& in, const std::string& name, std::vector<cv_place>& rows,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    int where_col[COL_COUNT];
    for (int& w : where_col) w = -1;
    bool have_header = false;
    size_t header_fields = 0;
    std::string line;
    long number = 0;
    std::vector<std::string> f;
    size_t errors_before = errors.size();

    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::string where = name + ":" + std::to_string(number) + ": ";
        std::string error;
        if (!split_csv(line, f, error)) {
            errors.push_back(where + error);
            if (!have_header) return false;
            continue;
        }

        if (!have_header) {
            have_header = true;
            header_fields = f.size();
            for (size_t i = 0; i < f.size(); ++i) {
                std::string h = lower(f[i]);
                bool known = false;
                for (const column_name& c : COLUMN_NAMES) {
                    if (h != c.name) continue;
                    known = true;
                    if (where_col[c.col] >= 0) {
                        errors.push_back(where + "column " + CANONICAL[c.col] + " named twice");
                        return false;
                    }
                    where_col[c.col] = static_cast<int>(i);
                }
                if (!known) warnings.push_back(where + "column " + quoted(f[i]) + " ignored");
            }
            for (column c : {COL_NAME, COL_LAT, COL_LON}) {
                if (where_col[c] < 0) {
                    errors.push_back(where + "the header names no " + CANONICAL[c] +
                                     " column (it wants name, latitude, longitude and may have "
                                     "colour, low, high, height)");
                    return false;
                }
            }
            continue;
        }

        if (f.size() > header_fields) {
            errors.push_back(where + "more fields than the header names");
            continue;
        }
        // field of column c, empty when the column is absent or the line short
        auto field = [&](column c) -> std::string {
            int i = where_col[c];
            return i >= 0 && static_cast<size_t>(i) < f.size() ? f[i] : std::string();
        };
        cv_place r{field(COL_NAME), 0, 0, CV_LABEL_COLOUR, 0, 15, CV_LABEL_HEIGHT_KM};
        std::vector<std::string> bad;
        if (r.name.empty()) bad.push_back("no name");
        for (char c : r.name)
            if (c < 32 || c > 126) {
                bad.push_back("the name " + quoted(r.name) + " has characters outside ASCII 32..126");
                break;
            }
        std::string v = field(COL_LAT);
        if (v.empty())
            bad.push_back("no latitude");
        else if (!parse_double(v, &r.latitude))
            bad.push_back("latitude " + quoted(v) + " is not a number");
        else if (r.latitude < -90 || r.latitude > 90)
            bad.push_back("latitude " + v + " is outside -90..90");
        v = field(COL_LON);
        if (v.empty())
            bad.push_back("no longitude");
        else if (!parse_double(v, &r.longitude))
            bad.push_back("longitude " + quoted(v) + " is not a number");
        else if (r.longitude < -180 || r.longitude > 180)
            bad.push_back("longitude " + v + " is outside -180..180");
        struct {
            column col;
            int* value;
        } ints[] = {{COL_COLOUR, &r.colour}, {COL_LOW, &r.low}, {COL_HIGH, &r.high}};
        bool levels_ok = true;
        for (auto& k : ints) {
            v = field(k.col);
            if (v.empty()) continue;
            if (!parse_int(v, k.value) || *k.value < 0 || *k.value > 15) {
                bad.push_back(std::string(CANONICAL[k.col]) + " " + quoted(v) + " is not a whole number 0..15");
                if (k.col != COL_COLOUR) levels_ok = false;
            }
        }
        if (levels_ok && r.low > r.high)
            bad.push_back("low level " + std::to_string(r.low) + " is above high level " +
                          std::to_string(r.high));
        v = field(COL_HEIGHT);
        if (!v.empty() && (!parse_double(v, &r.height_km) || !(r.height_km > 0) ||
                           r.height_km > CV_MAX_HEIGHT_KM))
            bad.push_back("height " + quoted(v) + " is not a number of km above 0 and at most 2000");

        if (!bad.empty()) {
            std::string all;
            for (const std::string& b : bad) all += (all.empty() ? "" : "; ") + b;
            errors.push_back(where + all);
            continue;
        }
        if (r.name.size() > static_cast<size_t>(CV_TEXT_MAX)) {
            std::string cut = r.name.substr(0, CV_TEXT_MAX);
            warnings.push_back(where + "name " + quoted(r.name) + " cut to 13 characters: " + quoted(cut));
            r.name = cut;
        }
        if (rows.size() == static_cast<size_t>(CV_MAX_LABELS)) {
            errors.push_back(where + "more than 32767 labels");
            return false;
        }
        rows.push_back(r);
    }
    if (!have_header) {
        errors.push_back(name + ": no header line");
        return false;
    }
    return errors.size() == errors_before;
}

bool c2l_decode(const std::vector<uint8_t>& image, std::vector<cv_label>& labels, std::string& error) {
    labels.clear();
    if (image.size() < 6 || std::memcmp(image.data(), "llLB", 4) != 0) {
        error = "not a label file (no \"llLB\" header)";
        return false;
    }
    int count = get16(image.data() + 4);
    if (count < 0) {
        error = "negative record count " + std::to_string(count);
        return false;
    }
    if (image.size() < 6 + 34 * static_cast<size_t>(count)) {
        error = "the file ends before its " + std::to_string(count) + " records";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = image.data() + 6 + 34 * static_cast<size_t>(i);
        cv_label l;
        for (int k = 0; k < 3; ++k) {
            l.start[k] = get16(p + 2 * k);
            l.top[k] = get16(p + 6 + 2 * k);
            l.end[k] = get16(p + 12 + 2 * k);
        }
        l.colour = p[18];
        l.levels = p[19];
        std::memcpy(l.text, p + 20, sizeof l.text);
        labels.push_back(l);
    }
    return true;
}

cv_place c2l_label_row(const cv_label& label) {
    cv_vec s = from_units(label.start), t = from_units(label.top);
    cv_place r;
    r.name.assign(label.text, strnlen(label.text, sizeof label.text));
    r.latitude = std::atan2(s.z, std::hypot(s.x, s.y)) / DEG;
    r.longitude = std::atan2(-s.y, s.x) / DEG;
    r.colour = label.colour;
    r.low = label.levels >> 4;
    r.high = label.levels & 15;
    r.height_km = angle_between(s, t) * CV_KM_PER_RADIUS;
    return r;
}

std::string c2l_format_table(const std::vector<cv_place>& rows) {
    std::string s = "name,latitude,longitude,colour,low,high,height\n";
    char buf[128];
    for (const cv_place& r : rows) {
        bool quote = r.name.find_first_of(",\"") != std::string::npos || r.name != trim(r.name);
        if (quote) {
            s += '"';
            for (char c : r.name) s += c == '"' ? std::string("\"\"") : std::string(1, c);
            s += '"';
        } else {
            s += r.name;
        }
        std::snprintf(buf, sizeof buf, ",%.4f,%.4f,%d,%d,%d,%.1f\n", r.latitude, r.longitude, r.colour,
                      r.low, r.high, r.height_km);
        s += buf;
    }
    return s;
}

// ---- the command line ----

namespace {

const char USAGE[] =
    "usage: csv2lbl -o out.lbl table.csv    write a label file from a table\n"
    "       csv2lbl -d file.lbl             print a label file as a table\n"
    "  table.csv  a header line naming the columns name, latitude, longitude and,\n"
    "             if wanted, colour (0..15, default 14), low and high (the detail\n"
    "             levels 0..15 the label shows at, default 0 and 15) and height\n"
    "             (of the letters in km, default 60); then one label a line.\n"
    "             Quote a name that holds a comma. - reads stdin.\n"
    "  -o file    the label file to write\n"
    "  -d file    print a label file as a table that reads back the same\n"
    "  -h, --help print this text\n";

bool read_file(const std::string& path, std::string& text, std::string& error) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t got;
    text.clear();
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    bool failed = std::ferror(f) != 0;
    int saved = errno;
    if (f != stdin) std::fclose(f);
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

int dump(const std::string& path, FILE* out, FILE* err) {
    std::string text, error;
    if (!read_file(path, text, error)) {
        std::fprintf(err, "csv2lbl: %s\n", error.c_str());
        return 1;
    }
    std::vector<cv_label> labels;
    if (!c2l_decode(std::vector<uint8_t>(text.begin(), text.end()), labels, error)) {
        std::fprintf(err, "csv2lbl: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::vector<cv_place> rows;
    for (const cv_label& l : labels) rows.push_back(c2l_label_row(l));
    std::string table = c2l_format_table(rows);
    std::fwrite(table.data(), 1, table.size(), out);
    return 0;
}

}  // namespace

int c2l_run(int argc, char** argv, FILE* out, FILE* err) {
    auto usage_error = [&](const std::string& why) {
        std::fprintf(err, "csv2lbl: %s\n%s", why.c_str(), USAGE);
        return 2;
    };
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(USAGE, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "-d") == 0) return dump(argv[2], out, err);
    std::string output, input;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o") {
            if (i + 1 >= argc) return usage_error("-o wants a file name");
            output = argv[++i];
        } else if (a == "-d") {
            return usage_error("-d takes one label file and nothing else");
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else if (!input.empty()) {
            return usage_error("one table at a time");
        } else {
            input = a;
        }
    }
    if (argc < 2) {
        std::fputs(USAGE, err);
        return 2;
    }
    if (output.empty()) return usage_error("no output file (-o)");
    if (input.empty()) return usage_error("no table");

    std::string text, error;
    if (!read_file(input, text, error)) {
        std::fprintf(err, "csv2lbl: %s\n", error.c_str());
        return 1;
    }
    std::istringstream in(text);
    std::vector<cv_place> rows;
    std::vector<std::string> errors, warnings;
    bool ok = c2l_read_table(in, input == "-" ? "stdin" : input, rows, errors, warnings);
    for (const std::string& w : warnings) std::fprintf(err, "csv2lbl: warning: %s\n", w.c_str());
    for (const std::string& e : errors) std::fprintf(err, "csv2lbl: %s\n", e.c_str());
    if (!ok) {
        std::fprintf(err, "csv2lbl: %s not written\n", output.c_str());
        return 1;
    }
    if (rows.size() > static_cast<size_t>(CV_MAX_READABLE))
        std::fprintf(err,
                     "csv2lbl: warning: %zu labels; the viewer reads at most %d (65535 bytes) "
                     "from one file\n",
                     rows.size(), CV_MAX_READABLE);

    std::vector<cv_label> labels;
    for (const cv_place& r : rows) labels.push_back(cv_make_label(r));
    std::vector<uint8_t> image = cv_encode_labels(labels);
    if (!cv_write_file(output, image, error)) {
        std::fprintf(err, "csv2lbl: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
