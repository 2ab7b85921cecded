// The screen as a picture: the snapshot key of the view loop, which saves the
// screen as the next free orbview-N.png, and the picture of the screen that
// pictures out (viewer/batch.h) writes as well.
//
// 640x480 is taken as it is, each pixel scale x scale.  640x200 and 640x350
// are shown 4:3 by the window; a picture of them gets square pixels back when
// each framebuffer row can become a whole number of rows of that shape
// (640x200 at scales 5 and 10), and is otherwise taken as it is, each pixel
// scale x scale, with the pixels' 4:3 shape recorded for the file.
#pragma once
#include <cstdint>

#include "pc/picture.h"

// The picture of the screen as it is now: the framebuffer with the 16
// colours, scale as -scale gives it and the rows as said above.
void screen_picture(picture_image* img, int16_t scale);

// Called by the view loop for the snapshot key: writes the framebuffer as the
// next orbview-N.png (N from 1) that does not exist in the current directory,
// never replacing a file, and says so on standard output (unless told to be
// quiet); a failure is reported on the error stream and the loop goes on.
void save_snapshot();

// Called by start-up once the command line is read: quiet with -tty, where
// the picture itself is on standard output's terminal and a line would land
// in the middle of it.
void snapshot_quiet(bool quiet);
