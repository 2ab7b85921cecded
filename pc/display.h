// The monitor orbview's picture appears on: an SDL2 window that shows the
// framebuffer of pc/graphics.h scaled by a whole factor that fits the window
// (640x350 and 640x200 stretched to the 4:3 shape of a CRT), letterboxed in
// black, smoothly scaled down in a window smaller than 640x480; or a headless
// display that keeps the pixels and shows nothing.  The window is resizable;
// F11 and Alt+Enter in it toggle full screen (those keys never reach the
// program).
#pragma once
#include <cstdint>

// Called by a test (or a tool) once, before initgraph: no window is opened,
// the framebuffer is kept for the test to read.
void display_use_headless();
// Called by the viewer's loop: true on the headless display, where nobody can
// press a key or close a window.
bool display_is_headless();

// Called by start-up once, before initgraph, for -tty: the picture is drawn
// on the terminal of standard output with text cells (pc/tty_display.h)
// instead of a window; display_open then fails with GR_NO_DISPLAY only when
// standard output is no terminal.
void display_use_terminal();

// Called by initgraph: opens the window for a screen of width x height.
// Returns GR_OK or a graphresult failure code; no display at all (neither
// DISPLAY nor WAYLAND_DISPLAY) is GR_NO_DISPLAY, never a silent offscreen window.
int16_t display_open(int16_t width, int16_t height);
// Called by closegraph.
void display_close();

// Called whenever the program polls for input: shows the framebuffer if it
// changed since the last showing, handles window events, and, when neither
// this poll nor the one before it found input and nothing was drawn since the
// last poll, waits up to wait_ms for a window event, or for also_fd (a
// terminal; -1 none) to become readable, so that an idle program sleeps.
void display_pump(int wait_ms, int also_fd = -1);
// Called by services whose state changes with time alone (the mouse driver's
// shortest button hold): the next idle wait ends within ms.
void display_wake_within(int ms);
// Called by the console when it took bytes from the terminal: input came, so
// the next pump does not wait (the pass that answers it must not sleep first).
void display_note_input();

// Called by the mouse driver at every query: takes the window's events into
// the queues, never shows the picture and never waits, so that the hiding and
// showing of the cursor around a redraw do not put half-done pictures on the
// screen; the next display_pump shows what changed.
void display_pump_input();

// Called by the console whenever the program looks for a key: display_pump,
// and on the headless display the next group of the script (display_script).
void display_pump_keys(int wait_ms, int also_fd = -1);

// Called by the viewer's loop after each pump: true once the user has asked
// to close the window (the close button).
bool display_close_requested();
// Called by tools that only wait for any key (window_check): true once any
// key was pressed in the window since the last call.
bool display_take_any_key();

// Called by grapherrormsg for GR_NO_DISPLAY and GR_WINDOW_FAILED: what was
// missing, or the window system's own words, from the last display_open.
const char* display_error_text(int16_t code);

// Called by the console's terminal decoder for bytes that begin "ESC [ <":
// the length of the SGR mouse report at the start of in[0..n), queued as a
// pointer record in framebuffer pixels when the terminal display is open; 0
// when the report is still incomplete, -1 when the bytes are no mouse report.
int display_terminal_mouse(const uint8_t* in, int n);
// Called by the console on its ways out (exit, the signals that end or stop
// the program): gives the terminal display's terminal back (the normal
// screen, the cursor, no mouse reports, the settings as they were); nothing
// without it.  Safe in a signal handler.  The display takes the terminal
// again by itself at its next showing in the foreground, and redraws it all.
void display_terminal_release();

// Called by the console's terminal decoder for Ctrl+Z (byte 26): under the
// terminal display, with a shell's job control (the program's process group
// is not its session's), stops the program's group with SIGTSTP as the
// terminal's suspend key would (the console's raw mode turns that key off)
// and returns true once continued; false otherwise, and Ctrl+Z is a key.
bool display_terminal_suspend();

// Called by tests: how many times the window was shown since display_open
// (0 on the headless display), and the window's size in window pixels
// (false when no window is open).
uint32_t display_shown_count();
bool display_window_size(int* width, int* height);
// Called by tests: whether the window is in full screen now.
bool display_is_fullscreen();
// Called when showing and by tests: where the picture lies in a drawable of
// pixel_w x pixel_h window pixels: 640x480 times the largest whole factor
// that fits, centred; when none fits, the largest centred 4:3 rectangle, to
// be scaled down smoothly (*smooth).
void display_fit_picture(int pixel_w, int pixel_h, int* x, int* y, int* w, int* h, bool* smooth);

// Input from the window, one record per event, in arrival order.  The pump
// queues them in two queues: keys and text for the keyboard and console
// services, pointer movements and buttons for the mouse driver.  A full queue
// drops the newest records.
enum : uint8_t {
    DISPLAY_PAUSE = 0,     // script only: ends what one pump hands over
    DISPLAY_KEY_DOWN = 1,  // key, scancode, mod; repeat set for auto-repeat
    DISPLAY_KEY_UP,        // key, scancode, mod
    DISPLAY_TEXT,          // text: the UTF-8 text a key press produced
    DISPLAY_MOUSE_MOVE,    // x, y
    DISPLAY_BUTTON_DOWN,   // x, y, button (1 left, 2 middle, 3 right)
    DISPLAY_BUTTON_UP,     // x, y, button
    DISPLAY_WHEEL,         // wheel: notches, positive away from the user
};
struct display_input {
    uint8_t kind;      // DISPLAY_KEY_DOWN ...
    uint8_t repeat;    // 1 for an auto-repeated key press
    uint8_t button;    // mouse button
    int32_t key;       // the SDL key code (layout-dependent symbol)
    int32_t scancode;  // the SDL scan code (physical key)
    uint16_t mod;      // the SDL modifier bits at the time of the event
    int16_t x, y;      // pointer position in framebuffer pixels, clamped to the screen
    char text[32];     // zero-terminated
    uint8_t clicks;    // a button press: 1 a single click, 2 the second of a double click
    uint8_t inside;    // pointer records: 1 when the pointer is over the picture
    int16_t wheel;     // DISPLAY_WHEEL: notches, positive away from the user
};
// Called by the keyboard and console services after display_pump: takes the
// oldest queued key or text record; false when none is left.
bool display_next_key(display_input* in);
// Called by the mouse driver after display_pump: takes the oldest queued
// pointer movement or button record; false when none is left.
bool display_next_mouse(display_input* in);
// Either queue, oldest first (tests and tools that take every record).
bool display_next_input(display_input* in);

// The window's own pointer as the program's loop polls it (the mouse driver
// keeps its own position, held to its ranges): where it is in framebuffer
// pixels, through the picture's letterbox and scale, what is held, and what
// happened since the last look.  Wheel records go only here.
struct display_pointer {
    int16_t x, y;              // framebuffer pixels, clamped to the screen
    uint8_t inside;            // 1 when the pointer is over the picture
    uint8_t buttons;           // held now: bit 0 left, bit 1 right, bit 2 middle
    uint16_t presses;          // left-button presses since the last look
    int16_t press_x, press_y;  // where the last of them was
    uint8_t press_inside;      // and whether that was over the picture
    uint16_t releases;         // left-button releases since the last look
    uint16_t double_clicks;    // left presses that were the second of a double click
    int16_t wheel;             // wheel notches since the last look, positive away from the user
};
// Called by the view loop once a pass, after the pumps of its key and mouse
// polls: the pointer's state, and the counts since the last call (which start
// again from 0).
void display_take_pointer(display_pointer* out);

// Called by a test before it drives a program on the headless display: the
// records the "window" will deliver, in groups that end at a DISPLAY_PAUSE
// (a group that is only a DISPLAY_PAUSE is a poll that finds nothing).
// display_script hands the next group over at any pump once the program has
// taken everything handed over before: one group per call of a service.
// display_script_passes drives a polling loop instead, one group per pass:
// only display_pump_keys hands a group over, once the keys handed over before
// are taken, and never at the key poll right after the one that handed a
// group over (pointer records still untaken then are dropped).  When the
// script is used up, the next pump that would hand a group over reports the
// window's close (display_close_requested), so a driven loop always ends;
// without a script that is the first pump (the headless display has nobody
// to press a key).  count 0 clears the script.  At most DISPLAY_SCRIPT_LIMIT
// records.
enum : int { DISPLAY_SCRIPT_LIMIT = 1024 };
void display_script(const display_input* records, int count);
void display_script_passes(const display_input* records, int count);

// Called by the mouse driver: its cursor, an arrow with its tip at (x, y) in
// framebuffer pixels, drawn over the picture when shown without touching the
// framebuffer.  The window's own pointer is hidden over the picture while a
// driver cursor exists (shown or not), so that one arrow is seen.
void display_set_cursor(bool shown, int16_t x, int16_t y);
// Called by the mouse driver when the program sets the position: puts the
// window system's pointer at framebuffer pixel (x, y) (nothing on the headless
// display or without focus).  The warp comes back as a movement record.
void display_warp_pointer(int16_t x, int16_t y);
// Called by whoever writes the framebuffer to a picture file: the 16 colours
// the window shows for the colour indices, as 0xAARRGGBB.
const uint32_t* display_palette();
// Called by tests: the colour index the viewer sees at (x, y), the driver's
// cursor included (0..15; the cursor's outline is 0 and its body 15).
uint8_t display_shown_pixel(int16_t x, int16_t y);
