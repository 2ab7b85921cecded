// Tests of the generated stroke font (viewer/stroke_font.cpp): the tables
// hold a well-formed glyph for every code, the printable ones draw within one
// character pitch and stand on the baseline, the rest are empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "viewer/stroke_font.h"

namespace {

struct glyph_box {
    int strokes = 0;
    int points = 0;
    int col_min = 16, col_max = -1, row_min = 16, row_max = -1;
    bool well_formed = true;  // every stroke at least two points, inside the data
    std::string fault;
};

// Walks the glyph of code c the way the label drawing does.
glyph_box walk(int c)
{
    glyph_box b;
    size_t at = stroke_font_offsets[c];
    if (at >= stroke_font_glyph_bytes) {
        b.well_formed = false;
        b.fault = "offset beyond the glyph data";
        return b;
    }
    b.strokes = stroke_font_glyphs[at++];
    for (int s = 0; s < b.strokes; ++s) {
        if (at >= stroke_font_glyph_bytes) {
            b.well_formed = false;
            b.fault = "stroke " + std::to_string(s) + " beyond the glyph data";
            return b;
        }
        int len = stroke_font_glyphs[at];
        // a stroke of one point only moves the pen; the font has none
        if (len < 3 || at + len > stroke_font_glyph_bytes) {
            b.well_formed = false;
            b.fault = "stroke " + std::to_string(s) + " of length " + std::to_string(len);
            return b;
        }
        for (int k = 1; k < len; ++k) {
            uint8_t p = stroke_font_glyphs[at + k];
            int col = p & 15, row = p >> 4;
            b.col_min = std::min(b.col_min, col);
            b.col_max = std::max(b.col_max, col);
            b.row_min = std::min(b.row_min, row);
            b.row_max = std::max(b.row_max, row);
            ++b.points;
        }
        at += len;
    }
    return b;
}

// A test name from a case's reason: its letters and digits, "_" for the rest.
std::string test_name(const char* why)
{
    std::string n;
    for (const char* p = why; *p && n.size() < 40; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

std::string name_of(int c)
{
    if (c >= 33 && c <= 126)
        return std::string("'") + static_cast<char>(c) + "' (" + std::to_string(c) + ")";
    return "code " + std::to_string(c);
}

TEST(StrokeFont, EveryPrintableCodeHasAWellFormedGlyphWithinThePitch)
{
    for (int c = 33; c <= 126; ++c) {
        glyph_box b = walk(c);
        ASSERT_TRUE(b.well_formed) << name_of(c) << ": " << b.fault;
        EXPECT_GE(b.strokes, 1) << name_of(c);
        // The advance is 16 / 1.75 = 9.14 columns: ink in columns 1..8 keeps
        // two columns between neighbours, whatever the pair.
        EXPECT_GE(b.col_min, 1) << name_of(c);
        EXPECT_LE(b.col_max, 8) << name_of(c);
    }
}

TEST(StrokeFont, ControlCodesSpaceAndDeleteAreEmpty)
{
    for (int c = 0; c <= 32; ++c) EXPECT_EQ(walk(c).strokes, 0) << name_of(c);
    EXPECT_EQ(walk(127).strokes, 0) << "DEL";
}

TEST(StrokeFont, OffsetsStayInTheDataAndTheGlyphsDoNotOverlap)
{
    // glyphs laid end to end: each starts where an earlier one ended or at
    // the shared empty glyph
    std::vector<std::pair<size_t, size_t>> spans;
    for (int c = 0; c < STROKE_FONT_CODES; ++c) {
        ASSERT_LT(stroke_font_offsets[c], stroke_font_glyph_bytes) << name_of(c);
        size_t at = stroke_font_offsets[c];
        size_t end = at + 1;
        for (int s = 0; s < stroke_font_glyphs[at]; ++s) end += stroke_font_glyphs[end];
        ASSERT_LE(end, stroke_font_glyph_bytes) << name_of(c);
        if (std::find(spans.begin(), spans.end(), std::make_pair(at, end)) == spans.end())
            spans.push_back({at, end});
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
    EXPECT_EQ(spans.back().second, stroke_font_glyph_bytes) << "no bytes after the last glyph";
}

// Where the letters stand in the 16 x 16 cell: row 15 is the lowest row,
// one unit above the baseline; row 0 the top.
struct rows_case {
    const char* chars;
    int row_min, row_max;
    const char* why;
};

void PrintTo(const rows_case& c, std::ostream* os) { *os << c.why; }

class GlyphRows : public testing::TestWithParam<rows_case> {};

TEST_P(GlyphRows, LettersShareBaselineAndHeights)
{
    const rows_case& rc = GetParam();
    for (const char* p = rc.chars; *p; ++p) {
        glyph_box b = walk(static_cast<unsigned char>(*p));
        EXPECT_EQ(b.row_min, rc.row_min) << name_of(*p) << ": " << rc.why;
        EXPECT_EQ(b.row_max, rc.row_max) << name_of(*p) << ": " << rc.why;
    }
}

const rows_case ROWS[] = {
    {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 0, 15, "capitals and digits fill the cell's height"},
    {"bdfhklt", 0, 15, "ascenders reach the cap height"},
    {"acemnorsuvwxz", 5, 15, "the x-height is row 5"},
    {"gpqy", 5, 15, "descenders fold into the x-height band: there are no rows below the baseline"},
    {"-", 9, 9, "the hyphen halfway up the lower case"},
    {"_", 15, 15, "the underscore on the baseline"},
};
INSTANTIATE_TEST_SUITE_P(Letters, GlyphRows, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<rows_case>& p) {
                             return test_name(p.param.why);
                         });

TEST(StrokeFont, DotsStillDrawOnTheBaseline)
{
    // A dot rounds to one or two grid points; with one it would only move the
    // pen and the period would vanish.
    glyph_box period = walk('.');
    EXPECT_TRUE(period.well_formed) << period.fault;
    EXPECT_GE(period.points, 2);
    EXPECT_GE(period.row_min, 13);
    EXPECT_EQ(period.row_max, 15);
}

}  // namespace
