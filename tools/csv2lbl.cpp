// csv2lbl's pieces: the table reader, the anchors of a label, the file image
// both ways, the table writer and the command line.
#include "csv2lbl.h"

#include "convert_args.h"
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
    {"name", COL_NAME}, {"latitude", COL_LAT}, {"lat", COL_LAT},       {"longitude", COL_LON},
    {"lon", COL_LON},   {"long", COL_LON},     {"colour", COL_COLOUR}, {"color", COL_COLOUR},
    {"low", COL_LOW},   {"high", COL_HIGH},    {"height", COL_HEIGHT},
};
const char* const CANONICAL[COL_COUNT] = {"name", "latitude", "longitude", "colour",
                                          "low",  "high",     "height"};

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Splits one line into fields; a field that starts (after blanks) with a
// double quote runs to the matching quote, "" standing for one quote.
bool split_csv(const std::string& line, std::vector<std::string>& fields, std::string& error)
{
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

bool parse_double(const std::string& s, double* v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    double r = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(r)) return false;
    *v = r;
    return true;
}

bool parse_int(const std::string& s, int* v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long r = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || r < -100000 || r > 100000) return false;
    *v = static_cast<int>(r);
    return true;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

cv_vec from_units(const int16_t p[3])
{
    return {p[0] / double(CV_UNITS), p[1] / double(CV_UNITS), p[2] / double(CV_UNITS)};
}

// Angle between two points seen from the Earth's centre, in radians.
double angle_between(cv_vec a, cv_vec b)
{
    cv_vec c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double s = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    return std::atan2(s, a.x * b.x + a.y * b.y + a.z * b.z);
}

int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// A point in record units, rounded as the label writer rounds its anchors.
void to_units(cv_vec v, int16_t out[3])
{
    out[0] = static_cast<int16_t>(std::lround(CV_UNITS * v.x));
    out[1] = static_cast<int16_t>(std::lround(CV_UNITS * v.y));
    out[2] = static_cast<int16_t>(std::lround(CV_UNITS * v.z));
}

}  // namespace

bool c2l_read_table(std::istream& in, const std::string& name, std::vector<cv_place>& rows,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings,
                    const std::string& rank_column)
{
    int where_col[COL_COUNT];
    for (int& w : where_col) w = -1;
    int rank_col = -1;
    const std::string rank_name = lower(rank_column);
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
                if (!rank_name.empty() && h == rank_name) {
                    if (rank_col >= 0) {
                        errors.push_back(where + "column " + rank_column + " named twice");
                        return false;
                    }
                    rank_col = static_cast<int>(i);
                    continue;
                }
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
            if (!rank_name.empty() && rank_col < 0) {
                errors.push_back(where + "the header names no column " + rank_column + " (-rank)");
                return false;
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
                bad.push_back(std::string(CANONICAL[k.col]) + " " + quoted(v) +
                              " is not a whole number 0..15");
                if (k.col != COL_COLOUR) levels_ok = false;
            }
        }
        if (levels_ok && r.low > r.high)
            bad.push_back("low level " + std::to_string(r.low) + " is above high level " +
                          std::to_string(r.high));
        if (rank_col >= 0 && static_cast<size_t>(rank_col) < f.size() && !f[rank_col].empty() &&
            !parse_double(f[rank_col], &r.rank))
            bad.push_back(rank_column + " " + quoted(f[rank_col]) + " is not a number");
        v = field(COL_HEIGHT);
        if (!v.empty() &&
            (!parse_double(v, &r.height_km) || !(r.height_km > 0) || r.height_km > CV_MAX_HEIGHT_KM))
            bad.push_back("height " + quoted(v) + " is not a number of km above 0 and at most 2000");

        if (!bad.empty()) {
            std::string all;
            for (const std::string& b : bad) all += (all.empty() ? "" : "; ") + b;
            errors.push_back(where + all);
            continue;
        }
        if (r.name.size() > static_cast<size_t>(CV_TEXT_MAX)) {
            std::string cut = r.name.substr(0, CV_TEXT_MAX);
            warnings.push_back(where + "name " + quoted(r.name) +
                               " cut to 13 characters: " + quoted(cut));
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

bool c2l_decode(const std::vector<uint8_t>& image, std::vector<cv_label>& labels, std::string& error)
{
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

namespace {

// The decimals a table prints at least: a ten-thousandth of a degree is 11 m,
// well inside the 389 m of one record unit; a tenth of a km for heights.
constexpr int PLACE_DECIMALS = 4;
constexpr int HEIGHT_DECIMALS = 1;
constexpr int HEIGHT_MAX_DECIMALS = 4;
constexpr int HEIGHT_MAX_TRIES = 40;  // heights tried each way at one place and number of decimals
// How far a rounded anchor can lie from the exact point, in units: half a
// unit in each of three coordinates.
constexpr double ROUNDED_REACH = 0.87;
constexpr int PLACE_MAX_REACH = 200;  // steps of longitude tried each way

// v as the table prints it with d decimals and reads it back.
double at_decimals(double v, int d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    return std::strtod(buf, nullptr);
}

// v with the fewest decimals, at least min, that read back as v itself.
std::string decimals_of(double v, int min)
{
    char buf[64];
    for (int d = min; d <= 17; ++d) {
        std::snprintf(buf, sizeof buf, "%.*f", d, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

bool same_label(const cv_label& a, const cv_label& b)
{
    return std::memcmp(a.start, b.start, sizeof a.start) == 0 &&
           std::memcmp(a.top, b.top, sizeof a.top) == 0 &&
           std::memcmp(a.end, b.end, sizeof a.end) == 0 && a.colour == b.colour &&
           a.levels == b.levels && strnlen(a.text, sizeof a.text) == strnlen(b.text, sizeof b.text) &&
           std::memcmp(a.text, b.text, strnlen(a.text, sizeof a.text)) == 0;
}

// Where a place may lie for label: an exact unit vector p, with the local
// east and north, from which the rounded anchors are reachable.
struct place {
    double lat, lon;
    cv_vec p, east, north;
    double d;  // from the start anchor's centre, in cells
};

// The height with dh decimals that makes label at place pl, if there is one:
// those nearest the height the anchors measure from there, within what the
// rounding of the anchors leaves open.  The end anchor tells the height more
// finely than the top once the text is two characters or longer.
bool height_for(cv_place& r, const place& pl, const cv_label& label, int dh)
{
    const double n = static_cast<double>(r.name.size());
    const double unit_km = CV_KM_PER_RADIUS / CV_UNITS;
    const bool by_end = n * CV_PITCH > 1;
    const double measured =
        by_end ? angle_between(pl.p, from_units(label.end)) * CV_KM_PER_RADIUS / (n * CV_PITCH)
               : angle_between(pl.p, from_units(label.top)) * CV_KM_PER_RADIUS;
    const double open = ROUNDED_REACH * unit_km / (by_end ? n * CV_PITCH : 1);
    const double step = std::pow(10.0, -dh);
    const double near = at_decimals(measured, dh);
    const int reach = std::min(HEIGHT_MAX_TRIES, static_cast<int>(open / step) + 1);
    r.latitude = pl.lat;
    r.longitude = pl.lon;
    for (int k = 0; k <= 2 * reach; ++k) {
        const double h = at_decimals(near + (k % 2 ? -1 : 1) * ((k + 1) / 2) * step, dh);
        if (h <= 0 || h > CV_MAX_HEIGHT_KM) continue;
        r.height_km = h;
        if (same_label(cv_make_label(r), label)) return true;
    }
    return false;
}

}  // namespace

cv_place c2l_label_row(const cv_label& label)
{
    cv_vec s = from_units(label.start), t = from_units(label.top), e = from_units(label.end);
    cv_place exact;
    exact.name.assign(label.text, strnlen(label.text, sizeof label.text));
    exact.latitude = std::atan2(s.z, std::hypot(s.x, s.y)) / DEG;
    exact.longitude = std::atan2(-s.y, s.x) / DEG;
    exact.colour = label.colour;
    exact.low = label.levels >> 4;
    exact.high = label.levels & 15;
    exact.height_km = angle_between(s, t) * CV_KM_PER_RADIUS;
    // The anchors were rounded to whole units (389 m), so many places and
    // heights make this very label.  The one given back is a place of 4
    // decimals whose start anchor is this one, nearest its centre, and the
    // height of the fewest decimals that, from such a place, makes the label
    // again.  (The height the rounded anchors measure need not: a 0.1 km
    // height measures 0, which would not even read back.)  A record that no
    // such row makes (one written by another tool, or rarely one near a pole)
    // comes back as measured, at the table's least decimals and with a height
    // the table takes.
    const double unit_deg = 1.0 / CV_UNITS / DEG;
    const double lat_step = std::pow(10.0, -PLACE_DECIMALS);
    // The place lies within the rounding of the start anchor: that much of
    // latitude, and 1 / cos(lat) times as much of longitude, each way; near
    // the poles longitude goes in coarser steps.
    const int lat_reach = static_cast<int>(ROUNDED_REACH * unit_deg / lat_step) + 2;
    const double lon_cell = ROUNDED_REACH * unit_deg / std::max(std::cos(exact.latitude * DEG), 1e-9);
    int lon_decimals = PLACE_DECIMALS;
    while (lon_decimals > 0 && lon_cell / std::pow(10.0, -lon_decimals) > PLACE_MAX_REACH)
        --lon_decimals;
    const double lon_step = std::pow(10.0, -lon_decimals);
    const int lon_reach = std::min(PLACE_MAX_REACH, static_cast<int>(lon_cell / lon_step) + 2);
    const double lat0 = at_decimals(exact.latitude, PLACE_DECIMALS);
    const double lon0 = at_decimals(exact.longitude, lon_decimals);
    std::vector<double> lons, cos_lon, sin_lon;
    for (int j = -lon_reach; j <= lon_reach; ++j) {
        lons.push_back(at_decimals(lon0 + j * lon_step, lon_decimals));
        cos_lon.push_back(std::cos(lons.back() * DEG));
        sin_lon.push_back(std::sin(lons.back() * DEG));
    }
    // The unrounded top lies due north of the place and the unrounded end due
    // east: the rounded ones are off those great circles by at most the
    // rounding.
    const double off = ROUNDED_REACH / CV_UNITS;
    std::vector<place> places;
    for (int i = -lat_reach; i <= lat_reach; ++i) {
        const double lat = at_decimals(lat0 + i * lat_step, PLACE_DECIMALS);
        if (std::fabs(lat) > 90) continue;
        const double cf = std::cos(lat * DEG), sf = std::sin(lat * DEG);
        for (size_t j = 0; j < lons.size(); ++j) {
            if (std::fabs(lons[j]) > 180) continue;
            place pl;
            pl.lat = lat;
            pl.lon = lons[j];
            pl.p = {cf * cos_lon[j], -cf * sin_lon[j], sf};
            int16_t start[3];
            to_units(pl.p, start);
            if (std::memcmp(start, label.start, sizeof start) != 0) continue;
            pl.east = {-sin_lon[j], -cos_lon[j], 0};
            pl.north = {-sf * cos_lon[j], sf * sin_lon[j], cf};
            auto dot = [](cv_vec a, cv_vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
            if (std::fabs(dot(t, pl.east)) > off || std::fabs(dot(e, pl.north)) > off) continue;
            pl.d = std::hypot(double(i) / lat_reach, double(int(j) - lon_reach) / lon_reach);
            places.push_back(pl);
        }
    }
    std::sort(places.begin(), places.end(), [](const place& a, const place& b) { return a.d < b.d; });
    for (int dh = HEIGHT_DECIMALS; dh <= HEIGHT_MAX_DECIMALS; ++dh) {
        for (const place& pl : places) {
            cv_place r = exact;
            if (height_for(r, pl, label, dh)) return r;
        }
    }
    exact.latitude = lat0;
    exact.longitude = at_decimals(exact.longitude, PLACE_DECIMALS);
    const double least = std::pow(10.0, -HEIGHT_DECIMALS);
    exact.height_km =
        std::min(CV_MAX_HEIGHT_KM, std::max(least, at_decimals(exact.height_km, HEIGHT_DECIMALS)));
    return exact;
}

std::string c2l_format_table(const std::vector<cv_place>& rows)
{
    std::string s = "name,latitude,longitude,colour,low,high,height\n";
    char buf[64];
    for (const cv_place& r : rows) {
        // A name that begins with "#" would make its line a comment.
        bool quote = r.name.find_first_of(",\"") != std::string::npos || r.name != trim(r.name) ||
                     (!r.name.empty() && r.name[0] == '#');
        if (quote) {
            s += '"';
            for (char c : r.name) s += c == '"' ? std::string("\"\"") : std::string(1, c);
            s += '"';
        } else {
            s += r.name;
        }
        s += "," + decimals_of(r.latitude, PLACE_DECIMALS) + "," +
             decimals_of(r.longitude, PLACE_DECIMALS);
        std::snprintf(buf, sizeof buf, ",%d,%d,%d,", r.colour, r.low, r.high);
        s += buf + decimals_of(r.height_km, HEIGHT_DECIMALS) + "\n";
    }
    return s;
}

// ---- the command line ----

namespace {

const char USAGE[] =
    "usage: csv2lbl [-rank COLUMN] -o out.lbl table.csv\n"
    "                                       write a label file from a table\n"
    "       csv2lbl -d file.lbl             print a label file as a table\n"
    "  table.csv  a header line naming the columns name, latitude, longitude and,\n"
    "             if wanted, colour (0..15, default 14), low and high (the detail\n"
    "             levels 0..15 the label shows at, default 0 and 15) and height\n"
    "             (of the letters in km, default 60); then one label a line.\n"
    "             Quote a name that holds a comma. - reads stdin.\n"
    "  -o file    the label file to write\n"
    "  -rank C    the labels most important first, the order orbview -declutter\n"
    "             keeps: the least number of column C first (a rank: 1 before 2), or\n"
    "             with -C the greatest (a population); rows without one last.\n"
    "             Without it the labels keep the table's order.\n"
    "  -d file    print a label file as a table that reads back the same\n"
    "  -h, --help print this text\n";

bool read_file(const std::string& path, std::string& text, std::string& error)
{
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

int dump(const std::string& path, FILE* out, FILE* err)
{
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

int c2l_run(int argc, char** argv, FILE* out, FILE* err)
{
    auto usage_error = [&](const std::string& why) {
        std::fprintf(err, "csv2lbl: %s\n%s", why.c_str(), USAGE);
        return 2;
    };
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(USAGE, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "-d") == 0) return dump(argv[2], out, err);
    std::string output, input, rank;
    // -h and -d stand alone (above); among other arguments they are errors.
    const std::vector<cv_arg> table = {cv_text("-o", &output, "a file name"),
                                       cv_text("-rank", &rank, "a column's name"), cv_own("-d", 0)};
    for (int i = 1; i < argc; ++i) {
        const cv_arg* row = nullptr;
        std::string why;
        switch (cv_read_arg(table, argc, argv, &i, &row, why)) {
        case CV_ARG_BAD:
            return usage_error(why);
        case CV_ARG_OWNED:
            return usage_error("-d takes one label file and nothing else");
        case CV_ARG_NAME:
            if (!input.empty()) return usage_error("one table at a time");
            input = argv[i];
            break;
        default:
            break;
        }
    }
    if (argc < 2) {
        std::fputs(USAGE, err);
        return 2;
    }
    if (output.empty()) return usage_error("no output file (-o)");
    if (input.empty()) return usage_error("no table");
    bool greatest_first = rank.size() > 1 && rank[0] == '-';
    if (greatest_first) rank.erase(0, 1);

    std::string text, error;
    if (!read_file(input, text, error)) {
        std::fprintf(err, "csv2lbl: %s\n", error.c_str());
        return 1;
    }
    std::istringstream in(text);
    std::vector<cv_place> rows;
    std::vector<std::string> errors, warnings;
    bool ok = c2l_read_table(in, input == "-" ? "stdin" : input, rows, errors, warnings, rank);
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

    if (!rank.empty()) cv_order_by_rank(rows, greatest_first);
    std::vector<cv_label> labels;
    for (const cv_place& r : rows) labels.push_back(cv_make_label(r));
    std::vector<uint8_t> image = cv_encode_labels(labels);
    if (!cv_write_file(output, image, error)) {
        std::fprintf(err, "csv2lbl: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
