// ogr2glo's readers of text values and its time steps, without GDAL: tables
// of texts with what they read as (or that they are refused), and the
// intervals of the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ogr2glo.h"

namespace {

const double NO = std::nan("");  // refused
const double DEG = 3.14159265358979323846 / 180.0;

struct time_case {
    const char* text;
    double seconds;  // since 1970 UTC, or NO
    const char* why;
};

// Accepted texts must give the same instant however it is written: 07:30 at +01:30 and 01:00 at
// -0500 both come to 06:00 UTC.
TEST(Ogr2gloParse, Times)
{
    // In seconds this is 1566626400, the number that the table refuses as a text, so that refusal
    // can't come from its range.
    const double day = 86400, dorian = 18132 * day + 6 * 3600;  // 2019-08-24 06:00 UTC
    const time_case cases[] = {
        {"1970-01-01", 0, "the epoch"},
        {"2019-08-24 06:00:00", dorian, "the storm table's form"},
        {"2019-08-24T06:00", dorian, "ISO with T, no seconds"},
        {"2019/08/24 06:00:00+00", dorian, "GDAL's own form of a date field"},
        {"2019-08-24T07:30:00+01:30", dorian, "an offset east of UTC"},
        {"2019-08-24T01:00:00-0500", dorian, "an offset west, without a colon"},
        {"  2019-08-24T06:00:00Z ", dorian, "Z and blanks around"},
        {"2019-08-24 06:00:00 UTC", dorian, "UTC spelled out"},
        {"2019-08-24T06:00:00.250Z", dorian + 0.25, "a fraction of a second"},
        {"2000-02-29", 11016 * day, "a leap day"},
        {"1969-12-31T23:59:59Z", -1, "before the epoch"},
        {"1900-02-29", NO, "1900 was no leap year"},
        {"2019-13-01", NO, "month 13"},
        {"2019-04-31", NO, "April has 30 days"},
        {"2019-08-24 24:00", NO, "hour 24"},
        {"2019-08-24 06:60", NO, "minute 60"},
        {"2019-08-24 06", NO, "an hour without minutes"},
        {"2019-8-24", NO, "one-digit month"},
        {"2019-08/24", NO, "mixed separators"},
        {"2019-08-24 06:00 EST", NO, "a zone by name"},
        {"2019-08-24T06:00:00.", NO, "a point without a fraction"},
        {"1566626400", NO, "a number in a text field is no date"},
        {"", NO, "empty"},
        {"yesterday", NO, "words"},
    };
    for (const time_case& c : cases) {
        // No row expects 12345, so a reader that says yes without storing a time fails the
        // comparison below.
        double t = 12345;
        bool ok = o2g_parse_time(c.text, &t);
        EXPECT_EQ(ok, !std::isnan(c.seconds)) << c.why << ": \"" << c.text << "\"";
        if (ok && !std::isnan(c.seconds)) {
            EXPECT_NEAR(t, c.seconds, 1e-6) << c.why;
        }
    }
    EXPECT_EQ(o2g_format_time(dorian), "2019-08-24 06:00 UTC");
    EXPECT_EQ(o2g_format_time(dorian + 7), "2019-08-24 06:00:07 UTC");
    // One second before the epoch belongs to the day before, so the split into day and time must
    // round down and not toward zero.
    EXPECT_EQ(o2g_format_time(-1), "1969-12-31 23:59:59 UTC");
    EXPECT_EQ(o2g_format_time(1e300), "?") << "a number field far beyond any calendar";
}

// A duration is a run of number and unit pairs that add up: 1d12h is 86400 + 43200 = 129600
// seconds.
TEST(Ogr2gloParse, Durations)
{
    const struct {
        const char* text;
        double seconds;
        const char* why;
    } cases[] = {
        {"6h", 6 * 3600, "hours"},
        {"1d", 86400, "a day"},
        {"90m", 5400, "minutes"},
        {"90min", 5400, "min"},
        {"1d12h", 129600, "two pairs"},
        {"1.5h", 5400, "a fraction"},
        {"2w", 14 * 86400, "weeks"},
        {"45s", 45, "seconds"},
        {"6", NO, "no unit"},
        {"h", NO, "no number"},
        {"0h", NO, "nothing long"},
        {"-6h", NO, "negative"},
        {"6 h", NO, "a blank inside"},
        {"6hours", NO, "a unit in words"},
        {"1e3s", NO, "an exponent"},
        {"", NO, "empty"},
        {"6h0", NO, "a number left over"},
        {"..h", NO, "points only"},
    };
    for (const auto& c : cases) {
        double d = 0;
        bool ok = o2g_parse_duration(c.text, &d);
        EXPECT_EQ(ok, !std::isnan(c.seconds)) << c.why << ": \"" << c.text << "\"";
        if (ok && !std::isnan(c.seconds)) {
            EXPECT_DOUBLE_EQ(d, c.seconds) << c.why;
        }
    }
}

TEST(Ogr2gloParse, ColoursAndMappings)
{
    // -1 stands for a refusal, so a number outside 0..15 and a word that is no colour look the
    // same to the caller.
    const struct {
        const char* text;
        int colour;
    } colours[] = {{"0", 0},          {"15", 15},       {"16", -1},      {"007", -1},  {"yellow", 14},
                   {"LightCyan", 11}, {"lightgrey", 7}, {"darkgray", 8}, {" red ", 4}, {"light red", -1},
                   {"purple", -1},    {"", -1},         {"-1", -1}};
    for (const auto& c : colours)
        EXPECT_EQ(o2g_parse_colour(c.text), c.colour) << "\"" << c.text << "\"";

    // One rule object serves all the parses, so each accepted text must replace the mapping before
    // it: after time=06:00:red the plain hue has to leave the map empty.
    o2g_colour_rule rule;
    std::string error;
    ASSERT_TRUE(o2g_parse_colour_rule("category=-1:lightblue,0:11,5:white", &rule, error)) << error;
    EXPECT_EQ(rule.field, "category");
    ASSERT_EQ(rule.map.size(), 3u);
    EXPECT_EQ(rule.map[0], (std::pair<std::string, uint8_t>("-1", 9)));
    EXPECT_EQ(rule.map[2], (std::pair<std::string, uint8_t>("5", 15)));
    ASSERT_TRUE(o2g_parse_colour_rule("time=06:00:red", &rule, error)) << "the last colon splits";
    EXPECT_EQ(rule.map[0].first, "06:00");
    ASSERT_TRUE(o2g_parse_colour_rule("hue", &rule, error));
    EXPECT_TRUE(rule.map.empty()) << "the value itself is the colour";
    // In turn: no field name, a value without a colour, an empty pair after the comma, an unknown
    // colour, and an equals sign with no pairs after it.
    for (const char* bad : {"=1:red", "c=1", "c=1:red,", "c=1:purple", "c="}) {
        // Cleared first, so that a message left from the text before can't pass for this one's.
        error.clear();
        EXPECT_FALSE(o2g_parse_colour_rule(bad, &rule, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Ogr2gloParse, LabelTexts)
{
    std::vector<o2g_label_part> parts;
    std::string error;
    // A text without braces is taken whole as a field name, not as literal text.
    ASSERT_TRUE(o2g_parse_label("name", &parts, error));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].is_field);
    // Doubled braces stand for one literal brace and join the text between them, so {{!}} gives
    // the single part {!} and there are four parts.
    ASSERT_TRUE(o2g_parse_label("{name} cat {category}{{!}}", &parts, error)) << error;
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_TRUE(parts[0].is_field && parts[0].text == "name");
    EXPECT_TRUE(!parts[1].is_field && parts[1].text == " cat ");
    EXPECT_TRUE(parts[2].is_field && parts[2].text == "category");
    EXPECT_TRUE(!parts[3].is_field && parts[3].text == "{!}");
    for (const char* bad : {"", "{name", "name}", "{}", "{a{b}"}) {
        error.clear();
        EXPECT_FALSE(o2g_parse_label(bad, &parts, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Ogr2gloSteps, EqualIntervalsAndEveryDuration)
{
    o2g_plan plan;
    std::string error;
    // The third argument is a number of steps and the fourth a length in seconds; the one not in
    // use is 0.
    ASSERT_TRUE(o2g_plan_steps(0, 100, 4, 0, &plan, error));
    EXPECT_EQ(plan.start, (std::vector<double>{0, 25, 50, 75}));
    EXPECT_EQ(plan.end, (std::vector<double>{25, 50, 75, 100}));
    ASSERT_TRUE(o2g_plan_steps(0, 100, 0, 30, &plan, error));
    EXPECT_EQ(plan.start, (std::vector<double>{0, 30, 60, 90}));
    // A step doesn't hold its own end, so 90 falls outside the step from 60: 90 / 30 + 1 = 4
    // steps.
    ASSERT_TRUE(o2g_plan_steps(0, 90, 0, 30, &plan, error));
    EXPECT_EQ(plan.start.size(), 4u) << "the last time begins a step of its own";
    // 63 hours make 63 + 1 = 64 steps, which is still accepted; one hour more makes 65 and is
    // refused with the count in the message.
    ASSERT_TRUE(o2g_plan_steps(0, 63 * 3600, 0, 3600, &plan, error));
    EXPECT_EQ(plan.start.size(), 64u);
    EXPECT_FALSE(o2g_plan_steps(0, 64 * 3600, 0, 3600, &plan, error));
    EXPECT_NE(error.find("make 65 time steps"), std::string::npos) << error;
    ASSERT_TRUE(o2g_plan_steps(7, 7, 3, 0, &plan, error)) << "all at one time";
    EXPECT_EQ(plan.start.size(), 3u);
}

TEST(Ogr2gloSteps, StepTextsSayTheSpanToTheMinuteOrToTheSecond)
{
    const double day = o2g_civil_seconds(2019, 8, 24, 6, 0, 0);
    const double end = o2g_civil_seconds(2019, 9, 7, 12, 0, 0);
    const struct {
        double first, last;
        int steps;
        int k;
        const char* text;
        const char* why;
    } cases[] = {
        {day, day + 4 * 6 * 3600, 4, 1, "2019-08-24 12:00 - 2019-08-24 18:00 UTC", "six hours"},
        {day, day + 4 * 6 * 3600, 4, 3, "2019-08-25 00:00 - 2019-08-25 06:00 UTC", "over midnight"},
        {day, end, 64, 0, "2019-08-24 06:00 - 2019-08-24 11:21 UTC",
         "5 h 20 min 37.5 s, to the nearest minute"},
        {day, end, 64, 63, "2019-09-07 06:39 - 2019-09-07 12:00 UTC",
         "the last one ends at the last time"},
        {day, day + 3 * 90, 3, 1, "2019-08-24 06:01:30 - 2019-08-24 06:03 UTC",
         "steps under ten minutes: to the second"},
        {day, day, 2, 0, "2019-08-24 06:00 - 2019-08-24 06:00 UTC", "all at one time"},
    };
    for (const auto& c : cases) {
        o2g_plan plan;
        std::string error;
        ASSERT_TRUE(o2g_plan_steps(c.first, c.last, c.steps, 0, &plan, error)) << c.why;
        EXPECT_EQ(o2g_step_text(plan, c.k), c.text) << c.why;
    }
}

TEST(Ogr2gloSteps, TracksJoinInTimeOrderAndDensifyKeepsColours)
{
    // Three fixes given out of time order, one a different colour; a dot
    // and a line without a track around them.
    auto fix = [](double lon, double t, uint8_t colour) {
        o2g_feature f{0, 0, 0, {{{cv_from_lon_lat(lon, 0)}, {}}}, true, colour, 15, t, "", ""};
        return f;
    };
    std::vector<o2g_feature> features = {fix(0, 0, 1), fix(2, 20, 3), fix(1, 10, 1)};
    o2g_assembly_options options;
    options.densify_km = 0;
    options.cross_km = 0;
    std::vector<cv_polyline> lines = o2g_step_lines(features, nullptr, 0, options);
    EXPECT_EQ(lines.size(), 3u) << "without steps every feature stands alone";

    o2g_plan plan;
    std::string error;
    ASSERT_TRUE(o2g_plan_steps(0, 20, 2, 0, &plan, error));
    lines = o2g_step_lines(features, &plan, 1, options);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    double lon = 0, lat = 0;
    o2g_lon_lat(lines[0].points[1], &lon, &lat);
    EXPECT_NEAR(lon, 1, 1e-9) << "in time order";
    EXPECT_EQ(lines[0].colours, (std::vector<uint8_t>{1, 1, 3}));
    lines = o2g_step_lines(features, &plan, 0, options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), 1u) << "step 0 ends before the fix at 10";

    // Densified: 2 degrees of the equator (222 km) in pieces of 50 km,
    // the inserted points in the colour of the segment they lie on.
    options.densify_km = 50;
    lines = o2g_step_lines(features, &plan, 1, options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colours, (std::vector<uint8_t>{1, 1, 1, 1, 3, 3, 3}));

    options.tracks = false;
    EXPECT_EQ(o2g_step_lines(features, &plan, 1, options).size(), 3u) << "-no-tracks";
}

// ---- the points ----

// The file's grid points of longitude, latitude pairs as cv_from_lon_lat
// puts them, densified the same way: what the quick way must give.
std::vector<cv_grid_point> exact_grid(const std::vector<double>& xy, double densify_km)
{
    std::vector<cv_vec> p;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) p.push_back(cv_from_lon_lat(xy[i], xy[i + 1]));
    o2g_densify(p, nullptr, densify_km);
    std::vector<cv_grid_point> g;
    for (cv_vec v : p) g.push_back(cv_to_grid(v));
    return g;
}

bool same_grid(const std::vector<cv_grid_point>& a, const std::vector<cv_grid_point>& b, size_t* at)
{
    if (a.size() != b.size()) return false;
    for (*at = 0; *at < a.size(); ++*at)
        if (a[*at].x != b[*at].x || a[*at].y != b[*at].y || a[*at].z != b[*at].z) return false;
    return true;
}

class Ogr2gloPoints : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { cv_allow_wide(GetParam()); }
    void TearDown() override { cv_allow_wide(true); }
};

TEST_P(Ogr2gloPoints, TheQuickWayGivesTheGridPointsOfTheExactOne)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> lon(-360, 360), lat(-90, 90), step(-0.3, 0.3);
    // Random points over the whole range; points whose coordinates lie as
    // near the middle of two grid units as doubles go (sin latitude, cos
    // latitude and so on at k + 1/2 units), where a last bit decides the
    // rounding; and a walk of short steps with a few long jumps, densified.
    std::vector<double> spread, halves, walk;
    for (int i = 0; i < 200000; ++i) spread.insert(spread.end(), {lon(rng), lat(rng)});
    for (int k = -16380; k <= 16380; k += 7) {
        double at = (k + 0.5) / 16384.0;
        halves.insert(halves.end(), {lon(rng), std::asin(at) / DEG});        // z
        halves.insert(halves.end(), {0.0, std::acos(std::fabs(at)) / DEG});  // x
        halves.insert(halves.end(), {-std::asin(at) / DEG, 0.0});            // y
        halves.insert(halves.end(), {std::acos(at) / DEG, 0.0});             // x on the equator
    }
    double x = 10, y = 40;
    for (int i = 0; i < 20000; ++i) {
        walk.insert(walk.end(), {x, y});
        x += i % 500 == 0 ? 7 : step(rng);
        y = std::max(-89.0, std::min(89.0, y + step(rng)));
    }
    const struct {
        const std::vector<double>& xy;
        double densify_km;
        const char* why;
    } cases[] = {
        {spread, 0, "anywhere"},
        {halves, 0, "at the middle of two units"},
        {walk, 0, "a walk"},
        {walk, 100, "a walk densified"},
        {walk, 1, "a walk densified to a kilometre"},
        {spread, 2000, "long segments densified"},
    };
    std::vector<cv_vec> room;
    for (const auto& c : cases) {
        std::vector<cv_grid_point> got;
        o2g_line_to_grid(c.xy.data(), c.xy.size() / 2, c.densify_km, room, got);
        size_t at = 0;
        EXPECT_TRUE(same_grid(got, exact_grid(c.xy, c.densify_km), &at))
            << c.why << ": point " << at << " of " << got.size();
    }
    // The ends of a segment that is densified are the exact points, since
    // the points put between them come from them unrounded.
    std::vector<cv_vec> sphere;
    o2g_points_from_lon_lat(walk.data(), walk.size() / 2, 100, sphere);
    int long_ends = 0;
    for (size_t i = 1; i < sphere.size(); ++i) {
        cv_vec a = cv_from_lon_lat(walk[2 * i - 2], walk[2 * i - 1]),
               b = cv_from_lon_lat(walk[2 * i], walk[2 * i + 1]);
        double chord = std::hypot(std::hypot(b.x - a.x, b.y - a.y), b.z - a.z);
        if (chord * CV_KM_PER_RADIUS < 100) continue;
        ++long_ends;
        EXPECT_TRUE(sphere[i - 1].x == a.x && sphere[i - 1].y == a.y && sphere[i - 1].z == a.z) << i;
        EXPECT_TRUE(sphere[i].x == b.x && sphere[i].y == b.y && sphere[i].z == b.z) << i;
    }
    EXPECT_GT(long_ends, 10) << "the walk's jumps";
    // One point alone (a dot, a fix, a place) is the exact one.
    std::vector<cv_vec> one;
    o2g_points_from_lon_lat(halves.data(), 1, 0, one);
    cv_vec e = cv_from_lon_lat(halves[0], halves[1]);
    EXPECT_TRUE(one[0].x == e.x && one[0].y == e.y && one[0].z == e.z);
    // Away from those, the quick point is within a few units in the last place.
    double worst = 0;
    for (size_t i = 0; i + 1 < spread.size(); i += 2) {
        cv_vec q = o2g_fast_point(spread[i], spread[i + 1]),
               r = cv_from_lon_lat(spread[i], spread[i + 1]);
        worst = std::max({worst, std::fabs(q.x - r.x), std::fabs(q.y - r.y), std::fabs(q.z - r.z)});
    }
    EXPECT_LT(worst, 1e-15);
}

// Four points at a time where the processor can, and one at a time.
INSTANTIATE_TEST_SUITE_P(Ways, Ogr2gloPoints, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "wide" : "plain";
                         });

}  // namespace
