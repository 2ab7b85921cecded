// The tile set index reader and the reading of one tile.  The index is read
// whole and parsed line by line; every number is checked for its range, and
// the paths go into one block of names.
#include "lldata/tiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The text ends in a blank, so the version's digits start at exactly strlen(INDEX_MAGIC) in the
// first line.
static const char INDEX_MAGIC[] = "orbview tiles ";
static const int INDEX_VERSION = 1;

// Both pointers must be null or come from malloc or realloc. Clearing them makes a second call
// harmless and leaves the empty set that the parser's failure exits promise.
void ll_free_tile_set(ll_tile_set* set)
{
    free(set->tiles);
    free(set->names);
    set->tiles = nullptr;
    set->names = nullptr;
    set->count = 0;
}

// The words of one line, split at blanks and tabs, at most max of them; the
// last takes the rest of the line (a path may hold blanks).
static int split_words(char* line, char** words, int max)
{
    // The words are pointers into line, which is cut up in place by zero bytes, so they last no
    // longer than the caller's buffer.
    int n = 0;
    char* p = line;
    while (n < max) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        words[n++] = p;
        // Leaving before the cut below keeps the last word running to the end of the line: with
        // max 9, "tile 0 3 -10 0 10 20 l a b.gl" gives nine words, the last being "a b.gl".
        if (n == max) break;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
        if (*p == '\0') break;
        *p++ = '\0';
    }
    if (n == max) {
        // the rest of the line, without blanks at its end
        char* end = words[n - 1] + strlen(words[n - 1]);
        while (end > words[n - 1] && (end[-1] == ' ' || end[-1] == '\t')) *--end = '\0';
    }
    return n;
}

// Accepts s when strtol consumes all of it and the result lies in lo..hi; on failure *v keeps its
// old value.
static bool whole_number(const char* s, long lo, long hi, long* v)
{
    char* end = nullptr;
    // strtol reports an overflow through errno and does not clear it on success, so a value left
    // by an earlier call would make a good number fail.
    errno = 0;
    long r = strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || r < lo || r > hi) return false;
    *v = r;
    return true;
}

// A decimal number of at most 15 digits and no exponent, the common form of
// a box's edge ("-11.25"), as strtod gives it: the digits' whole number over
// a power of ten, both exact in a double, divides to the correctly rounded
// value.  False for any other form, which strtod reads.
static bool short_decimal(const char* s, double* v)
{
    static const double TEN[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    int64_t m = 0;
    // fraction stays -1 until the point is seen, then counts the digits after it. A second point
    // falls through to the digit test and is refused there.
    int digits = 0, fraction = -1;
    for (; *s != '\0'; ++s) {
        if (*s == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        // Leading zeros count as digits too. The limit keeps m below 10^15, inside the 2^53 a
        // double holds exactly, and keeps fraction within TEN.
        if (*s < '0' || *s > '9' || ++digits > 15) return false;
        m = m * 10 + (*s - '0');
        if (fraction >= 0) ++fraction;
    }
    // Catches an empty string, a bare sign and a bare point.
    if (digits == 0) return false;
    // For "-11.25", m is 1125 and fraction is 2, so 1125 / 100 gives 11.25 and the sign makes it
    // -11.25.
    double r = (double)m / TEN[fraction < 0 ? 0 : fraction];
    *v = negative ? -r : r;
    return true;
}

// Tries the quick form first and leaves the rest to strtod. A number that short_decimal reads but
// that lies out of range is refused at once, since strtod would give the same value.
static bool real_number(const char* s, double lo, double hi, double* v)
{
    double quick = 0;
    if (short_decimal(s, &quick)) {
        if (quick < lo || quick > hi) return false;
        *v = quick;
        return true;
    }
    char* end = nullptr;
    double r = strtod(s, &end);
    // strtod also reads "inf" and "nan". A NaN would pass both range comparisons, as each is false
    // for it, so the finite test is needed.
    if (end == s || *end != '\0' || !std::isfinite(r) || r < lo || r > hi) return false;
    *v = r;
    return true;
}

// The parser's working state over one index.
struct index_parse {
    ll_tile_set* set;
    int32_t capacity;
    // Bytes filled and bytes allocated in set->names; names_used is also the offset the next path
    // will get.
    size_t names_used, names_capacity;
    const char* folder;
    size_t folder_length;
};

// Appends folder and file as one path and hands back its offset. An offset stays right when
// realloc moves the block, where a pointer would not. On failure the old block still belongs to
// the set and is freed with it.
static bool add_name(index_parse* p, const char* file, uint32_t* offset)
{
    // The 1 is for the zero byte: folder "sets/" and file "a.gl" need 5 + 4 + 1 = 10 bytes.
    size_t need = p->folder_length + strlen(file) + 1;
    if (p->names_used + need > p->names_capacity) {
        // names_used is at most names_capacity, so adding need on top of the doubling makes room
        // even for a path longer than the old block.
        size_t grown = p->names_capacity * 2 + need + 4096;
        char* more = static_cast<char*>(realloc(p->set->names, grown));
        if (more == nullptr) return false;
        p->set->names = more;
        p->names_capacity = grown;
    }
    char* at = p->set->names + p->names_used;
    memcpy(at, p->folder, p->folder_length);
    strcpy(at + p->folder_length, file);
    *offset = static_cast<uint32_t>(p->names_used);
    p->names_used += need;
    return true;
}

static bool add_tile(index_parse* p, const ll_tile& t)
{
    if (p->set->count == p->capacity) {
        // Capacity runs 0, 256, 768, 1792 and so on. The tile limit tested in parse_tile keeps the
        // doubling well inside int32_t.
        int32_t grown = p->capacity * 2 + 256;
        ll_tile* more =
            static_cast<ll_tile*>(realloc(p->set->tiles, static_cast<size_t>(grown) * sizeof(ll_tile)));
        if (more == nullptr) return false;
        p->set->tiles = more;
        p->capacity = grown;
    }
    p->set->tiles[p->set->count++] = t;
    return true;
}

// One tile line after its word "tile"; false with why set.
static bool parse_tile(index_parse* p, char** w, int n, const char** why)
{
    // The count includes the word "tile" itself. split_words stops at nine, so a mismatch here
    // means too few words.
    if (n != 9) {
        *why = "a tile line has LO HI WEST SOUTH EAST NORTH KIND FILE";
        return false;
    }
    long lo = 0, hi = 0;
    // The second test takes the lo just read as its lower bound, so the order matters: LO 5 with
    // HI 3 is refused.
    if (!whole_number(w[1], 0, 15, &lo) || !whole_number(w[2], lo, 15, &hi)) {
        *why = "LO and HI are levels 0..15, LO at most HI";
        return false;
    }
    // West 10 and east 10.0000001 differ as doubles but both round to the float 10, leaving no
    // width. A box across the 180 degree meridian, such as west 170 and east -170, is refused as
    // well.
    double west = 0, south = 0, east = 0, north = 0;
    // The box is kept in floats: it must be a box once rounded to them too.
    if (!real_number(w[3], -180, 180, &west) || !real_number(w[4], -90, 90, &south) ||
        !real_number(w[5], -180, 180, &east) || !real_number(w[6], -90, 90, &north) ||
        !(static_cast<float>(west) < static_cast<float>(east)) ||
        !(static_cast<float>(south) < static_cast<float>(north))) {
        *why =
            "the box is WEST SOUTH EAST NORTH in degrees, -180..180 and -90..90, west of east and south "
            "of north";
        return false;
    }
    uint8_t kind = 0;
    if (strcmp(w[7], "-") != 0) {
        for (const char* k = w[7]; *k != '\0'; ++k) {
            uint8_t bit = *k == 'l'   ? LL_TILE_LINES
                          : *k == 'f' ? LL_TILE_FILL
                          : *k == 'b' ? LL_TILE_BOX
                                      : 0;
            // "fb" builds 0x02 | 0x04 = 0x06, while "ll" stops at its second letter because that
            // bit is already set.
            if (bit == 0 || (kind & bit) != 0) {
                *why = "KIND is - or the letters l, f and b, each at most once";
                return false;
            }
            kind = static_cast<uint8_t>(kind | bit);
        }
        // Tested after the loop because the letters may come in either order: "bf" is as good as
        // "fb".
        if ((kind & LL_TILE_BOX) && !(kind & LL_TILE_FILL)) {
            *why = "KIND b (the box among the rings) needs f";
            return false;
        }
    }
    if (w[8][0] == '/') {
        *why = "FILE is a path relative to the index's folder";
        return false;
    }
    // A carriage return or another control character in a name is damage,
    // not a file anybody made: it would not survive the index written again.
    for (const char* c = w[8]; *c != '\0'; ++c) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 names
        // would be refused as control characters.
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) {
            *why = "FILE holds a control character";
            return false;
        }
    }
    if (p->set->count >= LL_TILE_COUNT_MAX) {
        *why = "more tiles than an index may hold (1048576)";
        return false;
    }
    ll_tile t;
    t.west = static_cast<float>(west);
    t.south = static_cast<float>(south);
    t.east = static_cast<float>(east);
    t.north = static_cast<float>(north);
    t.lo = static_cast<uint8_t>(lo);
    t.hi = static_cast<uint8_t>(hi);
    t.kind = kind;
    t.path = 0;
    // The name must go first, since it fills t.path before add_tile copies t into the array.
    if (!add_name(p, w[8], &t.path) || !add_tile(p, t)) {
        *why = "no memory for the index";
        return false;
    }
    return true;
}

// Walks the text once, copying each line into a local buffer that split_words may cut up. A fault
// sets why, which ends the loop and is reported with the line number at the bottom; faults whose
// message carries numbers of their own are written on the spot. Each failure exit after that frees
// what the set has gathered.
bool ll_parse_tile_index(const char* text, size_t size, const char* folder, ll_tile_set* set,
                         char* error, size_t error_size)
{
    set->tiles = nullptr;
    set->names = nullptr;
    set->count = 0;
    index_parse p = {set, 0, 0, 0, folder, strlen(folder)};
    char line[1024];
    long number = 0;
    bool ended = false;
    const char* why = nullptr;
    size_t at = 0;
    while (at < size && why == nullptr) {
        ++number;
        size_t end = at;
        while (end < size && text[end] != '\n') ++end;
        size_t length = end - at;
        // Lets an index with CR LF line ends parse; otherwise the carriage return would become
        // part of FILE or of the count after "end".
        if (length > 0 && text[at + length - 1] == '\r') --length;
        const char* start = text + at;
        // Moved on before the line is examined, so each continue below goes to the next line. A
        // last line without a line feed sets at to size and ends the loop.
        at = end < size ? end + 1 : end;
        // 1023 characters and the zero byte just fill the buffer.
        if (length >= sizeof line) {
            why = "a line longer than 1023 characters";
            break;
        }
        // The string functions below would stop at a zero byte and silently ignore the rest of the
        // line.
        if (memchr(start, '\0', length) != nullptr) {
            why = "a zero byte";
            break;
        }
        memcpy(line, start, length);
        line[length] = '\0';
        if (number == 1) {
            long version = 0;
            if (strncmp(line, INDEX_MAGIC, strlen(INDEX_MAGIC)) != 0 ||
                !whole_number(line + strlen(INDEX_MAGIC), 1, 1000000, &version)) {
                why = "not a tile set index (its first line is not \"orbview tiles 1\")";
            } else if (version != INDEX_VERSION) {
                snprintf(error, error_size,
                         "1: a tile set index of version %ld; this orbview reads version %d", version,
                         INDEX_VERSION);
                ll_free_tile_set(set);
                return false;
            }
            // Also taken when why has just been set; the loop condition then stops before number
            // moves on.
            continue;
        }
        char* w[9];
        int n = split_words(line, w, 9);
        // Comes before the test of ended, so comments and blank lines may also follow the "end"
        // line.
        if (n == 0 || w[0][0] == '#') continue;
        if (ended) {
            why = "a line after \"end\"";
        } else if (strcmp(w[0], "tile") == 0) {
            // The result can be dropped because every false return has set why.
            parse_tile(&p, w, n, &why);
        } else if (strcmp(w[0], "end") == 0) {
            long count = -1;
            if (n != 2 || !whole_number(w[1], 0, LL_TILE_COUNT_MAX, &count)) {
                why = "\"end\" wants the number of tiles";
            } else if (count != set->count) {
                snprintf(error, error_size, "%ld: \"end %ld\", but the index names %ld tiles", number,
                         count, static_cast<long>(set->count));
                ll_free_tile_set(set);
                return false;
            }
            ended = true;
        } else {
            why = "a line that is neither \"tile\" nor \"end\"";
        }
    }
    // No line was counted, so size was 0 and the message starts with "0:".
    if (why == nullptr && number == 0) why = "empty, not a tile set index";
    if (why == nullptr && !ended) {
        snprintf(error, error_size, "%ld: ends before its \"end\" line (cut short?)", number);
        ll_free_tile_set(set);
        return false;
    }
    if (why != nullptr) {
        snprintf(error, error_size, "%ld: %s", number, why);
        ll_free_tile_set(set);
        return false;
    }
    return true;
}

// Reads the whole file into memory before parsing it; the set is emptied first, so it is also
// empty when the file cannot be opened or read.
bool ll_read_tile_index(const char* path, ll_tile_set* set, char* error, size_t error_size)
{
    set->tiles = nullptr;
    set->names = nullptr;
    set->count = 0;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        snprintf(error, error_size, "%s: %s", path, strerror(errno));
        return false;
    }
    char* text = nullptr;
    size_t size = 0, capacity = 0;
    bool failed = false, too_large = false;
    for (;;) {
        if (size == capacity) {
            if (capacity >= static_cast<size_t>(LL_TILE_INDEX_BYTES)) {
                too_large = true;
                break;
            }
            // Ten doublings of 65536 reach LL_TILE_INDEX_BYTES exactly, 67108864 bytes.
            capacity = capacity == 0 ? 65536 : capacity * 2;
            char* more = static_cast<char*>(realloc(text, capacity));
            // A failed realloc leaves the old block in text, which is freed after the loop.
            if (more == nullptr) {
                failed = true;
                break;
            }
            text = more;
        }
        size_t got = fread(text + size, 1, capacity - size, f);
        size += got;
        // A short read just goes round again; zero bytes mean the end or an error, and ferror
        // tells which.
        if (got == 0) {
            failed = ferror(f) != 0;
            break;
        }
    }
    // fclose may change errno, so the reason for a failed read is kept first.
    int saved = errno;
    fclose(f);
    if (failed || too_large) {
        free(text);
        if (too_large)
            snprintf(error, error_size, "%s: larger than a tile set index may be (64 MB)", path);
        else
            snprintf(error, error_size, "%s: %s", path, strerror(saved));
        return false;
    }
    // The tiles are named from the index's folder.
    size_t folder_length = 0;
    const char* slash = strrchr(path, '/');
    // The slash is kept: "data/world.tiles" gives the folder "data/". Without a slash the folder
    // is empty and FILE is used as it stands.
    if (slash != nullptr) folder_length = static_cast<size_t>(slash - path) + 1;
    char* folder = static_cast<char*>(malloc(folder_length + 1));
    char message[LL_TILE_ERROR_SIZE];
    bool ok = folder != nullptr;
    if (ok) {
        memcpy(folder, path, folder_length);
        folder[folder_length] = '\0';
        ok =
            ll_parse_tile_index(text != nullptr ? text : "", size, folder, set, message, sizeof message);
        // The parser's message already starts with its line number, so this gives "PATH:LINE: what
        // is wrong".
        if (!ok) snprintf(error, error_size, "%s:%s", path, message);
    } else {
        snprintf(error, error_size, "%s: no memory for the index", path);
    }
    // Both can go even on success, since add_name has copied the folder and every file name into
    // the set.
    free(folder);
    free(text);
    return ok;
}

// Checks the header and count before block is touched. A file that turns out short may already
// have overwritten part of block, although 0 is returned.
int16_t ll_read_tile(const char* path, ll_point* block, int16_t max, char* error, size_t error_size)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        snprintf(error, error_size, "%s: %s", path, strerror(errno));
        return 0;
    }
    // One read for the header, one for the block, past any buffer.
    setvbuf(f, nullptr, _IONBF, 0);
    unsigned char header[6];
    int16_t count = 0;
    const char* why = nullptr;
    if (fread(header, 1, 6, f) != 6 || memcmp(header, "gl\n\x1a", 4) != 0) {
        why = "not a globe data file (no \"gl\" header)";
    } else {
        // Bytes 0x1F 0x03 give 0x031F = 799. Counts from 0x8000 up turn negative here and are
        // refused by the next test, before the cast to size_t could make them huge.
        count = static_cast<int16_t>(static_cast<uint16_t>(header[4] | (header[5] << 8)));
        if (count <= 0)
            why = "not a globe data file (no records)";
        else if (count >= max)
            why = "more records than a tile holds";
        else if (fread(block, sizeof(ll_point), static_cast<size_t>(count), f) !=
                 static_cast<size_t>(count))
            why = "shorter than its record count (cut short?)";
    }
    fclose(f);
    if (why != nullptr) {
        snprintf(error, error_size, "%s: %s", path, why);
        return 0;
    }
    return count;
}
