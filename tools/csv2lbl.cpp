// csv2lbl's pieces: the table reader, the anchors of a label, the file image
// both ways, the table writer and the command line.
#include "csv2lbl.h"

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

c2l_vec scaled_sum(double a, c2l_vec p, double b, c2l_vec q) {
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
}

void to_units(c2l_vec v, int16_t out[3]) {
    // |component| <= 1, so the rounded value is within +-16384
    out[0] = static_cast<int16_t>(std::lround(C2L_UNITS * v.x));
    out[1] = static_cast<int16_t>(std::lround(C2L_UNITS * v.y));
    out[2] = static_cast<int16_t>(std::lround(C2L_UNITS * v.z));
}

c2l_vec from_units(const int16_t p[3]) {
    return {p[0] / double(C2L_UNITS), p[1] / double(C2L_UNITS), p[2] / double(C2L_UNITS)};
}

// Angle between two points seen from the Earth's centre, in radians.
double angle_between(c2l_vec a, c2l_vec b) {
    c2l_vec c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double s = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    return std::atan2(s, a.x * b.x + a.y * b.y + a.z * b.z);
}

void put16(std::vector<uint8_t>& image, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    image.push_back(static_cast<uint8_t>(u & 0xFF));
    image.push_back(static_cast<uint8_t>(u >> 8));
}

int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

c2l_vec c2l_from_lat_lon(double lat, double lon) {
    double phi = lat * DEG, lambda = lon * DEG;
    return {std::cos(phi) * std::cos(lambda), -std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

void c2l_anchors(const c2l_row& row, c2l_vec* start, c2l_vec* top, c2l_vec* end) {
    double phi = row.latitude * DEG, lambda = row.longitude * DEG;
    c2l_vec p = c2l_from_lat_lon(row.latitude, row.longitude);
    // Unit vectors of the local east and north: the derivatives of p by
    // longitude and latitude, normalised.  Both stay defined at the poles,
    // where east is the direction the given longitude turns to.
    c2l_vec east = {-std::sin(lambda), -std::cos(lambda), 0};
    c2l_vec north = {-std::sin(phi) * std::cos(lambda), std::sin(phi) * std::sin(lambda), std::cos(phi)};
    size_t n = row.name.size();
    double width = static_cast<double>(n) * row.height_km * C2L_PITCH;
    double a = width / C2L_KM_PER_RADIUS, b = row.height_km / C2L_KM_PER_RADIUS;
    *start = p;
    *end = scaled_sum(std::cos(a), p, std::sin(a), east);
    *top = scaled_sum(std::cos(b), p, std::sin(b), north);
}

c2l_label c2l_make_label(const c2l_row& row) {
    c2l_label l;
    std::memset(&l, 0, sizeof l);
    c2l_vec s, t, e;
    c2l_anchors(row, &s, &t, &e);
    to_units(s, l.start);
    to_units(t, l.top);
    to_units(e, l.end);
    l.colour = static_cast<uint8_t>(row.colour);
    l.levels = static_cast<uint8_t>(row.low << 4 | row.high);
    // at most 13 characters; the memset left the terminator
    std::memcpy(l.text, row.name.data(), std::min(row.name.size(), static_cast<size_t>(C2L_TEXT_MAX)));
    return l;
}

bool c2l_read_table(std::istream& in, const std::string& name, std::vector<c2l_row>& rows,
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
        c2l_row r{field(COL_NAME), 0, 0, C2L_DEFAULT_COLOUR, 0, 15, C2L_DEFAULT_HEIGHT_KM};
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
                           r.height_km > C2L_MAX_HEIGHT_KM))
            bad.push_back("height " + quoted(v) + " is not a number of km above 0 and at most 2000");

        if (!bad.empty()) {
            std::string all;
            for (const std::string& b : bad) all += (all.empty() ? "" : "; ") + b;
            errors.push_back(where + all);
            continue;
        }
        if (r.name.size() > static_cast<size_t>(C2L_TEXT_MAX)) {
            std::string cut = r.name.substr(0, C2L_TEXT_MAX);
            warnings.push_back(where + "name " + quoted(r.name) + " cut to 13 characters: " + quoted(cut));
            r.name = cut;
        }
        if (rows.size() == static_cast<size_t>(C2L_MAX_LABELS)) {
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

std::vector<uint8_t> c2l_encode(const std::vector<c2l_label>& labels) {
    std::vector<uint8_t> image = {'l', 'l', 'L', 'B'};
    put16(image, static_cast<int16_t>(labels.size()));
    for (const c2l_label& l : labels) {
        for (const int16_t* p : {l.start, l.top, l.end})
            for (int k = 0; k < 3; ++k) put16(image, p[k]);
        image.push_back(l.colour);
        image.push_back(l.levels);
        image.insert(image.end(), l.text, l.text + sizeof l.text);
    }
    return image;
}

bool c2l_decode(const std::vector<uint8_t>& image, std::vector<c2l_label>& labels, std::string& error) {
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
        c2l_label l;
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

c2l_row c2l_label_row(const c2l_label& label) {
    c2l_vec s = from_units(label.start), t = from_units(label.top);
    c2l_row r;
    r.name.assign(label.text, strnlen(label.text, sizeof label.text));
    r.latitude = std::atan2(s.z, std::hypot(s.x, s.y)) / DEG;
    r.longitude = std::atan2(-s.y, s.x) / DEG;
    r.colour = label.colour;
    r.low = label.levels >> 4;
    r.high = label.levels & 15;
    r.height_km = angle_between(s, t) * C2L_KM_PER_RADIUS;
    return r;
}

std::string c2l_format_table(const std::vector<c2l_row>& rows) {
    std::string s = "name,latitude,longitude,colour,low,high,height\n";
    char buf[128];
    for (const c2l_row& r : rows) {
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
    std::vector<c2l_label> labels;
    if (!c2l_decode(std::vector<uint8_t>(text.begin(), text.end()), labels, error)) {
        std::fprintf(err, "csv2lbl: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::vector<c2l_row> rows;
    for (const c2l_label& l : labels) rows.push_back(c2l_label_row(l));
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
    std::vector<c2l_row> rows;
    std::vector<std::string> errors, warnings;
    bool ok = c2l_read_table(in, input == "-" ? "stdin" : input, rows, errors, warnings);
    for (const std::string& w : warnings) std::fprintf(err, "csv2lbl: warning: %s\n", w.c_str());
    for (const std::string& e : errors) std::fprintf(err, "csv2lbl: %s\n", e.c_str());
    if (!ok) {
        std::fprintf(err, "csv2lbl: %s not written\n", output.c_str());
        return 1;
    }
    if (rows.size() > static_cast<size_t>(C2L_MAX_READABLE))
        std::fprintf(err,
                     "csv2lbl: warning: %zu labels; the viewer reads at most %d (65535 bytes) "
                     "from one file\n",
                     rows.size(), C2L_MAX_READABLE);

    std::vector<c2l_label> labels;
    for (const c2l_row& r : rows) labels.push_back(c2l_make_label(r));
    std::vector<uint8_t> image = c2l_encode(labels);
    FILE* f = std::fopen(output.c_str(), "wb");
    if (!f) {
        std::fprintf(err, "csv2lbl: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    int saved = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        std::remove(output.c_str());  // a cut-off file would read as premature EOF later
        std::fprintf(err, "csv2lbl: cannot write %s: %s\n", output.c_str(), std::strerror(saved));
        return 1;
    }
    return 0;
}
