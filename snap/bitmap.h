// The capture: the whole 360 x 480, 256-colour unchained screen written to the
// next "SCREEN%d.BMP" of the current directory as an uncompressed 8-bit
// bitmap with the DAC's palette, with speaker signals for start, end and
// failure and a marker line that sweeps down the screen while it runs.
#pragma once
#include <cstdint>
#include <cstdio>

// The bitmap's two header records.  Every field is kept at its own width and
// written byte by byte, little-endian, so the files do not depend on how the
// compiler lays out or pads a record.
struct bmp_file_header_rec {
    uint8_t signature[2];  // 'B', 'M'
    uint32_t file_size;    // whole file in bytes
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t pixel_offset;  // from the start of the file
};
struct bmp_info_header_rec {
    uint32_t header_size;  // 40
    int32_t width;         // pixels
    int32_t height;        // pixels; positive: bottom row first
    uint16_t planes;       // 1
    uint16_t bits_per_pixel;
    uint32_t compression;  // 0: none
    uint32_t image_size;   // bytes of pixel data
    int32_t x_resolution;  // 0: not given
    int32_t y_resolution;
    uint32_t colours_used;  // 0: all 256
    uint32_t colours_important;
};

constexpr int BMP_FILE_HEADER_SIZE = 14;
constexpr int BMP_INFO_HEADER_SIZE = 40;
constexpr int BMP_PALETTE_SIZE = 1024;
constexpr int BMP_WIDTH = 360;
constexpr int BMP_HEIGHT = 480;
constexpr uint32_t BMP_PIXEL_OFFSET = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + BMP_PALETTE_SIZE;
constexpr uint32_t BMP_FILE_SIZE = BMP_PIXEL_OFFSET + BMP_WIDTH * BMP_HEIGHT;  // 173878

// The capture's state: static, as a capture runs inside the keyboard
// interrupt with the interrupted program stopped.  Tests read it and set
// screen_number.
extern int16_t screen_number;  // number of the next file; advanced before the open
extern char screen_name[20];   // the file name being written
extern bmp_file_header_rec bmp_file_header;
extern bmp_info_header_rec bmp_info_header;
extern FILE* bmp_stream;                   // tmp_stream while a capture writes
extern int16_t cap_x;                      // column being read, 0..359
extern int16_t cap_y;                      // row being read, 479 down to 0
extern uint8_t palette[BMP_PALETTE_SIZE];  // DAC triples, then the file's entries

// Called by the keyboard hook once per Ctrl+PrtSc.  Writes the next file with
// tmp_stream (snap/scratch_stream.h), which is closed and null afterwards;
// a file that cannot be created costs its number and gives the low tone.
// A call made while a capture runs returns at once, doing nothing.
void save_screen();
// True while save_screen runs.  Captures never overlap (the monitor raises
// the keyboard interrupt only between activations); tests check the guard.
bool save_screen_running();

// Reads count DAC registers from first on into buf, 3 bytes each (red, green,
// blue, 6 bits), through the BIOS video service.
void read_dac(uint8_t* buf, uint16_t first, uint16_t count);
// Turns the 256 triples at the start of buf into 256 entries of blue, green,
// red, 0 with each component times 4, in place.
void dac_to_palette(uint8_t* buf);
