// coast2glo's own steps: reading text polylines, joining the pieces of a
// tiled source, and the command line.  The records themselves are built by
// the converters' common code (convert_glo.h): round to the record grid ->
// drop short polylines -> Douglas-Peucker errors -> drop points below the
// tolerance, then the least important ones until the budget holds -> classes
// and pen-up flags -> file image.
#include "coast2glo.h"

#include "convert_args.h"
#include "convert_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

namespace {

const uint8_t DEFAULT_COLOUR = 10;  // light green, clear on the viewer's black disc

// Key under which two ends count as the same point: 1e-7 radii is 0.6 m,
// far below the source's resolution, and it makes longitude 180 and -180 meet.
typedef std::tuple<long long, long long, long long> point_key;
// The llround results are integers, so the tiny +/- residue that the sine of 180 and of -180
// degrees leaves in a coordinate becomes the same 0. Ends match only when all three rounded
// coordinates agree.
point_key key_of(cv_vec v)
{
    return point_key(std::llround(v.x * 1e7), std::llround(v.y * 1e7), std::llround(v.z * 1e7));
}

std::string quoted_excerpt(const std::string& s)
{
    const size_t most = 60;
    return "\"" + (s.size() > most ? s.substr(0, most) + "..." : s) + "\"";
}

std::string format_number(double v)
{
    // %g keeps the message short: 91.5 prints as 91.5, where std::to_string would give 91.500000.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Parses one number at *p, leaving *p after it; false if there is none.
bool parse_number(const char** p, double* v)
{
    // strtod skips leading white space and also accepts words such as "nan" and "inf", so a true
    // result does not mean a finite number; the caller has to test for that.
    char* end = nullptr;
    *v = std::strtod(*p, &end);
    if (end == *p) return false;
    *p = end;
    return true;
}

}  // namespace

// Gives the level a ">" header names, or the caller's default when it names none. With default 1,
// "Shore x, Level 2" gives 2, "River x, Level 2" gives 0 because only a header beginning with
// "Shore" describes a shoreline, and "my track" gives 1.
int c2g_header_level(const std::string& header, int level)
{
    size_t at = header.find("Level");
    if (at == std::string::npos) return level;
    // 5 is the length of "Level".
    const char* p = header.c_str() + at + 5;
    while (*p == ' ' || *p == '\t') ++p;
    // "Level" without a digit after it names no level, so the default stands; a minus sign counts
    // as no digit too.
    if (*p < '0' || *p > '9') return level;
    long n = std::strtol(p, nullptr, 10);
    size_t word = header.find_first_not_of(" \t");
    bool shore = word != std::string::npos && header.compare(word, 5, "Shore") == 0;
    // The caller stores the result in an int8_t, hence the cap at 127. Levels 5..127 pass through
    // here, and c2g_mark_rings leaves such polylines alone.
    return shore && n <= 127 ? static_cast<int>(n) : 0;
}

// Appends to out and never clears it, so several inputs can share one vector. On a bad line it
// returns false with the file name and line number in error; polylines completed before that line
// are already in out by then.
bool c2g_read_polylines(std::istream& in, const std::string& name, uint8_t colour, int fixed_class,
                        std::vector<cv_polyline>& out, std::string& error, int level)
{
    cv_polyline cur{{}, colour, static_cast<int8_t>(fixed_class)};
    // Holds for points that come before the first ">" line, as in a file with a single polyline
    // and no header.
    cur.level = static_cast<int8_t>(level);
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline strips only the \n, so a file with CRLF line ends would otherwise leave a \r
        // after the latitude and fail the separator test.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const char* p = line.c_str();
        while (*p == ' ' || *p == '\t') ++p;
        // Blank and "#" lines do not end a polyline; the points on either side of them stay
        // connected.
        if (*p == '\0' || *p == '#') continue;
        if (*p == '>') {
            // Two headers in a row, or one at the top of the file, add no empty polyline.
            if (!cur.points.empty()) out.push_back(cur);
            cur.points.clear();
            // Falls back to the input's default rather than to the previous header's level, so one
            // header's level never leaks into the next polyline.
            cur.level = static_cast<int8_t>(c2g_header_level(p + 1, level));
            continue;
        }
        std::string where = name + ":" + std::to_string(number) + ": ";
        double lon = 0, lat = 0;
        bool ok = parse_number(&p, &lon) && is_separator(*p);
        while (ok && is_separator(*p)) ++p;
        // The latitude must end at a separator or the end of the line: "12.5 41.9" and
        // "12.5,41.9,7" pass, "12.5 41.9N" is an error.
        ok = ok && parse_number(&p, &lat) && (*p == '\0' || is_separator(*p));
        if (!ok) {
            error = where + "expected \"lon lat\", got " + quoted_excerpt(line);
            return false;
        }
        // Has to come before the range tests: a NaN compares false with both limits and would pass
        // them.
        if (!std::isfinite(lon) || !std::isfinite(lat)) {
            error = where + "not a finite number: " + quoted_excerpt(line);
            return false;
        }
        if (lat < -90 || lat > 90) {
            error = where + "latitude " + format_number(lat) + " is outside -90..90";
            return false;
        }
        // The wide range admits sources that count longitude 0..360 as well as -180..180.
        if (lon < -360 || lon > 360) {
            error = where + "longitude " + format_number(lon) + " is outside -360..360";
            return false;
        }
        // columns after the second (a GMT table may carry more) are ignored
        cur.points.push_back(cv_from_lon_lat(lon, lat));
    }
    // No ">" follows the last polyline, so it is stored here.
    if (!cur.points.empty()) out.push_back(cur);
    return true;
}

// Replaces the polylines from index first on with chains of them, leaving earlier inputs
// untouched. Pieces are linked only end to start and never reversed, so two pieces that both start
// at a shared point stay apart there.
void c2g_join(std::vector<cv_polyline>& lines, size_t first)
{
    if (first >= lines.size()) return;
    std::vector<cv_polyline> pieces(lines.begin() + static_cast<long>(first), lines.end());
    lines.resize(first);
    size_t n = pieces.size();

    // pieces of fewer than two points have no direction and stay as they are
    auto joinable = [&](size_t i) { return pieces[i].points.size() >= 2; };
    std::map<point_key, std::vector<size_t>> starting_at;  // piece indices, ascending
    std::map<point_key, int> ending_at;                    // number of pieces
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) continue;
        starting_at[key_of(pieces[i].points.front())].push_back(i);
        ending_at[key_of(pieces[i].points.back())] += 1;
    }

    std::vector<bool> used(n, false);
    std::vector<std::pair<size_t, cv_polyline>> chains;  // first piece's index, chain

    // Finds the lowest-numbered unused piece that starts where the chain ends. Colour, class and
    // level must agree, since the joined chain keeps only one value of each.
    auto next_piece = [&](const cv_polyline& chain, size_t* j) {
        auto it = starting_at.find(key_of(chain.points.back()));
        if (it == starting_at.end()) return false;
        for (size_t k : it->second) {
            if (!used[k] && pieces[k].colour == chain.colour &&
                pieces[k].fixed_class == chain.fixed_class && pieces[k].level == chain.level) {
                *j = k;
                return true;
            }
        }
        return false;
    };
    auto grow = [&](size_t i) {
        used[i] = true;
        cv_polyline chain = pieces[i];
        point_key start = key_of(chain.points.front());
        size_t j = 0;
        // Stops as soon as the chain is back at its start, so a finished ring does not run on into
        // another piece that begins at the same point. Marking each piece as used bounds the loop.
        while (key_of(chain.points.back()) != start && next_piece(chain, &j)) {
            used[j] = true;
            // The piece's first point repeats the chain's last, so it is skipped: A-B-C and C-D
            // give the four points A-B-C-D.
            chain.points.insert(chain.points.end(), pieces[j].points.begin() + 1,
                                pieces[j].points.end());
        }
        chains.emplace_back(i, chain);
    };

    // First the chains that have a true beginning: a piece whose start no
    // piece ends at.  What is left after them are rings (a piece that closes
    // on itself among them).
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) continue;
        point_key s = key_of(pieces[i].points.front());
        // Starting mid-chain would split it: with piece 0 as B-C and piece 1 as A-B, growing from
        // 0 first would leave A-B on its own. No used test is needed, because a chain can only
        // take in a piece whose start is some piece's end.
        if (ending_at.count(s) == 0) grow(i);
    }
    for (size_t i = 0; i < n; ++i) {
        if (joinable(i) && !used[i]) grow(i);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) chains.emplace_back(i, pieces[i]);
    }
    // The passes above add chains out of order; sorting by first piece restores the order of the
    // input.
    std::stable_sort(chains.begin(), chains.end(),
                     [](const std::pair<size_t, cv_polyline>& a,
                        const std::pair<size_t, cv_polyline>& b) { return a.first < b.first; });
    for (auto& c : chains) lines.push_back(c.second);
}

// Marks closed shorelines for filling and flags those of their edges that cv_closing_edge_at picks
// out as not to be stroked. Run it after c2g_join, since a coast cut into tiles closes only once
// its pieces are joined.
void c2g_mark_rings(std::vector<cv_polyline>& lines, size_t first)
{
    for (size_t k = first; k < lines.size(); ++k) {
        cv_polyline& l = lines[k];
        // The smallest ring is a triangle, which takes four points because the first is repeated
        // at the end.
        if (l.level < 1 || l.level > 4 || l.points.size() < 4) continue;
        if (key_of(l.points.front()) != key_of(l.points.back())) continue;
        l.ring = true;
        // Matching keys still allow a tiny difference between the ends; copying the point makes
        // the ring close exactly.
        l.points.back() = l.points.front();
        l.no_stroke.assign(l.points.size(), 0);
        bool any = false;
        for (size_t i = 1; i < l.points.size(); ++i) {
            // Entry i belongs to the edge from point i-1 to point i, so entry 0 stays 0.
            l.no_stroke[i] = cv_closing_edge_at(l.points[i - 1], l.points[i]);
            any = any || l.no_stroke[i];
        }
        if (!any) l.no_stroke.clear();
    }
}

// ---- the command line ----

namespace {

const char USAGE[] =
    "usage: coast2glo [-b records] [-m miles] [-t miles] [-p pixels] [-j] [-v] -o out.glo\n"
    "                 [-fill] [-c colour] [-d class|auto] [-level N] input ...\n"
    "  input      text polylines, one \"lon lat\" a line, \">\" between polylines; - is stdin\n"
    "  -o file    the globe data file to write\n"
    "  -c colour  colour 0..15 of the inputs that follow (default 10)\n"
    "  -d class   detail class 0..15 of every point of the inputs that follow, kept\n"
    "             whole (a track); auto (the default) simplifies them\n"
    "  -level N   the shoreline level of the polylines of the inputs that follow whose\n"
    "             header names none (gmt coast -M writes \"Shore ..., Level N\"):\n"
    "             1 land (the default), 2 lake, 3 island in a lake, 4 pond; 0 none\n"
    "  -b records most records in the file, 1..799 (default 799)\n"
    "  -m miles   drop simplified polylines shorter than this\n"
    "  -t miles   drop simplified points whose error is below this\n"
    "  -p pixels  pixels a point's error must span at a level for the point to be\n"
    "             drawn there (default 1; larger for a coarse file)\n"
    "  -j         join the polylines of an input whose ends meet\n"
    "  -fill      mark the closed shorelines (level 1..4, ends on one point after -j)\n"
    "             as land for orbview -land; by the even-odd rule a lake is a hole\n"
    "  -v         print the record count and the classes\n"
    "  -h, --help print this text\n";

// One input file of the command line with what the options before it asked
// of its polylines: their colour and their fixed class (-1: none).
struct input_file {
    std::string name;  // "-" for the standard input
    uint8_t colour;
    int fixed_class;
    int level;  // of its polylines whose headers name none
};

// Reads the whole input into memory before parsing, so a read error is reported before any of its
// polylines reach lines.
bool read_input(const input_file& input, std::vector<cv_polyline>& lines, std::string& error)
{
    std::string text;
    FILE* f = input.name == "-" ? stdin : std::fopen(input.name.c_str(), "rb");
    if (!f) {
        error = "cannot read " + input.name + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    bool failed = std::ferror(f) != 0;
    // fclose may change errno, so the cause of a failed read is saved first.
    int saved = errno;
    if (f != stdin) std::fclose(f);
    if (failed) {
        error = "cannot read " + input.name + ": " + std::strerror(saved);
        return false;
    }
    std::istringstream in(text);
    return c2g_read_polylines(in, input.name == "-" ? "stdin" : input.name, input.colour,
                              input.fixed_class, lines, error, input.level);
}

}  // namespace

// Returns 0 on success or after help, 1 when reading, building or writing fails, and 2 for a usage
// error. Inputs are read only after the whole command line has been accepted.
int c2g_run(int argc, char** argv, FILE* out, FILE* err)
{
    cv_options options;
    std::string output;
    bool join = false, verbose = false, fill = false;
    int colour = DEFAULT_COLOUR;
    int fixed_class = -1, level = 1;
    std::vector<input_file> inputs;

    auto usage_error = [&](const std::string& why) {
        std::fprintf(err, "coast2glo: %s\n%s", why.c_str(), USAGE);
        return 2;
    };
    if (argc < 2) {
        std::fputs(USAGE, err);
        return 2;
    }
    const double INF = std::numeric_limits<double>::infinity();
    const std::vector<cv_arg> table = {
        cv_help("-h"),
        cv_help("--help"),
        cv_flag("-j", &join),
        cv_flag("-fill", &fill),
        cv_flag("-v", &verbose),
        cv_text("-o", &output),
        cv_whole("-b", &options.budget, 1, CV_MAX_RECORDS, "a record count 1..799"),
        cv_real("-m", &options.min_length, 0, INF, false, "a length in miles"),
        cv_real("-t", &options.tolerance, 0, INF, false, "an error in miles"),
        cv_real("-p", &options.pixels, 0, INF, true, "a number of pixels above 0"),
        cv_whole("-c", &colour, 0, 15, "a colour 0..15"),
        cv_class("-d", &fixed_class),
        cv_whole("-level", &level, 0, 4, "a shoreline level 0..4"),
    };
    // cv_read_arg gets the address of i so that it can step over an option's value.
    for (int i = 1; i < argc; ++i) {
        const cv_arg* row = nullptr;
        std::string why;
        switch (cv_read_arg(table, argc, argv, &i, &row, why)) {
        case CV_ARG_HELPED:
            std::fputs(USAGE, out);
            return 0;
        case CV_ARG_BAD:
            return usage_error(why);
        case CV_ARG_NAME:
            // Copies the settings as they stand now, so "-c 3 a -c 5 b" reads a in colour 3 and b
            // in colour 5. -j, -fill and the limits are single values for the whole run, wherever
            // they appear.
            inputs.push_back({argv[i], static_cast<uint8_t>(colour), fixed_class, level});
            break;
        default:
            break;
        }
    }
    if (output.empty()) return usage_error("no output file (-o)");
    if (inputs.empty()) return usage_error("no input");

    std::vector<cv_polyline> lines;
    std::string error;
    for (const input_file& input : inputs) {
        // Marks where this input's polylines begin, so joining never links pieces of two different
        // inputs.
        size_t first = lines.size();
        if (!read_input(input, lines, error)) {
            std::fprintf(err, "coast2glo: %s\n", error.c_str());
            return 1;
        }
        if (join) c2g_join(lines, first);
        if (fill) c2g_mark_rings(lines, first);
        // The source is the input's position in inputs; the loop variable must stay a reference
        // for this subtraction to work. The report on dropped points uses the same index to find
        // the name.
        for (size_t k = first; k < lines.size(); ++k)
            lines[k].source = static_cast<int16_t>(&input - inputs.data());
    }
    std::vector<ll_point> records;
    std::vector<cv_dropped> dropped;
    if (!cv_build(lines, options, records, error, &dropped)) {
        std::fprintf(err, "coast2glo: %s\n", error.c_str());
        return 1;
    }

    std::vector<uint8_t> image = cv_encode_glo(records);
    // Reached only once every input has been read and the records are built, so an earlier failure
    // leaves an existing output file as it was.
    if (!cv_write_file(output, image, error)) {
        std::fprintf(err, "coast2glo: %s\n", error.c_str());
        return 1;
    }

    if (verbose) {
        int classes[16] = {0};
        int polylines = 0;
        for (const ll_point& r : records) {
            classes[r.flags & LL_CLASS_MASK] += 1;
            if (r.flags & LL_PEN_UP) ++polylines;
        }
        std::fprintf(out, "%s: %zu records, %d polylines; classes 0..15:", output.c_str(),
                     records.size(), polylines);
        for (int c = 0; c < 16; ++c) std::fprintf(out, " %d", classes[c]);
        std::fprintf(out, "\n");
        for (size_t k = 0; k < dropped.size(); ++k) {
            // Inputs that lost no points to the budget get no line.
            if (dropped[k].points == 0) continue;
            std::fprintf(out, "%s: %ld points dropped to fit the budget, the largest error %.3g miles\n",
                         inputs[k].name.c_str(), dropped[k].points, dropped[k].worst);
        }
    }
    return 0;
}
