// The globe data file reader against small files written byte by byte: the
// good files come back byte-exact in the caller's block with the stream just
// after the records; every fault ends the program with its message and status 1,
// or gives -1 after the same message where a test makes ll_fail return; a
// file through a pipe or a FIFO is read whole however it is cut into pieces.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lldata/lldata.h"
#include "tests/fault_capture.h"
#include "tests/scratch_folder.h"
#include "pc/fileio.h"

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;

static const int16_t VIEWER_MAX = 800;  // start-up's block holds 799 records

// Header with the given magic and count, little-endian.
static bytes header(int16_t count, bytes magic = {0x67, 0x6C, 0x0A, 0x1A})
{
    bytes b;
    b.reserve(6);
    b.insert(b.end(), magic.begin(), magic.end());
    uint16_t c = static_cast<uint16_t>(count);
    b.push_back(static_cast<unsigned char>(c & 0xFF));
    b.push_back(static_cast<unsigned char>(c >> 8));
    return b;
}

// Record i in file form: every byte differs between neighbours and between the
// fields, so a shifted, swapped or byte-reversed copy shows at once.
static void append_record(bytes& b, int i)
{
    int16_t x = static_cast<int16_t>(1000 - 37 * i);
    int16_t y = static_cast<int16_t>(-16000 + 41 * i);
    int16_t z = static_cast<int16_t>(i * 19 + 3);
    for (int16_t v : {x, y, z}) {
        uint16_t u = static_cast<uint16_t>(v);
        b.push_back(static_cast<unsigned char>(u & 0xFF));
        b.push_back(static_cast<unsigned char>(u >> 8));
    }
    b.push_back(static_cast<unsigned char>(i * 13 + 1));      // colour
    b.push_back(static_cast<unsigned char>((i * 7) & 0xFF));  // flags
}

static bytes globe_file(int16_t count, int records, int trailing = 0)
{
    bytes b = header(count);
    for (int i = 0; i < records; ++i) {
        append_record(b, i);
    }
    for (int i = 0; i < trailing; ++i) {
        // A period of 251 bytes: a tail shifted by a buffer's size shows.
        b.push_back(static_cast<unsigned char>(i % 251));
    }
    return b;
}

class LlDataFile : public testing::Test {
protected:
    std::string write(const bytes& content)
    {
        std::string path = (dir / "data.glo").string();
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!content.empty()) {
            fwrite(content.data(), 1, content.size(), f);
        }
        fclose(f);
        return path;
    }

    scratch_folder dir{"lldata_test"};
};

struct good_case {
    const char* why;
    int16_t count;
    int trailing;  // bytes after the last record
    int16_t max;
};

static void PrintTo(const good_case& c, std::ostream* os) { *os << c.why; }

class LlReadGood : public LlDataFile, public testing::WithParamInterface<good_case> {};

TEST_P(LlReadGood, RecordsArriveByteExactAndStreamStandsAfterThem)
{
    const good_case& c = GetParam();
    bytes content = globe_file(c.count, c.count, c.trailing);
    FILE* f = fopen(write(content).c_str(), "rb");
    ASSERT_NE(f, nullptr);

    // A block of the viewer's size filled with a sentinel: bytes past the
    // records must stay untouched.
    std::vector<unsigned char> block(6400 + 64, 0xA5);
    ll_point* points = reinterpret_cast<ll_point*>(block.data());
    uint32_t reads_before = file_read_calls();

    EXPECT_EQ(ll_read_binary_file(f, points, c.max), c.count);
    EXPECT_EQ(file_read_calls() - reads_before, 1u) << "the block comes in one direct read";
    size_t n = static_cast<size_t>(c.count) * 8;
    EXPECT_EQ(memcmp(block.data(), content.data() + 6, n), 0);
    for (size_t i = n; i < block.size(); ++i) {
        ASSERT_EQ(block[i], 0xA5) << "byte " << i << " past the records was written";
    }
    // Field view of the last record: little-endian coordinates, colour, flags.
    int last = c.count - 1;
    EXPECT_EQ(points[last].x, static_cast<int16_t>(1000 - 37 * last));
    EXPECT_EQ(points[last].y, static_cast<int16_t>(-16000 + 41 * last));
    EXPECT_EQ(points[last].colour, static_cast<uint8_t>(last * 13 + 1));

    EXPECT_EQ(ftell(f), 6 + 8L * c.count);
    // Stream and handle agree again: reading on through the stream, past the
    // end of whatever it had buffered, gives exactly the bytes after the
    // records, each once.
    bytes rest;
    for (int ch; (ch = fgetc(f)) != EOF;) {
        rest.push_back(static_cast<unsigned char>(ch));
    }
    EXPECT_EQ(rest, bytes(content.begin() + 6 + 8L * c.count, content.end()));
    fclose(f);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LlReadGood,
    testing::Values(good_case{"one record, the smallest count", 1, 0, VIEWER_MAX},
                    good_case{"a few records, file exactly 6 + 8 x count bytes", 3, 0, VIEWER_MAX},
                    good_case{"trailing bytes are never read", 3, 5, VIEWER_MAX},
                    good_case{"records inside the stream's first buffer, a tail well beyond it", 3, 9000,
                              VIEWER_MAX},
                    good_case{"799 of max 800: the largest the viewer takes, more than a stream buffer",
                              799, 0, VIEWER_MAX},
                    good_case{"799 records followed by a long tail", 799, 700, VIEWER_MAX},
                    good_case{"the caller's max is exclusive: 4 under max 5", 4, 0, 5}),
    [](const testing::TestParamInfo<good_case>& p) {
        return "count" + std::to_string(p.param.count) + "_tail" + std::to_string(p.param.trailing) +
               "_max" + std::to_string(p.param.max);
    });

struct bad_case {
    const char* name;
    bytes content;
    int16_t max;
    const char* message;  // the whole error stream, as a regular expression
};

static const char* const BAD_HEADER = "^ll_read_binary_file: bad or missing header: [^\n]+\n$";
static const char* const TOO_LARGE = "^ll_read_binary_file: data file too large\n$";
static const char* const SHORT_FILE = "^ll_read_binary_file: premature EOF\n$";

static bytes three_records_with_magic(bytes magic)
{
    bytes b = header(3, magic);
    for (int i = 0; i < 3; ++i) {
        append_record(b, i);
    }
    return b;
}

static std::vector<bad_case> bad_cases()
{
    bytes short_by_one = globe_file(5, 5);
    short_by_one.pop_back();
    bytes magic_only = {0x67, 0x6C, 0x0A, 0x1A};
    bytes five = {0x67, 0x6C, 0x0A, 0x1A, 0x01};
    return {
        {"empty_file", {}, VIEWER_MAX, BAD_HEADER},
        {"three_bytes", {0x67, 0x6C, 0x0A}, VIEWER_MAX, BAD_HEADER},
        {"magic_without_count", magic_only, VIEWER_MAX, BAD_HEADER},
        {"half_a_count", five, VIEWER_MAX, BAD_HEADER},
        // A text-mode copy turned the line feed into CR LF.
        {"crlf_magic", three_records_with_magic({0x67, 0x6C, 0x0D, 0x0A}), VIEWER_MAX, BAD_HEADER},
        {"letters_swapped", three_records_with_magic({0x6C, 0x67, 0x0A, 0x1A}), VIEWER_MAX, BAD_HEADER},
        {"count_zero", globe_file(0, 0), VIEWER_MAX, BAD_HEADER},
        {"count_minus_one", globe_file(-1, 4), VIEWER_MAX, BAD_HEADER},
        {"count_most_negative", globe_file(-32768, 4), VIEWER_MAX, BAD_HEADER},
        {"count_800_of_max_800", globe_file(800, 800), VIEWER_MAX, TOO_LARGE},
        {"count_above_max_checked_before_data", globe_file(801, 0), VIEWER_MAX, TOO_LARGE},
        {"one_byte_short", short_by_one, VIEWER_MAX, SHORT_FILE},
        {"header_only", globe_file(2, 0), VIEWER_MAX, SHORT_FILE},
        // 8192 records are 65536 bytes, more than one read carries: refused
        // even though the file is complete.
        {"block_above_65535_bytes", globe_file(8192, 8192), 9000, SHORT_FILE},
    };
}

static void PrintTo(const bad_case& c, std::ostream* os)
{
    *os << c.name << " (" << c.content.size() << " bytes, max " << c.max << ")";
}

class LlReadBad : public LlDataFile, public testing::WithParamInterface<bad_case> {};

TEST_P(LlReadBad, ReportsAndEndsWithStatusOne)
{
    const bad_case& c = GetParam();
    std::string path = write(c.content);
    std::vector<ll_point> block(9000);
    EXPECT_EXIT(
        {
            FILE* f = fopen(path.c_str(), "rb");
            if (f != nullptr) {
                ll_read_binary_file(f, block.data(), c.max);
            }
            fputs("returned\n", stderr);
            exit(99);
        },
        testing::ExitedWithCode(1), c.message);
}

// Where a test or a fuzz target makes ll_fail return, the same fault writes
// the same message once and gives -1, with nothing read past the header.
TEST_P(LlReadBad, WhereTheFaultReturnsGivesMinusOneAfterTheSameMessage)
{
    const bad_case& c = GetParam();
    std::string path = write(c.content);
    std::vector<ll_point> block(9000, ll_point{0x5A5A, 0x5A5A, 0x5A5A, 0x5A, 0x5A});
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fault_capture capture;
    const int16_t n = ll_read_binary_file(f, block.data(), c.max);
    capture.end();
    fclose(f);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(capture.faults(), 1);
    EXPECT_TRUE(capture.said(c.message)) << "error stream:\n" << capture.err();
    if (c.message != SHORT_FILE) {
        EXPECT_EQ(block[0].x, 0x5A5A) << "a bad header must leave the block alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LlReadBad, testing::ValuesIn(bad_cases()),
                         [](const testing::TestParamInfo<bad_case>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(LlDataFile, ReadFarLimitsAndFailures)
{
    FILE* f = fopen(write(globe_file(2, 2)).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int handle = file_handle(f);
    std::vector<unsigned char> block(70000, 0x5A);

    // Refused counts read nothing: the next real read still starts at 0.
    EXPECT_EQ(ll_read_far(handle, block.data(), 65536), -1);
    EXPECT_EQ(ll_read_far(handle, block.data(), -8), -1);
    EXPECT_EQ(block[0], 0x5A);

    EXPECT_EQ(ll_read_far(handle, block.data(), 4), 4);
    EXPECT_EQ(block[0], 0x67);
    EXPECT_EQ(block[3], 0x1A);
    EXPECT_EQ(ll_read_far(handle, block.data(), 65535), 18) << "short at the end of the file";
    EXPECT_EQ(ll_read_far(handle, block.data(), 100), 0) << "nothing left";
    EXPECT_EQ(ll_read_far(handle, block.data(), 0), 0);
    fclose(f);

    EXPECT_EQ(ll_read_far(-1, block.data(), 8), -1) << "a handle that is not open";
}

// ---- through a pipe or a FIFO

// Writes content to fd in pieces ending at cuts (and the end): each piece only
// once the reader has taken every byte before it, so that the reader meets
// each cut.  Gives up when the reader has gone.
static void write_in_pieces(int fd, const bytes& content, std::vector<size_t> ends)
{
    signal(SIGPIPE, SIG_IGN);
    ends.push_back(content.size());
    size_t at = 0;
    for (size_t end : ends) {
        while (at < end) {
            const ssize_t n = write(fd, content.data() + at, end - at);
            if (n <= 0) return;
            at += size_t(n);
        }
        // Polled for up to 20 s: the pipe's unread bytes, or the reader's end.
        for (int waits = 0; waits < 20000; ++waits) {
            int unread = 0;
            if (ioctl(fd, FIONREAD, &unread) != 0 || unread == 0) break;
            struct pollfd p = {fd, 0, 0};
            if (poll(&p, 1, 1) > 0 && (p.revents & (POLLERR | POLLHUP))) return;
        }
    }
}

struct piece_case {
    const char* name;
    bool fifo;                 // a named FIFO opened by name; else a pipe
    std::vector<size_t> cuts;  // where one piece ends and the next begins
    int missing;               // bytes cut off the end of the records
};

static void PrintTo(const piece_case& c, std::ostream* os) { *os << c.name; }

static const int PIECE_RECORDS = 20;  // 6 + 160 bytes, and 10 after them

static std::vector<size_t> every_byte()
{
    std::vector<size_t> cuts;
    for (size_t i = 1; i < 6 + 8 * PIECE_RECORDS + 10; ++i) cuts.push_back(i);
    return cuts;
}

// In a process of its own (a short block ends the program): a writer child
// sends the file in pieces, this process reads it.  Exit status 0 when the
// count and every record arrived, 3 when they differ.
static int read_in_pieces(const piece_case& c, const std::string& fifo)
{
    bytes content = globe_file(PIECE_RECORDS, PIECE_RECORDS, c.missing ? 0 : 10);
    content.resize(content.size() - size_t(c.missing));
    int ends[2] = {-1, -1};
    if (c.fifo ? mkfifo(fifo.c_str(), 0600) != 0 : pipe(ends) != 0) return 10;
    const pid_t writer = fork();
    if (writer == 0) {
        if (!c.fifo) close(ends[0]);
        FILE* named = c.fifo ? fopen(fifo.c_str(), "wb") : nullptr;
        if (c.fifo && named == nullptr) _exit(12);
        write_in_pieces(c.fifo ? fileno(named) : ends[1], content, c.cuts);
        _exit(0);
    }
    if (!c.fifo) close(ends[1]);
    FILE* f = c.fifo ? fopen(fifo.c_str(), "rb") : fdopen(ends[0], "rb");
    if (f == nullptr) return 11;
    std::vector<ll_point> block(VIEWER_MAX);
    const int16_t count = ll_read_binary_file(f, block.data(), VIEWER_MAX);
    const bool whole =
        count == PIECE_RECORDS && memcmp(block.data(), content.data() + 6, 8 * PIECE_RECORDS) == 0;
    fclose(f);  // a writer still waiting for the tail to be read gives up
    waitpid(writer, nullptr, 0);
    return whole ? 0 : 3;
}

class LlReadPieces : public LlDataFile, public testing::WithParamInterface<piece_case> {};

TEST_P(LlReadPieces, TheWholeBlockArrivesOrAShortOneIsReported)
{
    const piece_case& c = GetParam();
    const std::string fifo = (dir / "fifo.glo").string();
    if (c.missing == 0) {
        EXPECT_EXIT(_exit(read_in_pieces(c, fifo)), testing::ExitedWithCode(0), "");
    } else {
        EXPECT_EXIT(_exit(read_in_pieces(c, fifo)), testing::ExitedWithCode(1), SHORT_FILE);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, LlReadPieces,
    testing::Values(piece_case{"pipe_in_one_piece", false, {}, 0},
                    piece_case{"pipe_header_alone_first", false, {6}, 0},
                    piece_case{"pipe_cut_inside_the_header", false, {3}, 0},
                    piece_case{"pipe_header_and_3_and_a_half_records_first", false, {6 + 28}, 0},
                    piece_case{"pipe_three_pieces", false, {2, 6 + 77}, 0},
                    piece_case{"fifo_in_one_piece", true, {}, 0},
                    piece_case{"fifo_header_and_3_and_a_half_records_first", true, {6 + 28}, 0},
                    piece_case{"fifo_every_byte_alone", true, every_byte(), 0},
                    piece_case{"pipe_closed_half_a_record_short", false, {6 + 28}, 4},
                    piece_case{"fifo_closed_one_byte_short", true, {6}, 1}),
    [](const testing::TestParamInfo<piece_case>& p) { return std::string(p.param.name); });
