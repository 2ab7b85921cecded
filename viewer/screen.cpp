// The screen layout drawn at start-up, and again for a native screen's new
// size.
#include "viewer/screen.h"

#include <cstring>

#include "pc/display.h"
#include "pc/graphics.h"

quit_box_edges quit_box;

enum : int16_t { CAPTION_KEPT = 132 };  // the caption buffer of start-up

struct screen_state {
    char caption[CAPTION_KEPT];  // the caption drawn last, for draw_screen_furniture
    int16_t ticks;               // the steps draw_step_ticks drew ticks for; 0 none
};
static screen_state screen;

// The terminal's character cell where the display writes the texts as its
// own characters (0 x 0 elsewhere).
static bool terminal_cells(int16_t* width, int16_t* height)
{
    display_text_cell(width, height);
    return *width > 0 && *height > 0;
}

int16_t text_factor()
{
    int16_t w, h;
    if (terminal_cells(&w, &h)) return 1;
    const int32_t k = 1 + (int32_t(getmaxy()) + 1) / 600;
    return static_cast<int16_t>(k < 1 ? 1 : k > GR_TEXT_SIZE_MAX ? GR_TEXT_SIZE_MAX : k);
}

int16_t text_cell_width() { return textwidth("M"); }

int16_t text_cell_height() { return textheight("M"); }

int16_t strip_height()
{
    // At least the font's own cell and the text's: on the classic screens
    // maxy / 24 is 19, 14 and 8 already; on a small native screen (a
    // terminal's dots) it may be less.
    const int16_t h = static_cast<int16_t>(getmaxy() / 24);
    int16_t least = text_cell_height();
    if (least < 8) {
        least = 8;
    }
    return h > least ? h : least;
}

void set_screen_text()
{
    int16_t w, h;
    if (terminal_cells(&w, &h)) {
        setusercharsize(w, 8, h, 8);
        settextstyle(GR_DEFAULT_FONT, GR_HORIZ_DIR, GR_USER_CHAR_SIZE);
        return;
    }
    settextstyle(GR_DEFAULT_FONT, GR_HORIZ_DIR, text_factor());
}

enum : int16_t { TIME_TEXT_MAX = 79 };  // characters of a time text at most

int16_t caption_top()
{
    // The strip below the frame: rows maxy - h + 1 .. maxy.  Where maxy - 16
    // lies above it (the 350- and 200-line screens), the caption would stand
    // partly or wholly in the drawing viewport, whose first clearing erases
    // it: it is centred in the strip instead (rows 339 and 192).
    const int16_t maxy = getmaxy(), cell = text_cell_height();
    const int16_t strip_top = static_cast<int16_t>(maxy - strip_height() + 1);
    if (maxy - 2 * cell >= strip_top) return static_cast<int16_t>(maxy - 2 * cell);
    return static_cast<int16_t>(strip_top + (strip_height() - cell) / 2);
}

void draw_caption(const char* caption)
{
    // The caption is kept as drawn (at most the start-up buffer's 131
    // characters), for a screen drawn again.
    std::strncpy(screen.caption, caption, sizeof screen.caption - 1);
    screen.caption[sizeof screen.caption - 1] = '\0';
    outtextxy(text_cell_width(), caption_top(), caption);
}

void draw_frame()
{
    int16_t maxx = getmaxx();
    int16_t maxy = getmaxy();
    int16_t h = strip_height();
    int16_t top = static_cast<int16_t>(h - 1);
    int16_t bottom = static_cast<int16_t>(maxy - h);
    moveto(0, top);
    lineto(0, bottom);
    lineto(maxx, bottom);
    lineto(maxx, top);
    lineto(0, top);
}

// The icon's points are relative to the quit box's top left corner.
static void icon_move(int x, int y)
{
    moveto(static_cast<int16_t>(quit_box.quit_left + x), static_cast<int16_t>(quit_box.quit_top + y));
}

static void icon_line(int x, int y)
{
    lineto(static_cast<int16_t>(quit_box.quit_left + x), static_cast<int16_t>(quit_box.quit_top + y));
}

void draw_quit_box()
{
    int16_t maxx = getmaxx();
    int16_t maxy = getmaxy();
    int16_t h = strip_height();
    int16_t w = static_cast<int16_t>((maxx - 1) / 35);
    quit_box.quit_left = static_cast<int16_t>(maxx - 2 - w);
    quit_box.quit_right = static_cast<int16_t>(quit_box.quit_left + w);
    quit_box.quit_top = static_cast<int16_t>(maxy - h + 1);
    quit_box.quit_bottom = static_cast<int16_t>(quit_box.quit_top + h - 4);

    moveto(quit_box.quit_left, quit_box.quit_top);
    lineto(quit_box.quit_left, quit_box.quit_bottom);
    lineto(quit_box.quit_right, quit_box.quit_bottom);
    lineto(quit_box.quit_right, quit_box.quit_top);
    lineto(quit_box.quit_left, quit_box.quit_top);

    // The icon, relative to the box's top left corner: a bar bent down at both
    // ends with bevelled corners, and an arrow head pointing down at the lower
    // end of its left stroke.  On 640x480, t is 11 and u is 13; the bevels
    // and the arrow head grow with the text (k times theirs) as far as the
    // box is wide enough for them (a ninth of its width).
    int16_t t = static_cast<int16_t>((3 * (h - 4)) / 4);
    int16_t u = static_cast<int16_t>((3 * w) / 4);
    int16_t k = text_factor();
    if (k > w / 9) {
        k = static_cast<int16_t>(w / 9 > 1 ? w / 9 : 1);
    }
    icon_move(4 * k, t);
    icon_line(4 * k, 4 * k);
    icon_line(6 * k, 2 * k);
    icon_line(u - 2 * k, 2 * k);
    icon_line(u, 4 * k);
    icon_line(u, t);
    icon_move(6 * k, t - 2 * k);
    icon_line(4 * k, t);
    icon_line(2 * k, t - 2 * k);
}

void set_drawing_viewport()
{
    int16_t maxx = getmaxx();
    int16_t maxy = getmaxy();
    int16_t h = strip_height();
    setviewport(1, h, static_cast<int16_t>(maxx - 1), static_cast<int16_t>(maxy - 1 - h), 1);
}

// The time text on the strip: the columns of the one shown last.
struct strip_time_text {
    int16_t left, right;  // screen columns; right < left: none shown
};
static strip_time_text strip_time = {0, -1};

static const uint8_t TICK_COLOUR = 7;   // light grey, like the help text
static const uint8_t TIME_COLOUR = 15;  // as the caption

void draw_step_ticks(int16_t n)
{
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    strip_time.left = 0;
    strip_time.right = -1;
    screen.ticks = n > 0 ? n : 0;
    if (n <= 0) return;
    const uint8_t colour = static_cast<uint8_t>(getcolor());
    setcolor(TICK_COLOUR);
    // Three rows at the bottom of the strip (3k on a screen whose text is k
    // times its size): below the pointer's arrow on the 480- and 350-line
    // screens, below the quit box on all three.
    const int16_t top = static_cast<int16_t>(maxy - 3 * text_factor() + 1);
    for (int32_t k = 0; k < n; ++k) {
        const int16_t x = static_cast<int16_t>((k * int32_t(maxx) + n - 1) / n);
        moveto(x, top);
        lineto(x, maxy);
    }
    setcolor(colour);
}

// The time text stands on the caption's row, at its other end.
static int16_t time_row() { return caption_top(); }

void draw_step_time(const char* text)
{
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    const int16_t y = time_row();
    const int16_t cw = text_cell_width(), ch = text_cell_height();
    const int16_t end = static_cast<int16_t>(quit_box.quit_left - cw);  // one cell before the box
    setviewport(0, 0, maxx, maxy, 0);
    setfillstyle(0, 0);
    if (strip_time.right >= strip_time.left)
        bar(strip_time.left, y, strip_time.right, static_cast<int16_t>(y + ch - 1));
    strip_time.right = -1;
    size_t n = strlen(text);
    const size_t room = end > 2 * cw ? static_cast<size_t>((end - cw) / cw) : 0;
    if (n > room) n = room;
    if (n > 0) {
        char shown[TIME_TEXT_MAX + 1];
        if (n > TIME_TEXT_MAX) n = TIME_TEXT_MAX;
        memcpy(shown, text, n);
        shown[n] = '\0';
        const int16_t left = static_cast<int16_t>(end - cw * static_cast<int16_t>(n));
        bar(left, y, static_cast<int16_t>(end - 1), static_cast<int16_t>(y + ch - 1));
        setcolor(TIME_COLOUR);
        outtextxy(left, y, shown);
        strip_time.left = left;
        strip_time.right = static_cast<int16_t>(end - 1);
    }
    set_drawing_viewport();
}

void draw_screen_furniture()
{
    set_screen_text();
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setcolor(15);
    char caption[CAPTION_KEPT];
    std::memcpy(caption, screen.caption, sizeof caption);
    draw_caption(caption);
    draw_frame();
    draw_quit_box();
    if (screen.ticks > 0) draw_step_ticks(screen.ticks);
    strip_time.right = -1;  // no time text on the new screen yet
    set_drawing_viewport();
}
