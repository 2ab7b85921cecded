// The tile set index reader and the reading of one tile: good indexes give
// their tiles, every kind of damage gives its line and its reason, and a tile
// that is missing, short, too large or not a globe data file gives a message
// naming it.
#include "lldata/tiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/scratch_folder.h"

namespace {

// Each fraction here (67.5, 22.5, 10.25, 5.125) is a sum of powers of two, so it survives storage
// as a float unchanged and the test below can compare with EXPECT_EQ. A figure such as 0.1 would
// need a tolerance. The comment and the blank line check that neither counts as a tile: "end 3"
// matches the three tile lines alone.
const char GOOD[] =
    "orbview tiles 1\n"
    "# made by hand\n"
    "\n"
    "tile 12 15 -180 -90 -90 0 lf coast/12-15/0.glo\n"
    "tile 0 11 -90 -45 -67.5 -22.5 fb coast/0-11/10110.glo\n"
    "tile 0 11 10.25 5 10.5 5.125 - coast/0-11/4.glo\n"
    "end 3\n";

TEST(TileIndex, GivesEveryTileWithItsBoxLevelsKindAndPath)
{
    // Left uninitialised on purpose of the check: the parser has to fill in the count and the
    // tiles itself.
    ll_tile_set set;
    char error[LL_TILE_ERROR_SIZE] = "";
    // The prefix is put before each FILE as it stands, so it brings its own slash: "world/" and
    // "coast/12-15/0.glo" give "world/coast/12-15/0.glo".
    ASSERT_TRUE(ll_parse_tile_index(GOOD, strlen(GOOD), "world/", &set, error, sizeof error)) << error;
    ASSERT_EQ(set.count, 3);
    const ll_tile& a = set.tiles[0];
    EXPECT_EQ(a.lo, 12);
    EXPECT_EQ(a.hi, 15);
    EXPECT_EQ(a.west, -180);
    EXPECT_EQ(a.south, -90);
    EXPECT_EQ(a.east, -90);
    EXPECT_EQ(a.north, 0);
    // KIND letters combine as bits: "lf" sets two, "fb" on the next tile sets two others with f in
    // common, and "-" on the third leaves 0.
    EXPECT_EQ(a.kind, LL_TILE_LINES | LL_TILE_FILL);
    EXPECT_STREQ(ll_tile_path(&set, 0), "world/coast/12-15/0.glo");
    EXPECT_EQ(set.tiles[1].kind, LL_TILE_FILL | LL_TILE_BOX);
    EXPECT_EQ(set.tiles[1].west, -90);
    EXPECT_EQ(set.tiles[1].north, -22.5);
    EXPECT_EQ(set.tiles[2].kind, 0);
    EXPECT_EQ(set.tiles[2].east, 10.5f);
    EXPECT_STREQ(ll_tile_path(&set, 2), "world/coast/0-11/4.glo");
    ll_free_tile_set(&set);
}

TEST(TileIndex, TakesCarriageReturnsBlankLinesAndNoLastNewline)
{
    // The path is followed by two blanks and a carriage return, which must all go, while the blank
    // inside "a b.glo" stays. The last line has no newline and must still count as the end line.
    const char text[] = "orbview tiles 1\r\n\r\n  tile 0 15 -10 -10 10 10 l  a b.glo  \r\nend 1";
    ll_tile_set set;
    char error[LL_TILE_ERROR_SIZE] = "";
    ASSERT_TRUE(ll_parse_tile_index(text, strlen(text), "", &set, error, sizeof error)) << error;
    ASSERT_EQ(set.count, 1);
    EXPECT_STREQ(ll_tile_path(&set, 0), "a b.glo") << "a path may hold blanks, not at its end";
    ll_free_tile_set(&set);
}

struct damage {
    const char* why;
    // A std::string with its own length, because one case carries a zero byte that would end a C
    // string early.
    std::string text;
    const char* message;  // what the error says, its line first
};

void PrintTo(const damage& d, std::ostream* os) { *os << d.why; }

class DamagedIndex : public testing::TestWithParam<damage> {};

TEST_P(DamagedIndex, IsRefusedWithItsLineAndReason)
{
    const damage& d = GetParam();
    ll_tile_set set;
    char error[LL_TILE_ERROR_SIZE] = "";
    // Length comes from size(), not strlen, so that the parser meets the bytes after an embedded
    // zero.
    EXPECT_FALSE(ll_parse_tile_index(d.text.data(), d.text.size(), "", &set, error, sizeof error));
    EXPECT_STREQ(error, d.message);
    // A refused index leaves an empty set even when good tiles came before the damage, as in the
    // case whose end line says 2 after one tile. Callers therefore have nothing to free after a
    // failure.
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.tiles, nullptr);
}

// HEAD and TILE must stay above the table: objects at namespace scope in one file are initialised
// in the order they are defined, and the table joins these strings at start-up.
const std::string HEAD = "orbview tiles 1\n";
const std::string TILE = "tile 0 15 -10 -10 10 10 l t.glo\n";

// Lines count from 1, and 0 stands for an index with no line at all. A file that stops early is
// reported at its last line: HEAD and two tiles give 3. In the rounding case -1e-97 becomes zero
// as a float, so west equals east and the box is empty; 1e400 overflows even a double. One
// carriage return before the newline is accepted elsewhere, but four in a row are refused as part
// of the name. The 1102-character line is a comment, so the length limit holds for ignored lines
// too.
const damage damages[] = {
    {"empty", "", "0: empty, not a tile set index"},
    {"another format", "gl\n\x1a\x01\x00",
     "1: not a tile set index (its first line is not \"orbview tiles 1\")"},
    {"a later version", "orbview tiles 2\n" + TILE + "end 1\n",
     "1: a tile set index of version 2; this orbview reads version 1"},
    {"cut short between lines", HEAD + TILE + TILE, "3: ends before its \"end\" line (cut short?)"},
    {"cut short within a line", HEAD + TILE + "tile 0 15 -10 -10 10 1",
     "3: a tile line has LO HI WEST SOUTH EAST NORTH KIND FILE"},
    {"the end counts other tiles", HEAD + TILE + "end 2\n", "3: \"end 2\", but the index names 1 tiles"},
    {"a line after the end", HEAD + TILE + "end 1\n" + TILE, "4: a line after \"end\""},
    {"a word that is no line's", HEAD + "tiles 0 15 -10 -10 10 10 l t.glo\nend 1\n",
     "2: a line that is neither \"tile\" nor \"end\""},
    {"a field missing", HEAD + "tile 0 15 -10 -10 10 10 t.glo\nend 1\n",
     "2: a tile line has LO HI WEST SOUTH EAST NORTH KIND FILE"},
    {"a level beyond 15", HEAD + "tile 0 16 -10 -10 10 10 l t.glo\nend 1\n",
     "2: LO and HI are levels 0..15, LO at most HI"},
    {"levels the wrong way round", HEAD + "tile 5 4 -10 -10 10 10 l t.glo\nend 1\n",
     "2: LO and HI are levels 0..15, LO at most HI"},
    {"a box west of itself", HEAD + "tile 0 15 10 -10 -10 10 l t.glo\nend 1\n",
     "2: the box is WEST SOUTH EAST NORTH in degrees, -180..180 and -90..90, west of east and south of "
     "north"},
    {"a latitude beyond the pole", HEAD + "tile 0 15 -10 -10 10 91 l t.glo\nend 1\n",
     "2: the box is WEST SOUTH EAST NORTH in degrees, -180..180 and -90..90, west of east and south of "
     "north"},
    {"a box that is one only before rounding", HEAD + "tile 0 15 -1e-97 -10 -0 10 l t.glo\nend 1\n",
     "2: the box is WEST SOUTH EAST NORTH in degrees, -180..180 and -90..90, west of east and south of "
     "north"},
    {"a number that is not one", HEAD + "tile 0 15 -10 -10 10 1e400 l t.glo\nend 1\n",
     "2: the box is WEST SOUTH EAST NORTH in degrees, -180..180 and -90..90, west of east and south of "
     "north"},
    {"a kind of another letter", HEAD + "tile 0 15 -10 -10 10 10 lx t.glo\nend 1\n",
     "2: KIND is - or the letters l, f and b, each at most once"},
    {"the box among rings without rings", HEAD + "tile 0 15 -10 -10 10 10 lb t.glo\nend 1\n",
     "2: KIND b (the box among the rings) needs f"},
    {"an absolute path", HEAD + "tile 0 15 -10 -10 10 10 l /etc/passwd\nend 1\n",
     "2: FILE is a path relative to the index's folder"},
    {"a name of carriage returns", HEAD + "tile 0 15 -10 -10 10 10 l #\r\r\r\r\nend 1\n",
     "2: FILE holds a control character"},
    {"a zero byte", HEAD + std::string("tile 0 15 -10 -10 10 10 l t\0.glo\n", 34) + "end 1\n",
     "2: a zero byte"},
    {"a line beyond the buffer", HEAD + "# " + std::string(1100, 'x') + "\nend 0\n",
     "2: a line longer than 1023 characters"},
    {"an end without its count", HEAD + TILE + "end\n", "3: \"end\" wants the number of tiles"},
};

// With no name generator the cases are numbered by their place in the table, so a row put in the
// middle renumbers those after it; PrintTo supplies the readable reason.
INSTANTIATE_TEST_SUITE_P(Tiles, DamagedIndex, testing::ValuesIn(damages));

// ---- files ----

class TileFiles : public testing::Test {
protected:
    scratch_folder dir{"tiles_test"};
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::string path = (dir / name).string();
        // Binary mode keeps line feeds and 0x1A as given. The temporary stream closes at the end
        // of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// The header's count and the records written are separate so that they can disagree: globe_file(3,
// 2) promises 30 bytes and holds 22.
std::string globe_file(int16_t count, int16_t records_written)
{
    std::string s = "gl\n\x1a";
    // Low byte first: 799 is 0x031F and goes out as 1F 03.
    s += static_cast<char>(count & 0xFF);
    s += static_cast<char>((count >> 8) & 0xFF);
    for (int i = 0; i < records_written; ++i) {
        // The record's number goes into x, and the first record alone has flags 0x1F, so the test
        // can tell from one field at each end that the block is in order.
        const char r[8] = {static_cast<char>(i & 0xFF),
                           static_cast<char>(i >> 8),
                           0,
                           0,
                           0x40,
                           0,
                           10,
                           static_cast<char>(i == 0 ? 0x1F : 0x0F)};
        // The length is given because the record contains zero bytes.
        s.append(r, 8);
    }
    return s;
}

TEST_F(TileFiles, AnIndexNamesItsTilesFromItsOwnFolder)
{
    std::string index = write("coast.tiles", HEAD + TILE + "end 1\n");
    ll_tile_set set;
    char error[LL_TILE_ERROR_SIZE] = "";
    ASSERT_TRUE(ll_read_tile_index(index.c_str(), &set, error, sizeof error)) << error;
    EXPECT_EQ(std::string(ll_tile_path(&set, 0)), dir.string() + "/t.glo");
    ll_free_tile_set(&set);

    // Two lines and no end line, hence the 2 after the file's name in the message. A file that
    // can't be opened has no line, so its message goes straight from the path to the system's
    // reason.
    std::string damaged = write("damaged.tiles", HEAD + TILE);
    EXPECT_FALSE(ll_read_tile_index(damaged.c_str(), &set, error, sizeof error));
    EXPECT_EQ(std::string(error), damaged + ":2: ends before its \"end\" line (cut short?)");
    std::string missing = (dir / "missing.tiles").string();
    EXPECT_FALSE(ll_read_tile_index(missing.c_str(), &set, error, sizeof error));
    EXPECT_EQ(std::string(error), missing + ": No such file or directory");
}

struct tile_case {
    const char* why;
    std::string bytes;  // "" for no file at all
    int16_t count;      // 0: refused
    const char* reason;
};

void PrintTo(const tile_case& c, std::ostream* os) { *os << c.why; }

class TileFile : public TileFiles, public testing::WithParamInterface<tile_case> {};

TEST_P(TileFile, IsReadOrRefusedNamingItself)
{
    const tile_case& c = GetParam();
    // Empty bytes mean that nothing is written, so the open itself fails; a zero-length file is
    // not what this case tests.
    std::string path = c.bytes.empty() ? (dir / "absent.glo").string() : write("t.glo", c.bytes);
    ll_point block[800];
    char error[LL_TILE_ERROR_SIZE] = "";
    // The limit is exclusive: with 800 passed, 799 records are read and 800 are refused, though
    // the block has room for them. Refusal gives 0, which no good tile can return since a count of
    // none is refused too.
    EXPECT_EQ(ll_read_tile(path.c_str(), block, 800, error, sizeof error), c.count);
    if (c.count == 0) {
        EXPECT_EQ(std::string(error), path + ": " + c.reason);
    } else {
        EXPECT_EQ(block[0].flags, 0x1F);
        // x holds the record's number, so the last of 799 records must show 798.
        EXPECT_EQ(block[c.count - 1].x, c.count - 1);
    }
}

const tile_case tile_cases[] = {
    {"a good tile", globe_file(3, 3), 3, ""},
    {"the most a tile holds", globe_file(799, 799), 799, ""},
    {"missing", "", 0, "No such file or directory"},
    {"short", globe_file(3, 2), 0, "shorter than its record count (cut short?)"},
    {"not a globe data file", "orbview tiles 1\n", 0, "not a globe data file (no \"gl\" header)"},
    {"a count of none", globe_file(0, 0), 0, "not a globe data file (no records)"},
    {"too many records", globe_file(800, 800), 0, "more records than a tile holds"},
};

INSTANTIATE_TEST_SUITE_P(Tiles, TileFile, testing::ValuesIn(tile_cases));

}  // namespace
