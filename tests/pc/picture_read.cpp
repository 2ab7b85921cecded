// libpng and giflib used as readers: what a viewer of the files would see.
#include "tests/pc/picture_read.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Fills *out from an open file. libpng reports an error by a longjmp back to the setjmp on the
// first line, which makes this return false. *out may then be partly filled, and freeing the
// structs and the file is left to read_png.
bool read_png_rows(png_structp png, png_infop info, decoded_png* out)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    out->width = int32_t(png_get_image_width(png, info));
    out->height = int32_t(png_get_image_height(png, info));
    out->bit_depth = png_get_bit_depth(png, info);
    out->colour_type = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int n = 0;
    // Entries become 0xFFRRGGBB with full alpha, the same layout as the palette the tests pass in:
    // red 0xAA, green 0x55, blue 0 gives 0xFFAA5500.
    if (png_get_PLTE(png, info, &colours, &n) != 0) {
        for (int i = 0; i < n; ++i)
            out->palette.push_back(0xFF000000u | uint32_t(colours[i].red) << 16 |
                                   uint32_t(colours[i].green) << 8 | colours[i].blue);
    }
    png_uint_32 px = 0, py = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &px, &py, &unit) != 0) {
        out->has_phys = true;
        out->ppu_x = px;
        out->ppu_y = py;
    }
    // Must come before png_read_update_info, which puts the setting into effect. The bit depth was
    // read earlier and so still tells how the file is stored, for example 4.
    png_set_packing(png);  // one byte per index
    png_read_update_info(png, info);
    out->pixels.assign(size_t(out->width) * size_t(out->height), 0);
    std::vector<png_bytep> rows(size_t(out->height));
    // The row pointers point into the one pixel buffer, so it must not be resized until the image
    // has been read.
    for (int32_t y = 0; y < out->height; ++y)
        rows[size_t(y)] = &out->pixels[size_t(y) * size_t(out->width)];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool read_png(const std::string& path, decoded_png* out, std::string* why)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *why = path + ": " + strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const bool ok = read_png_rows(png, info, out);
    // Runs after success and failure alike, as read_png_rows returns in both cases.
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    if (!ok) *why = path + ": not a readable PNG";
    return ok;
}

bool read_gif(const std::string& path, decoded_gif* out, std::string* why)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        *why = path + ": " + GifErrorString(error);
        return false;
    }
    // Reads the whole file into memory, frames and extensions included. On failure the message is
    // built before the close, because closing frees the struct that holds the error code.
    if (DGifSlurp(gif) != GIF_OK) {
        *why = path + ": " + GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return false;
    }
    out->width = gif->SWidth;
    out->height = gif->SHeight;
    // Just the global colour table is read. Frames are kept as indices, so they are compared
    // without regard to a table of their own.
    if (gif->SColorMap != nullptr) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            out->palette.push_back(0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 |
                                   c.Blue);
        }
    }
    std::vector<uint8_t> canvas(size_t(out->width) * size_t(out->height),
                                uint8_t(gif->SBackGroundColor));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        gcb.DelayTime = -1;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        out->delays_cs.push_back(gcb.DelayTime);
        // The looping extension takes two blocks in a row, so the loop stops one before the end.
        // The first names the application; the second holds the byte 1 and a 16-bit play count,
        // low byte first. A count of 0 means forever, and any other count leaves loops false.
        for (int e = 0; e + 1 < im.ExtensionBlockCount; ++e) {
            const ExtensionBlock& a = im.ExtensionBlocks[e];
            const ExtensionBlock& b = im.ExtensionBlocks[e + 1];
            if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                memcmp(a.Bytes, "NETSCAPE2.0", 11) == 0 && b.ByteCount == 3 && b.Bytes[0] == 1 &&
                b.Bytes[1] == 0 && b.Bytes[2] == 0)
                out->loops = true;
        }
        const GifImageDesc& d = im.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int cx = d.Left + x, cy = d.Top + y;
                if (cx < out->width && cy < out->height)
                    canvas[size_t(cy) * size_t(out->width) + size_t(cx)] =
                        im.RasterBits[y * d.Width + x];
            }
        }
        // A copy is stored before the disposal below, so it shows the frame as displayed. The
        // canvas then carries on as the ground for the next frame, which may cover just part of
        // the picture.
        out->frames.push_back(canvas);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x)
                    canvas[size_t(d.Top + y) * size_t(out->width) + size_t(d.Left + x)] =
                        uint8_t(gif->SBackGroundColor);
        }
    }
    DGifCloseFile(gif, &error);
    return true;
}
