// The screen-to-bitmap writer.
//
// The file is 14 + 40 + 1024 + 172800 = 173878 bytes: the two headers, 256
// palette entries of blue, green, red, 0, and 480 rows of 360 colour indices,
// the screen's bottom row first.  360 is a multiple of 4, so rows need no
// filler.  Each row's pixels are read plane by plane straight from the card
// (vga_read_row) and written as one block into the stream's 512-byte buffer,
// the same bytes that reading and writing them one at a time would give.
//
// The stream: the C library frees a stream when it is closed, so a closed
// stream cannot be re-opened, and a failed freopen loses its stream.  A
// capture therefore opens its file as a new stream first; only when that
// succeeds does it close the stream tmp_stream held (the scratch file, before
// the first capture) and take its place.  A file that cannot be created thus
// leaves tmp_stream as it was and the next capture simply tries its own name;
// its failure is named on the error stream like a failed write.
// At the end the bitmap stream is closed and tmp_stream is null.
//
// A capture is a file written whole or not at all (pc/newfile.h): the bytes
// go to a file beside the name, which takes the name only once every write
// and the close have succeeded.  A write that fails (a full disk) ends the
// capture there: the marker is taken away, the file is removed, the low tone
// sounds and one line on the error stream names the file and the reason, so
// that a machine without sound still shows the failure.  A SCREEN name that
// is a symbolic link is replaced by the new file, never written through; one
// held by a device, a FIFO or another special file is left alone, and the
// capture fails with a line saying so.
//
// The numbers run from 0 to 32767; after that every capture fails with the
// low tone (screen_number is negative once they are used up).
#include "snap/bitmap.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pc/newfile.h"
#include "pc/speaker.h"
#include "pc/vga_card.h"
#include "snap/scratch_stream.h"
#include "snap/vga.h"

int16_t screen_number = 0;
char screen_name[20] = {};
bmp_file_header_rec bmp_file_header = {};
bmp_info_header_rec bmp_info_header = {};
FILE* bmp_stream = nullptr;
int16_t cap_x = 0;
int16_t cap_y = 0;
uint8_t palette[BMP_PALETTE_SIZE] = {};

// The capture runs with the interrupted program stopped and shares all of the
// state above, so one must finish before another may start.
static bool capture_running = false;
// The bitmap stream's buffer: static, so the capture allocates nothing for it.
static char stream_buffer[512];

bool save_screen_running() { return capture_running; }

void read_dac(uint8_t* buf, uint16_t first, uint16_t count) { bios_read_dac_block(buf, first, count); }

void dac_to_palette(uint8_t* buf)
{
    // From the last entry down: entry i (bytes 4i..4i+3) lies at or beyond
    // every triple not yet converted (those below i end at byte 3i - 1), and
    // its own triple is copied out before the entry is written.
    for (int i = 255; i >= 0; --i) {
        uint8_t r = buf[3 * i];
        uint8_t g = buf[3 * i + 1];
        uint8_t b = buf[3 * i + 2];
        buf[4 * i] = static_cast<uint8_t>(b << 2);  // 6 bits to 8: 63 becomes 252
        buf[4 * i + 1] = static_cast<uint8_t>(g << 2);
        buf[4 * i + 2] = static_cast<uint8_t>(r << 2);
        buf[4 * i + 3] = 0;
    }
}

static void put16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

static void put32(uint8_t* at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(v >> (8 * k));
}

static bool write_file_header(FILE* f)
{
    uint8_t b[BMP_FILE_HEADER_SIZE];
    b[0] = bmp_file_header.signature[0];
    b[1] = bmp_file_header.signature[1];
    put32(b + 2, bmp_file_header.file_size);
    put16(b + 6, bmp_file_header.reserved1);
    put16(b + 8, bmp_file_header.reserved2);
    put32(b + 10, bmp_file_header.pixel_offset);
    return fwrite(b, 1, sizeof b, f) == sizeof b;
}

static bool write_info_header(FILE* f)
{
    uint8_t b[BMP_INFO_HEADER_SIZE];
    put32(b + 0, bmp_info_header.header_size);
    put32(b + 4, static_cast<uint32_t>(bmp_info_header.width));
    put32(b + 8, static_cast<uint32_t>(bmp_info_header.height));
    put16(b + 12, bmp_info_header.planes);
    put16(b + 14, bmp_info_header.bits_per_pixel);
    put32(b + 16, bmp_info_header.compression);
    put32(b + 20, bmp_info_header.image_size);
    put32(b + 24, static_cast<uint32_t>(bmp_info_header.x_resolution));
    put32(b + 28, static_cast<uint32_t>(bmp_info_header.y_resolution));
    put32(b + 32, bmp_info_header.colours_used);
    put32(b + 36, bmp_info_header.colours_important);
    return fwrite(b, 1, sizeof b, f) == sizeof b;
}

static void fill_headers()
{
    bmp_file_header.signature[0] = 'B';
    bmp_file_header.signature[1] = 'M';
    bmp_file_header.file_size = BMP_FILE_SIZE;
    bmp_file_header.pixel_offset = BMP_PIXEL_OFFSET;
    bmp_info_header.header_size = BMP_INFO_HEADER_SIZE;
    bmp_info_header.width = BMP_WIDTH;
    bmp_info_header.height = BMP_HEIGHT;
    bmp_info_header.planes = 1;
    bmp_info_header.bits_per_pixel = 8;
    bmp_info_header.compression = 0;
    bmp_info_header.image_size = BMP_WIDTH * BMP_HEIGHT;
}

static void tone(uint16_t hz, uint16_t ms)
{
    speaker_tone(hz);
    delay_ms(ms);
}

// The capture's file as a fresh stream with a 512-byte buffer, standing in
// for tmp_stream from now on; null (and tmp_stream untouched) on failure.
static newfile_rec bmp_file;

static FILE* open_bitmap()
{
    if (!newfile_begin(&bmp_file, screen_name, NEWFILE_REPLACE_LINKS)) return nullptr;
    FILE* f = newfile_stream(&bmp_file);
    if (!f) {
        const int err = errno;
        newfile_discard(&bmp_file);
        errno = err;
        return nullptr;
    }
    if (tmp_stream) std::fclose(tmp_stream);  // the scratch file, or nothing
    tmp_stream = f;
    std::setvbuf(f, stream_buffer, _IOFBF, sizeof stream_buffer);
    return f;
}

static void failure_tone()
{
    tone(100, 500);
    speaker_off();
}

// One row of pixels, as the VGA layer reads it.
static uint8_t row[BMP_WIDTH];

// The pixel rows, bottom row first, with the marker line sweeping down.
// Each row is read plane by plane and written into the stream as one block.
// False, with the marker already taken away, at the first failed write.
static bool write_pixels(FILE* f)
{
    // The marker on row 479 - cap_y is never the row being read (479 is odd),
    // and its second XOR gives the row back exactly.
    vga_set_rop(ROP_XOR);
    for (cap_y = BMP_HEIGHT - 1; cap_y >= 0; --cap_y) {
        int16_t marker = static_cast<int16_t>(BMP_HEIGHT - 1 - cap_y);
        vga_hline(marker, 0, BMP_WIDTH - 1);
        vga_read_row(cap_y, row);
        cap_x = BMP_WIDTH;
        bool ok = std::fwrite(row, 1, BMP_WIDTH, f) == BMP_WIDTH;
        vga_hline(marker, 0, BMP_WIDTH - 1);
        if (!ok) return false;
    }
    return true;
}

void save_screen()
{
    if (capture_running) return;
    capture_running = true;

    int16_t n = screen_number;
    if (n < 0) {  // all 32768 numbers are used up
        failure_tone();
        capture_running = false;
        return;
    }
    screen_number = n == INT16_MAX ? INT16_MIN : static_cast<int16_t>(n + 1);
    std::snprintf(screen_name, sizeof screen_name, "SCREEN%d.BMP", n);
    bmp_stream = open_bitmap();
    if (!bmp_stream) {
        std::fprintf(stderr, "%s: %s\n", screen_name, newfile_error_text(errno));
        failure_tone();
        capture_running = false;
        return;
    }
    tone(440, 250);
    tone(880, 250);
    speaker_off();

    fill_headers();
    errno = 0;
    bool ok = write_file_header(bmp_stream) && write_info_header(bmp_stream);
    read_dac(palette, 0, 256);
    dac_to_palette(palette);
    ok = ok && std::fwrite(palette, 4, 256, bmp_stream) == 256;
    ok = ok && write_pixels(bmp_stream);

    // The stream's last bytes go out at its close, which must succeed too.
    int err = 0;
    if (!ok) {
        err = errno ? errno : EIO;
        std::fclose(bmp_stream);
    } else if (std::fclose(bmp_stream) != 0 || !newfile_commit(&bmp_file)) {
        err = errno ? errno : EIO;
    }
    if (err) newfile_discard(&bmp_file);
    bmp_stream = nullptr;
    tmp_stream = nullptr;
    if (err) {
        std::fprintf(stderr, "%s: %s\n", screen_name, std::strerror(err));
        failure_tone();
    } else {
        tone(880, 250);
        tone(440, 250);
        speaker_off();
    }
    capture_running = false;
}
