// The display's input queues: two rings of records, and the window's own
// pointer, which follows every pointer record whoever takes the record
// afterwards.
#include "pc/display_input.h"

#include <cstring>

enum : int { INPUT_QUEUE = 256 };  // records; far more than one poll of the view loop brings

// The records lie at head, head + 1 and so on, wrapping past the end: head 254 with count 3 uses
// slots 254, 255 and 0. Count tells a full ring from an empty one, as head alone could not.
struct input_queue {
    display_input ring[INPUT_QUEUE];  // head is the oldest, count records
    int16_t head, count;
};

struct input_state {
    input_queue keys;         // key and text records
    input_queue mouse;        // pointer movement and button records
    display_pointer pointer;  // for display_take_pointer
    bool close_requested;
    bool any_key;
};

static input_state is;

static void queue_put(input_queue* q, const display_input& in)
{
    if (q->count == INPUT_QUEUE) return;
    q->ring[(q->head + q->count) % INPUT_QUEUE] = in;
    ++q->count;
}

static bool queue_take(input_queue* q, display_input* in)
{
    if (q->count == 0) return false;
    *in = q->ring[q->head];
    q->head = int16_t((q->head + 1) % INPUT_QUEUE);
    --q->count;
    return true;
}

// Folds one record into the polled pointer: position and buttons are overwritten, while wheel
// notches and click counts add up until display_take_pointer resets them.
static void note_pointer(const display_input& in)
{
    display_pointer& p = is.pointer;
    if (in.kind == DISPLAY_WHEEL) {
        // Notches are summed with their sign, so 2 and then -1 leave 1. The record's x and y are
        // not used.
        p.wheel = int16_t(p.wheel + in.wheel);
        return;
    }
    p.x = in.x;
    p.y = in.y;
    p.inside = in.inside;
    if (in.kind != DISPLAY_BUTTON_DOWN && in.kind != DISPLAY_BUTTON_UP) return;
    // Button numbers and held bits differ in order: right, button 3, gives 2, and middle, button
    // 2, gives 4. Another button gives 0 and changes nothing held.
    const uint8_t bit = in.button == 1 ? 1 : in.button == 3 ? 2 : in.button == 2 ? 4 : 0;
    if (in.kind == DISPLAY_BUTTON_DOWN) {
        p.buttons = uint8_t(p.buttons | bit);
        if (bit == 1) {
            ++p.presses;
            p.press_x = in.x;
            p.press_y = in.y;
            p.press_inside = in.inside;
            // The second press was counted above too, so a double click leaves presses at 2 and
            // double_clicks at 1.
            if (in.clicks >= 2) ++p.double_clicks;
        }
    } else {
        p.buttons = uint8_t(p.buttons & ~bit);
        if (bit == 1) ++p.releases;
    }
}

void display_input_post(const display_input& in)
{
    // Set before queueing, so a key dropped by a full queue still counts.
    if (in.kind == DISPLAY_KEY_DOWN) is.any_key = true;
    if (in.kind == DISPLAY_KEY_DOWN || in.kind == DISPLAY_KEY_UP || in.kind == DISPLAY_TEXT) {
        queue_put(&is.keys, in);
    } else if (in.kind != DISPLAY_PAUSE) {
        // Done before queueing, so the pointer stays current even when the mouse queue is full.
        note_pointer(in);
        if (in.kind != DISPLAY_WHEEL) queue_put(&is.mouse, in);  // the driver has no wheel
    }
}

void display_input_close() { is.close_requested = true; }

void display_input_clear()
{
    is.keys.head = is.keys.count = 0;
    is.mouse.head = is.mouse.count = 0;
    std::memset(&is.pointer, 0, sizeof is.pointer);
    is.close_requested = false;
}

int display_input_keys_queued() { return is.keys.count; }

int display_input_mouse_queued() { return is.mouse.count; }

void display_input_drop_mouse() { is.mouse.head = is.mouse.count = 0; }

bool display_next_key(display_input* in) { return queue_take(&is.keys, in); }

bool display_next_mouse(display_input* in) { return queue_take(&is.mouse, in); }

bool display_next_input(display_input* in)
{
    // The mouse queue is reached only once the key queue is empty.
    return queue_take(&is.keys, in) || queue_take(&is.mouse, in);
}

bool display_close_requested() { return is.close_requested; }

bool display_take_any_key()
{
    const bool k = is.any_key;
    is.any_key = false;
    return k;
}

void display_take_pointer(display_pointer* out)
{
    *out = is.pointer;
    // Only the counts restart; position, held buttons and the last press's place stay for the next
    // look.
    is.pointer.presses = 0;
    is.pointer.releases = 0;
    is.pointer.double_clicks = 0;
    is.pointer.wheel = 0;
}

// The reference is to the live state, so later records show through it.
const display_pointer& display_input_pointer() { return is.pointer; }
