// The integer form of a view, built once per set_view from the floating-point
// transform, so that the visibility and the viewport position of a data point
// take only 16 x 16-bit products, 32-bit sums, shifts and a division.
//
// A data point is three signed 16-bit world coordinates with 16384 units per
// Earth radius (14 fraction bits); its fourth, homogeneous coordinate is the
// implicit 1, supplied as 16384.  The eye has 8 fraction bits, so a dot product
// of the eye with a point has 22: 4194304 stands for 1.0.  The four projection
// rows share one scale factor, which cancels in X / W and Y / W, so these come
// out directly as pixel offsets from the viewport centre.
#pragma once
#include <cstdint>
#include <cstring>

#include "lldata/ll_point.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The integer projection of the last set_view, one instance (fx_state).
struct fx_view {
    // The eye's world position, 256 units per Earth radius; element 3 is 0.
    int16_t fx_eye[4];
    // Rows x, y, z and w (FX_X..FX_W): row j holds column j of the current
    // transform, viewport scaling included, all sixteen elements scaled by one
    // factor that makes the largest magnitude 32766.  Elements 0..2 weigh the
    // point's x, y and z; element 3 weighs the implicit 1 and is read as
    // unsigned.  The z row is kept but no operation uses it.
    int16_t fx_rows[4][4];
    int16_t fx_centre[2];  // viewport centre x and y in whole pixels
    // The shared factor is set by the x and y columns, so with a narrow field
    // of view near the surface the w row keeps only a few significant bits
    // and W loses the picture (points land tens of pixels off, or all at the
    // overflow value).  When the w row's largest magnitude is below 128,
    // fx_to_screen takes W from this finer copy of the same column, scaled by
    // 2^fx_wshift more than fx_rows, and the x and y sums likewise; fx_wshift
    // 0: not used.
    int16_t fx_wfine[4];
    int16_t fx_wshift;
    // How far from the centre a point still divides: |dot >> 24| may reach
    // w << fx_reach, so offsets up to about 4096 << fx_reach pixels come out
    // (0 on the classic screens; larger on a native screen, whose edges lie
    // nearly 4096 pixels out).  Taken from fx_set_reach when the view is built.
    int16_t fx_reach;
};
extern fx_view fx_state;

enum { FX_X = 0, FX_Y = 1, FX_Z = 2, FX_W = 3 };

// What fx_project gives for a coordinate that does not fit the division.
const int16_t FX_OVERFLOW = 32767;

struct fx_xy {
    int16_t x, y;  // viewport pixels
};

// Called by init_view_geometry: the reach (0..2) of every integer form
// built from now on (fx_view's fx_reach).
void fx_set_reach(int16_t reach);

// Last step of set_view: reads the eye through the inverse, appends the
// viewport scaling to the current transform and stores the integer form.
void build_fixed_view();
// The same for a view built aside: the matrix library's current state (see
// Mselect) into out.
void build_fixed_view_into(fx_view* out);

// The per-point operations below are the innermost work of drawing, so they
// are defined here, inline.  A division runs in 32 bits wherever both of its
// operands fit, which gives the same quotient as the 64-bit one.

// row . (x, y, z, 16384): full 32-bit products, the fourth element unsigned,
// a 32-bit sum that wraps (formed in uint32_t, where the wrap is defined).
inline int32_t fx_dot(const int16_t row[4], int16_t x, int16_t y, int16_t z)
{
    uint32_t sum = (uint32_t)((int32_t)row[0] * x);
    sum += (uint32_t)((int32_t)row[1] * y);
    sum += (uint32_t)((int32_t)row[2] * z);
    sum += (uint32_t)(uint16_t)row[3] * 16384u;
    return (int32_t)sum;
}

// (S >> 12) / w when |S >> 24| <= w << reach, with S the dot product dot
// taken 2^shift finer (shift 0..14; 0: the dot product as it stands), else
// FX_OVERFLOW.  The bound keeps the quotient within 4096 (2^reach + 1) for
// any w >= 1 (8192 at reach 0, 20480 at reach 2), so it fits in 16 bits; w
// may be wider than 16 bits.  Up to a shift of 12 the finer S >> 12 and
// S >> 24 are shifts of the 32-bit dot product itself; beyond, S >> 12 may
// need more than 32 bits.
inline int16_t fx_divide_finer(int32_t dot, int32_t w, int16_t shift, int16_t reach = 0)
{
    if (w <= 0) return FX_OVERFLOW;
    const int64_t bound = (int64_t)w << reach;
    if (shift == 0) {  // the common case, with shifts the compiler knows
        const int32_t h = dot >> 24;
        if (h > bound || h < -bound) return FX_OVERFLOW;
        return (int16_t)((dot >> 12) / w);
    }
    if (shift <= 12) {
        const int32_t h = dot >> (24 - shift);
        if (h > bound || h < -bound) return FX_OVERFLOW;
        return (int16_t)((dot >> (12 - shift)) / w);
    }
    const int64_t s = (int64_t)dot * ((int64_t)1 << shift);
    const int64_t h = s >> 24;
    if (h > bound || h < -bound) return FX_OVERFLOW;
    return (int16_t)((s >> 12) / w);
}

// fx_divide_finer of row . point.
inline int16_t fx_project_finer(const int16_t row[4], int16_t x, int16_t y, int16_t z, int32_t w,
                                int16_t shift, int16_t reach = 0)
{
    return fx_divide_finer(fx_dot(row, x, y, z), w, shift, reach);
}

// One coordinate's offset from the viewport centre in pixels, (dot >> 12) / w,
// or FX_OVERFLOW when the quotient would leave the range the division allows
// (|dot >> 24| > w) or w is not positive.
inline int16_t fx_project(const int16_t row[4], int16_t x, int16_t y, int16_t z, int16_t w)
{
    return fx_project_finer(row, x, y, z, w, 0);
}

// The point lies on the hemisphere that faces the eye (eye . point >= 1); a
// point on the horizon circle itself counts as visible.  No test against the
// edges of the field of view.  fx_visible_of asks it of the view f.
inline bool fx_visible_of(const fx_view* f, int16_t x, int16_t y, int16_t z)
{
    return fx_dot(f->fx_eye, x, y, z) >= 4194304;
}
inline bool fx_visible(int16_t x, int16_t y, int16_t z) { return fx_visible_of(&fx_state, x, y, z); }

// A point's x, y and z as four 16-bit lanes, the fourth 0, x in the lowest:
// how the projection below takes a point.
inline uint64_t fx_lanes(int16_t x, int16_t y, int16_t z)
{
    return (uint64_t)(uint16_t)x | (uint64_t)(uint16_t)y << 16 | (uint64_t)(uint16_t)z << 32;
}

// The point in lanes dotted with the x row, the y row and the row d, as
// fx_dot forms each: three sums of 16 x 16-bit products and the fourth
// element, unsigned, times 16384, wrapping in 32 bits.  With SSE2 the four
// rows' products are one multiply-add each over two rows at once, the fourth
// elements moved into place by shifts; the sums wrap alike.
inline void fx_dots(const fx_view* f, const int16_t d[4], uint64_t lanes, int32_t* X, int32_t* Y,
                    int32_t* W)
{
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi64x((long long)lanes);
    const __m128i xy = _mm_loadu_si128((const __m128i*)f->fx_rows[FX_X]);  // rows x and y, side by side
    const __m128i dd = _mm_loadl_epi64((const __m128i*)d);
    // [r0 x + r1 y, r2 z] for each row (the point's fourth lane is 0), plus
    // each row's fourth element, zero-extended, times 16384 in the first sum.
    const __m128i a = _mm_add_epi32(_mm_madd_epi16(xy, p), _mm_slli_epi64(_mm_srli_epi64(xy, 48), 14));
    const __m128i b = _mm_add_epi32(_mm_madd_epi16(dd, p), _mm_slli_epi64(_mm_srli_epi64(dd, 48), 14));
    // Each row's two sums added: X, Y, W, 0.
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    const __m128i s = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                                    _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
    *X = _mm_cvtsi128_si32(s);
    *Y = _mm_cvtsi128_si32(_mm_shuffle_epi32(s, 1));
    *W = _mm_cvtsi128_si32(_mm_shuffle_epi32(s, 2));
#else
    const int16_t x = (int16_t)(uint16_t)lanes, y = (int16_t)(uint16_t)(lanes >> 16),
                  z = (int16_t)(uint16_t)(lanes >> 32);
    *X = fx_dot(f->fx_rows[FX_X], x, y, z);
    *Y = fx_dot(f->fx_rows[FX_Y], x, y, z);
    *W = fx_dot(d, x, y, z);
#endif
}

// Viewport position of a visible point in the view f, the point in lanes.
// A coordinate that overflowed comes out as FX_OVERFLOW + the centre,
// wrapped to 16 bits (see fx_overflowed).  W below 16 bits divides as it
// stands (0 taken as 1, negative: overflow); beyond 16 bits the full W
// divides; with fx_wshift set, W comes from the finer w row.
inline fx_xy fx_to_screen_lanes(const fx_view* f, uint64_t lanes)
{
    // W is about 4 * 32766 / max * the point's depth in Earth radii.  A W
    // within 16 bits is the divisor as it stands (0 taken as 1, negative giving
    // the overflow value).  A point deep enough for W to leave 16 bits (wide
    // fields of view from far away) divides by the full W: its low 16 bits
    // could be 0 or negative, and the full W keeps the point where it belongs.
    // With the finer w row, W and the numerators both carry 2^fx_wshift more.
    const int16_t shift = f->fx_wshift, reach = f->fx_reach;
    int32_t X, Y, W;
    fx_dots(f, shift > 0 ? f->fx_wfine : f->fx_rows[FX_W], lanes, &X, &Y, &W);
    int32_t w = W >> 12;
    if (w == 0) w = 1;
    int16_t px, py;
    if (shift == 0 && w > 0) {
        // fx_divide_finer's common case without branches: |dot >> 24| <=
        // w << reach as one unsigned comparison (w is below 2^20, dot >> 24
        // within -128..127), and a division by w > 0 that cannot fault
        // whichever way the comparison goes.
        const uint32_t bound = (uint32_t)w << reach, span = 2 * bound;
        const int32_t qx = (X >> 12) / w, qy = (Y >> 12) / w;
        px = (uint32_t)(X >> 24) + bound <= span ? (int16_t)qx : FX_OVERFLOW;
        py = (uint32_t)(Y >> 24) + bound <= span ? (int16_t)qy : FX_OVERFLOW;
    } else {
        px = fx_divide_finer(X, w, shift, reach);
        py = fx_divide_finer(Y, w, shift, reach);
    }
    // 16-bit additions that wrap.
    fx_xy p;
    p.x = (int16_t)(uint16_t)((uint16_t)px + (uint16_t)f->fx_centre[0]);
    p.y = (int16_t)(uint16_t)((uint16_t)py + (uint16_t)f->fx_centre[1]);
    return p;
}

// The same for the point (x, y, z) in the view f, and in the view of the
// last set_view; and for a data record, whose coordinates are read as they
// lie in memory (one load where the machine's lanes are those of fx_lanes).
inline fx_xy fx_to_screen_of(const fx_view* f, int16_t x, int16_t y, int16_t z)
{
    return fx_to_screen_lanes(f, fx_lanes(x, y, z));
}
inline fx_xy fx_to_screen(int16_t x, int16_t y, int16_t z)
{
    return fx_to_screen_of(&fx_state, x, y, z);
}
inline fx_xy fx_to_screen(const ll_point& p)
{
#if defined(__SSE2__)  // little-endian: x, y, z, then colour and flags in the fourth lane
    uint64_t record;
    std::memcpy(&record, &p, sizeof record);
    return fx_to_screen_lanes(&fx_state, record & 0xFFFFFFFFFFFFull);
#else
    return fx_to_screen(p.x, p.y, p.z);
#endif
}

// What the projection of many records at once says of each record, as the
// data pass takes them one by one.
enum : uint8_t {
    FX_BELOW = 0,   // its detail class is below the level: passed over
    FX_FAR = 1,     // on the far side of the globe (fx_visible false)
    FX_BEYOND = 2,  // facing the eye, but its projection overflowed (fx_overflowed)
    FX_SHOWN = 3,   // facing the eye, at its screen position
};

// The records p[0..n) at level in the view f: kind[i] for each, and for
// FX_SHOWN and FX_BEYOND screen[i], bit for bit fx_to_screen_of's position
// (for the others screen[i] is left as it comes).  A record is below the
// level as draw_points reads its class, with level taken unsigned.  With
// SSE2 four records go at a time (eight with AVX2): the four rows' dot
// products as multiply-adds, and the divisions in floating point, where each
// truncated quotient is the integer one (a numerator below 2^24 in single
// precision, below 2^53 in double).
void fx_project_records(const fx_view* f, const ll_point* p, int32_t n, int16_t level, fx_xy* screen,
                        uint8_t* kind);
// Called by tests: whether fx_project_records may take eight records at a
// time with AVX2 where the processor has it (it does unless told not to);
// returns whether it will.
bool fx_allow_avx2(bool allow);

// True when a coordinate of an fx_to_screen result is the overflow value.
// A true offset never exceeds 20480 pixels, while the overflow value wraps to
// about centre - 32769, so the two cannot be mistaken.
inline bool fx_overflowed(fx_xy p)
{
    const int16_t ox = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)fx_state.fx_centre[0]);
    const int16_t oy = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)fx_state.fx_centre[1]);
    return p.x == ox || p.y == oy;
}
