// The console layer of the view loop, over the machine's DOS console services:
// the device control and break-flag services with their subfunctions, and on
// them raw mode per handle and the loop's console state.
#include "viewer/console.h"

#include <cstdio>

#include "pc/console.h"

uint16_t saved_break_flag;

// Subfunctions of the device control service.
enum : int16_t { IOCTL_GET_INFO = 0, IOCTL_SET_INFO = 1, IOCTL_INPUT_STATUS = 6 };
// Subfunctions of the break-flag service.
enum : int16_t { BREAK_GET = 0, BREAK_SET = 1 };

uint16_t device_ioctl(int16_t handle, int16_t function, int16_t value)
{
    switch (function) {
    case IOCTL_GET_INFO:
        return console_device_info(handle);
    case IOCTL_SET_INFO:
        return console_set_device_info(handle, uint8_t(value & 0xFF));  // the high byte goes as 0
    case IOCTL_INPUT_STATUS:
        return console_input_status(handle);
    default:
        return 0;
    }
}

void set_raw_mode(int16_t handle, int16_t on)
{
    uint16_t info = device_ioctl(handle, IOCTL_GET_INFO, 0);
    if (!(info & DEVICE_INFO_DEVICE)) return;  // a file
    if (on)
        info |= DEVICE_INFO_RAW;
    else
        info &= uint16_t(~DEVICE_INFO_RAW);
    device_ioctl(handle, IOCTL_SET_INFO, int16_t(info & 0xFF));
}

int16_t is_raw_mode(int16_t handle)
{
    return (device_ioctl(handle, IOCTL_GET_INFO, 0) & DEVICE_INFO_RAW) ? 1 : 0;
}

int16_t key_ready()
{
    return int16_t(device_ioctl(int16_t(fileno(stdin)), IOCTL_INPUT_STATUS, 0) & 0xFF);
}

int16_t key_read() { return console_read_key(); }

int16_t break_flag(int16_t function, int16_t value)
{
    switch (function) {
    case BREAK_GET:
        return console_break_checking();
    case BREAK_SET:
        console_set_break_checking(uint8_t(value & 0xFF));
        return int16_t(value & 0xFF);
    default:
        return 0xFF;  // the service's answer to a subfunction it lacks
    }
}

int16_t get_break_flag() { return break_flag(BREAK_GET, 0) ? 1 : 0; }

void set_break_flag(int16_t value) { break_flag(BREAK_SET, value); }

void console_mode(int16_t on)
{
    set_raw_mode(int16_t(fileno(stdin)), on);
    set_raw_mode(int16_t(fileno(stdout)), on);
    if (on) {
        std::setvbuf(stdin, nullptr, _IONBF, 0);
        saved_break_flag = uint16_t(get_break_flag());
        set_break_flag(0);
    } else {
        set_break_flag(int16_t(saved_break_flag));
    }
}
