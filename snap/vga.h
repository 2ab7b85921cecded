// The VGA layer of vgasnap: drawing and reading in the 360 x 480, 256-colour
// unchained mode.  Pixel (x, y) is the byte at offset y * 90 + (x >> 2) of
// plane x & 3; each row takes 90 bytes of every plane.
#pragma once
#include <cstdint>

// Raster operations of vga_hline (values of vga_rop); any other value draws
// nothing.
enum : uint16_t {
    ROP_COPY = 0,  // write the colour
    ROP_AND = 8,   // pixel AND colour
    ROP_OR = 16,   // pixel OR colour
    ROP_XOR = 24,  // pixel XOR colour
};

constexpr int VGA_CRTC_ENTRIES = 17;

// Module state, set once by its initial values; the system changes only
// vga_rop (through vga_set_rop).  Tests read and adjust it.
extern uint16_t vga_colour;        // colour index vga_hline writes or combines (low 8 bits)
extern uint16_t vga_rop;           // raster operation of vga_hline
extern uint16_t vga_segment;       // segment of video memory (0xA000: the card's window)
extern uint16_t vga_clip;          // clipping of vga_hline on (non-zero) or off
extern int16_t vga_clip_x1;        // leftmost column drawn
extern int16_t vga_clip_x2;        // rightmost column drawn
extern int16_t vga_clip_y1;        // top row drawn
extern int16_t vga_clip_y2;        // bottom row drawn
extern int16_t vga_bytes_per_row;  // bytes per row in one plane
extern uint16_t vga_clear_top;     // first row of the band vga_clear fills
// CRT controller settings of the mode: register index in the low byte, value
// in the high byte, written in this order.
extern uint16_t vga_crtc_table[VGA_CRTC_ENTRIES];
extern uint16_t vga_crtc_count;  // entries of vga_crtc_table written

void vga_set_mode();
void vga_clear();
uint8_t vga_read_pixel(int16_t x, int16_t y);
void vga_hline(int16_t y, int16_t x1, int16_t x2);
void vga_set_rop(uint16_t rop);
void vga_set_write_planes(uint8_t mask);
void vga_set_read_plane(uint8_t plane);
// The 360 pixels of row y, column 0 first, into out: the same bytes as
// vga_read_pixel(x, y) for x = 0..359, read plane by plane (planes 0 to 3, so
// read map select is left at plane 3).  Called by the capture.
void vga_read_row(int16_t y, uint8_t* out);
