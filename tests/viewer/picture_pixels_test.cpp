// The redraw, pixel for pixel: a set of views of the bundled samples, each
// drawn as the loop draws it (detail_level, set_view, draw_picture) on a fresh
// headless screen, and a checksum of the whole framebuffer compared with the
// table below.  The table was taken from the drawing as it stood before any
// work on its speed; a change of drawing code that keeps every pixel keeps it.
//
// The views cover the three screens, the whole globe from far away, the
// surface close up (a disc thousands of pixels across, cut by the viewport),
// the finer w row of a narrow field, the wide field whose W leaves 16 bits,
// turned and tilted views (the true outline), labels, and sequences of views
// painted over each other as the loop does between clearings.
//
// A deliberate change of the pixels: a failing case prints its line for the
// table with the new checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "globe/fixed.h"
#include "globe/view.h"
#include "lldata/labels.h"
#include "lldata/lldata.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "tests/framebuffer_checksum.h"
#include "pc/graphics.h"
#include "viewer/picture.h"
#include "viewer/startup.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

namespace {

const double PI = 3.14159265358979323846;
// The loop keeps fov as a 32-bit float.
const float FOV = (float)(PI / 5);
const float FOV_NARROW = (float)(PI / 20);
const float FOV_WIDE = (float)(0.9 * PI);

struct view {
    double lat, lon;
    int16_t alt;
    float fov;
    double tilt, heading;
};

enum screen { VGA, EGA, CGA };

struct view_case {
    const char* name;
    screen mode;
    const char* data;         // sample file under samples/
    bool labels;              // samples/cities.lbl drawn too
    std::vector<view> views;  // drawn one after another on the same screen
    uint64_t checksum;        // FNV-1a of the framebuffer after the last view
};

void PrintTo(const view_case& c, std::ostream* os) { *os << c.name; }

const char* screen_name(screen s) { return s == VGA ? "VGA" : s == EGA ? "EGA" : "CGA"; }

std::string sample(const char* name) { return std::string(ORB_SOURCE_DIR) + "/samples/" + name; }

// Fresh library state on the screen start-up sets up, with its viewport.
void start_screen(screen s)
{
    int16_t driver = s == VGA ? GR_DRIVER_VGA : s == EGA ? GR_DRIVER_EGA : GR_DRIVER_CGA;
    int16_t mode = s == VGA ? GR_MODE_VGA_HI : s == EGA ? GR_MODE_EGA_HI : GR_MODE_CGA_HI;
    display_choose(DISPLAY_HEADLESS);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), GR_OK);
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    setviewport(1, maxy / 24, maxx - 1, (int16_t)(maxy - 1 - maxy / 24), 1);
    Mstate = matrix_state{};
    view_geom = view_geometry{};
    fx_state = fx_view{};
    init_view_geometry();
}

std::vector<ll_point> read_step(const char* name)
{
    std::vector<ll_point> block(STEP_RECORD_LIMIT);
    FILE* f = fopen(sample(name).c_str(), "rb");
    if (!f) return {};
    const int16_t n = ll_read_binary_file(f, block.data(), STEP_RECORD_LIMIT);
    fclose(f);
    block.resize((size_t)n);
    return block;
}

std::vector<ll_label> read_labels()
{
    std::vector<ll_label> block(LABEL_LIMIT);
    FILE* f = fopen(sample("cities.lbl").c_str(), "rb");
    if (!f) return {};
    const int16_t n = ll_read_label_file(f, block.data(), LABEL_LIMIT);
    fclose(f);
    block.resize((size_t)n);
    return block;
}

class PicturePixels : public testing::TestWithParam<view_case> {
protected:
    void TearDown() override
    {
        step_tables.labels = nullptr;
        step_tables.label_count = 0;
        closegraph();
    }
};

TEST_P(PicturePixels, EveryViewDrawsTheSamePixelsAsBefore)
{
    const view_case& c = GetParam();
    std::vector<ll_point> step = read_step(c.data);
    ASSERT_FALSE(step.empty()) << "cannot read " << sample(c.data);
    std::vector<ll_label> labels;
    if (c.labels) {
        labels = read_labels();
        ASSERT_FALSE(labels.empty()) << "cannot read " << sample("cities.lbl");
    }
    start_screen(c.mode);
    step_tables.labels = labels.empty() ? nullptr : labels.data();
    step_tables.label_count = (int16_t)labels.size();

    for (const view& v : c.views) {
        float scale;
        const int16_t level = detail_level(v.alt, v.fov, &scale);
        set_view(v.lat, v.lon, v.alt, v.fov, v.tilt, v.heading);
        draw_picture(step.data(), (int16_t)step.size(), level);
    }
    const uint64_t sum = framebuffer_checksum();
    char line[64];
    snprintf(line, sizeof line, "0x%016llxull", (unsigned long long)sum);
    EXPECT_EQ(sum, c.checksum) << c.name << " on " << screen_name(c.mode)
                               << " drew other pixels; its checksum now: " << line;
}

// Each case: name, screen, data, labels, views {lat, lon, alt, fov, tilt,
// heading}, checksum.
const view_case CASES[] = {
    // The starting view of the loop on each screen.
    {"world_default_vga", VGA, "world.glo", false, {{30, -90, 460, FOV, 0, 0}}, 0x6f96ce6d952c13ffull},
    {"world_default_ega", EGA, "world.glo", false, {{30, -90, 460, FOV, 0, 0}}, 0x18f271a2a6aebc9dull},
    {"world_default_cga", CGA, "world.glo", false, {{30, -90, 460, FOV, 0, 0}}, 0x2c39eabf3872563full},
    // Close to the surface: the disc and the rim are thousands of pixels
    // across and mostly off the viewport.
    {"britain_105_vga", VGA, "britain.glo", false, {{55, -4, 105, FOV, 0, 0}}, 0xb9da51bc898b1ec5ull},
    {"britain_105_ega", EGA, "britain.glo", false, {{55, -4, 105, FOV, 0, 0}}, 0xf9dfc78af52ef5d7ull},
    {"britain_105_cga", CGA, "britain.glo", false, {{55, -4, 105, FOV, 0, 0}}, 0x38372d55ca3c1e0full},
    {"britain_120_vga", VGA, "britain.glo", false, {{55, -4, 120, FOV, 0, 0}}, 0x328c478816170117ull},
    {"britain_101_edge_vga",
     VGA,
     "britain.glo",
     false,
     {{52, 2, 101, FOV, 0, 0}},
     0x3855aef83c12fadfull},
    // The rim crosses the viewport's edges.
    {"world_300_vga", VGA, "world.glo", false, {{40, 15, 300, FOV, 0, 0}}, 0x998efd356135e783ull},
    {"world_250_cga", CGA, "world.glo", false, {{-20, 140, 250, FOV, 0, 0}}, 0xacfb0487851f6285ull},
    // Far away: a small globe, a few pixels at the end.
    {"world_2000_vga", VGA, "world.glo", false, {{0, 0, 2000, FOV, 0, 0}}, 0x0033abccad889519ull},
    {"world_10000_ega", EGA, "world.glo", false, {{-45, 170, 10000, FOV, 0, 0}}, 0xeec938a4d1a0129bull},
    // A narrow field close up takes W from the finer w row; a wide one from far
    // away divides by a W beyond 16 bits.
    {"narrow_105_vga",
     VGA,
     "britain.glo",
     false,
     {{54, -3, 105, FOV_NARROW, 0, 0}},
     0xf80e553c5b665eddull},
    {"narrow_300_vga",
     VGA,
     "world.glo",
     false,
     {{30, -90, 300, FOV_NARROW, 0, 0}},
     0x6be4f50e3a6822dfull},
    {"wide_3000_vga", VGA, "world.glo", false, {{30, -90, 3000, FOV_WIDE, 0, 0}}, 0x948fcdeac92c07e3ull},
    {"wide_200_ega", EGA, "world.glo", false, {{0, -60, 200, FOV_WIDE, 0, 0}}, 0x5c59d57d1745a0d1ull},
    // Turned and tilted: the disc and the rim follow the true outline.
    {"turned_vga", VGA, "world.glo", false, {{30, -90, 460, FOV, 20, 30}}, 0x1ccb87a5b83dc1c4ull},
    {"heading_90_cga", CGA, "world.glo", false, {{30, -90, 460, FOV, 0, 90}}, 0xbce8c7ea9077bad7ull},
    {"tilted_near_vga", VGA, "britain.glo", false, {{50, -2, 110, FOV, 60, 0}}, 0xc5b76d3f0bd245ccull},
    {"tilted_85_ega", EGA, "world.glo", false, {{50, 0, 105, FOV, 85, 200}}, 0xd0ff561df6008332ull},
    // Labels between the data and the rim.
    {"labels_default_vga", VGA, "world.glo", true, {{30, -90, 460, FOV, 0, 0}}, 0xeac02ac292158c49ull},
    {"labels_near_vga", VGA, "world.glo", true, {{50, 5, 130, FOV, 0, 0}}, 0xe3f9b4fee065989cull},
    {"labels_turned_cga", CGA, "world.glo", true, {{35, 120, 200, FOV, 10, 340}}, 0x18accc949ea88baeull},
    // A time step with a growing track and its dots.
    {"track_last_vga",
     VGA,
     "track/step11.glo",
     false,
     {{30, -90, 460, FOV, 0, 0}},
     0x1b0ea85d043d10a9ull},
    // Views painted over each other: spinning, coming closer (no clearing),
    // moving away (a clearing), and closer again.
    {"spin_and_zoom_vga",
     VGA,
     "world.glo",
     false,
     {{30, -90, 460, FOV, 0, 0},
      {30, -85, 460, FOV, 0, 0},
      {25, -85, 460, FOV, 0, 0},
      {25, -85, 300, FOV, 0, 0},
      {25, -85, 600, FOV, 0, 0},
      {25, -85, 180, FOV, 0, 0},
      {25, -80, 140, FOV, 0, 0}},
     0xd8da6ce1aad337e5ull},
    {"spin_close_ega",
     EGA,
     "britain.glo",
     false,
     {{55, -4, 105, FOV, 0, 0},
      {55, -3, 105, FOV, 0, 0},
      {56, -3, 105, FOV, 0, 0},
      {56, -3, 104, FOV, 0, 0}},
     0x73958d8e47d4230full},
    {"turn_and_back_vga",
     VGA,
     "world.glo",
     true,
     {{30, -90, 460, FOV, 0, 0},
      {30, -90, 460, FOV, 0, 45},
      {30, -90, 460, FOV, 15, 45},
      {30, -90, 460, FOV, 0, 0},
      {30, -90, 400, FOV, 0, 0}},
     0xf378e9f55e05105full},
};

INSTANTIATE_TEST_SUITE_P(Views, PicturePixels, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<view_case>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
