// The label file reader and the stroke-font drawing of labels.
//
// The reader works like the globe data reader: the 6-byte header through the
// stream, the record block in one direct read past the stream's read-ahead,
// then the stream sought to just after the block.
//
// The drawing is 16-bit two's-complement arithmetic throughout: every sum,
// difference and product keeps its low 16 bits (add16, sub16, mul16), every
// division truncates toward zero and every right shift of a signed value is
// arithmetic.  Directions are in 1/64 pixel per cell unit and the character
// advance in quarter pixels, which is what the shifts by 6 and by 2 undo.
#include "lldata/labels.h"

#include <cstring>

#include "lldata/lldata.h"
#include "pc/graphics.h"

static const unsigned char LABEL_MAGIC[4] = {0x6C, 0x6C, 0x4C, 0x42};  // "llLB"
static const int32_t LABEL_BYTES = 34;
// Anchors further apart than this (pixels) would overflow the 16-bit products.
static const int16_t TEXT_REACH = 4096;
static const int16_t GLYPH_CODES = 128;  // the offset table serves codes 0..127

int16_t ll_read_label_file(FILE* stream, ll_label* block, int16_t max)
{
    unsigned char magic[4];
    unsigned char count_bytes[2];
    bool header_ok = fread(magic, 1, 4, stream) == 4 && memcmp(magic, LABEL_MAGIC, 4) == 0 &&
                     fread(count_bytes, 2, 1, stream) == 1;
    int16_t count = 0;
    if (header_ok) {
        count = (int16_t)(uint16_t)(count_bytes[0] | (count_bytes[1] << 8));
        // A file without labels is a good file; too many get no message of
        // their own.
        header_ok = count >= 0 && count < max;
    }
    if (!header_ok) {
        // The system's text is that of whatever error was recorded last.
        perror("ll_read_label_file: bad or missing header");
        ll_fail();
        return -1;
    }

    if (!ll_read_records(stream, block, (int32_t)count * LABEL_BYTES, "ll_read_label_file")) {
        return -1;
    }
    return count;
}

// 16-bit two's-complement operations: the exact result cut to its low 16 bits.
static int16_t low16(int32_t v) { return (int16_t)(uint16_t)(uint32_t)v; }

static int16_t add16(int16_t a, int16_t b) { return low16((int32_t)a + b); }

static int16_t sub16(int16_t a, int16_t b) { return low16((int32_t)a - b); }

static int16_t mul16(int16_t a, int16_t b) { return low16((int32_t)a * b); }

// Arithmetic right shift of a 16-bit value.
static int16_t sar16(int16_t v, int n) { return (int16_t)(v >> n); }

void ll_draw_char(int16_t x, int16_t y, int16_t ux, int16_t uy, int16_t vx, int16_t vy, char ch,
                  const uint8_t* glyphs, const uint16_t* offsets)
{
    // Codes 128..255 would index the offset table below its start: they have
    // no glyph, and in a text they leave an empty cell.
    const uint8_t code = (uint8_t)ch;
    if (code >= GLYPH_CODES) return;
    const uint8_t* g = glyphs + offsets[code];
    const uint8_t strokes = *g++;

    // The cell's centre, 8 units right of and 8 up from its lower left corner;
    // points are placed relative to it as dc columns right and dr rows up.
    const int16_t cx = add16(x, sar16(add16(mul16(8, ux), mul16(8, vx)), 6));
    const int16_t cy = add16(y, sar16(add16(mul16(8, uy), mul16(8, vy)), 6));

    for (unsigned s = 0; s < strokes; s++) {
        // The length counts its own byte: a stroke of length 2 is one point,
        // a move and no line.
        const uint8_t len = *g++;
        for (unsigned k = 1; k < len; k++) {
            const uint8_t p = *g++;
            const int16_t dc = (int16_t)((p & 15) - 8);
            const int16_t dr = (int16_t)(8 - (p >> 4));
            const int16_t X = add16(cx, sar16(add16(mul16(dc, ux), mul16(dr, vx)), 6));
            const int16_t Y = add16(cy, sar16(add16(mul16(dc, uy), mul16(dr, vy)), 6));
            if (k == 1)
                moveto(X, Y);
            else
                lineto(X, Y);
        }
    }
}

static bool within_reach(int16_t d) { return d >= -TEXT_REACH && d <= TEXT_REACH; }

void ll_draw_text(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                  const char* text, const uint8_t* glyphs, const uint16_t* offsets)
{
    if (text[0] == 0) return;
    const size_t n = strlen(text);

    const int16_t base_x = sub16(x2, x0), base_y = sub16(y2, y0);
    const int16_t up_x = sub16(x1, x0), up_y = sub16(y1, y0);
    if (!within_reach(base_x) || !within_reach(base_y) || !within_reach(up_x) || !within_reach(up_y))
        return;

    // Within reach, 4 times a difference fits 16 bits, and so does 1.75 times
    // the advance.  n divides in full width: a 16-bit count of a long text
    // could come out 0.
    const int16_t sx = low16((int32_t)((int64_t)mul16(4, base_x) / (int64_t)n));
    const int16_t sy = low16((int32_t)((int64_t)mul16(4, base_y) / (int64_t)n));
    const int16_t vx = mul16(4, up_x), vy = mul16(4, up_y);
    // The cell is 1.75 character pitches wide, each term truncated apart.
    const int16_t ux = add16(add16(sx, (int16_t)(sx / 2)), (int16_t)(sx / 4));
    const int16_t uy = add16(add16(sy, (int16_t)(sy / 2)), (int16_t)(sy / 4));

    int16_t ax = 0, ay = 0;     // quarter pixels from the start
    graphics_text_begin(text);  // the strokes below are this text's
    for (const char* c = text; *c != 0; c++) {
        ll_draw_char(add16(x0, sar16(ax, 2)), add16(y0, sar16(ay, 2)), ux, uy, vx, vy, *c, glyphs,
                     offsets);
        ax = add16(ax, sx);
        ay = add16(ay, sy);
    }
    graphics_text_end();
}

// The least height in rows of a label's cells; 0: as the anchors say.
static int16_t label_rows_min = 0;

void ll_set_label_rows_min(int16_t rows) { label_rows_min = rows; }

void ll_fit_label_top(int16_t x0, int16_t y0, int16_t* x1, int16_t* y1)
{
    if (label_rows_min <= 0) return;
    const int32_t ux = (int32_t)*x1 - x0, uy = (int32_t)*y1 - y0;
    const int32_t ax = ux < 0 ? -ux : ux, ay = uy < 0 ? -uy : uy;
    if (ay == 0 || ay < ax || ay >= label_rows_min) return;
    // rows / ay times as tall, at most three times.
    const int32_t num = label_rows_min < 3 * ay ? label_rows_min : 3 * ay;
    *x1 = (int16_t)(x0 + ux * num / ay);
    *y1 = (int16_t)(y0 + uy * num / ay);
}

bool ll_place_label(const ll_label& l, int16_t level, fx_xy* s0, fx_xy* s1, fx_xy* s2)
{
    const unsigned lv = (uint16_t)level, lo = l.levels >> 4, hi = l.levels & 15;
    if (lv < lo || lv > hi) return false;
    // All three anchors on the hemisphere that faces the eye.
    if (!fx_visible(l.start[0], l.start[1], l.start[2]) || !fx_visible(l.top[0], l.top[1], l.top[2]) ||
        !fx_visible(l.end[0], l.end[1], l.end[2]))
        return false;
    *s0 = fx_to_screen(l.start[0], l.start[1], l.start[2]);
    *s1 = fx_to_screen(l.top[0], l.top[1], l.top[2]);
    *s2 = fx_to_screen(l.end[0], l.end[1], l.end[2]);
    // An anchor at the overflow value has lost its direction: beside a
    // true anchor it lies beyond the text's reach, and three of them
    // alike would crowd the text onto a far-off point that is not the
    // label's.  Either way nothing shows, so the label is skipped before
    // it sets its colour.
    if (fx_overflowed(*s0) || fx_overflowed(*s1) || fx_overflowed(*s2)) return false;
    ll_fit_label_top(s0->x, s0->y, &s1->x, &s1->y);
    return true;
}

void ll_draw_labels(const ll_label* labels, int16_t count, int16_t level, const uint8_t* glyphs,
                    const uint16_t* offsets)
{
    for (int16_t i = 0; i < count; i++) {
        const ll_label& l = labels[i];
        fx_xy s0, s1, s2;
        if (!ll_place_label(l, level, &s0, &s1, &s2)) continue;
        setcolor(l.colour);
        // The text ends at its zero byte or at the end of the field, so a
        // record without a terminator reads nothing beyond itself.
        char text[sizeof l.text + 1];
        memcpy(text, l.text, sizeof l.text);
        text[sizeof l.text] = 0;
        ll_draw_text(s0.x, s0.y, s1.x, s1.y, s2.x, s2.y, text, glyphs, offsets);
    }
}
