// The graphics library that orbview draws with: the exact set of operations the
// viewer uses, over an 8-bit indexed framebuffer of the chosen mode's size with
// the 16 standard colours.  Drawing only changes the framebuffer; initgraph
// hands it to the display (pc/display.h), which shows it whenever the program
// polls for input.
//
// Coordinates are viewport coordinates: relative to the viewport's top-left
// corner, cut at its edges when the viewport was set with clip 1.
#pragma once
#include <cstdint>

#include "pc/frame.h"

// Drivers and modes that start-up passes to initgraph.
enum : int16_t {
    GR_DRIVER_DETECT = 0,  // picks VGA, 640x480
    GR_DRIVER_CGA = 1,
    GR_DRIVER_EGA = 3,
    GR_DRIVER_VGA = 9,
    GR_DRIVER_NATIVE = 11,  // the display's own pixels, square, at whatever size it has
};
enum : int16_t {
    GR_MODE_CGA_HI = 4,  // 640x200
    GR_MODE_EGA_HI = 1,  // 640x350
    GR_MODE_VGA_HI = 2,  // 640x480
    GR_MODE_NATIVE = 0,  // with GR_DRIVER_NATIVE
};

// Results of graphresult.
enum : int16_t {
    GR_OK = 0,
    GR_NO_DISPLAY = -2,     // no X server or Wayland compositor to open a window on
    GR_INVALID_MODE = -10,  // a driver/mode pair the machine does not have
    GR_WINDOW_FAILED = -3,  // the window system refused the window
    GR_NO_MEMORY = -5,      // no memory for a framebuffer of the display's size
};

// The 16 standard colour indices.
enum : uint8_t {
    GR_BLACK,
    GR_BLUE,
    GR_GREEN,
    GR_CYAN,
    GR_RED,
    GR_MAGENTA,
    GR_BROWN,
    GR_LIGHTGRAY,
    GR_DARKGRAY,
    GR_LIGHTBLUE,
    GR_LIGHTGREEN,
    GR_LIGHTCYAN,
    GR_LIGHTRED,
    GR_LIGHTMAGENTA,
    GR_YELLOW,
    GR_WHITE,
};

struct viewport_settings {
    int16_t left, top, right, bottom;  // screen coordinates, inclusive
    int16_t clip;                      // 1: drawing is cut at the rectangle
};

// Called by start-up once: opens graphics on the display chosen before
// (display_choose: the window unless another was chosen).  *driver 0 detects (VGA);
// afterwards *driver and *mode hold what was chosen.  path is ignored (there are
// no driver files).  The screen starts black, the viewport is the whole screen,
// the colour is 15 (the mode's highest), write mode copy, the text at its
// own size.  GR_DRIVER_NATIVE: the screen is as large as the display makes
// it (the window's drawable, the terminal's dot grid, the headless display's
// chosen size; display_size), held within FRAME_MAX_WIDTH x FRAME_MAX_HEIGHT
// and at least GR_NATIVE_MIN_WIDTH x GR_NATIVE_MIN_HEIGHT, with square pixels.
void initgraph(int16_t* driver, int16_t* mode, const char* path);
enum : int16_t {
    GR_NATIVE_MIN_WIDTH = 64,
    GR_NATIVE_MIN_HEIGHT = 48,
};
// Called by start-up right after initgraph: GR_OK or the failure code.
int16_t graphresult();
// Called by start-up on a failed initgraph: a text that tells the user what is missing.
const char* grapherrormsg(int16_t code);
// Called by start-up at the end of the run: closes the window.
void closegraph();
// Called by the globe's view set-up, the screen layout and the picture of
// the screen: true while the screen is a GR_DRIVER_NATIVE one.
bool graphics_native();
// Called by the view loop once a pass: on a native screen whose display
// changed its size since (a window resized or put in full screen, a
// terminal resized), the framebuffer takes the new size: all black, the
// viewport the whole screen, no texts on it, colour and write mode as they
// were.  Returns true then; false when nothing changed (or no memory for the
// new size: the screen keeps its size).
bool graphics_follow_display();

// Called by start-up, the screen layout, the pointer, the view set-up and the
// loop's time selection: the largest screen coordinates, 639x479, 639x349 or
// 639x199, or the native screen's (-1 while graphics are closed).
int16_t getmaxx();
int16_t getmaxy();

// Called by start-up (the drawing viewport) and by the pointer around every
// drawing of its arrow; moves the current position to the new (0, 0).
void setviewport(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t clip);
// Called by init_view_geometry once, after start-up set the drawing viewport.
void getviewsettings(viewport_settings* vp);
// Called by the view loop and set_view: fills the viewport with colour 0 and
// moves the current position to (0, 0).
void clearviewport();

// Called by the screen layout, the pointer, draw_globe and the loop's help and
// status text: the current position and lines.  lineto draws from the current
// position in the current colour and write mode and moves the position; a
// lineto to the current position plots one pixel.
void moveto(int16_t x, int16_t y);
void lineto(int16_t x, int16_t y);
// Called by the globe's data pass for a run of records: n lines, each
// setcolor(colour), moveto(x0, y0) and lineto(x1, y1).  Leaves every pixel,
// the colour and the current position as those calls one after another
// would, and costs far less for the short lines a coast is made of: the
// clip is found once, a line of one pixel or none inside it is its two
// ends, and one wholly inside it is walked without the cutting.
struct line_segment {
    int16_t x0, y0, x1, y1;  // viewport coordinates
    int16_t colour;          // setcolor's argument
};
void line_segments(const line_segment* lines, int32_t n);
// Called by tests: the current position.
int16_t getx();
int16_t gety();
// Called by draw_globe for every record drawn, by the pointer and the loop's
// text: a data record's colour byte arrives unchanged; low 4 bits used.
void setcolor(int16_t colour);
// Called by tests: the current colour.
int16_t getcolor();
// Called by the pointer around its arrow: 0 copy, 1 exclusive-or (lines only).
void setwritemode(int16_t mode);

// Called by draw_globe: fills use the fill colour (the pattern is ignored: 0 is
// the empty pattern, which paints the fill colour).
void setfillstyle(int16_t pattern, int16_t colour);
// Called by draw_globe to blank the disc: a filled ellipse in the fill colour,
// outlined in the current colour.
void fillellipse(int16_t x, int16_t y, int16_t rx, int16_t ry);
// Called by the globe's land fill, which stays inside the disc the globe
// painted: for the viewport rows first .. first + count - 1, the columns
// left[i]..right[i] (viewport coordinates) that fillellipse(x, y, rx, ry)
// covers in row first + i, clipped to the clip rectangle; left[i] > right[i]
// where it covers nothing of the row.
void fillellipse_rows(int16_t x, int16_t y, int16_t rx, int16_t ry, int16_t first, int16_t count,
                      int16_t* left, int16_t* right);
// Called by the globe's land fill: the n runs left[k]..right[k] of viewport
// rows row[k] in the fill colour, clipped; as n bars one row high would
// leave them.
void fill_runs(const int16_t* row, const int16_t* left, const int16_t* right, int32_t n);
// The outline of a circle in the current colour (draw_globe draws its rings
// with circles, below).
void circle(int16_t x, int16_t y, int16_t r);
// Called by draw_globe, whose disc in a colour of its own stays inside the
// rim: the vertical radius that circle(x, y, r) draws with on this screen
// (r itself on the 480-line screen).
int16_t circle_ry(int16_t r);
// Called by draw_globe for the rim and its erasing rings together: n circles
// about one centre, circle k in colours[k] (low 4 bits used), leaving every
// pixel as n calls of setcolor and circle in that order would, and the colour
// at the last one's.  Drawn row by row, so each row is visited once.
void circles(int16_t x, int16_t y, const int16_t* radii, const uint8_t* colours, int16_t n);
// Called by the view loop under its help and status text: fills the
// rectangle from (left, top) to (right, bottom), viewport coordinates and
// both corners included, in the fill colour, clipped; no outline, and the
// current position stays.
void bar(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Called by the screen layout: the text font and its size from now on.  font
// 0 (the 8x8 font) and direction 0 (left to right) are the only ones;
// charsize 1..10 draws each pixel of a glyph as charsize x charsize pixels,
// in cells of 8 * charsize (above 10 is taken as 10); charsize 0 draws in
// the cells setusercharsize sets (8x8 until it is called).
enum : int16_t {
    GR_DEFAULT_FONT = 0,
    GR_HORIZ_DIR = 0,
    GR_USER_CHAR_SIZE = 0,
    GR_TEXT_SIZE_MAX = 10,
};
void settextstyle(int16_t font, int16_t direction, int16_t charsize);
// The cells of charsize 0: 8 * multx / divx pixels across and
// 8 * multy / divy down, each held within 1..80 (a divisor of 0 counts as
// 1).  A glyph is stretched or shrunk to its cell, a cell pixel lit where
// any of the glyph's pixels under it is.
void setusercharsize(int16_t multx, int16_t divx, int16_t multy, int16_t divy);
// The height and width in pixels that outtext would draw s with.
int16_t textheight(const char* s);
int16_t textwidth(const char* s);

// Called by start-up for the caption (outtextxy) and by the loop for the help
// and status lines (outtext): the 8x8 text font (code page 437 layout) at the
// size settextstyle set, left- and top-justified at the position.  outtext
// moves the current position right by a cell per character.  Each is kept as
// a text on the screen (pc/frame.h) until a fill covers it.
void outtext(const char* s);
void outtextxy(int16_t x, int16_t y, const char* s);

// Called by the stroke-font labels around the strokes of each text: the
// lines drawn between the two calls are the text's (text, code page 437),
// which a display that writes characters (the terminal) writes instead of
// its strokes.  The drawing itself is the same either way.
void graphics_text_begin(const char* text);
void graphics_text_end();

// For the picture files and tests: the framebuffer, one colour index per
// pixel, (getmaxx()+1) bytes per row.  getpixel_screen reads a screen pixel
// (not viewport), 0 outside the screen.
const uint8_t* graphics_framebuffer();
uint8_t getpixel_screen(int16_t x, int16_t y);
// Called by tests: the frame handed to the display (pc/frame.h), its texts
// on the screen among it.
const display_frame* graphics_frame();
// Called by tests: the frame's generation (pc/frame.h), bumped by every
// drawing operation, so that the display shows the picture again only when it
// changed since the last showing.
uint32_t graphics_generation();
