// The tiles of a view and their cache.
//
// Each tile's box is taken as a spherical cap (a centre and a radius that
// takes in the box and every chord between its points), and each run of
// TILE_GROUP tiles in index order as one cap over theirs: the writer lists
// the tiles of a tier tree by tree, so that a run lies together and most of
// the globe is passed over a group at a time.  A cap can show when it reaches
// the hemisphere that faces the eye (its nearest point lies within the
// horizon's angle of the point below the eye) and when the ball around it
// meets the cone of the view: the four planes through the eye and the
// viewport's edges, as the inverse of the current transform gives them, so
// that a tilted or turned view tests what it shows.
#include "globe/tiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globe/draw.h"
#include "globe/fill.h"
#include "globe/view.h"
#include "matrix/matrix.h"

tile_state_record tile_state = {{}, 0, TILE_CACHE_RECORDS, 0, 0, 0, false, {}};

static const double DEG = 3.14159265358979323846 / 180;
// Beyond the box: a record lies up to half a grid unit off its point, and
// the caps are measured at samples of the box's edges.
static const double CAP_MARGIN = 2.0 / 16384;

void tile_box_cap(double west, double south, double east, double north, float out[5])
{
    // The point of a box farthest from its middle is one of its corners:
    // along a parallel the distance grows to either end, and along a
    // meridian it has no greatest value inside an arc of less than half a
    // circle.  Boxes are at most a quarter of the globe across.
    const double mlon = 0.5 * (west + east) * DEG, mlat = 0.5 * (south + north) * DEG;
    const double cw = cos(west * DEG), sw = sin(west * DEG), ce = cos(east * DEG), se = sin(east * DEG);
    const double cs = cos(south * DEG), ss = sin(south * DEG), cn = cos(north * DEG),
                 sn = sin(north * DEG);
    const double c[3] = {cos(mlat) * cos(mlon), -cos(mlat) * sin(mlon), sin(mlat)};
    const double corners[4][3] = {{cs * cw, -cs * sw, ss},
                                  {cs * ce, -cs * se, ss},
                                  {cn * ce, -cn * se, sn},
                                  {cn * cw, -cn * sw, sn}};
    double lowest = 1;
    for (int i = 0; i < 4; ++i) {
        const double d = c[0] * corners[i][0] + c[1] * corners[i][1] + c[2] * corners[i][2];
        if (d < lowest) lowest = d;
    }
    double radius = acos(fmax(-1.0, fmin(1.0, lowest))) * 1.001 + CAP_MARGIN;
    if (radius > 3.14159265358979323846) radius = 3.14159265358979323846;
    for (int i = 0; i < 3; ++i) out[i] = (float)c[i];
    out[3] = (float)cos(radius);
    out[4] = (float)sin(radius);
}

// The cap over a run of caps.
static void group_cap(const float* caps, int32_t first, int32_t count, float out[5])
{
    double c[3] = {0, 0, 0};
    for (int32_t i = first; i < first + count; ++i)
        for (int k = 0; k < 3; ++k) c[k] += caps[5 * i + k];
    double len = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(len > 1e-9)) {
        c[0] = 1;
        c[1] = c[2] = 0;
        len = 1;
    }
    for (int k = 0; k < 3; ++k) c[k] /= len;
    double radius = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const float* t = caps + 5 * i;
        const double d = c[0] * t[0] + c[1] * t[1] + c[2] * t[2];
        const double r = acos(fmax(-1.0, fmin(1.0, d))) + atan2((double)t[4], (double)t[3]);
        if (r > radius) radius = r;
    }
    radius += 1e-6;
    if (radius > 3.14159265358979323846) radius = 3.14159265358979323846;
    for (int k = 0; k < 3; ++k) out[k] = (float)c[k];
    out[3] = (float)cos(radius);
    out[4] = (float)sin(radius);
}

// A set's own arrays let go, the set emptied.
static void free_set_arrays(tile_set_view* s)
{
    free(s->name);
    free(s->caps);
    free(s->group_caps);
    free(s->group_lo);
    free(s->group_hi);
    free(s->group_ready);
    free(s->records);
    free(s->counts);
    free(s->kept_counts);
    free(s->kept_level);
    free(s->used);
    free(s->failed);
    memset(s, 0, sizeof *s);
}

int16_t tile_add_set(ll_tile_set* index, const char* name)
{
    if (tile_state.set_count >= TILE_SET_LIMIT) return -1;
    tile_set_view* s = &tile_state.sets[tile_state.set_count];
    memset(s, 0, sizeof *s);
    const int32_t n = index->count;
    const int32_t groups = (n + TILE_GROUP - 1) / TILE_GROUP;
    const size_t tiles = (size_t)(n > 0 ? n : 1), runs = (size_t)(groups > 0 ? groups : 1);
    s->name = (char*)malloc(strlen(name) + 1);
    s->caps = (float*)malloc(tiles * 5 * sizeof(float));
    s->group_caps = (float*)malloc(runs * 5 * sizeof(float));
    s->group_lo = (uint8_t*)malloc(runs);
    s->group_hi = (uint8_t*)malloc(runs);
    s->group_ready = (uint8_t*)malloc(runs);
    s->records = (ll_point**)calloc(tiles, sizeof(ll_point*));
    s->counts = (int16_t*)calloc(tiles, sizeof(int16_t));
    s->kept_counts = (int16_t*)calloc(tiles, sizeof(int16_t));
    s->kept_level = (uint8_t*)calloc(tiles, 1);
    s->used = (uint32_t*)calloc(tiles, sizeof(uint32_t));
    s->failed = (uint8_t*)calloc(tiles, 1);
    if (!s->name || !s->caps || !s->group_caps || !s->group_lo || !s->group_hi || !s->group_ready ||
        !s->records || !s->counts || !s->kept_counts || !s->kept_level || !s->used || !s->failed) {
        free_set_arrays(s);
        return -1;
    }
    strcpy(s->name, name);
    s->index = *index;
    index->tiles = nullptr;
    index->names = nullptr;
    index->count = 0;
    // The caps are worked out group by group when a view first tests the
    // group (tile_draw_set), so that start-up pays only for what it draws.
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t first = g * TILE_GROUP;
        const int32_t count = n - first < TILE_GROUP ? n - first : TILE_GROUP;
        uint8_t lo = 15, hi = 0;
        for (int32_t i = first; i < first + count; ++i) {
            if (s->index.tiles[i].lo < lo) lo = s->index.tiles[i].lo;
            if (s->index.tiles[i].hi > hi) hi = s->index.tiles[i].hi;
        }
        s->group_lo[g] = lo;
        s->group_hi[g] = hi;
        s->group_ready[g] = 0;
    }
    return tile_state.set_count++;
}

// The records a tile holds in the cache: twice its own for a tile of lines.
static int32_t held(const tile_set_view* s, int32_t t, int32_t count)
{
    return s->index.tiles[t].kind & LL_TILE_LINES ? 2 * count : count;
}

static void drop_records(tile_set_view* s, int32_t t)
{
    projected_forget(s->records[t]);
    free(s->records[t]);
    tile_state.cached_records -= held(s, t, s->counts[t]);
    s->records[t] = nullptr;
    s->counts[t] = 0;
}

void tile_drop_cache()
{
    for (int16_t i = 0; i < tile_state.set_count; ++i) {
        tile_set_view* s = &tile_state.sets[i];
        for (int32_t t = 0; t < s->index.count; ++t)
            if (s->records[t] != nullptr) drop_records(s, t);
    }
}

void tile_reset()
{
    for (int16_t i = 0; i < tile_state.set_count; ++i) {
        tile_set_view* s = &tile_state.sets[i];
        for (int32_t t = 0; t < s->index.count; ++t) {
            projected_forget(s->records[t]);
            free(s->records[t]);
        }
        ll_free_tile_set(&s->index);
        free_set_arrays(s);
    }
    tile_state.set_count = 0;
    tile_state.cache_limit = TILE_CACHE_RECORDS;
    tile_state.cached_records = 0;
    tile_state.frame = 0;
    tile_state.failures = 0;
    tile_state.strict = false;
    memset(&tile_state.last, 0, sizeof tile_state.last);
}

// Room for need more records: the tiles drawn longest ago go first, and if
// the view itself holds more than the cache, the tiles it has drawn already
// (all but keep).
static void make_room(int32_t need, const ll_point* keep)
{
    while (tile_state.cached_records + need > tile_state.cache_limit) {
        tile_set_view* oldest_set = nullptr;
        int32_t oldest = -1;
        uint32_t stamp = 0;
        for (int16_t i = 0; i < tile_state.set_count; ++i) {
            tile_set_view* s = &tile_state.sets[i];
            for (int32_t t = 0; t < s->index.count; ++t) {
                if (s->records[t] == nullptr || s->records[t] == keep) continue;
                if (oldest < 0 || s->used[t] < stamp) {
                    oldest_set = s;
                    oldest = t;
                    stamp = s->used[t];
                }
            }
        }
        if (oldest < 0) return;
        // the whole redraw of that age at once: one walk evicts many
        for (int16_t i = 0; i < tile_state.set_count; ++i) {
            tile_set_view* s = &tile_state.sets[i];
            for (int32_t t = 0; t < s->index.count; ++t)
                if (s->records[t] != nullptr && s->records[t] != keep && s->used[t] == stamp &&
                    stamp != tile_state.frame)
                    drop_records(s, t);
        }
        if (stamp == tile_state.frame) drop_records(oldest_set, oldest);
    }
}

// The tile's records, read now if they are not in the cache; null when the
// tile cannot be read (said once, then left out).
static const ll_point* tile_records(tile_set_view* s, int32_t t)
{
    if (s->records[t] != nullptr) return s->records[t];
    if (s->failed[t]) return nullptr;
    static ll_point block[800];
    char error[LL_TILE_ERROR_SIZE];
    const int16_t count = ll_read_tile(ll_tile_path(&s->index, t), block, 800, error, sizeof error);
    ll_point* kept = nullptr;
    if (count > 0) {
        make_room(held(s, t, count), nullptr);
        kept = (ll_point*)malloc((size_t)held(s, t, count) * sizeof(ll_point));
        if (kept == nullptr) snprintf(error, sizeof error, "%s: no memory", ll_tile_path(&s->index, t));
    }
    if (kept == nullptr) {
        fprintf(stderr, "%s (a tile of %s)%s\n", error, s->name, tile_state.strict ? "" : "; left out");
        s->failed[t] = 1;
        ++tile_state.failures;
        return nullptr;
    }
    memcpy(kept, block, (size_t)count * sizeof(ll_point));
    s->records[t] = kept;
    s->counts[t] = count;
    s->kept_level[t] = 0xFF;
    tile_state.cached_records += held(s, t, count);
    ++tile_state.last.read;
    return kept;
}

// The view as the tests of caps need it.
struct view_cone {
    double eye[3];        // the eye, Earth radii
    double dir[3];        // the eye's direction from the centre, a unit vector
    double cos_h, sin_h;  // the horizon's angle about dir, seen from the centre
    double normal[4][3];  // the cone's four planes through the eye, unit normals inward
    bool cone;            // false: the planes could not be had (no test but the horizon)
};

static void cross3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
static double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The line of sight through viewport position (x, y), away from the eye.
static bool sight(double x, double y, double out[3])
{
    const double dx = x - Mstate.Mviewport_offset[1], dy = y - Mstate.Mviewport_offset[2];
    const Mvector far_in = {0, dx, dy, 0, 1}, near_in = {0, dx, dy, -1, 1};
    Mvector a, b;
    Minvxformp(far_in, a);
    Minvxformp(near_in, b);
    if (!(a[4] != 0) || !(b[4] != 0)) return false;
    for (int k = 0; k < 3; ++k) out[k] = a[k + 1] / a[4] - b[k + 1] / b[4];
    const double len = sqrt(dot3(out, out));
    if (!(len > 0) || !std::isfinite(len)) return false;
    for (int k = 0; k < 3; ++k) out[k] /= len;
    return true;
}

static bool cone_of_view(view_cone* v)
{
    const Mvector eye_in = {0, 0, 0, 1, 0};
    Mvector e;
    Minvxformp(eye_in, e);
    if (!(e[4] != 0) || !std::isfinite(e[4])) return false;
    for (int k = 0; k < 3; ++k) v->eye[k] = e[k + 1] / e[4];
    const double d = sqrt(dot3(v->eye, v->eye));
    if (!(d > 1) || !std::isfinite(d)) return false;
    for (int k = 0; k < 3; ++k) v->dir[k] = v->eye[k] / d;
    v->cos_h = 1 / d;
    v->sin_h = sqrt(1 - v->cos_h * v->cos_h);

    // The viewport's corners, a little outside it.
    const double x0 = view_geom.vx_min - 2, x1 = view_geom.vx_max + 2;
    const double y0 = view_geom.vy_min - 2, y1 = view_geom.vy_max + 2;
    double corner[4][3], middle[3];
    v->cone = sight(x0, y0, corner[0]) && sight(x1, y0, corner[1]) && sight(x1, y1, corner[2]) &&
              sight(x0, y1, corner[3]) && sight(0.5 * (x0 + x1), 0.5 * (y0 + y1), middle);
    for (int i = 0; v->cone && i < 4; ++i) {
        double* n = v->normal[i];
        cross3(corner[i], corner[(i + 1) % 4], n);
        const double len = sqrt(dot3(n, n));
        if (!(len > 0)) {
            v->cone = false;
            break;
        }
        const double sign = dot3(n, middle) < 0 ? -1 : 1;
        for (int k = 0; k < 3; ++k) n[k] *= sign / len;
    }
    return true;
}

// Whether a cap can show: it reaches the visible hemisphere, and its ball
// meets the cone.
static bool cap_shows(const view_cone& v, const float* cap)
{
    const double c[3] = {cap[0], cap[1], cap[2]};
    const double cos_r = cap[3], sin_r = cap[4];
    // The cap's nearest point to the eye's direction lies within the
    // horizon: angle(c, dir) <= h + r, always so once h + r reaches pi.
    if (cos_r >= -v.cos_h && dot3(c, v.dir) < v.cos_h * cos_r - v.sin_h * sin_r) return false;
    if (!v.cone) return true;
    // The ball about the cap: centre c cos r and radius sin r for a cap of
    // less than a hemisphere, the whole globe otherwise.
    double centre[3] = {0, 0, 0}, radius = 1;
    if (cos_r > 0) {
        for (int k = 0; k < 3; ++k) centre[k] = c[k] * cos_r;
        radius = sin_r;
    }
    const double rel[3] = {centre[0] - v.eye[0], centre[1] - v.eye[1], centre[2] - v.eye[2]};
    for (int i = 0; i < 4; ++i)
        if (dot3(v.normal[i], rel) < -radius) return false;
    return true;
}

// The records of the cached tile of lines t that level keeps, sorted out
// once for as long as the views stay at the level.  What the fill placed
// from those of another level is forgotten.
static const ll_point* kept_at(tile_set_view* s, int32_t t, int16_t level)
{
    ll_point* kept = s->records[t] + s->counts[t];
    if (s->kept_level[t] != level) {
        projected_forget(s->records[t]);
        s->kept_counts[t] = draw_keep(s->records[t], s->counts[t], level, kept);
        s->kept_level[t] = (uint8_t)level;
    }
    return kept;
}

// The tiles of set that meet the view at level and hold what kind names:
// each stroked (fill < 0) or its rings filled in colour fill.
static void visit_set(int16_t set, int16_t level, uint8_t kind, int16_t fill)
{
    memset(&tile_state.last, 0, sizeof tile_state.last);
    if (set < 0 || set >= tile_state.set_count) return;
    ++tile_state.frame;
    tile_set_view* s = &tile_state.sets[set];
    view_cone v;
    const bool have_view = cone_of_view(&v);
    const int32_t n = s->index.count;
    for (int32_t g = 0; g * TILE_GROUP < n; ++g) {
        if (level < s->group_lo[g] || level > s->group_hi[g]) continue;
        const int32_t end = (g + 1) * TILE_GROUP < n ? (g + 1) * TILE_GROUP : n;
        if (!s->group_ready[g]) {
            for (int32_t t = g * TILE_GROUP; t < end; ++t) {
                const ll_tile& tile = s->index.tiles[t];
                tile_box_cap(tile.west, tile.south, tile.east, tile.north, s->caps + 5 * t);
            }
            group_cap(s->caps, g * TILE_GROUP, end - g * TILE_GROUP, s->group_caps + 5 * g);
            s->group_ready[g] = 1;
        }
        if (have_view && !cap_shows(v, s->group_caps + 5 * g)) continue;
        for (int32_t t = g * TILE_GROUP; t < end; ++t) {
            const ll_tile& tile = s->index.tiles[t];
            if (level < tile.lo || level > tile.hi || !(tile.kind & kind)) continue;
            ++tile_state.last.tested;
            if (have_view && !cap_shows(v, s->caps + 5 * t)) continue;
            const ll_point* records = tile_records(s, t);
            if (records == nullptr) continue;
            s->used[t] = tile_state.frame;
            if (fill >= 0 && !(tile.kind & LL_TILE_LINES)) {
                fill_add(records, s->counts[t], level);
            } else if (fill >= 0) {
                const ll_point* kept = kept_at(s, t, level);
                fill_add_kept(records, s->counts[t], level, kept, s->kept_counts[t]);
            } else if (!draw_projected(records, s->counts[t], level)) {
                const ll_point* kept = kept_at(s, t, level);
                draw_kept_points(kept, s->kept_counts[t]);
            }
            ++tile_state.last.drawn;
            tile_state.last.records += s->counts[t];
        }
    }
}

void tile_draw_set(int16_t set, int16_t level) { visit_set(set, level, LL_TILE_LINES, -1); }

// The set's land is one fill: each tile's rings that meet the view, painted
// together once.
void tile_fill_set(int16_t set, int16_t level, uint8_t colour)
{
    fill_begin(colour);
    visit_set(set, level, LL_TILE_FILL, colour);
    fill_end();
}
