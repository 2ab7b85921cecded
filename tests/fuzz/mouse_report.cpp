// The terminal's SGR mouse reports (tty_decode_mouse) on any bytes, at the
// start and at every escape byte of them, and the whole of them inside the
// console's decoder of the terminal's input.  A report that is taken is
// whole: every shorter start of it asks for more bytes, and its fields are
// within range; the console never uses more bytes than it got, makes at most
// two key bytes of each, and takes every byte once it is told that no more
// are coming.  A seed can so hold a stream of reports, good and bad.
#include <cstring>

#include "fuzz_support.h"
#include "pc/console.h"
#include "pc/tty_cells.h"

namespace {

// The report at the start of the n bytes at data.
void check_report(const uint8_t* data, int n)
{
    tty_mouse_report r;
    std::memset(&r, 0, sizeof r);
    const int used = tty_decode_mouse(data, n, &r);
    FUZZ_CHECK(used >= -1 && used <= n);
    if (used > 0) {
        FUZZ_CHECK(used >= 9 && std::memcmp(data, "\x1b[<", 3) == 0);
        FUZZ_CHECK(data[used - 1] == (r.release ? 'm' : 'M'));
        FUZZ_CHECK(r.col >= 1 && r.row >= 1);
        for (int k = 0; k < used; ++k) {
            tty_mouse_report s;
            FUZZ_CHECK(tty_decode_mouse(data, k, &s) == 0);
        }
        tty_fit fit;
        tty_fit_picture(data[used - 2], data[used - 3], 0, 0, TTY_BRAILLE, &fit);
        int16_t x = -1, y = -1;
        tty_pixel_of_cell(fit, 640, 350, r.col, r.row, &x, &y);
        FUZZ_CHECK(x >= 0 && x < 640 && y >= 0 && y < 350);
    } else if (used == 0) {
        FUZZ_CHECK(n < 32);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int n = size > 4096 ? 4096 : int(size);
    check_report(data, n);
    for (int i = 1; i < n; ++i)
        if (data[i] == 0x1b) check_report(data + i, n - i);
    static uint8_t out[2 * 4096];
    for (bool timed_out : {false, true}) {
        int k = -1;
        const int taken = console_decode_terminal(data, n, timed_out, out, &k);
        FUZZ_CHECK(taken >= 0 && taken <= n);
        FUZZ_CHECK(k >= 0 && k <= 2 * taken);
        if (timed_out) FUZZ_CHECK(taken == n);
    }
    return 0;
}
