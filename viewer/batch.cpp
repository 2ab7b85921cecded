// Pictures out: the picture options, and the run that types the keys into
// the view loop and takes the pictures.  The files themselves are written by
// the machine's picture module (pc/picture.h) as new files that take their
// names when whole, a series all together; "-" is standard output, a "%%" in
// any name a "%".
#include "viewer/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/console.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/picture.h"
#include "viewer/name_pattern.h"
#include "viewer/pointer.h"
#include "viewer/snapshot.h"

namespace {

enum : int16_t {
    SCALE_DEFAULT = 1,
};
enum : int32_t { DELAY_DEFAULT_MS = 100 };

struct batch_state {
    // The command line.
    uint8_t kind;              // PICTURE_NONE, PICTURE_PNG or PICTURE_GIF
    const char* path;          // the -png or -gif value, as given
    bool series;               // a -png name with %d: one file per time step
    const char* keys_option;   // the first of -keys, -scale and -delay given, for the message
    const char* delay_option;  // -delay given
    int32_t delay_ms;
    int16_t scale;
    int16_t keys[BATCH_KEY_LIMIT];
    int32_t key_count;
    // The run.
    const view_loop_start* start;  // what the loop runs on
    int32_t next_key;              // the next key to type
    int16_t frames;                // pictures taken by batch_pass: time steps of a series or GIF, else 0
    int16_t frame;    // the time step whose picture is taken next; -1 before the first is placed
    int16_t written;  // pictures written (closed under their temporary names)
    bool failed;      // a picture could not be written; reported
    bool done;        // every picture taken
    picture_file files[BATCH_PICTURE_LIMIT];  // a series' PNGs, or files[0] for the GIF or the one PNG
    char name[PICTURE_PATH_SIZE];             // the name of the picture being written, for a message
};

batch_state bs;

// A -keys name and its code.  Printable characters stand for themselves.
struct key_name {
    const char* name;
    int16_t code;
};
const key_name key_names[] = {
    {"Up", KEY_UP},
    {"Down", KEY_DOWN},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"Ctrl+Left", KEY_CTRL_LEFT},
    {"Ctrl+Right", KEY_CTRL_RIGHT},
    {"PgUp", KEY_PAGE_UP},
    {"PgDn", KEY_PAGE_DOWN},
    {"PageUp", KEY_PAGE_UP},
    {"PageDown", KEY_PAGE_DOWN},
    {"Home", KEY_HOME},
    {"F1", KEY_F1},
    {"Alt+T", KEY_ALT_T},
    {"Alt+I", KEY_ALT_I},
    {"Alt+O", KEY_ALT_O},
    {"Alt+P", KEY_ALT_P},
    {"Enter", KEY_ENTER},
    {"Escape", KEY_ESCAPE},
    {"Esc", KEY_ESCAPE},
    {"Space", ' '},
};

// A whole decimal number of digits only, at most max; false for anything else.
bool whole_number(const char* s, int32_t max, int32_t* out)
{
    if (*s == '\0') return false;
    int32_t v = 0;
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + (*s - '0');
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// The length of the UTF-8 character at p (at most left bytes), 0 when the
// bytes there are not one.
int32_t utf8_length(const uint8_t* p, int32_t left)
{
    const int32_t n = p[0] < 0x80             ? 1
                      : (p[0] & 0xE0) == 0xC0 ? 2
                      : (p[0] & 0xF0) == 0xE0 ? 3
                      : (p[0] & 0xF8) == 0xF0 ? 4
                                              : 0;
    if (n == 0 || n > left || (n == 2 && p[0] < 0xC2)) return 0;
    for (int32_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

// A word of the command line as a message shows it: its characters, with a
// control character or a byte that is not UTF-8 as \xHH.
void put_shown(const char* word, int32_t len, FILE* out)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(word);
    for (int32_t i = 0; i < len;) {
        const int32_t n = utf8_length(p + i, len - i);
        if (n == 0 || p[i] < 0x20 || p[i] == 0x7F) {
            fprintf(out, "\\x%02X", static_cast<unsigned>(p[i]));
            ++i;
            continue;
        }
        fwrite(p + i, 1, size_t(n), out);
        i += n;
    }
}

// Reports a picture that could not be written, in the system's words for
// its name, and stops the run.
void report_failure(const char* name)
{
    perror(name);
    bs.failed = true;
}

void abandon_all()
{
    for (picture_file& f : bs.files) {
        if (f.kind != PICTURE_NONE) picture_abandon(&f);
    }
}

// The picture of time step frame from the screen: a PNG of its own, or the
// GIF's next frame.
bool take_picture(int16_t frame)
{
    picture_image img;
    screen_picture(&img, bs.scale);
    if (!name_pattern_format(bs.path, frame, bs.name, sizeof bs.name)) {
        snprintf(bs.name, sizeof bs.name, "%s", bs.path);
        errno = ENAMETOOLONG;
        return false;
    }
    if (bs.kind == PICTURE_GIF) {
        picture_file* f = &bs.files[0];
        if (frame == 0 && !picture_begin(f, bs.name, PICTURE_GIF, uint16_t((bs.delay_ms + 5) / 10)))
            return false;
        return picture_gif_frame(f, &img);
    }
    picture_file* f = &bs.files[frame];
    if (!picture_begin(f, bs.name, PICTURE_PNG, 0) || !picture_png(f, &img) || !picture_close(f))
        return false;
    ++bs.written;
    return true;
}

// The pointer on time step s: the leftmost x whose zone is s, moved there as
// the arrow keys move it, so that the loop sees no mouse movement of its own.
void place_pointer(view_state* v, int16_t s)
{
    int16_t x = 0;
    while (x < getmaxx() && time_step_at(x, bs.start->name_count, bs.start->steps_loaded) < s) ++x;
    move_pointer(static_cast<int16_t>(x - pointer.keyboard_pointer.x));
    if (bs.start->mouse_present) v->last_mouse_x = pointer.keyboard_pointer.x;
}

// Between a pass's redraw and its input: the next key for the pass to read,
// or, every key having had its pass and its redraw, the picture the screen
// now shows, and the pointer on the next time step.
void batch_step(view_state* v)
{
    if (bs.failed) {
        v->quit = 1;
        return;
    }
    if (bs.next_key < bs.key_count) {
        console_post_key(bs.keys[bs.next_key++]);  // the pass's key poll reads it
        return;
    }
    if (bs.frames == 0) {
        v->quit = 1;  // the one picture is taken when the loop has ended
        return;
    }
    if (bs.frame >= 0 && !take_picture(bs.frame)) {
        report_failure(bs.name);
        v->quit = 1;
        return;
    }
    ++bs.frame;
    if (bs.frame >= bs.frames) {
        bs.done = true;
        v->quit = 1;
        return;
    }
    place_pointer(v, bs.frame);  // the loop picks the step and draws it in the next pass
}

}  // namespace

bool batch_is_option(const char* word)
{
    return strcmp(word, "-png") == 0 || strcmp(word, "-gif") == 0 || strcmp(word, "-delay") == 0 ||
           strcmp(word, "-keys") == 0 || strcmp(word, "-scale") == 0;
}

bool batch_set_option(const char* option, const char* value)
{
    if (strcmp(option, "-png") == 0 || strcmp(option, "-gif") == 0) {
        const uint8_t kind = option[1] == 'p' ? PICTURE_PNG : PICTURE_GIF;
        if (bs.kind != PICTURE_NONE && bs.kind != kind) {
            fputs("-png and -gif cannot be used together\n", stderr);
            return false;
        }
        const int16_t n = name_pattern_conversions(value);
        if (n < 0) {
            fprintf(stderr, "Bad picture name %s: only %%d and %%%% may follow %%\n", value);
            return false;
        }
        if (n > 1) {
            fprintf(stderr, "Bad picture name %s: more than one %%d\n", value);
            return false;
        }
        if (n == 1 && kind == PICTURE_GIF) {
            fprintf(stderr, "Bad picture name %s: a GIF holds every time step, without %%d\n", value);
            return false;
        }
        if (*value == '\0') {
            fprintf(stderr, "%s needs a picture name\n", option);
            return false;
        }
        bs.kind = kind;
        bs.path = value;
        bs.series = n == 1;
        return true;
    }
    if (bs.keys_option == nullptr) bs.keys_option = option;
    if (strcmp(option, "-delay") == 0) {
        if (!whole_number(value, BATCH_DELAY_MAX, &bs.delay_ms)) {
            fprintf(stderr, "Bad delay argument %s\n", value);
            return false;
        }
        bs.delay_option = option;
        return true;
    }
    if (strcmp(option, "-scale") == 0) {
        int32_t s = 0;
        if (!whole_number(value, PICTURE_SCALE_MAX, &s) || s < 1) {
            fprintf(stderr, "Bad scale argument %s\n", value);
            return false;
        }
        bs.scale = static_cast<int16_t>(s);
        return true;
    }
    // -keys: each one types its keys after those of the one before.
    const char* bad = nullptr;
    int32_t bad_len = 0;
    const int32_t n =
        parse_keys(value, bs.keys + bs.key_count, BATCH_KEY_LIMIT - bs.key_count, &bad, &bad_len);
    if (n == PARSE_KEYS_TOO_MANY) {
        fprintf(stderr, "Too many keys: at most %d\n", static_cast<int>(BATCH_KEY_LIMIT));
        return false;
    }
    if (n < 0) {
        fputs("Bad key name ", stderr);
        put_shown(bad, bad_len, stderr);
        fputc('\n', stderr);
        return false;
    }
    bs.key_count += n;
    return true;
}

bool batch_check_options(bool terminal)
{
    if (bs.kind == PICTURE_NONE && bs.keys_option != nullptr) {
        fprintf(stderr, "%s needs -png or -gif\n", bs.keys_option);
        return false;
    }
    if (bs.kind != PICTURE_NONE && terminal) {
        fprintf(stderr, "-tty and %s cannot be used together\n",
                bs.kind == PICTURE_PNG ? "-png" : "-gif");
        return false;
    }
    if (bs.kind == PICTURE_PNG && bs.delay_option != nullptr) {
        fputs("-delay needs -gif\n", stderr);
        return false;
    }
    return true;
}

bool batch_wanted() { return bs.kind != PICTURE_NONE; }

int16_t batch_scale() { return bs.scale; }

void batch_prepare()
{
    if (!batch_wanted()) return;
    display_choose(DISPLAY_HEADLESS);
    console_leave_terminal();
}

void batch_reset()
{
    abandon_all();
    memset(&bs, 0, sizeof bs);
    bs.scale = SCALE_DEFAULT;
    bs.delay_ms = DELAY_DEFAULT_MS;
}

int16_t key_code_of_name(const char* name, int32_t len)
{
    for (const key_name& k : key_names) {
        if (static_cast<int32_t>(strlen(k.name)) == len && strncmp(k.name, name, size_t(len)) == 0)
            return k.code;
    }
    if (len == 1 && name[0] > ' ' && name[0] < 127) return static_cast<int16_t>(name[0]);
    return 0;
}

int32_t parse_keys(const char* text, int16_t* codes, int32_t limit, const char** bad, int32_t* bad_len)
{
    int32_t n = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (*p == '\0') return n;
        const char* word = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
        const int32_t len = static_cast<int32_t>(p - word);
        *bad = word;
        *bad_len = len;
        // "Name*N": the last "*" with only digits after it, not the first
        // character (a lone "*" is the key itself).
        int32_t name_len = len, count = 1;
        const char* star = nullptr;
        for (const char* s = word + 1; s < p; ++s) {
            if (*s == '*') star = s;
        }
        if (star != nullptr && star + 1 < p) {
            int32_t c = 0;
            const char* d = star + 1;
            for (; d < p && *d >= '0' && *d <= '9'; ++d) {
                c = c * 10 + (*d - '0');
                if (c > BATCH_KEY_LIMIT) c = BATCH_KEY_LIMIT + 1;  // too many, however many digits
            }
            if (d == p) {
                name_len = static_cast<int32_t>(star - word);
                count = c;
            }
        }
        const int16_t code = key_code_of_name(word, name_len);
        if (code == 0 || count < 1) return PARSE_KEYS_BAD_NAME;
        if (count > limit - n) return PARSE_KEYS_TOO_MANY;
        for (int32_t i = 0; i < count; ++i) codes[n++] = code;
    }
}

int batch_run(const view_loop_start* start)
{
    const int16_t steps = start->steps_loaded;
    if (bs.series && steps < 2) {
        fprintf(stderr, "Picture name %s needs more than one time step\n", bs.path);
        return 1;
    }
    bs.frames = bs.series ? steps : bs.kind == PICTURE_GIF ? (steps > 0 ? steps : 1) : 0;
    bs.frame = -1;
    bs.next_key = 0;
    bs.start = start;
    // The loop's own passes, each key typed between a pass's redraw and its
    // input, so that every key gets a pass of its own and its redraw.
    display_keep_open(true);
    view_state v;
    view_loop_begin(&v, start);
    while (!v.quit) {
        view_pass_redraw(&v, start);
        batch_step(&v);
        view_pass_input(&v, start);
    }
    view_loop_end(&v);
    bs.start = nullptr;
    display_keep_open(false);
    if (!bs.failed && bs.frames == 0) {
        // The one picture: the screen as the last pass left it.
        if (take_picture(0))
            bs.done = true;
        else
            report_failure(bs.name);
    }
    if (!bs.failed && !bs.done) {
        fprintf(stderr, "%s: the keys ended the view before every time step was drawn\n", bs.path);
        bs.failed = true;
    }
    if (!bs.failed && bs.kind == PICTURE_GIF && !picture_close(&bs.files[0])) report_failure(bs.name);
    // Every picture is whole: only now do they take their names, all of them
    // or, when one cannot, none.
    picture_file* whole[BATCH_PICTURE_LIMIT];
    int32_t count = 0;
    for (int16_t i = 0; !bs.failed && i < BATCH_PICTURE_LIMIT; ++i) {
        if (bs.files[i].kind != PICTURE_NONE) whole[count++] = &bs.files[i];
    }
    int32_t failed = 0;
    if (!bs.failed && !picture_commit_all(whole, count, &failed)) {
        const int saved = errno;
        name_pattern_format(bs.path, bs.series ? int32_t(whole[failed] - bs.files) : 0, bs.name,
                            sizeof bs.name);
        errno = saved;
        report_failure(bs.name);
    }
    abandon_all();
    return bs.failed ? 1 : 0;
}
