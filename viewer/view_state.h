// The view state the loop owns and the keys that change it: what the view
// loop, the window's pointer and the pictures out share, below all of them.
#pragma once
#include <cstdint>

// The field of view a run starts with, pi/5 radians: the double that set_view
// takes and its 32-bit float rounding (0.6283185482025146) that view_width and
// detail_level take.
constexpr double FOV_START = 0.6283185307179586;
constexpr float FOV_START_FLOAT = static_cast<float>(FOV_START);

// Key codes: an ordinary key is its character 1..255, an extended key 256 plus
// its scan code (the console gives it as 0 and then the scan code).
enum : int16_t {
    KEY_CTRL_ENTER = 10,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_F1 = 256 + 59,
    KEY_ALT_T = 256 + 20,
    KEY_ALT_I = 256 + 23,
    KEY_ALT_O = 256 + 24,
    KEY_ALT_P = 256 + 25,  // the snapshot key: the screen into orbview-N.png
    KEY_HOME = 256 + 71,
    KEY_UP = 256 + 72,
    KEY_PAGE_UP = 256 + 73,
    KEY_LEFT = 256 + 75,
    KEY_RIGHT = 256 + 77,
    KEY_DOWN = 256 + 80,
    KEY_PAGE_DOWN = 256 + 81,
    KEY_CTRL_LEFT = 256 + 115,
    KEY_CTRL_RIGHT = 256 + 116,
};

// The view state: angles in degrees except fov (radians), alt in hundredths
// of an Earth radius from the centre.  Flags are 0 or 1.
struct view_state {
    float latitude, longitude;  // the view centre; wrapped toward -180..180 after every key
    int16_t alt;                // 101..10000 by the keys
    float fov;                  // pi/20 .. below pi
    float tilt;                 // 0..90, steps of 3
    float heading;              // 0..360, steps of 3
    float spin_factor;          // multiplier of the spin step; "+" and "-" keep the step in 0.001..180
    float spin_step;            // degrees per Up, Down, Ctrl+Left or Ctrl+Right
    int16_t time_step;          // index into the time-step tables
    int16_t help_shown, status_shown;
    int16_t redraw, clicked, quit;
    int16_t last_mouse_x;  // the mouse's x as last seen
    int16_t start_alt;     // what Home goes back to
    int16_t level;         // detail level of the last redraw
    float scale;           // miles across the view at the last redraw
};
