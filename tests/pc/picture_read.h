// Readers for the tests of picture files: PNG through libpng and GIF through
// giflib's reader, both decoded to one colour index per pixel, so that a
// test can compare a file with the framebuffer it came from byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct decoded_png {
    int32_t width = 0, height = 0;
    int bit_depth = 0;
    int colour_type = -1;
    std::vector<uint32_t> palette;  // 0xFFRRGGBB
    std::vector<uint8_t> pixels;    // one index per pixel, rows top to bottom
    bool has_phys = false;
    uint32_t ppu_x = 0, ppu_y = 0;
};
// False (with the reason in *why) when the file is no readable PNG.
bool read_png(const std::string& path, decoded_png* out, std::string* why);

struct decoded_gif {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> palette;             // the global colour table
    std::vector<std::vector<uint8_t>> frames;  // each frame drawn over the one before
    std::vector<int> delays_cs;                // per frame
    bool loops = false;                        // the looping extension, play count 0
};
bool read_gif(const std::string& path, decoded_gif* out, std::string* why);
