// Picture files: a 16-colour indexed picture (a framebuffer) written as a
// PNG or as the frames of an animated GIF, both with a 16-entry palette, so
// that the files are small and every pixel keeps its colour index.
//
// Nothing is ever written under the final name until the file is whole: a
// picture is written as a new file in the folder of its final name
// (pc/newfile.h), and only once it is complete does it take that name.  A
// failure at any step removes the new file; no half-written picture is ever
// left looking like a good one.
//
// Every function that can fail returns false with errno set (a library
// failure that has no errno of its own is EIO); the caller reports it in the
// system's words.
#pragma once
#include <cstdint>
#include <cstdio>

#include "pc/newfile.h"

enum : int {
    PICTURE_PATH_SIZE = NEWFILE_PATH_SIZE,
    PICTURE_SCALE_MAX = 10,  // whole-number enlargement 1..PICTURE_SCALE_MAX
};

// One picture to write: width x height colour indices (low 4 bits used), a
// row after another, top to bottom.  Every source pixel becomes a block of
// scale_x x scale_y output pixels.  aspect_x:aspect_y is the shape of an output
// pixel as it is meant to be seen (width:height), recorded in the PNG's pHYs
// chunk when it is not square; 0:0 or equal values write nothing.
struct picture_image {
    const uint8_t* pixels;
    int32_t width, height;
    int32_t scale_x, scale_y;
    uint32_t aspect_x, aspect_y;
    const uint32_t* palette;  // 16 colours as 0xAARRGGBB (alpha ignored)
};

enum : uint8_t { PICTURE_NONE, PICTURE_PNG, PICTURE_GIF };

// A picture file being written.  Zero-filled is "nothing begun".
struct picture_file {
    uint8_t kind;                   // PICTURE_NONE until begun
    newfile_rec file;               // the new file, until it takes its name
    bool written;                   // the PNG's picture is in the file
    bool closed;                    // picture_close has finished the file
    void* gif;                      // the GIF encoder while a GIF is open
    int32_t gif_width, gif_height;  // the GIF's screen, from its first frame
    uint8_t* previous;              // the GIF's last frame, output pixels, for changed-area frames
    int32_t frames;                 // GIF frames written
    uint16_t delay_cs;              // GIF frame time in hundredths of a second
};

// Called by the batch run and the snapshot key: creates the new file for near
// (the name the picture will take, a symbolic link followed; a device, a FIFO
// or "-", standard output, written directly; with new_name only its folder
// counts, for a picture_commit that must not replace) and makes it ready for
// one PNG (picture_png) or for GIF frames (picture_gif_frame, with the frame
// time delay_cs in hundredths of a second; the GIF loops forever).
bool picture_begin(picture_file* pf, const char* near, uint8_t kind, uint16_t delay_cs,
                   bool new_name = false);
// The one picture of a PNG file.
bool picture_png(picture_file* pf, const picture_image* img);
// Appends one frame to a GIF file.  Every frame must have the size of the
// first.  Only the area that changed since the previous frame is stored.
bool picture_gif_frame(picture_file* pf, const picture_image* img);
// Finishes the file (the GIF's trailer); it stays without its name until
// picture_commit.  On failure the file is removed.
bool picture_close(picture_file* pf);
// Gives the finished file its final name.  replace true: path is the name it
// was begun for, and what holds that name is replaced in one step; false: an
// existing file of that name (in the same folder) is never overwritten
// (errno EEXIST, the file stays for another name).
bool picture_commit(picture_file* pf, const char* path, bool replace);
// Gives the finished files of a series their names together, as
// picture_commit with replace true: all of them or, when one cannot take its
// name, none (every name keeps what it held); *failed is then its index.
bool picture_commit_all(picture_file* const* files, int32_t count, int32_t* failed);
// Removes the new file, finished or not, if any is left.
void picture_abandon(picture_file* pf);

// For tests: the write of the picture with this index (counting every
// picture_png and picture_gif_frame from 0) fails as if the disk were full;
// -1, the default, lets every write through.
void picture_fail_write_at(int32_t index);
