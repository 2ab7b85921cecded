// The unchained 360 x 480 VGA mode: mode setting, one pixel read, horizontal
// lines with raster operations.  The layer speaks to the card only through
// ports, video memory bytes and the BIOS, so every register it leaves set is
// the one it wrote last; nothing is saved or restored.
//
// Offsets are 16-bit: y * 90 + (x >> 2) wraps within the segment as a far
// pointer's offset would.  The card has one memory window, at 0xA000; an
// address in another segment outside it reads 0xFF and keeps no writes.
#include "snap/vga.h"

#include "pc/vga_card.h"

uint16_t vga_colour = 1;
uint16_t vga_rop = ROP_COPY;
uint16_t vga_segment = 0xA000;
uint16_t vga_clip = 1;
int16_t vga_clip_x1 = 0;
int16_t vga_clip_x2 = 359;
int16_t vga_clip_y1 = 0;
int16_t vga_clip_y2 = 479;
int16_t vga_bytes_per_row = 90;
uint16_t vga_clear_top = 455;
uint16_t vga_crtc_table[VGA_CRTC_ENTRIES] = {
    0x6B00,  // horizontal total
    0x5901,  // horizontal display enable end: 90 character clocks of 4 pixels
    0x5A02,  // start horizontal blanking
    0x8E03,  // end horizontal blanking
    0x5E04,  // start horizontal retrace
    0x8A05,  // end horizontal retrace
    0x0D06,  // vertical total
    0x3E07,  // overflow: bit 8 of the vertical counts
    0x4009,  // maximum scan line: one scan line per row
    0xEA10,  // vertical retrace start
    0xAC11,  // vertical retrace end; bit 7 protects 0x00..0x07 again
    0xDF12,  // vertical display enable end: line 479 with the overflow bit
    0x2D13,  // offset: 45 words, 90 bytes per row
    0x0014,  // underline location: byte addressing
    0xE715,  // start vertical blanking
    0x0616,  // end vertical blanking
    0xE317,  // CRTC mode control: byte mode
};
uint16_t vga_crtc_count = VGA_CRTC_ENTRIES;

static const int32_t SCREEN_LAST_ROW = 479;  // the mode shows rows 0..479

// The window offset that segment:offset addresses, or -1 outside 0xA000..0xAFFFF.
static int32_t window_offset(uint16_t offset)
{
    int32_t linear = static_cast<int32_t>(vga_segment) * 16 + offset - 0xA0000;
    return (linear >= 0 && linear < 0x10000) ? linear : -1;
}

static uint8_t mem_read(uint16_t offset)
{
    int32_t w = window_offset(offset);
    return w < 0 ? 0xFF : vmem_read(static_cast<uint16_t>(w));
}

static void mem_write(uint16_t offset, uint8_t value)
{
    int32_t w = window_offset(offset);
    if (w >= 0) vmem_write(static_cast<uint16_t>(w), value);
}

static void mem_fill(uint16_t offset, uint8_t value, uint16_t n)
{
    int32_t w = window_offset(offset);
    if (w >= 0) vmem_fill(static_cast<uint16_t>(w), value, n);
}

// n bytes from offset as one block when they lie in the window without
// wrapping the 16-bit offset, else byte by byte as above.
static void mem_read_block(uint16_t offset, uint8_t* out, uint16_t n)
{
    int32_t w = window_offset(offset);
    if (w >= 0 && w + n <= 0x10000 && offset + n <= 0x10000) {
        vmem_read_block(static_cast<uint16_t>(w), out, n);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) out[i] = mem_read(static_cast<uint16_t>(offset + i));
}

static void mem_write_block(uint16_t offset, const uint8_t* in, uint16_t n)
{
    int32_t w = window_offset(offset);
    if (w >= 0 && w + n <= 0x10000 && offset + n <= 0x10000) {
        vmem_write_block(static_cast<uint16_t>(w), in, n);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) mem_write(static_cast<uint16_t>(offset + i), in[i]);
}

// Byte offset of row y, byte column col, in the segment (16-bit wrap).
static uint16_t row_offset(int16_t y, int16_t col)
{
    return static_cast<uint16_t>(y * vga_bytes_per_row + col);
}

void vga_set_write_planes(uint8_t mask)
{
    outp(0x3C4, 2);  // map mask
    outp(0x3C5, mask);
}

void vga_set_read_plane(uint8_t plane)
{
    outp(0x3CE, 4);  // read map select
    outp(0x3CF, plane);
}

void vga_set_rop(uint16_t rop) { vga_rop = rop; }

void vga_set_mode()
{
    // Mode 0x12 first, then 0x13: the BIOS leaves the graphics controller in
    // write mode 0, read mode 0, replace, bit mask 0xFF, which the rest relies on.
    bios_set_mode(0x12);
    bios_set_mode(0x13);
    outpw(0x3C4, 0x0604);  // memory mode: chain-4 and odd/even off
    outpw(0x3C4, 0x0100);  // synchronous reset while the clock changes
    outp(0x3C2, 0xE7);     // 28 MHz clock, 480-line sync polarity
    outpw(0x3C4, 0x0300);  // sequencer running again
    outp(0x3D4, 0x11);     // lift the write protection of 0x00..0x07
    uint8_t v = inp(0x3D5);
    outp(0x3D5, static_cast<uint8_t>(v & 0x7F));
    for (uint16_t i = 0; i < vga_crtc_count; ++i) outpw(0x3D4, vga_crtc_table[i]);
}

void vga_clear()
{
    vga_set_mode();
    vga_set_write_planes(0x0F);
    // The band runs from vga_clear_top to the screen's bottom row (455..479:
    // 2250 bytes a plane).  It is always the card's window at 0xA000, whatever
    // vga_segment says, and the card's fill stops at the end of the plane.
    const int32_t rows = SCREEN_LAST_ROW - vga_clear_top + 1;
    if (rows <= 0) return;
    vmem_fill(static_cast<uint16_t>(vga_clear_top * vga_bytes_per_row), 0,
              static_cast<uint32_t>(rows * vga_bytes_per_row));
}

uint8_t vga_read_pixel(int16_t x, int16_t y)
{
    vga_set_read_plane(static_cast<uint8_t>(x & 3));
    return mem_read(row_offset(y, static_cast<int16_t>(x >> 2)));
}

void vga_read_row(int16_t y, uint8_t* out)
{
    uint8_t plane_bytes[90];
    const uint16_t base = row_offset(y, 0);
    for (uint8_t p = 0; p < 4; ++p) {
        vga_set_read_plane(p);
        mem_read_block(base, plane_bytes, 90);
        for (int i = 0; i < 90; ++i) out[4 * i + p] = plane_bytes[i];
    }
}

void vga_hline(int16_t y, int16_t x1, int16_t x2)
{
    if (x1 > x2) {
        int16_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (vga_clip) {
        if (y < vga_clip_y1 || y > vga_clip_y2) return;
        if (x1 < vga_clip_x1) x1 = vga_clip_x1;
        if (x2 > vga_clip_x2) x2 = vga_clip_x2;
        if (x1 > x2) return;
    }
    const uint16_t base = row_offset(y, static_cast<int16_t>(x1 >> 2));
    const uint8_t colour = static_cast<uint8_t>(vga_colour);

    if (vga_rop == ROP_COPY) {
        // first..last: the byte columns whose four pixels all lie in x1..x2.
        int16_t first = static_cast<int16_t>((x1 + 3) >> 2);
        int16_t last = static_cast<int16_t>(((x2 + 1) >> 2) - 1);
        if (first > last) {
            uint16_t at = base;
            for (int16_t x = x1; x <= x2; ++x) {
                vga_set_write_planes(static_cast<uint8_t>(1 << (x & 3)));
                mem_write(at, colour);
                if (((x + 1) & 3) == 0) ++at;
            }
        } else {
            int16_t x = x1;
            for (; x & 3; ++x) {
                vga_set_write_planes(static_cast<uint8_t>(1 << (x & 3)));
                mem_write(base, colour);
            }
            vga_set_write_planes(0x0F);
            mem_fill(static_cast<uint16_t>(base + ((x1 & 3) ? 1 : 0)), colour,
                     static_cast<uint16_t>(last - first + 1));
            const uint16_t tail = row_offset(y, static_cast<int16_t>(last + 1));
            for (x = static_cast<int16_t>((last + 1) * 4); x <= x2; ++x) {
                vga_set_write_planes(static_cast<uint8_t>(1 << (x & 3)));
                mem_write(tail, colour);
            }
        }
    } else {
        // Plane by plane: plane (p0 + i) & 3 holds pixels x1 + i, x1 + i + 4,
        // ... up to x2, n of them when i <= r and n - 1 otherwise.
        const int16_t n = static_cast<int16_t>((x2 - x1 + 4) >> 2);
        const int16_t p0 = static_cast<int16_t>(x1 & 3);
        const int16_t r = static_cast<int16_t>((x2 - x1) & 3);
        for (int16_t i = 0; i < 4; ++i) {
            const uint8_t p = static_cast<uint8_t>((p0 + i) & 3);
            vga_set_read_plane(p);
            vga_set_write_planes(static_cast<uint8_t>(1 << p));
            uint16_t at = static_cast<uint16_t>(base + (p < p0 ? 1 : 0));
            int16_t count = static_cast<int16_t>(n - (r < i ? 1 : 0));
            if (vga_rop != ROP_AND && vga_rop != ROP_OR && vga_rop != ROP_XOR)
                continue;  // an unknown operation writes nothing
            // Each byte of the plane's run is read, combined and written
            // back once, in blocks straight to the plane.
            uint8_t run[256];
            while (count > 0) {
                const uint16_t len = static_cast<uint16_t>(count > 256 ? 256 : count);
                mem_read_block(at, run, len);
                for (uint16_t k = 0; k < len; ++k)
                    run[k] = vga_rop == ROP_AND  ? (run[k] & colour)
                             : vga_rop == ROP_OR ? (run[k] | colour)
                                                 : (run[k] ^ colour);
                mem_write_block(at, run, len);
                at = static_cast<uint16_t>(at + len);
                count = static_cast<int16_t>(count - len);
            }
        }
    }
    vga_set_write_planes(0x0F);
}
