// The map look's options and the layers they add to the picture.
#include "viewer/map_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globe/draw.h"
#include "globe/fill.h"
#include "globe/grid.h"
#include "lldata/declutter.h"
#include "lldata/lldata.h"
#include "viewer/name_pattern.h"
#include "viewer/screen.h"
#include "viewer/steps.h"
#include "viewer/stroke_font.h"

map_look_state map_look;

namespace {

enum : int16_t {
    GRID_DEFAULT_COLOUR = 8,  // dark grey: quiet on black and on a blue sea
    GRID_MAX = 180,           // degrees between lines at most
    LABEL_NAME_SIZE = 4096,   // a step's label file name, formatted
};

const char* const COLOUR_NAMES[16] = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgray",    "darkgray", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white",
};

// A colour: 0..15 (one or two digits) or one of the sixteen names, in any
// case, "grey" for "gray", blanks around it ignored; -1 for anything else.
int16_t colour_of(const char* text)
{
    char s[32];
    size_t n = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    for (; *p != '\0' && n + 1 < sizeof s; ++p)
        s[n++] = (char)(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    if (*p != '\0') return -1;  // longer than any name
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    s[n] = '\0';
    if (n == 0) return -1;
    bool digits = true;
    for (size_t i = 0; i < n; ++i) digits = digits && s[i] >= '0' && s[i] <= '9';
    if (digits) {
        if (n > 2) return -1;
        const int v = atoi(s);
        return v <= 15 ? (int16_t)v : -1;
    }
    char* grey = strstr(s, "grey");
    if (grey != nullptr) memcpy(grey, "gray", 4);
    for (int16_t c = 0; c < 16; ++c)
        if (strcmp(s, COLOUR_NAMES[c]) == 0) return c;
    return -1;
}

// A whole number of digits only, at most max; -1 for anything else.
int32_t whole_number(const char* s, int32_t max)
{
    if (*s == '\0') return -1;
    int32_t v = 0;
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') return -1;
        v = v * 10 + (*s - '0');
        if (v > max) return -1;
    }
    return v;
}

// The -times file: one line a step, each cut to 79 characters (the rest of
// a longer line is passed over), without its line end.  A file that cannot
// be opened or read is reported in the system's words for its name.
bool read_times(const char* path)
{
    FILE* f = fopen(path, "r");
    if (f == nullptr) {
        perror(path);
        return false;
    }
    map_look.time_count = 0;
    char line[TIMES_LINE_SIZE];
    bool inside_line = false;  // the rest of a line longer than the buffer
    while (fgets(line, sizeof line, f) != nullptr) {
        size_t n = strlen(line);
        const bool ends_line = n > 0 && line[n - 1] == '\n';
        const bool rest = inside_line;
        inside_line = !ends_line;
        if (rest) continue;
        if (ends_line) line[--n] = '\0';
        // A line ended by a carriage return and a line feed.
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        if (map_look.time_count < NAME_LIMIT) memcpy(map_look.times[map_look.time_count++], line, n + 1);
    }
    const bool failed = ferror(f) != 0;
    const int error = errno;
    fclose(f);
    if (failed) {
        errno = error;
        perror(path);
        return false;
    }
    return true;
}

// The labels of the step drawn.
void step_labels(const ll_label** labels, int16_t* count)
{
    if (map_look.step_labels) {
        *labels = map_look.labels[map_look.step];
        *count = map_look.label_count[map_look.step];
        return;
    }
    *labels = step_tables.labels;
    *count = step_tables.label_count;
}

}  // namespace

int16_t map_option_values(const char* word)
{
    if (strcmp(word, "-declutter") == 0) return 0;
    if (strcmp(word, "-sea") == 0 || strcmp(word, "-land") == 0 || strcmp(word, "-grid") == 0 ||
        strcmp(word, "-grid-colour") == 0 || strcmp(word, "-times") == 0)
        return 1;
    return -1;
}

bool map_set_option(const char* option, const char* value)
{
    if (strcmp(option, "-declutter") == 0) {
        map_look.declutter = true;
        return true;
    }
    if (strcmp(option, "-times") == 0) {
        map_look.times_given = true;
        return read_times(value);
    }
    if (strcmp(option, "-grid") == 0) {
        const int32_t d = whole_number(value, GRID_MAX);
        if (d < 0) {
            fprintf(stderr, "Bad grid argument %s\n", value);
            return false;
        }
        map_look.grid = (int16_t)d;
        return true;
    }
    const int16_t c = colour_of(value);
    if (c < 0) {
        fprintf(stderr, "Bad %s argument %s\n", option + 1, value);
        return false;
    }
    if (strcmp(option, "-sea") == 0) {
        map_look.sea = c;
    } else if (strcmp(option, "-land") == 0) {
        map_look.land = c;
    } else {
        map_look.grid_colour = c;
        map_look.grid_colour_given = true;
    }
    return true;
}

bool map_check_options()
{
    if (map_look.grid_colour_given && map_look.grid == 0) {
        fputs("-grid-colour needs -grid\n", stderr);
        return false;
    }
    return true;
}

void map_reset()
{
    for (int16_t i = 0; i < NAME_LIMIT; ++i) free(map_look.labels[i]);
    memset(&map_look, 0, sizeof map_look);
    map_look.sea = -1;
    map_look.land = -1;
    map_look.grid_colour = GRID_DEFAULT_COLOUR;
    map_look.text_left = -1;
    draw_set_sea_colour(0);
    grid_set(0, 0);
}

void map_prepare()
{
    draw_set_sea_colour((uint8_t)(map_look.sea > 0 ? map_look.sea : 0));
    grid_set(map_look.grid, (uint8_t)map_look.grid_colour);
}

bool map_label_pattern(const char* name)
{
    return name != nullptr && name_pattern_conversions(name) == 1;
}

bool map_load_step_labels(const char* pattern, int16_t steps)
{
    map_look.step_labels = true;
    char name[LABEL_NAME_SIZE];
    for (int16_t k = 0; k < steps; ++k) {
        if (!name_pattern_format(pattern, k, name, sizeof name)) {
            errno = ENAMETOOLONG;
            perror(pattern);
            ll_fail();
            return false;
        }
        FILE* f = fopen(name, "rb");
        if (f == nullptr) {
            perror(name);
            ll_fail();
            return false;
        }
        ll_label* block =
            static_cast<ll_label*>(malloc(static_cast<size_t>(LABEL_LIMIT - 1) * sizeof(ll_label)));
        if (block == nullptr) {
            perror(name);
            fclose(f);
            ll_fail();
            return false;
        }
        const int16_t count = ll_read_label_file(f, block, LABEL_LIMIT);
        fclose(f);
        if (count < 0) {  // reported, where ll_fail returns
            free(block);
            return false;
        }
        // Shrinking keeps the labels; should it fail, the full block stays.
        void* fitted = realloc(block, static_cast<size_t>(count > 0 ? count : 1) * sizeof(ll_label));
        map_look.labels[k] = fitted != nullptr ? static_cast<ll_label*>(fitted) : block;
        map_look.label_count[k] = count;
    }
    return true;
}

void map_draw_ticks(int16_t name_count)
{
    if (!map_look.times_given) return;
    draw_step_ticks(name_count);
}

void map_show_step(int16_t step)
{
    map_look.step = step >= 0 && step < NAME_LIMIT ? step : 0;
    if (!map_look.times_given) return;
    draw_step_time(map_look.step < map_look.time_count ? map_look.times[map_look.step] : "");
}

bool map_look_wanted()
{
    return map_look.sea >= 0 || map_look.land >= 0 || map_look.grid > 0 || map_look.declutter ||
           map_look.step_labels;
}

void map_draw_land(const ll_point* points, int16_t count, int16_t level)
{
    if (map_look.land < 0) return;
    fill_rings(points, count, level, (uint8_t)map_look.land);
}

void map_draw_grid(int16_t level) { grid_draw(level); }

bool map_has_labels()
{
    const ll_label* labels;
    int16_t count;
    step_labels(&labels, &count);
    return count > 0;
}

void map_draw_labels(int16_t level)
{
    const ll_label* labels;
    int16_t count;
    step_labels(&labels, &count);
    if (count <= 0) return;
    if (map_look.declutter)
        ll_draw_labels_decluttered(labels, count, level, stroke_font_glyphs, stroke_font_offsets);
    else
        ll_draw_labels(labels, count, level, stroke_font_glyphs, stroke_font_offsets);
}
