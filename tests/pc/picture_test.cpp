// The picture files read back by libpng and giflib's reader: indices and
// palette exactly as given, the enlargement and the recorded pixel shape,
// the GIF's frames, delay and looping, and the failures (a directory that
// does not exist, a write that fails on purpose, a name that is taken) that
// must leave no file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pc/picture.h"
#include "tests/pc/picture_read.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Checks the picture writer by a round trip: a test wraps an index buffer in a picture_image,
// takes a picture_file through begin, drawing, close and commit in that order, then decodes the
// result and compares it pixel by pixel with the buffer. A pixel x,y of the file must equal the
// source pixel at x/scale, y/scale, cut to its low 4 bits. The failure tests stop the same
// sequence at begin, at a write or at the commit, and then look at errno and at the names left in
// the folder. The write fault is a setting outside any picture_file, so the fixture clears it
// around each test.
const uint32_t palette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// 5 x 3, no symmetry, every colour index in use at least once across the
// fixtures, an odd width so that the last 4-bit pair is half empty; high bits
// set on some bytes, which only the low 4 bits of may count.
const std::vector<uint8_t> fixture = {
    1, 2, 3, 4, 5, 0, 15, 0x17, 8, 9, 10, 11, 12, 13, 14,
};

// The image only points at px and the palette, so px must outlive it and hold at least w * h
// bytes.
picture_image image_of(const std::vector<uint8_t>& px, int32_t w, int32_t h, int32_t sx, int32_t sy)
{
    picture_image img;
    img.pixels = px.data();
    img.width = w;
    img.height = h;
    img.scale_x = sx;
    img.scale_y = sy;
    // Zero in both stands for no recorded shape; the scale tests expect no pHYs data from such an
    // image.
    img.aspect_x = img.aspect_y = 0;
    img.palette = palette;
    return img;
}

class Picture : public testing::Test {
protected:
    void SetUp() override { picture_fail_write_at(-1); }
    // AFailedWriteLeavesNoFileAndKeepsTheOldOne ends with the fault still set, so it has to be
    // cleared here before another test writes.
    void TearDown() override { picture_fail_write_at(-1); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Hidden names are listed too, so a leftover temporary file shows up in a comparison with the
    // expected names.
    std::vector<std::string> listing() const { return dir.names(); }
    // The chain stops at the first step that fails, which lets callers print errno. The commit may
    // replace, so a test can write the same name again and again.
    bool write_png(const std::string& name, const picture_image& img)
    {
        picture_file f;
        return picture_begin(&f, path(name).c_str(), PICTURE_PNG, 0) && picture_png(&f, &img) &&
               picture_close(&f) && picture_commit(&f, path(name).c_str(), true);
    }
    scratch_folder dir{"picture_test"};
};

struct scale_case {
    int32_t sx, sy;
    const char* why;
};

class PictureScale : public Picture, public testing::WithParamInterface<scale_case> {};

TEST_P(PictureScale, PngHoldsTheIndicesAndThePaletteInEveryBlock)
{
    const scale_case c = GetParam();
    ASSERT_TRUE(write_png("a.png", image_of(fixture, 5, 3, c.sx, c.sy))) << strerror(errno);
    decoded_png d;
    std::string why;
    ASSERT_TRUE(read_png(path("a.png"), &d, &why)) << why;
    EXPECT_EQ(d.colour_type, 3 /* palette */);
    EXPECT_EQ(d.bit_depth, 4) << "16 colours take 4 bits";
    ASSERT_EQ(d.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d.palette[size_t(i)], palette[i]) << "entry " << i;
    // The sizes are asserted before the loops because d.width and d.height bound the indexing of
    // both arrays: 5,12 gives 25 x 36.
    ASSERT_EQ(d.width, 5 * c.sx);
    ASSERT_EQ(d.height, 3 * c.sy);
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            // At scale 5,12 the pixel 24,35 comes from 35 / 12 * 5 + 24 / 5 = 14, the last of the
            // fixture. The byte 0x17 has to come back as 7.
            ASSERT_EQ(d.pixels[size_t(y * d.width + x)], fixture[size_t(y / c.sy * 5 + x / c.sx)] & 0x0F)
                << "at " << x << "," << y << " (" << c.why << ")";
        }
    }
    EXPECT_FALSE(d.has_phys) << "square pixels record nothing";
    EXPECT_EQ(listing(), std::vector<std::string>{"a.png"}) << "no temporary file is left";
}

// Rows long enough for the packing's wide steps, with an odd pixel at the
// end: widths 63, 64 and 67, every index with high bits set, one pixel
// across and two (the even enlargement's whole bytes).
TEST_F(Picture, WideRowsKeepEveryIndex)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int32_t w : {63, 64, 67}) {
        std::vector<uint8_t> px(size_t(w) * 2);
        for (uint8_t& p : px) p = uint8_t(rng());
        for (int32_t sx : {1, 2}) {
            ASSERT_TRUE(write_png("w.png", image_of(px, w, 2, sx, 1))) << strerror(errno);
            decoded_png d;
            std::string why;
            ASSERT_TRUE(read_png(path("w.png"), &d, &why)) << why;
            // Width 63 at scale 1 ends in a half-filled byte; at scale 2 its 126 pixels fill 63
            // bytes exactly.
            ASSERT_EQ(d.width, w * sx);
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < d.width; ++x)
                    ASSERT_EQ(d.pixels[size_t(y * d.width + x)], px[size_t(y * w + x / sx)] & 0x0F)
                        << "width " << w << " scale " << sx << " at " << x << "," << y;
        }
    }
}

// Unequal factors would expose swapped axes. The last case turns 640x200 into 3200x2400, which is
// 4:3 with square pixels.
INSTANTIATE_TEST_SUITE_P(Cases, PictureScale,
                         testing::Values(scale_case{1, 1, "as it is"}, scale_case{2, 2, "doubled"},
                                         scale_case{3, 1, "wider only"},
                                         scale_case{5, 12, "640x200 made 4:3"}));

TEST_F(Picture, PngRecordsThePixelShapeWhenItIsNotSquare)
{
    picture_image img = image_of(fixture, 5, 3, 1, 1);
    // Pixel width over height is (4 / 640) / (3 / 350) = 1400 / 1920. The file holds pixels per
    // unit, the inverse of a pixel's size, so the two numbers come back swapped.
    img.aspect_x = 1400;  // 640x350 shown 4:3: a pixel 35 wide for 48 high
    img.aspect_y = 1920;
    ASSERT_TRUE(write_png("a.png", img));
    decoded_png d;
    std::string why;
    ASSERT_TRUE(read_png(path("a.png"), &d, &why)) << why;
    ASSERT_TRUE(d.has_phys);
    // More pixels per unit across than down: narrow, tall pixels.
    EXPECT_EQ(d.ppu_x, 1920u);
    EXPECT_EQ(d.ppu_y, 1400u);
}

TEST_F(Picture, PngGetsTheModeOfAnOrdinaryNewFile)
{
    // The umask belongs to the whole process; it is fixed here so that the expected mode doesn't
    // depend on the caller's, then put back.
    const mode_t mask = umask(022);
    ASSERT_TRUE(write_png("a.png", image_of(fixture, 5, 3, 1, 1)));
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path("a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "0666 less the umask, not the temporary file's private 0600";
}

TEST_F(Picture, GifFramesDelayAndLoop)
{
    std::vector<uint8_t> a = fixture, b = fixture, c = fixture;
    // Element 7 is column 2 of row 1 and counted as 7 before. Doubled, the change covers x 4 to 5
    // and y 2 to 3.
    b[7] = 6;  // one pixel changes
    c = b;     // none changes
    picture_file f;
    ASSERT_TRUE(picture_begin(&f, path("a.gif").c_str(), PICTURE_GIF, 25));
    for (const std::vector<uint8_t>* frame : {&a, &b, &c}) {
        picture_image img = image_of(*frame, 5, 3, 2, 2);
        ASSERT_TRUE(picture_gif_frame(&f, &img));
    }
    ASSERT_TRUE(picture_close(&f));
    EXPECT_TRUE(listing().empty()) << "the name is taken only by the commit, and no other before it";
    ASSERT_TRUE(picture_commit(&f, path("a.gif").c_str(), true));
    decoded_gif g;
    std::string why;
    ASSERT_TRUE(read_gif(path("a.gif"), &g, &why)) << why;
    EXPECT_EQ(g.width, 10);
    EXPECT_EQ(g.height, 6);
    ASSERT_EQ(g.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g.palette[size_t(i)], palette[i]);
    EXPECT_TRUE(g.loops);
    ASSERT_EQ(g.frames.size(), 3u);
    // The third frame keeps its own delay although it equals the second; dropping it would shorten
    // the animation.
    EXPECT_EQ(g.delays_cs, (std::vector<int>{25, 25, 25}));
    const std::vector<uint8_t>* want[3] = {&a, &b, &c};
    for (size_t k = 0; k < 3; ++k) {
        // The reader's frames are whole composed pictures, so this holds even if a frame stores
        // only what changed. At 5,3 the source is 3 / 2 * 5 + 5 / 2 = 7: frame 0 wants 7, the
        // others 6.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(g.frames[k][size_t(y * 10 + x)], (*want[k])[size_t(y / 2 * 5 + x / 2)] & 0x0F)
                    << "frame " << k << " at " << x << "," << y;
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"a.gif"});
}

TEST_F(Picture, ADirectoryThatDoesNotExistLeavesNothing)
{
    picture_file f;
    errno = 0;
    EXPECT_FALSE(picture_begin(&f, path("none/a.png").c_str(), PICTURE_PNG, 0));
    EXPECT_EQ(errno, ENOENT);
    // Abandoning must be possible after a begin that failed.
    picture_abandon(&f);
    EXPECT_TRUE(listing().empty());
}

TEST_F(Picture, AFailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    {
        // The inner block closes the stream, so the old text is in the file before the writer
        // starts.
        std::ofstream old(path("a.png"));
        old << "the old picture";
    }
    for (uint8_t kind : {PICTURE_PNG, PICTURE_GIF}) {
        picture_fail_write_at(kind == PICTURE_PNG ? 0 : 1);  // the PNG, or the GIF's second frame
        picture_file f;
        ASSERT_TRUE(picture_begin(&f, path("a.png").c_str(), kind, 10));
        picture_image img = image_of(fixture, 5, 3, 1, 1);
        bool ok = true;
        if (kind == PICTURE_PNG) {
            ok = picture_png(&f, &img);
        } else {
            ok = picture_gif_frame(&f, &img) && picture_gif_frame(&f, &img);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(errno, ENOSPC);
        // A failed write sticks to the picture_file: close and commit must both refuse, or half a
        // picture would replace the old one.
        EXPECT_FALSE(picture_close(&f));
        EXPECT_FALSE(picture_commit(&f, path("a.png").c_str(), true));
        picture_abandon(&f);
        EXPECT_EQ(listing(), std::vector<std::string>{"a.png"}) << "kind " << int(kind);
        std::ifstream in(path("a.png"));
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "the old picture");
    }
}

TEST_F(Picture, ACommitThatMustNotReplaceFindsTheNameTaken)
{
    {
        std::ofstream old(path("taken.png"));
        old << "mine";
    }
    picture_file f;
    picture_image img = image_of(fixture, 5, 3, 1, 1);
    // Beginning on a taken name succeeds; the clash matters only at the commit, which is given its
    // own path.
    ASSERT_TRUE(picture_begin(&f, path("taken.png").c_str(), PICTURE_PNG, 0));
    ASSERT_TRUE(picture_png(&f, &img));
    ASSERT_TRUE(picture_close(&f));
    errno = 0;
    EXPECT_FALSE(picture_commit(&f, path("taken.png").c_str(), false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fs::file_size(path("taken.png")), 4u) << "the file that was there stays";
    // A commit refused with EEXIST keeps the finished picture, so it can be tried again under
    // another name without drawing it anew.
    ASSERT_TRUE(picture_commit(&f, path("free.png").c_str(), false)) << "the same picture, another name";
    decoded_png d;
    std::string why;
    EXPECT_TRUE(read_png(path("free.png"), &d, &why)) << why;
    EXPECT_EQ(listing(), (std::vector<std::string>{"free.png", "taken.png"}));
}

}  // namespace
