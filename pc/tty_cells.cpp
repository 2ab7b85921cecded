// The cell encoder of the terminal display.  A dot covers a rectangle of
// framebuffer pixels (the rectangles of one picture tile the screen), so a
// showing looks at every pixel once; the cell grids before and after are
// compared cell by cell, and only the difference goes to the terminal.
#include "pc/tty_cells.h"

#include <cstdio>
#include <cstring>

namespace {

// Program colour (the graphics library's order: blue before green before
// red) to ANSI colour (red before green before blue), bright in both above 7.
const uint8_t ansi_of_colour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Braille dot bits by (column, row) inside the cell: dots 1-2-3-7 down the
// left column, 4-5-6-8 down the right one.
const uint8_t braille_bit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

enum : uint16_t {
    GLYPH_SPACE = 0x20,
    GLYPH_BRAILLE = 0x2800,
    GLYPH_UPPER_HALF = 0x2580,
    GLYPH_LOWER_HALF = 0x2584,
};

enum : int { MAX_DOTS = 1024 };  // per side: 512 cells of 2 dots, 256 of 4

int32_t round_div(int64_t num, int64_t den) { return int32_t((2 * num + den) / (2 * den)); }

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The first pixel under each dot of a side of dots dots over pixels pixels;
// edge[dots] is the end.  Where dots outnumber pixels a dot keeps at least
// one pixel (a neighbour's), so that no dot stands for nothing.
void dot_edges(int32_t dots, int32_t pixels, int32_t* start, int32_t* end)
{
    for (int32_t i = 0; i < dots; ++i) {
        start[i] = int32_t(int64_t(i) * pixels / dots);
        end[i] = int32_t(int64_t(i + 1) * pixels / dots);
        if (end[i] <= start[i]) end[i] = start[i] + 1;
        if (end[i] > pixels) {
            end[i] = pixels;
            start[i] = pixels - 1;
        }
    }
}

struct dot_grid {
    int32_t x0[MAX_DOTS], x1[MAX_DOTS];
    int32_t y0[MAX_DOTS], y1[MAX_DOTS];
};
dot_grid grid;

// Adds the pixels under one dot to hist (non-black ones only); true when
// any is lit.
bool count_dot(const uint8_t* pixels, int16_t width, int32_t dx, int32_t dy, uint32_t* hist)
{
    bool lit = false;
    for (int32_t y = grid.y0[dy]; y < grid.y1[dy]; ++y) {
        const uint8_t* row = pixels + int64_t(y) * width;
        for (int32_t x = grid.x0[dx]; x < grid.x1[dx]; ++x) {
            const uint8_t c = row[x] & 0x0F;
            if (c) {
                ++hist[c];
                lit = true;
            }
        }
    }
    return lit;
}

// The colour most of the counted pixels have; 0 when none was counted.  A
// tie goes to the lower colour index.
uint8_t main_colour(const uint32_t* hist)
{
    uint8_t best = 0;
    for (uint8_t c = 1; c < 16; ++c) {
        if (hist[c] > hist[best]) best = c;  // hist[0] stays 0: black is never counted
    }
    return best;
}

// Output with a bound: every put is checked, a buffer that ran out stays
// marked full.
struct sink {
    char* out;
    size_t cap, len;
    bool full;
};

void put(sink* s, const char* text, size_t n)
{
    if (s->full || s->cap - s->len < n) {
        s->full = true;
        return;
    }
    std::memcpy(s->out + s->len, text, n);
    s->len += n;
}

void put_number(sink* s, int32_t v)
{
    char b[12];
    const int n = std::snprintf(b, sizeof b, "%d", int(v));
    put(s, b, size_t(n));
}

void put_glyph(sink* s, uint16_t g)
{
    char b[3];
    if (g < 0x80) {
        b[0] = char(g);
        put(s, b, 1);
    } else if (g < 0x800) {
        b[0] = char(0xC0 | (g >> 6));
        b[1] = char(0x80 | (g & 0x3F));
        put(s, b, 2);
    } else {
        b[0] = char(0xE0 | (g >> 12));
        b[1] = char(0x80 | ((g >> 6) & 0x3F));
        b[2] = char(0x80 | (g & 0x3F));
        put(s, b, 3);
    }
}

int32_t sgr_foreground(uint8_t colour)
{
    const uint8_t a = tty_ansi_colour(colour);
    return a < 8 ? 30 + a : 90 + (a - 8);
}

int32_t sgr_background(uint8_t colour)
{
    const uint8_t a = tty_ansi_colour(colour);
    return a < 8 ? 40 + a : 100 + (a - 8);
}

bool same_cell(const tty_cell& a, const tty_cell& b)
{
    return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg;
}

}  // namespace

uint8_t tty_ansi_colour(uint8_t colour) { return ansi_of_colour[colour & 0x0F]; }

uint8_t tty_program_colour(uint8_t ansi)
{
    for (uint8_t c = 0; c < 16; ++c) {
        if (ansi_of_colour[c] == (ansi & 0x0F)) return c;
    }
    return 0;
}

void tty_fit_picture(int32_t cols, int32_t rows, int32_t cell_w, int32_t cell_h, uint8_t kind,
                     tty_fit* fit)
{
    cols = clamp32(cols, 1, TTY_MAX_COLS);
    rows = clamp32(rows, 1, TTY_MAX_ROWS);
    if (cell_w <= 0 || cell_h <= 0) {
        cell_w = 1;
        cell_h = 2;
    }
    // width * cell_w : height * cell_h = 4 : 3, the whole height first.
    int32_t height = rows;
    int32_t width = round_div(int64_t(height) * 4 * cell_h, int64_t(3) * cell_w);
    if (width > cols) {
        width = cols;
        height = clamp32(round_div(int64_t(width) * 3 * cell_w, int64_t(4) * cell_h), 1, rows);
    }
    width = clamp32(width, 1, cols);
    fit->cols = int16_t(cols);
    fit->rows = int16_t(rows);
    fit->width = int16_t(width);
    fit->height = int16_t(height);
    fit->left = int16_t((cols - width) / 2);
    fit->top = int16_t((rows - height) / 2);
    fit->dots_x = kind == TTY_BRAILLE ? 2 : 1;
    fit->dots_y = kind == TTY_BRAILLE ? 4 : 2;
}

void tty_fit_whole(int32_t cols, int32_t rows, uint8_t kind, tty_fit* fit)
{
    cols = clamp32(cols, 1, TTY_MAX_COLS);
    rows = clamp32(rows, 1, TTY_MAX_ROWS);
    fit->cols = fit->width = int16_t(cols);
    fit->rows = fit->height = int16_t(rows);
    fit->left = fit->top = 0;
    fit->dots_x = kind == TTY_BRAILLE ? 2 : 1;
    fit->dots_y = kind == TTY_BRAILLE ? 4 : 2;
}

void tty_encode_cells(const uint8_t* pixels, int16_t width, int16_t height, const tty_fit& fit,
                      uint8_t kind, tty_cell* cells)
{
    const int32_t dots_w = int32_t(fit.width) * fit.dots_x, dots_h = int32_t(fit.height) * fit.dots_y;
    dot_edges(dots_w, width, grid.x0, grid.x1);
    dot_edges(dots_h, height, grid.y0, grid.y1);
    for (int32_t cy = 0; cy < fit.height; ++cy) {
        for (int32_t cx = 0; cx < fit.width; ++cx) {
            tty_cell& cell = cells[cy * fit.width + cx];
            if (kind == TTY_BRAILLE) {
                uint32_t hist[16] = {0};
                uint8_t bits = 0;
                for (int32_t i = 0; i < 2; ++i) {
                    for (int32_t j = 0; j < 4; ++j) {
                        if (count_dot(pixels, width, cx * 2 + i, cy * 4 + j, hist))
                            bits |= braille_bit[i][j];
                    }
                }
                cell.bg = 0;
                cell.fg = bits ? main_colour(hist) : 0;
                cell.glyph = bits ? uint16_t(GLYPH_BRAILLE + bits) : uint16_t(GLYPH_SPACE);
            } else {
                uint8_t half[2];
                for (int32_t j = 0; j < 2; ++j) {
                    uint32_t hist[16] = {0};
                    count_dot(pixels, width, cx, cy * 2 + j, hist);
                    half[j] = main_colour(hist);
                }
                // The background stays black wherever it can, so that runs of
                // cells share one colour setting.
                if (half[0] == half[1]) {
                    cell = {GLYPH_SPACE, 0, half[0]};
                } else if (half[1] == 0) {
                    cell = {GLYPH_UPPER_HALF, half[0], 0};
                } else if (half[0] == 0) {
                    cell = {GLYPH_LOWER_HALF, half[1], 0};
                } else {
                    cell = {GLYPH_UPPER_HALF, half[0], half[1]};
                }
            }
        }
    }
}

size_t tty_emit_cells(const tty_cell* before, const tty_cell* now, const tty_fit& fit, bool full,
                      char* out, size_t cap)
{
    sink s = {out, cap, 0, false};
    int32_t cur_row = -1, cur_col = -1;  // the terminal's cursor, -1 unknown
    int32_t fg = -1, bg = -1;            // the colours set, -1 unknown
    if (full) {
        // Attributes off, a black background, and the screen cleared to it.
        put(&s, "\x1b[0;40m\x1b[2J", 11);
        bg = 0;
    }
    const tty_cell blank = {GLYPH_SPACE, 0, 0};
    for (int32_t cy = 0; cy < fit.height && !s.full; ++cy) {
        for (int32_t cx = 0; cx < fit.width; ++cx) {
            const int32_t i = cy * fit.width + cx;
            const tty_cell& c = now[i];
            if (same_cell(c, full ? blank : before[i])) continue;
            const int32_t row = fit.top + cy, col = fit.left + cx;
            if (row != cur_row || col < cur_col || cur_col < 0) {
                put(&s, "\x1b[", 2);
                put_number(&s, row + 1);
                put(&s, ";", 1);
                put_number(&s, col + 1);
                put(&s, "H", 1);
            } else if (col > cur_col) {
                put(&s, "\x1b[", 2);
                if (col - cur_col > 1) put_number(&s, col - cur_col);
                put(&s, "C", 1);
            }
            const bool need_fg = c.glyph != GLYPH_SPACE && c.fg != fg;
            const bool need_bg = c.bg != bg;
            if (need_fg || need_bg) {
                put(&s, "\x1b[", 2);
                if (need_fg) put_number(&s, sgr_foreground(c.fg));
                if (need_fg && need_bg) put(&s, ";", 1);
                if (need_bg) put_number(&s, sgr_background(c.bg));
                put(&s, "m", 1);
                if (need_fg) fg = c.fg;
                bg = c.bg;
            }
            put_glyph(&s, c.glyph);
            cur_row = row;
            // Past the last column the cursor waits to wrap: its place is
            // not to be trusted.
            cur_col = col + 1 < fit.cols ? col + 1 : -1;
        }
    }
    return s.full ? size_t(TTY_EMIT_OVERFLOW) : s.len;
}

void tty_hide_text(const display_frame& frame, const uint8_t* pixels, uint8_t* out)
{
    const int32_t w = frame.width, h = frame.height;
    std::memcpy(out, pixels, size_t(w) * size_t(h));
    if (!frame.text_marks) return;
    for (int k = 0; k < FRAME_TEXT_RUNS; ++k) {
        const display_text_run& r = frame.runs[k];
        if (!r.live) continue;
        const uint8_t mark = uint8_t(k + 1);
        const int32_t x0 = clamp32(r.left, 0, w - 1), x1 = clamp32(r.right, 0, w - 1);
        const int32_t y0 = clamp32(r.top, 0, h - 1), y1 = clamp32(r.bottom, 0, h - 1);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                const int32_t i = y * w + x;
                const uint8_t fb = frame.pixels[i] & 0x0F;
                if (frame.text_marks[i] == mark && fb == r.colour && pixels[i] == fb) out[i] = 0;
            }
        }
    }
}

uint16_t tty_text_glyph(uint8_t c)
{
    if (c >= 32 && c <= 126) return c;
    if (c == 0xF8) return 0x00B0;  // the degree sign
    return GLYPH_SPACE;
}

void tty_place_text(const tty_fit& fit, int16_t width, int16_t height, const display_text_run* runs,
                    int count, const tty_area& cursor, tty_cell* cells)
{
    if (width <= 0 || height <= 0) return;
    // The cell of a framebuffer pixel's column and row.
    const auto cell_col = [&](int32_t px) {
        return fit.left + int32_t(int64_t(clamp32(px, 0, width - 1)) * fit.width / width);
    };
    const auto cell_row = [&](int32_t py) {
        return fit.top + int32_t(int64_t(clamp32(py, 0, height - 1)) * fit.height / height);
    };
    // The texts to write, in the order they were drawn.
    int order[FRAME_TEXT_RUNS];
    int n = 0;
    for (int i = 0; i < count && n < FRAME_TEXT_RUNS; ++i) {
        const display_text_run& r = runs[i];
        if (!r.live || (r.colour & 0x0F) == 0 || r.length == 0) continue;
        int j = n++;
        for (; j > 0 && runs[order[j - 1]].serial > r.serial; --j) order[j] = order[j - 1];
        order[j] = i;
    }
    int32_t kc0 = 1, kc1 = 0, kr0 = 1, kr1 = 0;  // the cells the cursor meets
    if (cursor.left <= cursor.right && cursor.top <= cursor.bottom && cursor.right >= 0 &&
        cursor.bottom >= 0 && cursor.left < width && cursor.top < height) {
        kc0 = cell_col(cursor.left);
        kc1 = cell_col(cursor.right);
        kr0 = cell_row(cursor.top);
        kr1 = cell_row(cursor.bottom);
    }
    struct row_span {
        int32_t row, c0, c1;  // cells c0..c1 - 1 of the row
    };
    row_span taken[FRAME_TEXT_RUNS];  // the rows the 8x8 texts took
    int n_taken = 0;
    for (int o = 0; o < n; ++o) {
        const display_text_run& r = runs[order[o]];
        const int32_t len = r.length;
        int32_t col, row;
        if (r.kind == TEXT_FONT) {
            col = cell_col(r.x);
            row = cell_row(r.y + (r.cell_h ? r.cell_h : 8) / 2);
        } else {
            col = cell_col((int32_t(r.left) + r.right) / 2) - len / 2;
            row = cell_row((int32_t(r.top) + r.bottom) / 2);
        }
        if (col + len > fit.cols) col = fit.cols - len;
        if (col < 0) col = 0;
        const int32_t end = col + len < fit.cols ? col + len : fit.cols;
        if (r.kind == TEXT_FONT) {
            for (int t = 0; t < n_taken && row < fit.rows; ++t) {
                if (taken[t].row == row && taken[t].c0 < end && col < taken[t].c1) {
                    ++row;
                    t = -1;  // look again at the new row
                }
            }
            if (row < fit.rows) taken[n_taken++] = row_span{row, col, end};
        }
        if (row < 0 || row >= fit.rows) continue;
        for (int32_t c = col; c < end; ++c) {
            const uint8_t ch = uint8_t(r.text[c - col]);
            const uint16_t g =
                r.kind == TEXT_STROKE && ch >= 0x80 ? uint16_t(GLYPH_SPACE) : tty_text_glyph(ch);
            const bool under_cursor = row >= kr0 && row <= kr1 && c >= kc0 && c <= kc1;
            if (under_cursor)
                cells[row * fit.cols + c] = tty_cell{g, 0, 15};
            else
                cells[row * fit.cols + c] =
                    tty_cell{g, uint8_t(g == GLYPH_SPACE ? 0 : r.colour & 0x0F), 0};
        }
    }
}

int tty_decode_mouse(const uint8_t* in, int n, tty_mouse_report* r)
{
    static const char intro[] = "\x1b[<";
    for (int i = 0; i < 3; ++i) {
        if (i >= n) return 0;
        if (in[i] != uint8_t(intro[i])) return -1;
    }
    enum : int { LONGEST = 32 };  // "ESC [ <" and three numbers of up to 8 digits
    int32_t v[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int field = 0;
    for (int i = 3; i < n; ++i) {
        if (i >= LONGEST) return -1;
        const uint8_t c = in[i];
        if (c >= '0' && c <= '9') {
            if (digits[field] >= 8) return -1;
            v[field] = v[field] * 10 + (c - '0');
            ++digits[field];
        } else if (c == ';') {
            if (field == 2) return -1;
            ++field;
        } else if (c == 'M' || c == 'm') {
            if (field != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return -1;
            r->code = uint16_t(v[0] > 0xFFFF ? 0xFFFF : v[0]);
            r->col = int16_t(clamp32(v[1], 1, 32767));
            r->row = int16_t(clamp32(v[2], 1, 32767));
            r->release = c == 'm';
            return i + 1;
        } else {
            return -1;
        }
    }
    return n >= LONGEST ? -1 : 0;
}

void tty_pixel_of_cell(const tty_fit& fit, int16_t width, int16_t height, int32_t col, int32_t row,
                       int16_t* x, int16_t* y)
{
    const int64_t cx = int64_t(col) - 1 - fit.left, cy = int64_t(row) - 1 - fit.top;
    const int64_t px = (2 * cx + 1) * width / (2 * int64_t(fit.width));
    const int64_t py = (2 * cy + 1) * height / (2 * int64_t(fit.height));
    *x = int16_t(px < 0 ? 0 : px >= width ? width - 1 : px);
    *y = int16_t(py < 0 ? 0 : py >= height ? height - 1 : py);
}
