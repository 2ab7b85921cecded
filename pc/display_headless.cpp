// The headless display's script: the records a test wants delivered, handed
// over a group at a time as the program polls.
#include "pc/display_headless.h"

struct headless_state {
    display_input script[DISPLAY_SCRIPT_LIMIT];  // see display_script
    int script_count, script_next;
    bool script_released;  // the last key poll handed a group over
    bool by_pass;          // display_script_passes: groups go by key polls
    bool scripted;
    bool keep_open;         // display_keep_open
    int16_t width, height;  // the size a native screen takes here
};

static headless_state hs;

void display_headless_pump(bool key_poll)
{
    if (hs.by_pass) {
        // One group per pass of a polling loop: only a key poll hands one
        // over, none while keys handed over are still queued, and none at
        // the key poll right after the one that handed a group over (the
        // look that ends the drain of the keyboard).
        if (!key_poll || display_input_keys_queued() > 0) return;
        if (hs.script_released) {
            hs.script_released = false;
            return;
        }
        display_input_drop_mouse();  // left untaken: no driver took them
    } else if (display_input_keys_queued() > 0 || display_input_mouse_queued() > 0) {
        return;  // one group per pump, once the last one was taken
    }
    if (!hs.scripted || hs.script_next >= hs.script_count) {
        if (!hs.keep_open) display_input_close();
        return;
    }
    while (hs.script_next < hs.script_count) {
        const display_input& in = hs.script[hs.script_next++];
        if (in.kind == DISPLAY_PAUSE) break;
        if (in.kind == DISPLAY_RESIZE) {
            hs.width = in.x;
            hs.height = in.y;
            continue;
        }
        display_input_post(in);
    }
    hs.script_released = true;
}

static void set_script(const display_input* records, int count, bool by_pass)
{
    if (count < 0) count = 0;
    if (count > DISPLAY_SCRIPT_LIMIT) count = DISPLAY_SCRIPT_LIMIT;
    for (int i = 0; i < count; ++i) hs.script[i] = records[i];
    hs.script_count = count;
    hs.script_next = 0;
    hs.script_released = false;
    hs.scripted = count > 0;
    hs.by_pass = by_pass;
    display_input_clear();
}

void display_keep_open(bool keep)
{
    hs.keep_open = keep;
    if (keep) display_input_clear();
}

void display_script(const display_input* records, int count) { set_script(records, count, false); }

void display_script_passes(const display_input* records, int count) { set_script(records, count, true); }

void display_headless_open(int16_t width, int16_t height)
{
    hs.width = width > 0 ? width : 640;
    hs.height = height > 0 ? height : 480;
}

void display_headless_size(int16_t* width, int16_t* height)
{
    *width = hs.width;
    *height = hs.height;
}
