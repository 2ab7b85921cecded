// hershey2stroke: turns a Hershey font in James Hurt's text format (.jhf, one
// glyph a line for the codes 32 upward) into the viewer's stroke font, written
// as a C++ source file that defines stroke_font_offsets and stroke_font_glyphs
// (declared in viewer/stroke_font.h).
//
// The viewer's glyph cell is a 16 x 16 grid: columns 0..15 from the left edge,
// rows 0..15 downward from the top, row m lying 16 - m units above the
// baseline.  Labels advance 16 / 1.75 = 9.14 units a character, so a glyph
// that used the whole cell would run into its neighbours.  The Hershey roman
// fonts put the cap height at y = -12 and the baseline at y = 9 (y downward,
// x around the glyph's centre), so:
//   - rows: y -12..9 maps onto rows 0..15 (5/7 of a unit per font unit); the
//     x-height y = -5 lands exactly on row 5.  The cell has no room below the
//     baseline, so a glyph that reaches beyond the cap height or below the
//     baseline (descenders, brackets, the comma) is fitted into rows 0..15:
//     its top stays where it was and its bottom is pulled up to row 15, like
//     the descenders of a dot-matrix display without descender rows; a small
//     mark below the baseline (comma, underscore) is moved up whole instead,
//     since squeezing it would leave nothing to see.
//   - columns: half a unit per font unit, at most 7 units of ink, the ink
//     centred on 4.57, the middle of one character pitch.  The ink of every
//     glyph then lies in columns 1..8 and neighbours stay two units apart.
// Every point is rounded to the grid, repeated points are dropped, and a
// stroke that rounds to a single point (a dot) becomes a one-unit dash so that
// it still draws.  Codes 0..31, 127 and the space have no strokes.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int CODES = 128;      // the offset table serves the codes 0..127
const int FIRST_CODE = 32;  // the font's first line is the space
const int LAST_CODE = 126;  // 127 (DEL) gets no glyph

const double CAP_Y = -12;                          // font units: top of the capitals and ascenders
const double BASE_Y = 9;                           // font units: the baseline
const double ROW_SCALE = 15.0 / (BASE_Y - CAP_Y);  // rows per font unit
const double COL_SCALE = 0.5;                      // columns per font unit
const double MAX_INK = 7;                          // widest ink in columns
const double INK_CENTRE = 8.0 / 1.75;              // half of one character pitch
const double SQUEEZE_LIMIT = 0.6;  // below this share of its height a glyph is moved, not squeezed

const char USAGE[] =
    "usage: hershey2stroke font.jhf out.cpp\n"
    "  font.jhf  a Hershey font in .jhf text form, codes 32..126 from its first line\n"
    "  out.cpp   the C++ source of the stroke font tables to write (- for stdout)\n";

struct font_point {
    int x, y;  // font units, relative to the glyph's centre, y downward
};
typedef std::vector<font_point> font_stroke;

struct grid_point {
    int col, row;
};

// Parses one .jhf line: 5 columns of glyph number, 3 of vertex count, then
// that many pairs of characters, each coordinate offset by 'R'; the first
// pair is the glyph's left and right edge, " R" lifts the pen.
bool parse_glyph(const std::string& line, std::vector<font_stroke>& strokes, std::string& error)
{
    if (line.size() < 10) {
        error = "line too short";
        return false;
    }
    int count = std::atoi(line.substr(5, 3).c_str());
    if (count < 1 || line.size() < 8 + 2 * static_cast<size_t>(count)) {
        error = "vertex count does not match the line";
        return false;
    }
    strokes.clear();
    font_stroke current;
    for (int i = 1; i < count; ++i) {
        char a = line[8 + 2 * i], b = line[9 + 2 * i];
        if (a == ' ' && b == 'R') {
            if (!current.empty()) strokes.push_back(current);
            current.clear();
            continue;
        }
        current.push_back({a - 'R', b - 'R'});
    }
    if (!current.empty()) strokes.push_back(current);
    return true;
}

int round_half_up(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// The glyph on the 16 x 16 grid, as the file comment at the top describes.
std::vector<std::vector<grid_point>> fit_glyph(const std::vector<font_stroke>& strokes)
{
    std::vector<std::vector<grid_point>> out;
    if (strokes.empty()) return out;
    int xmin = 1000, xmax = -1000, ymin = 1000, ymax = -1000;
    for (const font_stroke& s : strokes)
        for (font_point p : s) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }

    double col_scale = COL_SCALE;
    if ((xmax - xmin) * col_scale > MAX_INK) col_scale = MAX_INK / (xmax - xmin);
    double xc = 0.5 * (xmin + xmax);

    // row = row_top + (y - ymin) * row_scale
    double top = (ymin - CAP_Y) * ROW_SCALE, bottom = (ymax - CAP_Y) * ROW_SCALE;
    double row_top = top, row_scale = ROW_SCALE;
    if (top < 0 || bottom > 15) {
        double want_top = std::max(0.0, top), want_bottom = std::min(15.0, bottom);
        double height = bottom - top;
        if (height > 0 && (want_bottom - want_top) >= SQUEEZE_LIMIT * height) {
            row_top = want_top;
            row_scale = (want_bottom - want_top) / (ymax - ymin);
        } else if (bottom > 15) {
            row_top = 15 - height;  // a mark below the baseline, moved up whole
        } else {
            row_top = 0;
        }
    }

    for (const font_stroke& s : strokes) {
        std::vector<grid_point> g;
        for (font_point p : s) {
            grid_point q = {round_half_up(INK_CENTRE + (p.x - xc) * col_scale),
                            round_half_up(row_top + (p.y - ymin) * row_scale)};
            q.col = std::max(0, std::min(15, q.col));
            q.row = std::max(0, std::min(15, q.row));
            if (!g.empty() && g.back().col == q.col && g.back().row == q.row) continue;
            g.push_back(q);
        }
        if (g.size() == 1) {
            // a dot: a one-unit dash, toward the centre so that it stays in the ink box
            grid_point q = g[0];
            q.col += q.col < INK_CENTRE ? 1 : -1;
            g.push_back(q);
        }
        out.push_back(g);
    }
    return out;
}

std::string char_comment(int code)
{
    if (code < FIRST_CODE || code > LAST_CODE) return "";
    if (code == '\\') return "backslash";
    return std::string("'") + static_cast<char>(code) + "'";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "hershey2stroke: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }

    // glyph bytes per code; the empty glyph (one zero byte) is shared at offset 0
    std::vector<std::vector<uint8_t>> glyphs(CODES);
    std::string line;
    int code = FIRST_CODE, line_no = 0;
    while (code <= LAST_CODE && std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<font_stroke> strokes;
        std::string error;
        if (!parse_glyph(line, strokes, error)) {
            std::fprintf(stderr, "hershey2stroke: %s:%d: %s\n", argv[1], line_no, error.c_str());
            return 1;
        }
        std::vector<std::vector<grid_point>> fitted = fit_glyph(strokes);
        if (fitted.size() > 255) {
            std::fprintf(stderr, "hershey2stroke: %s:%d: more than 255 strokes\n", argv[1], line_no);
            return 1;
        }
        std::vector<uint8_t>& g = glyphs[code];
        g.push_back(static_cast<uint8_t>(fitted.size()));
        for (const std::vector<grid_point>& s : fitted) {
            if (s.size() > 254) {
                std::fprintf(stderr, "hershey2stroke: %s:%d: a stroke of more than 254 points\n",
                             argv[1], line_no);
                return 1;
            }
            g.push_back(static_cast<uint8_t>(1 + s.size()));
            for (grid_point p : s) g.push_back(static_cast<uint8_t>(p.row << 4 | p.col));
        }
        ++code;
    }
    if (code <= LAST_CODE) {
        std::fprintf(stderr, "hershey2stroke: %s: only %d glyphs, want %d (codes %d..%d)\n", argv[1],
                     code - FIRST_CODE, LAST_CODE - FIRST_CODE + 1, FIRST_CODE, LAST_CODE);
        return 1;
    }

    std::vector<uint8_t> data = {0};  // the empty glyph
    uint16_t offsets[CODES];
    for (int c = 0; c < CODES; ++c) {
        if (glyphs[c].empty() || glyphs[c][0] == 0) {
            offsets[c] = 0;
            continue;
        }
        offsets[c] = static_cast<uint16_t>(data.size());
        data.insert(data.end(), glyphs[c].begin(), glyphs[c].end());
    }
    if (data.size() > 65535) {
        std::fputs("hershey2stroke: glyph data beyond 16-bit offsets\n", stderr);
        return 1;
    }

    std::string name = argv[1];
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);

    std::string text;
    char buf[256];
    text += "// generated by tools/hershey2stroke from " + name + " (the Hershey fonts); do not edit.\n";
    text +=
        "// The viewer's stroke font: for each character code 0..127 the byte offset\n"
        "// of its glyph in stroke_font_glyphs.  A glyph is a stroke count, then each\n"
        "// stroke as its length in bytes (1 + points) and one byte per point: bits\n"
        "// 0..3 the column, bits 4..7 the row from the top of the 16 x 16 cell.  The\n"
        "// acknowledgement that goes with the font data is in stroke_font.LICENSE.\n"
        "#include \"viewer/stroke_font.h\"\n\n";
    text += "const uint16_t stroke_font_offsets[STROKE_FONT_CODES] = {\n";
    for (int c = 0; c < CODES; c += 8) {
        text += "   ";
        for (int k = c; k < c + 8; ++k) {
            std::snprintf(buf, sizeof buf, " %4u,", offsets[k]);
            text += buf;
        }
        std::snprintf(buf, sizeof buf, "  // %d..%d\n", c, c + 7);
        text += buf;
    }
    text += "};\n\n";
    std::snprintf(buf, sizeof buf, "const uint16_t stroke_font_glyph_bytes = %zu;\n\n", data.size());
    text += buf;
    text += "const uint8_t stroke_font_glyphs[] = {\n    0,  // the empty glyph: codes 0..32 and 127\n";
    for (int c = 0; c < CODES; ++c) {
        if (offsets[c] == 0) continue;
        const std::vector<uint8_t>& g = glyphs[c];
        std::snprintf(buf, sizeof buf, "    // %d %s, offset %u\n", c, char_comment(c).c_str(),
                      offsets[c]);
        text += buf;
        // one line for the count, one per stroke
        std::snprintf(buf, sizeof buf, "    %u,\n", g[0]);
        text += buf;
        size_t at = 1;
        while (at < g.size()) {
            size_t len = g[at];
            text += "   ";
            for (size_t k = 0; k < len; ++k) {
                std::snprintf(buf, sizeof buf, k == 0 ? " %u," : " 0x%02X,", g[at + k]);
                text += buf;
            }
            text += "\n";
            at += len;
        }
    }
    text += "};\n";

    FILE* out = std::strcmp(argv[2], "-") == 0 ? stdout : std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "hershey2stroke: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != stdout)
        ok = std::fclose(out) == 0 && ok;
    else
        ok = std::fflush(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "hershey2stroke: cannot write %s\n", argv[2]);
        if (out != stdout) std::remove(argv[2]);
        return 1;
    }
    return 0;
}
