// orbview's entry: the command line, graphics, the screen furniture, and the
// loading of one time step per data file name.  Errors before the view loop
// are reported on the error stream and end the program with status 1.
#include "viewer/startup.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globe/draw.h"
#include "globe/tiles.h"
#include "globe/view.h"
#include "lldata/lldata.h"
#include "lldata/tiles.h"
#include "pc/console.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/batch.h"
#include "viewer/mouse.h"
#include "viewer/picture.h"
#include "viewer/pointer.h"
#include "viewer/screen.h"
#include "viewer/usage.h"
#include "viewer/view_loop.h"

startup_state startup;

static const char* const DATA_EXTENSION = ".glo";
static const char* const TILES_EXTENSION = ".tiles";

static int16_t fail_allocation_at = -1;

// Every error of start-up ends the program here, after its report.  After
// initgraph the graphics screen stays up while the report is written.
[[noreturn]] static void startup_fail() { exit(1); }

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
// name itself, or the list file it came from).
static void add_name(const char* name, const char* reported)
{
    if (startup.name_count >= NAME_LIMIT) {
        fprintf(stderr, "Too many filenames: %s\n", reported);
        startup_fail();
    }
    // The whole name is kept, with room for the extension forced on it later.
    char* slot = static_cast<char*>(malloc(strlen(name) + strlen(DATA_EXTENSION) + 1));
    if (slot == nullptr) {
        perror(name);
        startup_fail();
    }
    strcpy(slot, name);
    startup.name_table[startup.name_count++] = slot;
}

// The list and caption files: one that cannot be opened is reported in the
// system's words for its name and ends start-up.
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
static void close_text_file(FILE* f, const char* path)
{
    bool failed = ferror(f) != 0;
    int error = errno;
    fclose(f);
    if (failed) {
        errno = error;
        perror(path);
        startup_fail();
    }
}

// Every line of the list file becomes one name, in file order.  Lines are
// read in pieces of at most 79 characters, each piece a name of its own; the
// newline that ends a line whose last piece filled the buffer is not a piece.
static void read_list_file(const char* path)
{
    FILE* f = open_text_file(path);
    char piece[LIST_LINE_SIZE];
    bool inside_line = false;  // the previous piece did not reach its line's end
    while (fgets(piece, sizeof piece, f) != nullptr) {
        size_t n = strlen(piece);
        bool ends_line = n > 0 && piece[n - 1] == '\n';
        if (ends_line) {
            piece[--n] = '\0';
        }
        if (!(ends_line && n == 0 && inside_line)) {
            add_name(piece, path);
        }
        inside_line = !ends_line;
    }
    close_text_file(f, path);
}

// The first line of the caption file, without its newline, replaces the
// caption; an empty file leaves it empty.
static void read_caption_file(const char* path)
{
    FILE* f = open_text_file(path);
    startup.caption[0] = '\0';
    if (fgets(startup.caption, sizeof startup.caption, f) != nullptr) {
        size_t n = strlen(startup.caption);
        if (n > 0 && startup.caption[n - 1] == '\n') {
            startup.caption[n - 1] = '\0';
        }
    }
    close_text_file(f, path);
}

// The value of the option at argv[*i], which is the next argument.
static const char* option_value(int argc, char** argv, int* i)
{
    if (*i + 1 >= argc) {
        fprintf(stderr, "Missing value for %s\n", argv[*i]);
        startup_fail();
    }
    ++*i;
    return argv[*i];
}

static void parse_command_line(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "-m") == 0) {
            const char* v = option_value(argc, argv, &i);
            if (strcmp(v, "vga") == 0) {
                startup.adapter = ADAPTER_VGA;
            } else if (strcmp(v, "ega") == 0) {
                startup.adapter = ADAPTER_EGA;
            } else if (strcmp(v, "cga") == 0) {
                startup.adapter = ADAPTER_CGA;
            } else {
                fprintf(stderr, "Bad gmode argument %s\n", v);
                startup_fail();
            }
        } else if (strcmp(arg, "-alt") == 0) {
            startup.start_alt = parse_number(option_value(argc, argv, &i));
        } else if (strcmp(arg, "-lat") == 0) {
            startup.start_lat = parse_number(option_value(argc, argv, &i));
        } else if (strcmp(arg, "-long") == 0) {
            startup.start_lon = parse_number(option_value(argc, argv, &i));
        } else if (strcmp(arg, "-gf") == 0) {
            read_list_file(option_value(argc, argv, &i));
        } else if (strcmp(arg, "-msg") == 0) {
            read_caption_file(option_value(argc, argv, &i));
        } else if (strcmp(arg, "-lbl") == 0) {
            startup.label_file = option_value(argc, argv, &i);
        } else if (strcmp(arg, "-base") == 0) {
            startup.base_file = option_value(argc, argv, &i);
        } else if (batch_is_option(arg)) {
            if (!batch_set_option(arg, option_value(argc, argv, &i))) {
                startup_fail();
            }
        } else if (strcmp(arg, "-tty") == 0) {
            startup.terminal = true;
        } else {
            add_name(arg, arg);
        }
    }
    if (!batch_check_options()) {
        startup_fail();
    }
    // An eye on or inside the Earth has no picture, 0 divides by zero in the
    // view's width, and the projection needs the eye within 128 radii: the
    // start is held within the range the keys keep afterwards.
    if (startup.start_alt < ALT_START_MIN) {
        startup.start_alt = ALT_START_MIN;
    } else if (startup.start_alt > ALT_START_MAX) {
        startup.start_alt = ALT_START_MAX;
    }
}

static void open_graphics()
{
    if (startup.terminal) {
        // The terminal is given back on every way out from here on, also
        // before the loop makes it raw.
        console_guard_terminal();
        display_use_terminal();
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
    default:
        break;
    }
    initgraph(&driver, &mode, "");
    int16_t result = graphresult();
    if (result != GR_OK) {
        fprintf(stderr, "Error initializing graphics: %s\n", grapherrormsg(result));
        startup_fail();
    }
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

static void draw_first_view()
{
    float scale;  // miles; not shown until the loop's status line
    int16_t level = detail_level(startup.start_alt, FOV_START_FLOAT, &scale);
    set_view(startup.start_lat, startup.start_lon, startup.start_alt, FOV_START, 0.0, 0.0);
    // A tile the first picture needs and cannot read ends start-up, after
    // its message; from here on such a tile is left out.
    tile_state.strict = true;
    draw_picture(startup.step_data[0], startup.step_count[0], level);
    tile_state.strict = false;
    if (tile_state.failures > 0) {
        startup_fail();
    }
}

bool names_tile_set(const char* name)
{
    const size_t n = strlen(name), e = strlen(TILES_EXTENSION);
    return n > e && strcmp(name + n - e, TILES_EXTENSION) == 0;
}

int16_t startup_tile_set_of(const ll_point* block)
{
    if (block == nullptr) {
        return -1;
    }
    for (int16_t i = 0; i < startup.steps_loaded; ++i) {
        if (startup.step_tiles[i] > 0 && startup.step_data[i] == block) {
            return static_cast<int16_t>(startup.step_tiles[i] - 1);
        }
    }
    return -1;
}

// A tile set's index, read whole at start-up; a damaged one ends start-up
// with its message.  Returns the set's number.
static int16_t open_tile_set(const char* path)
{
    ll_tile_set index;
    char error[LL_TILE_ERROR_SIZE];
    if (!ll_read_tile_index(path, &index, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        startup_fail();
    }
    int16_t set = tile_add_set(&index, path);
    if (set < 0) {
        ll_free_tile_set(&index);
        fprintf(stderr, "%s: no room for another tile set\n", path);
        startup_fail();
    }
    return set;
}

// The -base file, read once: a tile set's index, or a globe data file (the
// extension .glo forced, as on the time steps' names).
static void load_base()
{
    if (startup.base_file == nullptr) {
        return;
    }
    if (names_tile_set(startup.base_file)) {
        startup.base_tiles = static_cast<int16_t>(open_tile_set(startup.base_file) + 1);
        return;
    }
    char* name = static_cast<char*>(malloc(strlen(startup.base_file) + strlen(DATA_EXTENSION) + 1));
    ll_point* block =
        static_cast<ll_point*>(malloc(static_cast<size_t>(STEP_RECORD_LIMIT) * sizeof(ll_point)));
    if (name == nullptr || block == nullptr) {
        perror(startup.base_file);
        startup_fail();
    }
    strcpy(name, startup.base_file);
    force_extension(name, DATA_EXTENSION);
    FILE* f = fopen(name, "rb");
    if (f == nullptr) {
        perror(name);
        startup_fail();
    }
    startup.base_count = ll_read_binary_file(f, block, STEP_RECORD_LIMIT);
    fclose(f);
    free(name);
    startup.base_data = block;
}

// The label file named last by -lbl, opened as given; a file that cannot be
// opened, or is not a label file, ends start-up like the other errors.
static void load_labels()
{
    if (startup.label_file == nullptr) {
        return;
    }
    FILE* f = fopen(startup.label_file, "rb");
    if (f == nullptr) {
        perror(startup.label_file);
        startup_fail();
    }
    startup.labels =
        static_cast<ll_label*>(malloc(static_cast<size_t>(LABEL_LIMIT - 1) * sizeof(ll_label)));
    if (startup.labels == nullptr) {
        perror(startup.label_file);
        startup_fail();
    }
    startup.label_count = ll_read_label_file(f, startup.labels, LABEL_LIMIT);
    fclose(f);
}

// Each name is one time step, loaded in order.  Memory running out ends the
// loading quietly: the steps loaded so far are what the loop shows.
static void load_time_steps()
{
    for (int16_t i = 0; i < startup.name_count; ++i) {
        char* name = startup.name_table[i];
        if (names_tile_set(name)) {
            // A tile set: its index now, its tiles as the pictures need them.
            int16_t set = open_tile_set(name);
            ll_point* block = allocate_step_block(i);
            if (block == nullptr) {
                return;
            }
            // One pen-up record, the last of its block: it draws nothing.
            block[0] = ll_point{0, 0, 16384, 0, static_cast<uint8_t>(LL_PEN_UP | LL_CLASS_MASK)};
            startup.step_data[i] = block;
            startup.step_count[i] = 1;
            startup.step_tiles[i] = static_cast<int16_t>(set + 1);
            startup.steps_loaded = static_cast<int16_t>(i + 1);
            if (i == 0) {
                draw_first_view();
            }
            continue;
        }
        force_extension(name, DATA_EXTENSION);
        FILE* f = fopen(name, "rb");
        if (f == nullptr) {
            perror(name);
            startup_fail();
        }
        ll_point* block = allocate_step_block(i);
        if (block == nullptr) {
            fclose(f);  // unread; closing it only gives its descriptor back
            return;
        }
        startup.step_data[i] = block;
        startup.steps_loaded = static_cast<int16_t>(i + 1);
        int16_t count = ll_read_binary_file(f, block, STEP_RECORD_LIMIT);
        startup.step_count[i] = count;
        // Shrinking keeps the records; should it fail, the full block stays.
        void* fitted = realloc(block, static_cast<size_t>(count) * sizeof(ll_point));
        if (fitted != nullptr) {
            startup.step_data[i] = static_cast<ll_point*>(fitted);
        }
        fclose(f);
        if (i == 0) {
            draw_first_view();
        }
    }
}

// Start-up runs once per process; a test that runs it again in-process gets
// the first run's memory back and starts from the defaults.
static void reset_startup()
{
    for (int16_t i = 0; i < NAME_LIMIT; ++i) {
        free(startup.name_table[i]);
        free(startup.step_data[i]);
    }
    free(startup.labels);
    free(startup.base_data);
    tile_reset();
    batch_reset();
    memset(&startup, 0, sizeof startup);
    startup.start_alt = 460;
    startup.start_lat = 30;
    startup.start_lon = -90;
    startup.adapter = ADAPTER_DETECT;
}

void orbview_startup(int argc, char** argv)
{
    reset_startup();
    if (argc <= 1) {
        fputs("ID: $Id: orbview 1.7 92/09/28 23:13:58 zarvek Exp $\n", stderr);
        startup_fail();
    }
    parse_command_line(argc, argv);
    load_labels();
    batch_prepare();  // pictures instead of a window: the headless display
    open_graphics();
    startup.mouse_present = setup_pointer();

    draw_caption(startup.caption);
    draw_frame();
    draw_quit_box();
    show_pointer();
    set_drawing_viewport();
    init_view_geometry();

    load_base();
    load_time_steps();
}

int orbview_main(int argc, char** argv)
{
    if (orbview_info_request(argc, argv)) {
        return 0;
    }
    orbview_startup(argc, argv);
    if (batch_wanted()) {
        int status = batch_run();
        closegraph();
        return status;
    }
    view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
              startup.steps_loaded, startup.step_data, startup.step_count, startup.mouse_present);
    mouse_hide();
    closegraph();
    return 0;
}
