// The screen-to-bitmap writer: the palette conversion, the file it writes
// (checked byte by byte and by an outside reader), the numbering, a file that
// cannot be created, the speaker signals, the screen left as it was, and a
// hot key arriving while a capture runs.  Each test works in a fresh
// temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/idle.h"
#include "pc/speaker.h"
#include "pc/vga_card.h"
#include "snap/bitmap.h"
#include "snap/scratch_stream.h"
#include "snap/vga.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// What the test's pump does: nothing, or press the hot key again
// (call save_screen) and note whether a capture was seen running.
struct idle_probe {
    bool nest;
    int calls;
    int saw_running;
};
idle_probe probe = {false, 0, 0};

// The machine's pump while these tests run: the speaker's waits run it, and
// a test can make it start a capture.
void probe_pump(int fd, int wait_ms)
{
    ++probe.calls;
    if (probe.nest) {
        if (save_screen_running()) ++probe.saw_running;
        save_screen();
    }
    machine_poll(fd, wait_ms);
}

// The test picture: every pixel different from its mirror images and from
// its neighbours, so that a flipped, shifted or transposed file shows.
uint8_t picture(int x, int y)
{
    return static_cast<uint8_t>((x * 3 + y * 7 + (x >> 5) * 11 + (y >> 6)) & 0xFF);
}

void draw_picture()
{
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; ++x) {
            outpw(0x3C4, static_cast<uint16_t>((1 << (x & 3)) << 8 | 2));
            vmem_write(static_cast<uint16_t>(y * 90 + (x >> 2)), picture(x, y));
        }
    outpw(0x3C4, 0x0F02);
}

// A palette whose red, green and blue differ in every entry, so a swap shows.
uint8_t dac_component(int i, int c) { return static_cast<uint8_t>((i * (c + 1) + c * 20) & 63); }

void load_test_dac()
{
    outp(0x3C8, 0);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) outp(0x3C9, dac_component(i, c));
}

std::vector<uint8_t> read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> snapshot_planes()
{
    vga_card_view v = card_view();
    std::vector<uint8_t> all;
    for (int p = 0; p < 4; ++p) all.insert(all.end(), v.planes[p], v.planes[p] + 65536);
    return all;
}

std::vector<speaker_note> notes()
{
    std::vector<speaker_note> v;
    for (int i = 0; i < speaker_record_size(); ++i) v.push_back(speaker_record_entry(i));
    return v;
}

bool same_notes(const std::vector<speaker_note>& a, const std::vector<speaker_note>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].hz != b[i].hz || a[i].ms != b[i].ms) return false;
    return true;
}

std::string describe(const std::vector<speaker_note>& v)
{
    std::string s;
    for (const speaker_note& n : v) s += "{" + std::to_string(n.hz) + "," + std::to_string(n.ms) + "} ";
    return s;
}

const std::vector<speaker_note> SUCCESS = {{440, 250}, {880, 250}, {0, 0},
                                           {880, 250}, {440, 250}, {0, 0}};
const std::vector<speaker_note> FAILURE = {{100, 500}, {0, 0}};

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        speaker_use_recorder();
        speaker_record_clear();
        machine_set_pump(probe_pump);
        probe = {false, 0, 0};
        card_reset();
        vga_set_mode();
        vga_rop = ROP_COPY;
        vga_colour = 1;
        screen_number = 0;
        tmp_stream = std::fopen(tmp_name, "wb");
        ASSERT_NE(tmp_stream, nullptr);
    }
    void TearDown() override
    {
        if (tmp_stream) std::fclose(tmp_stream);
        tmp_stream = nullptr;
    }
    scratch_folder dir{"capture_test", scratch_folder::ENTER};
};

// ---- the palette ---------------------------------------------------------

TEST(DacToPalette, ConvertsInPlaceFromTheTop)
{
    uint8_t buf[1024];
    std::memset(buf, 0xEE, sizeof buf);  // the tail must be overwritten
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) buf[3 * i + c] = dac_component(i, c);
    buf[0] = 63, buf[1] = 0, buf[2] = 1;  // entry 0: r 63, g 0, b 1
    dac_to_palette(buf);
    EXPECT_EQ(buf[0], 4) << "blue first";
    EXPECT_EQ(buf[1], 0) << "0 stays 0";
    EXPECT_EQ(buf[2], 252) << "63 becomes 252, not 255";
    for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(buf[4 * i], dac_component(i, 2) * 4) << "blue of " << i;
        ASSERT_EQ(buf[4 * i + 1], dac_component(i, 1) * 4) << "green of " << i;
        ASSERT_EQ(buf[4 * i + 2], dac_component(i, 0) * 4) << "red of " << i;
        ASSERT_EQ(buf[4 * i + 3], 0) << "fourth byte of " << i;
    }
}

TEST(ReadDac, ReadsTheRegistersAsTheCardHoldsThem)
{
    card_reset();
    load_test_dac();
    uint8_t buf[3 * 4];
    read_dac(buf, 250, 4);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(buf[3 * k + c], dac_component(250 + k, c));
}

// ---- the file --------------------------------------------------------------

TEST_F(Capture, WritesTheScreenBottomRowFirst)
{
    load_test_dac();
    draw_picture();
    std::vector<uint8_t> before = snapshot_planes();
    save_screen();
    EXPECT_TRUE(same_notes(notes(), SUCCESS)) << describe(notes());
    EXPECT_EQ(snapshot_planes(), before) << "the marker line is taken away again";
    EXPECT_EQ(tmp_stream, nullptr) << "closed after the capture";
    EXPECT_FALSE(save_screen_running());

    std::vector<uint8_t> f = read_file("SCREEN0.BMP");
    ASSERT_EQ(f.size(), 173878u);
    const uint8_t header[54] = {
        'B',  'M',  0x36, 0xA7, 0x02, 0x00,        // 173878 = 0x0002A736
        0,    0,    0,    0,                       // reserved
        0x36, 0x04, 0,    0,                       // pixels at 1078
        40,   0,    0,    0,                       // information header size
        0x68, 0x01, 0,    0,                       // width 360
        0xE0, 0x01, 0,    0,                       // height 480, bottom row first
        1,    0,    8,    0,                       // one plane, 8 bits a pixel
        0,    0,    0,    0,                       // no compression
        0x00, 0xA3, 0x02, 0x00,                    // 172800 bytes of pixels
        0,    0,    0,    0,    0,    0,    0, 0,  // no resolution
        0,    0,    0,    0,    0,    0,    0, 0,  // all colours used, all important
    };
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 54),
              std::vector<uint8_t>(header, header + 54));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(f[54 + 4 * i], dac_component(i, 2) * 4) << "blue of " << i;
        ASSERT_EQ(f[54 + 4 * i + 1], dac_component(i, 1) * 4) << "green of " << i;
        ASSERT_EQ(f[54 + 4 * i + 2], dac_component(i, 0) * 4) << "red of " << i;
        ASSERT_EQ(f[54 + 4 * i + 3], 0);
    }
    EXPECT_EQ(f[1078], picture(0, 479)) << "the first pixel stored is the bottom left";
    EXPECT_EQ(f[173877], picture(359, 0)) << "the last is the top right";
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; ++x)
            ASSERT_EQ(f[1078 + (479 - y) * 360 + x], picture(x, y)) << "pixel " << x << "," << y;
}

TEST_F(Capture, IsReadByAnOutsideReader)
{
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow not installed for /usr/bin/python3";
    load_test_dac();
    draw_picture();
    save_screen();
    const char* script =
        "/usr/bin/python3 -c \""
        "from PIL import Image; im = Image.open('SCREEN0.BMP'); p = im.getpalette(); "
        "print(im.format, im.mode, im.size[0], im.size[1], "
        "im.getpixel((0, 0)), im.getpixel((359, 479)), im.getpixel((17, 300)), "
        "p[3 * 200], p[3 * 200 + 1], p[3 * 200 + 2])\" > pil.txt";
    ASSERT_EQ(std::system(script), 0);
    std::ifstream in("pil.txt");
    std::string line;
    std::getline(in, line);
    std::string expect =
        "BMP P 360 480 " + std::to_string(picture(0, 0)) + " " + std::to_string(picture(359, 479)) +
        " " + std::to_string(picture(17, 300)) + " " + std::to_string(dac_component(200, 0) * 4) + " " +
        std::to_string(dac_component(200, 1) * 4) + " " + std::to_string(dac_component(200, 2) * 4);
    EXPECT_EQ(line, expect)
        << "format, mode, size, pixels top-left, bottom-right, inside, then palette entry 200 as "
           "red, green, blue";
}

TEST_F(Capture, AnUntouchedCardIsABlackScreen)
{
    card_reset();  // power-on state: memory zero, no mode set
    save_screen();
    std::vector<uint8_t> f = read_file("SCREEN0.BMP");
    ASSERT_EQ(f.size(), 173878u);
    for (size_t i = 1078; i < f.size(); ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
}

// ---- numbering and failures ---------------------------------------------------

TEST_F(Capture, NumbersFilesAndReplacesOldOnes)
{
    {
        std::ofstream old("SCREEN0.BMP", std::ios::binary);
        old << std::string(200000, 'x');  // longer than a capture: must be truncated
    }
    save_screen();
    save_screen();
    EXPECT_EQ(screen_number, 2);
    EXPECT_EQ(fs::file_size("SCREEN0.BMP"), 173878u);
    EXPECT_EQ(fs::file_size("SCREEN1.BMP"), 173878u);
    EXPECT_EQ(read_file("SCREEN0.BMP")[0], 'B');
    EXPECT_EQ(fs::file_size(tmp_name), 0u)
        << "the scratch file stays, empty, for the launcher to delete";
    std::vector<speaker_note> two = SUCCESS;
    two.insert(two.end(), SUCCESS.begin(), SUCCESS.end());
    EXPECT_TRUE(same_notes(notes(), two)) << describe(notes());
}

// What save_screen writes on the error stream (through a pipe, which no
// file-size limit holds).
std::string save_screen_errors()
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    std::fflush(stderr);
    int saved = dup(2);
    dup2(pipe_fds[1], 2);
    save_screen();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(pipe_fds[1]);
    char buf[256];
    ssize_t got = read(pipe_fds[0], buf, sizeof buf);
    close(pipe_fds[0]);
    return std::string(buf, got > 0 ? static_cast<size_t>(got) : 0);
}

// A file that cannot be created (here a directory is in the way) gives the
// low tone and one line naming the file and the reason, writes nothing, uses
// up its number, and leaves the stream for the next capture, which writes the
// next number.
TEST_F(Capture, AFileThatCannotBeCreatedUsesUpItsNumber)
{
    fs::create_directory("SCREEN3.BMP");
    screen_number = 3;
    FILE* scratch = tmp_stream;
    EXPECT_EQ(save_screen_errors(), "SCREEN3.BMP: Is a directory\n");
    EXPECT_TRUE(same_notes(notes(), FAILURE)) << describe(notes());
    EXPECT_EQ(screen_number, 4);
    EXPECT_EQ(tmp_stream, scratch) << "the scratch stream is still open and usable";
    EXPECT_FALSE(save_screen_running());

    speaker_record_clear();
    save_screen();
    EXPECT_TRUE(same_notes(notes(), SUCCESS)) << describe(notes());
    EXPECT_EQ(fs::file_size("SCREEN4.BMP"), 173878u);
    EXPECT_TRUE(fs::is_directory("SCREEN3.BMP"));

    // The stream is closed now; a failure and then a success still work.
    fs::create_directory("SCREEN5.BMP");
    speaker_record_clear();
    save_screen();
    save_screen();
    std::vector<speaker_note> both = FAILURE;
    both.insert(both.end(), SUCCESS.begin(), SUCCESS.end());
    EXPECT_TRUE(same_notes(notes(), both)) << describe(notes());
    EXPECT_EQ(fs::file_size("SCREEN6.BMP"), 173878u);
}

// The names in the capture's directory, sorted.
std::vector<std::string> listing()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be written whole (the file-size limit stands in for a
// full disk: the write that passes it comes back short, then fails) is a
// failure: the start signal, then the low tone; the screen as it was; no file
// under the SCREEN name and nothing half-written beside it; one line on the
// error stream with the file and the reason.  The next capture, with room
// again, takes the next number.
TEST_F(Capture, AFileThatCannotBeWrittenWholeIsAFailure)
{
    struct {
        rlim_t limit;
        const char* where;
    } cases[] = {
        {0, "the first header"}, {20, "the information header"},          {600, "the palette"},
        {100000, "the pixels"},  {173877, "the last byte, at the close"},
    };
    draw_picture();
    std::vector<uint8_t> before = snapshot_planes();
    void (*old_xfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    int16_t n = 0;
    for (auto c : cases) {
        speaker_record_clear();
        screen_number = n;
        struct rlimit lim = {c.limit, old_limit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
        // The error stream goes to a pipe: a file would be held to the limit too.
        std::string err = save_screen_errors();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        std::string name = "SCREEN" + std::to_string(n) + ".BMP";
        std::vector<speaker_note> expect = {{440, 250}, {880, 250}, {0, 0}, {100, 500}, {0, 0}};
        EXPECT_TRUE(same_notes(notes(), expect)) << c.where << ": " << describe(notes());
        EXPECT_EQ(err, name + ": File too large\n") << c.where;
        EXPECT_EQ(listing(), std::vector<std::string>{tmp_name})
            << c.where << ": nothing written is left";
        EXPECT_EQ(snapshot_planes(), before) << c.where << ": the marker is taken away";
        EXPECT_EQ(tmp_stream, nullptr) << c.where;
        EXPECT_FALSE(save_screen_running());
        EXPECT_EQ(screen_number, n + 1) << c.where << ": the number is used up";
        ++n;
    }
    std::signal(SIGXFSZ, old_xfsz);
    speaker_record_clear();
    save_screen();
    EXPECT_TRUE(same_notes(notes(), SUCCESS)) << describe(notes());
    EXPECT_EQ(fs::file_size("SCREEN" + std::to_string(n) + ".BMP"), 173878u);
}

// A SCREEN name that is a symbolic link is replaced by a new file: whatever
// the link points at is neither written nor created.
TEST_F(Capture, ASymbolicLinkIsReplacedNotWrittenThrough)
{
    {
        std::ofstream victim("victim", std::ios::binary);
        victim << "keep me";
    }
    fs::create_symlink("victim", "SCREEN0.BMP");
    fs::create_symlink("nowhere/made", "SCREEN1.BMP");  // dangling: must not be created
    save_screen();
    save_screen();
    std::vector<uint8_t> victim = read_file("victim");
    EXPECT_EQ(std::string(victim.begin(), victim.end()), "keep me");
    EXPECT_FALSE(fs::exists("nowhere"));
    for (const char* name : {"SCREEN0.BMP", "SCREEN1.BMP"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)))
            << name << " is a file of its own now";
        EXPECT_EQ(fs::file_size(name), 173878u) << name;
    }
}

// A SCREEN name held by a FIFO or a device (mknod needs root) is left alone:
// the low tone and a line that says what holds the name; the next capture
// takes the next number.
TEST_F(Capture, ASpecialFileKeepsItsNameAndIsNamed)
{
    ASSERT_EQ(mkfifo("SCREEN0.BMP", 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod("SCREEN1.BMP", S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    const std::string said = "Is a device or other special file, not replaced";
    EXPECT_EQ(save_screen_errors(), "SCREEN0.BMP: " + said + "\n");
    EXPECT_TRUE(same_notes(notes(), FAILURE)) << describe(notes());
    EXPECT_TRUE(fs::is_fifo("SCREEN0.BMP"));
    if (root) {
        EXPECT_EQ(save_screen_errors(), "SCREEN1.BMP: " + said + "\n");
        EXPECT_TRUE(fs::is_character_file("SCREEN1.BMP"));
    } else {
        screen_number = 2;
    }
    speaker_record_clear();
    save_screen();
    EXPECT_TRUE(same_notes(notes(), SUCCESS)) << describe(notes());
    EXPECT_EQ(fs::file_size("SCREEN2.BMP"), 173878u);
}

// The numbers end at 32767: the capture after SCREEN32767.BMP fails with the
// low tone, as does every one after it, and no negative name is ever written.
TEST_F(Capture, NumbersStopAt32767)
{
    screen_number = 32767;
    save_screen();
    EXPECT_EQ(fs::file_size("SCREEN32767.BMP"), 173878u);
    for (int i = 0; i < 2; ++i) {
        speaker_record_clear();
        save_screen();
        EXPECT_TRUE(same_notes(notes(), FAILURE)) << describe(notes());
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{tmp_name, "SCREEN32767.BMP"}));
}

TEST_F(Capture, WorksWithoutAScratchStream)
{
    std::fclose(tmp_stream);
    tmp_stream = nullptr;
    save_screen();
    EXPECT_TRUE(same_notes(notes(), SUCCESS)) << describe(notes());
    EXPECT_EQ(fs::file_size("SCREEN0.BMP"), 173878u);
}

// ---- the state a capture leaves --------------------------------------------------

TEST_F(Capture, LeavesXorAndTheLastMarkerRegisters)
{
    save_screen();
    EXPECT_EQ(vga_rop, ROP_XOR);
    vga_card_view v = card_view();
    EXPECT_EQ(v.seq[2], 0x0F) << "map mask";
    EXPECT_EQ(v.gc[4], 3) << "read map select from the last marker line";
    EXPECT_EQ(inp(0x3C4), 2);
    EXPECT_EQ(inp(0x3CE), 4);
}

// The marker sweeps down while the rows are read upwards: while row y is read,
// row 479 - y (and only that row) is XOR-ed with the colour.
TEST_F(Capture, MarkerIsNeverOnTheRowBeingRead)
{
    vga_colour = 0x80;
    draw_picture();
    card_mem_log_start();
    save_screen();
    card_mem_log_stop();
    // Two lines (XOR on, XOR off) per row read, each a block of 90 bytes in
    // each of the 4 planes.
    ASSERT_EQ(card_mem_log_size(), 480 * 2 * 4);
    for (int row = 0; row < 480; ++row)
        for (int k = 0; k < 8; ++k) {
            card_mem_write w = card_mem_log_entry(row * 8 + k);
            ASSERT_EQ(w.offset, row * 90) << "marker of read number " << row << " is on row " << row;
            ASSERT_EQ(w.length, 90u);
            ASSERT_EQ(w.map_mask, 1 << (k & 3));
        }
    std::vector<uint8_t> f = read_file("SCREEN0.BMP");
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; ++x) ASSERT_EQ(f[1078 + (479 - y) * 360 + x], picture(x, y));
}

// A hot key pressed while a capture runs reaches save_screen again; that call
// must return at once, leaving the running capture and the numbering alone.
TEST_F(Capture, ANestedCallDuringACaptureDoesNothing)
{
    probe.nest = true;
    save_screen();
    probe.nest = false;
    EXPECT_GT(probe.calls, 0);
    EXPECT_EQ(probe.saw_running, probe.calls) << "every wait is inside the running capture";
    EXPECT_EQ(screen_number, 1);
    EXPECT_TRUE(same_notes(notes(), SUCCESS)) << describe(notes());
    EXPECT_EQ(fs::file_size("SCREEN0.BMP"), 173878u);
    EXPECT_FALSE(fs::exists("SCREEN1.BMP"));
}

}  // namespace
