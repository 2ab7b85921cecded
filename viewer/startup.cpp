// orbview's entry: the command line, graphics, the screen furniture, and the
// loading of one time step per data file name.  Errors before the view loop
// are reported on the error stream and end the program with status 1
// (ll_fail).  Where a test has made ll_fail return, each step that failed
// returns false, and its caller gives up at once in turn.
#include "viewer/startup.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globe/draw.h"
#include "globe/tiles.h"
#include "globe/view.h"
#include "lldata/fail.h"
#include "lldata/lldata.h"
#include "lldata/tiles.h"
#include "pc/console.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/batch.h"
#include "viewer/map_options.h"
#include "viewer/mouse.h"
#include "viewer/picture.h"
#include "viewer/pointer.h"
#include "viewer/screen.h"
#include "viewer/snapshot.h"
#include "viewer/usage.h"
#include "viewer/view_loop.h"

startup_state startup;

static const char* const DATA_EXTENSION = ".glo";
static const char* const TILES_EXTENSION = ".tiles";

static int16_t fail_allocation_at = -1;

// Every error of start-up ends the program here, after its report.  After
// initgraph the graphics screen stays up while the report is written.
// Returns false for the caller to pass on where ll_fail returns.
static bool startup_fail()
{
    ll_fail();
    return false;
}

void startup_fail_allocation_at(int16_t index) { fail_allocation_at = index; }

void force_extension(char* name, const char* ext)
{
    // A "." before the last directory separator belongs to a directory name.
    char* base = name;
    for (char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p;
        }
    }
    char* dot = strrchr(base, '.');
    if (dot != nullptr) {
        strcpy(dot, ext);
    } else {
        strcat(name, ext);
    }
}

// A decimal number as the options take it: leading white space and a sign,
// digits up to the first other character, 0 without digits; the result is the
// low 16 bits of the value, however many digits there are.
static int16_t parse_number(const char* s)
{
    while (isspace(static_cast<unsigned char>(*s))) {
        ++s;
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    uint16_t value = 0;  // arithmetic modulo 65536
    while (*s >= '0' && *s <= '9') {
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
        ++s;
    }
    if (negative) {
        value = static_cast<uint16_t>(0u - value);
    }
    return static_cast<int16_t>(value);
}

// Appends one name; reported is the text the "too many" message names (the
// name itself, or the list file it came from), list the list file or null.
static bool add_name(const char* name, const char* reported, const char* list)
{
    if (startup.name_count >= NAME_LIMIT) {
        fprintf(stderr, "Too many filenames: %s\n", reported);
        return startup_fail();
    }
    // The whole name is kept, with room for the extension forced on it later.
    char* slot = static_cast<char*>(malloc(strlen(name) + strlen(DATA_EXTENSION) + 1));
    if (slot == nullptr) {
        perror(name);
        return startup_fail();
    }
    strcpy(slot, name);
    startup.name_list[startup.name_count] = list;
    startup.name_table[startup.name_count++] = slot;
    return true;
}

// The list and caption files: one that cannot be opened is reported in the
// system's words for its name and ends start-up (null where ll_fail returns).
static FILE* open_text_file(const char* path)
{
    FILE* f = fopen(path, "r");
    if (f == nullptr) {
        perror(path);
        startup_fail();
    }
    return f;
}

// A directory opens here but cannot be read; a read that failed is reported
// as the opening would have been, rather than taken for an empty file.
static bool close_text_file(FILE* f, const char* path)
{
    bool failed = ferror(f) != 0;
    int error = errno;
    fclose(f);
    if (failed) {
        errno = error;
        perror(path);
        return startup_fail();
    }
    return true;
}

// Every line of the list file becomes one name, in file order.  Lines are
// read in pieces of at most 79 characters, each piece a name of its own; the
// newline that ends a line whose last piece filled the buffer is not a piece.
// The pieces are measured in bytes read, not up to a zero byte: a NUL in a
// line ends its name there, but the line still ends at its newline.
static bool read_list_file(const char* path)
{
    FILE* f = open_text_file(path);
    if (f == nullptr) {
        return false;
    }
    char piece[LIST_LINE_SIZE];
    bool inside_line = false;  // the previous piece did not reach its line's end
    for (;;) {
        size_t n = 0;
        bool ends_line = false;
        int c = 0;
        while (n < sizeof piece - 1 && (c = getc(f)) != EOF) {
            if (c == '\n') {
                ends_line = true;
                break;
            }
            piece[n++] = static_cast<char>(c);
        }
        if (n == 0 && !ends_line) {
            break;  // the end of the file, or a read that failed
        }
        piece[n] = '\0';
        if (!(ends_line && n == 0 && inside_line) && !add_name(piece, path, path)) {
            fclose(f);
            return false;
        }
        inside_line = !ends_line;
    }
    return close_text_file(f, path);
}

// The first line of the caption file, without its newline, replaces the
// caption; an empty file leaves it empty.
static bool read_caption_file(const char* path)
{
    FILE* f = open_text_file(path);
    if (f == nullptr) {
        return false;
    }
    startup.caption[0] = '\0';
    if (fgets(startup.caption, sizeof startup.caption, f) != nullptr) {
        size_t n = strlen(startup.caption);
        if (n > 0 && startup.caption[n - 1] == '\n') {
            startup.caption[n - 1] = '\0';
        }
    }
    return close_text_file(f, path);
}

// The value of the option at argv[*i], which is the next argument, into
// *value; false where it is missing and ll_fail returns.
static bool option_value(int argc, char** argv, int* i, const char** value)
{
    if (*i + 1 >= argc) {
        fprintf(stderr, "Missing value for %s\n", argv[*i]);
        return startup_fail();
    }
    ++*i;
    *value = argv[*i];
    return true;
}

// A -size value: WIDTHxHEIGHT, two whole decimal numbers within the sizes
// a native screen takes; false for anything else.
static bool parse_size(const char* s, int16_t* width, int16_t* height)
{
    int32_t n[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const char* digits = s;
        while (*s >= '0' && *s <= '9') {
            n[part] = n[part] * 10 + (*s - '0');
            if (n[part] > NATIVE_SIZE_MAX_WIDTH) {
                return false;
            }
            ++s;
        }
        if (s == digits || *s != (part == 0 ? 'x' : '\0')) {
            return false;
        }
        ++s;
    }
    if (n[0] < NATIVE_SIZE_MIN_WIDTH || n[0] > NATIVE_SIZE_MAX_WIDTH || n[1] < NATIVE_SIZE_MIN_HEIGHT ||
        n[1] > NATIVE_SIZE_MAX_HEIGHT) {
        return false;
    }
    *width = static_cast<int16_t>(n[0]);
    *height = static_cast<int16_t>(n[1]);
    return true;
}

// -size goes with -m native only, and not with -tty, whose screen is the
// terminal's; a native picture, enlarged by -scale, stays within the
// largest screen.
static bool check_size_option()
{
    if (startup.size_option != nullptr && startup.adapter != ADAPTER_NATIVE) {
        fputs("-size needs -m native\n", stderr);
        return false;
    }
    if (startup.size_option != nullptr && startup.terminal) {
        fputs("-tty and -size cannot be used together\n", stderr);
        return false;
    }
    if (startup.adapter == ADAPTER_NATIVE && batch_wanted()) {
        int32_t w = NATIVE_PICTURE_WIDTH, h = NATIVE_PICTURE_HEIGHT;
        if (startup.size_option != nullptr) {
            w = startup.size_width;
            h = startup.size_height;
        }
        const int32_t k = batch_scale();
        if (w * k > NATIVE_SIZE_MAX_WIDTH || h * k > NATIVE_SIZE_MAX_HEIGHT) {
            fprintf(stderr, "Bad scale argument %d: a %dx%d screen %d times over is larger than %dx%d\n",
                    static_cast<int>(k), static_cast<int>(w), static_cast<int>(h), static_cast<int>(k),
                    static_cast<int>(NATIVE_SIZE_MAX_WIDTH), static_cast<int>(NATIVE_SIZE_MAX_HEIGHT));
            return false;
        }
    }
    return true;
}

static bool parse_command_line(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* v = nullptr;  // the option's value
        if (strcmp(arg, "-m") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            if (strcmp(v, "vga") == 0) {
                startup.adapter = ADAPTER_VGA;
            } else if (strcmp(v, "ega") == 0) {
                startup.adapter = ADAPTER_EGA;
            } else if (strcmp(v, "cga") == 0) {
                startup.adapter = ADAPTER_CGA;
            } else if (strcmp(v, "native") == 0) {
                startup.adapter = ADAPTER_NATIVE;
            } else {
                fprintf(stderr, "Bad gmode argument %s\n", v);
                return startup_fail();
            }
        } else if (strcmp(arg, "-alt") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            startup.start_alt = parse_number(v);
        } else if (strcmp(arg, "-lat") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            startup.start_lat = parse_number(v);
        } else if (strcmp(arg, "-long") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            startup.start_lon = parse_number(v);
        } else if (strcmp(arg, "-gf") == 0) {
            if (!option_value(argc, argv, &i, &v) || !read_list_file(v)) {
                return false;
            }
        } else if (strcmp(arg, "-msg") == 0) {
            if (!option_value(argc, argv, &i, &v) || !read_caption_file(v)) {
                return false;
            }
        } else if (strcmp(arg, "-lbl") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            startup.label_file = v;
        } else if (strcmp(arg, "-base") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            startup.base_file = v;
        } else if (map_option_values(arg) >= 0) {
            v = nullptr;
            if (map_option_values(arg) > 0 && !option_value(argc, argv, &i, &v)) {
                return false;
            }
            if (!map_set_option(arg, v)) {
                return startup_fail();
            }
        } else if (batch_is_option(arg)) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            if (!batch_set_option(arg, v)) {
                return startup_fail();
            }
        } else if (strcmp(arg, "-size") == 0) {
            if (!option_value(argc, argv, &i, &v)) {
                return false;
            }
            if (!parse_size(v, &startup.size_width, &startup.size_height)) {
                fprintf(
                    stderr, "Bad size argument %s: WIDTHxHEIGHT from %dx%d to %dx%d\n", v,
                    static_cast<int>(NATIVE_SIZE_MIN_WIDTH), static_cast<int>(NATIVE_SIZE_MIN_HEIGHT),
                    static_cast<int>(NATIVE_SIZE_MAX_WIDTH), static_cast<int>(NATIVE_SIZE_MAX_HEIGHT));
                return startup_fail();
            }
            startup.size_option = v;
        } else if (strcmp(arg, "-tty") == 0) {
            startup.terminal = true;
        } else if (!add_name(arg, arg, nullptr)) {
            return false;
        }
    }
    if (!batch_check_options(startup.terminal) || !map_check_options() || !check_size_option()) {
        return startup_fail();
    }
    snapshot_quiet(startup.terminal);
    // An eye on or inside the Earth has no picture, 0 divides by zero in the
    // view's width, and the projection needs the eye within 128 radii: the
    // start is held within the range the keys keep afterwards.
    if (startup.start_alt < ALT_START_MIN) {
        startup.start_alt = ALT_START_MIN;
    } else if (startup.start_alt > ALT_START_MAX) {
        startup.start_alt = ALT_START_MAX;
    }
    return true;
}

static bool open_graphics()
{
    if (startup.terminal) {
        // The terminal is given back on every way out from here on, also
        // before the loop makes it raw.
        console_guard_terminal();
        display_choose(DISPLAY_TERMINAL);
    }
    int16_t driver = GR_DRIVER_DETECT;
    int16_t mode = 0;  // chosen by the graphics library
    switch (startup.adapter) {
    case ADAPTER_CGA:
        driver = GR_DRIVER_CGA;
        mode = GR_MODE_CGA_HI;
        break;
    case ADAPTER_EGA:
        driver = GR_DRIVER_EGA;
        mode = GR_MODE_EGA_HI;
        break;
    case ADAPTER_VGA:
        driver = GR_DRIVER_VGA;
        mode = GR_MODE_VGA_HI;
        break;
    case ADAPTER_NATIVE:
        driver = GR_DRIVER_NATIVE;
        mode = GR_MODE_NATIVE;
        // The window's first size, or the pictures' size; a terminal's is
        // its own.
        if (startup.size_option != nullptr) {
            display_choose_size(startup.size_width, startup.size_height);
        } else if (batch_wanted()) {
            display_choose_size(NATIVE_PICTURE_WIDTH, NATIVE_PICTURE_HEIGHT);
        } else {
            display_choose_size(0, 0);
        }
        break;
    default:
        break;
    }
    initgraph(&driver, &mode, "");
    int16_t result = graphresult();
    if (result != GR_OK) {
        fprintf(stderr, "Error initializing graphics: %s\n", grapherrormsg(result));
        return startup_fail();
    }
    return true;
}

// The block of time step index, room for the largest file; null when memory
// ran out (or a test made it run out).
static ll_point* allocate_step_block(int16_t index)
{
    if (index == fail_allocation_at) {
        return nullptr;
    }
    return static_cast<ll_point*>(malloc(static_cast<size_t>(STEP_RECORD_LIMIT) * sizeof(ll_point)));
}

// The first picture.  A tile it needs and cannot read ends start-up, after
// its message; from here on such a tile is left out.
static bool draw_first_view()
{
    float scale;  // miles; not shown until the loop's status line
    int16_t level = detail_level(startup.start_alt, FOV_START_FLOAT, &scale);
    set_view(startup.start_lat, startup.start_lon, startup.start_alt, FOV_START, 0.0, 0.0);
    tile_state.strict = true;
    draw_picture(step_tables.step_data[0], step_tables.step_count[0], level);
    tile_state.strict = false;
    if (tile_state.failures > 0) {
        return startup_fail();
    }
    return true;
}

bool names_tile_set(const char* name)
{
    const size_t n = strlen(name), e = strlen(TILES_EXTENSION);
    return n > e && strcmp(name + n - e, TILES_EXTENSION) == 0;
}

// A tile set's index, read whole at start-up; a damaged one ends start-up
// with its message.  A name from a list that names no file from the current
// folder is looked up beside the list, as a globe data file's is.  Returns
// the set's number, or -1.
static int16_t open_tile_set(const char* name, const char* list)
{
    char* beside = nullptr;
    const char* path = name;
    FILE* f = fopen(name, "rb");
    const char* slash = list != nullptr ? strrchr(list, '/') : nullptr;
    if (f == nullptr && slash != nullptr && name[0] != '/' && (errno == ENOENT || errno == ENOTDIR)) {
        size_t folder = static_cast<size_t>(slash - list) + 1;
        beside = static_cast<char*>(malloc(folder + strlen(name) + 1));
        if (beside != nullptr) {
            memcpy(beside, list, folder);
            strcpy(beside + folder, name);
            f = fopen(beside, "rb");
            if (f != nullptr) {
                path = beside;
            }
        }
    }
    if (f != nullptr) {
        fclose(f);
    }
    ll_tile_set index;
    char error[LL_TILE_ERROR_SIZE];
    int16_t set = -1;
    if (!ll_read_tile_index(path, &index, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
    } else if ((set = tile_add_set(&index, path)) < 0) {
        ll_free_tile_set(&index);
        fprintf(stderr, "%s: no room for another tile set\n", path);
    }
    free(beside);
    if (set < 0) {
        startup_fail();
    }
    return set;
}

// The -base file, read once: a tile set's index, or a globe data file (the
// extension .glo forced, as on the time steps' names).
static bool load_base()
{
    if (startup.base_file == nullptr) {
        return true;
    }
    if (names_tile_set(startup.base_file)) {
        int16_t set = open_tile_set(startup.base_file, nullptr);
        step_tables.base_tiles = static_cast<int16_t>(set + 1);
        return set >= 0;
    }
    char* name = static_cast<char*>(malloc(strlen(startup.base_file) + strlen(DATA_EXTENSION) + 1));
    step_tables.base_data =
        static_cast<ll_point*>(malloc(static_cast<size_t>(STEP_RECORD_LIMIT) * sizeof(ll_point)));
    if (name == nullptr || step_tables.base_data == nullptr) {
        free(name);
        perror(startup.base_file);
        return startup_fail();
    }
    strcpy(name, startup.base_file);
    force_extension(name, DATA_EXTENSION);
    FILE* f = fopen(name, "rb");
    if (f == nullptr) {
        perror(name);
        free(name);
        return startup_fail();
    }
    free(name);
    int16_t count = ll_read_binary_file(f, step_tables.base_data, STEP_RECORD_LIMIT);
    fclose(f);
    if (count < 0) {
        return false;
    }
    step_tables.base_count = count;
    return true;
}

// The label file named last by -lbl, opened as given; a file that cannot be
// opened, or is not a label file, ends start-up like the other errors.
static bool load_labels()
{
    if (startup.label_file == nullptr) {
        return true;
    }
    if (map_label_pattern(startup.label_file)) {
        return map_load_step_labels(startup.label_file, startup.name_count);
    }
    FILE* f = fopen(startup.label_file, "rb");
    if (f == nullptr) {
        perror(startup.label_file);
        return startup_fail();
    }
    step_tables.labels =
        static_cast<ll_label*>(malloc(static_cast<size_t>(LABEL_LIMIT - 1) * sizeof(ll_label)));
    if (step_tables.labels == nullptr) {
        perror(startup.label_file);
        fclose(f);
        return startup_fail();
    }
    int16_t count = ll_read_label_file(f, step_tables.labels, LABEL_LIMIT);
    fclose(f);
    if (count < 0) {
        return false;
    }
    step_tables.label_count = count;
    return true;
}

// A time step's file: the name as it stands, from the current folder; for
// a list's name that names no file there (and is not a path from the root),
// the same name beside the list file, so that a list names its steps from
// its own folder and works from any other.  Null, with errno from the first
// try, when neither opens.
static FILE* open_step(const char* name, const char* list)
{
    FILE* f = fopen(name, "rb");
    if (f != nullptr || list == nullptr || name[0] == '/' || (errno != ENOENT && errno != ENOTDIR)) {
        return f;
    }
    const char* slash = strrchr(list, '/');
    if (slash == nullptr) {
        return nullptr;  // the list is in the current folder: nothing else to try
    }
    int first = errno;
    size_t folder = static_cast<size_t>(slash - list) + 1;
    char* beside = static_cast<char*>(malloc(folder + strlen(name) + 1));
    if (beside != nullptr) {
        memcpy(beside, list, folder);
        strcpy(beside + folder, name);
        f = fopen(beside, "rb");
        free(beside);
    }
    if (f == nullptr) {
        errno = first;
    }
    return f;
}

// Each name is one time step, loaded in order.  Memory running out ends the
// loading quietly: the steps loaded so far are what the loop shows.
static bool load_time_steps()
{
    for (int16_t i = 0; i < startup.name_count; ++i) {
        char* name = startup.name_table[i];
        if (names_tile_set(name)) {
            // A tile set: its index now, its tiles as the pictures need them.
            int16_t set = open_tile_set(name, startup.name_list[i]);
            if (set < 0) {
                return false;
            }
            ll_point* block = allocate_step_block(i);
            if (block == nullptr) {
                return true;
            }
            // One pen-up record, the last of its block: it draws nothing.
            block[0] = ll_point{0, 0, 16384, 0, static_cast<uint8_t>(LL_PEN_UP | LL_CLASS_MASK)};
            step_tables.step_data[i] = block;
            step_tables.step_count[i] = 1;
            step_tables.step_tiles[i] = static_cast<int16_t>(set + 1);
            step_tables.steps_loaded = static_cast<int16_t>(i + 1);
            if (i == 0 && !draw_first_view()) {
                return false;
            }
            continue;
        }
        force_extension(name, DATA_EXTENSION);
        FILE* f = open_step(name, startup.name_list[i]);
        if (f == nullptr) {
            perror(name);
            return startup_fail();
        }
        ll_point* block = allocate_step_block(i);
        if (block == nullptr) {
            fclose(f);  // unread; closing it only gives its descriptor back
            return true;
        }
        step_tables.step_data[i] = block;
        step_tables.steps_loaded = static_cast<int16_t>(i + 1);
        int16_t count = ll_read_binary_file(f, block, STEP_RECORD_LIMIT);
        if (count < 0) {
            fclose(f);
            return false;
        }
        step_tables.step_count[i] = count;
        // Shrinking keeps the records; should it fail, the full block stays.
        void* fitted = realloc(block, static_cast<size_t>(count) * sizeof(ll_point));
        if (fitted != nullptr) {
            step_tables.step_data[i] = static_cast<ll_point*>(fitted);
        }
        fclose(f);
        if (i == 0 && !draw_first_view()) {
            return false;
        }
    }
    return true;
}

// Start-up runs once per process; a test that runs it again in-process gets
// the first run's memory back and starts from the defaults.
static void reset_startup()
{
    for (int16_t i = 0; i < NAME_LIMIT; ++i) {
        free(startup.name_table[i]);
    }
    steps_reset();
    tile_reset();
    batch_reset();
    map_reset();
    memset(&startup, 0, sizeof startup);
    startup.start_alt = 460;
    startup.start_lat = 30;
    startup.start_lon = -90;
    startup.adapter = ADAPTER_DETECT;
}

bool orbview_startup(int argc, char** argv)
{
    reset_startup();
    if (argc <= 1) {
        fputs("ID: $Id: orbview 1.7 92/09/28 23:13:58 zarvek Exp $\n", stderr);
        return startup_fail();
    }
    if (!parse_command_line(argc, argv) || !load_labels()) {
        return false;
    }
    batch_prepare();  // pictures instead of a window: the headless display
    if (!open_graphics()) {
        return false;
    }
    set_screen_text();
    // 640x200 shows each pixel 2.4 times as tall as wide: a label of a few
    // rows is drawn at least as tall as a line of text.
    ll_set_label_rows_min(startup.adapter == ADAPTER_CGA ? 8 : 0);
    startup.mouse_present = setup_pointer();

    draw_caption(startup.caption);
    draw_frame();
    draw_quit_box();
    map_draw_ticks(startup.name_count);
    show_pointer();
    set_drawing_viewport();
    init_view_geometry();
    map_prepare();

    return load_base() && load_time_steps();
}

int orbview_main(int argc, char** argv)
{
    if (orbview_info_request(argc, argv)) {
        return 0;
    }
    if (!orbview_startup(argc, argv)) {
        return 1;  // only where a test has made ll_fail return
    }
    if (batch_wanted()) {
        const view_loop_start s = {startup.start_alt,        startup.start_lat,
                                   startup.start_lon,        startup.name_count,
                                   step_tables.steps_loaded, step_tables.step_data,
                                   step_tables.step_count,   startup.mouse_present};
        int status = batch_run(&s);
        closegraph();
        return status;
    }
    view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
              step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
              startup.mouse_present);
    mouse_hide();
    closegraph();
    return 0;
}
