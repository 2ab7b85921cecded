// Checks of the committed sample files under samples/: each globe data file
// must load in the viewer (header, count, size) and hold sound records; the
// list and caption files must work from the repository's top folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string TOP = ORB_SOURCE_DIR;

std::string read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line)) lines.push_back(line);
    return lines;
}

int16_t le16(const std::string& b, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// The globe data files: the two maps and every step the lists name (from
// the lists' own folder, samples/).
std::vector<std::string> sample_files()
{
    std::vector<std::string> files = {"samples/world.glo", "samples/britain.glo"};
    for (const std::string& name : read_lines(TOP + "/samples/track.lst"))
        files.push_back("samples/" + name);
    for (const std::string& name : read_lines(TOP + "/samples/dorian.lst"))
        files.push_back("samples/" + name);
    return files;
}

class SampleFile : public testing::TestWithParam<std::string> {};

TEST_P(SampleFile, LoadsAndHoldsSoundRecords)
{
    std::string b = read_bytes(TOP + "/" + GetParam());
    ASSERT_GE(b.size(), 6u) << "missing or empty";
    EXPECT_EQ(b.substr(0, 4), std::string("gl\n\x1a", 4));
    int count = le16(b, 4);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 799) << "the viewer reads fewer than 800 records";
    ASSERT_EQ(b.size(), 6u + 8u * static_cast<size_t>(count));

    int line_max = 0;  // highest class in the current polyline
    int pen_class = 15;
    ASSERT_TRUE(static_cast<uint8_t>(b[6 + 7]) & 0x10) << "the first record begins a polyline";
    for (int i = 0; i < count; ++i) {
        size_t at = 6 + 8 * static_cast<size_t>(i);
        double x = le16(b, at), y = le16(b, at + 2), z = le16(b, at + 4);
        uint8_t colour = static_cast<uint8_t>(b[at + 6]), flags = static_cast<uint8_t>(b[at + 7]);
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 16384.0, 1.0) << "record " << i;
        EXPECT_LE(colour, 15) << "record " << i;
        EXPECT_EQ(flags & 0xE0, 0) << "record " << i;
        int cls = flags & 0x0F;
        if (flags & 0x10) {
            EXPECT_GE(pen_class, line_max) << "a view that skips a pen-up record would join "
                                              "the polyline before record "
                                           << i;
            pen_class = cls;
            line_max = cls;
        }
        line_max = std::max(line_max, cls);
    }
    EXPECT_GE(pen_class, line_max);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleFile, testing::ValuesIn(sample_files()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string n;
                             for (char c : param.param)
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(SampleTrack, ListAndCaptionNameWhatIsThere)
{
    std::vector<std::string> names = read_lines(TOP + "/samples/track.lst");
    EXPECT_GE(names.size(), 10u);
    EXPECT_LE(names.size(), 64u) << "the viewer takes 64 time steps";
    for (const std::string& n : names) {
        EXPECT_LE(n.size(), 31u) << n << ": a name slot holds 31 characters";
        EXPECT_EQ(n.substr(n.size() - 4), ".glo") << n;
        EXPECT_FALSE(read_bytes(TOP + "/samples/" + n).empty()) << n;
    }
    std::vector<std::string> caption = read_lines(TOP + "/samples/track.msg");
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_FALSE(caption[0].empty());
    EXPECT_LE(caption[0].size(), 79u) << "fits the 640-pixel screen in 8-pixel characters";
}

TEST(SampleTrack, CoastStaysTheSameAndTheTrackGrows)
{
    // Records of colour 10 are the coast and of colour 14 the track; a coast
    // that changed from step to step would flicker as the user steps.
    std::string coast0;
    size_t last_track = 0;
    for (const std::string& n : read_lines(TOP + "/samples/track.lst")) {
        std::string b = read_bytes(TOP + "/samples/" + n);
        ASSERT_GE(b.size(), 6u) << n;
        std::string coast;
        size_t track = 0;
        for (size_t at = 6; at + 8 <= b.size(); at += 8) {
            if (b[at + 6] == 10) coast += b.substr(at, 8);
            if (b[at + 6] == 14) ++track;
        }
        if (coast0.empty()) coast0 = coast;
        EXPECT_EQ(coast, coast0) << n;
        EXPECT_GE(track, 2u) << n;
        EXPECT_GT(track, last_track) << n;
        last_track = track;
    }
}

TEST(SampleDorian, SixtyFourStepsOverOneCoastAndATrackThatGrows)
{
    // The coast (colour 10) is the same base in every step; the track, in
    // the other colours, gains fixes step by step (two fixes share a time,
    // so one step gains two and another none) to the whole storm, with a
    // cross at its head.
    std::vector<std::string> names = read_lines(TOP + "/samples/dorian.lst");
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names[0], "dorian/step00.glo") << "from the list's own folder";
    std::string coast0;
    size_t first = 0, last = 0;
    for (const std::string& n : names) {
        std::string b = read_bytes(TOP + "/samples/" + n);
        ASSERT_GE(b.size(), 6u) << n;
        std::string coast;
        size_t track = 0;
        for (size_t at = 6; at + 8 <= b.size(); at += 8) {
            if (b[at + 6] == 10)
                coast += b.substr(at, 8);
            else
                ++track;
        }
        if (coast0.empty()) coast0 = coast;
        EXPECT_EQ(coast, coast0) << n;
        EXPECT_GE(track, last) << n;
        if (first == 0) first = track;
        last = track;
    }
    EXPECT_EQ(first, 5u) << "the first fix, a dot, and the cross at it: two strokes of two records";
    EXPECT_GT(last, 64u) << "every fix, and the points along the longer segments";
    EXPECT_EQ(read_lines(TOP + "/samples/dorian.msg"),
              std::vector<std::string>{"Hurricane Dorian, 2019"});
    std::vector<std::string> csv = read_lines(TOP + "/samples/dorian.csv");
    ASSERT_EQ(csv.size(), 65u) << "a header and 64 fixes";
    EXPECT_EQ(csv[0], "name,ISO_TIME,lat,long,status,category,wind,pressure");
    std::string lbl = read_bytes(TOP + "/samples/dorian.lbl");
    ASSERT_EQ(lbl.size(), 6u + 34u) << "one label, at the latest fix";
    EXPECT_EQ(std::string(lbl.c_str() + 6 + 20), "Dorian cat 2");
    // A label file a step, the storm's at its head; the last is the one above.
    for (size_t k = 0; k < names.size(); ++k) {
        std::string n = names[k].substr(0, names[k].size() - 4) + ".lbl";
        std::string step = read_bytes(TOP + "/samples/" + n);
        ASSERT_EQ(step.size(), 6u + 34u) << n;
        EXPECT_EQ(std::string(step.c_str() + 6 + 20, 7), "Dorian ") << n;
        if (k + 1 == names.size()) {
            EXPECT_EQ(step, lbl) << n;
        }
    }
    std::vector<std::string> times = read_lines(TOP + "/samples/dorian.times");
    ASSERT_EQ(times.size(), 64u) << "a line a step";
    EXPECT_EQ(times[0], "2019-08-24 06:00 - 2019-08-24 11:21 UTC");
    EXPECT_EQ(times[63], "2019-09-07 06:39 - 2019-09-07 12:00 UTC");
}

}  // namespace
