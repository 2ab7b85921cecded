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
};
extern fx_view fx_state;

enum { FX_X = 0, FX_Y = 1, FX_Z = 2, FX_W = 3 };

// What fx_project gives for a coordinate that does not fit the division.
const int16_t FX_OVERFLOW = 32767;

struct fx_xy {
    int16_t x, y;  // viewport pixels
};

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

// (S >> 12) / w when |S >> 24| <= w, with S the dot product taken 2^shift
// finer (shift 0..14; 0: the dot product as it stands), else FX_OVERFLOW.
// The bound keeps the quotient within 8192 for any w >= 1, so it fits in 16
// bits; w may be wider than 16 bits.  Up to a shift of 12 the finer S >> 12
// and S >> 24 are shifts of the 32-bit dot product itself; beyond, S >> 12
// may need more than 32 bits.
inline int16_t fx_project_finer(const int16_t row[4], int16_t x, int16_t y, int16_t z, int32_t w,
                                int16_t shift)
{
    const int32_t dot = fx_dot(row, x, y, z);
    if (shift <= 12) {
        const int32_t h = dot >> (24 - shift);
        if (w <= 0 || h > w || h < -w) return FX_OVERFLOW;
        return (int16_t)((dot >> (12 - shift)) / w);
    }
    const int64_t s = (int64_t)dot * ((int64_t)1 << shift);
    const int64_t h = s >> 24;
    if (w <= 0 || h > w || h < -w) return FX_OVERFLOW;
    return (int16_t)((s >> 12) / w);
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

// Viewport position of a visible point.  A coordinate that overflowed comes
// out as FX_OVERFLOW + the centre, wrapped to 16 bits (see fx_overflowed).
// W below 16 bits divides as it stands (0 taken as 1, negative: overflow);
// beyond 16 bits the full W divides; with fx_wshift set, W comes from the
// finer w row.  fx_to_screen_of projects in the view f.
inline fx_xy fx_to_screen_of(const fx_view* f, int16_t x, int16_t y, int16_t z)
{
    // W is about 4 * 32766 / max * the point's depth in Earth radii.  A W
    // within 16 bits is the divisor as it stands (0 taken as 1, negative giving
    // the overflow value).  A point deep enough for W to leave 16 bits (wide
    // fields of view from far away) divides by the full W: its low 16 bits
    // could be 0 or negative, and the full W keeps the point where it belongs.
    // With the finer w row, W and the numerators both carry 2^fx_wshift more.
    const int16_t shift = f->fx_wshift;
    const int16_t* w_row = shift > 0 ? f->fx_wfine : f->fx_rows[FX_W];
    int32_t w = fx_dot(w_row, x, y, z) >> 12;
    if (w == 0) w = 1;
    const int16_t px = fx_project_finer(f->fx_rows[FX_X], x, y, z, w, shift);
    const int16_t py = fx_project_finer(f->fx_rows[FX_Y], x, y, z, w, shift);
    // 16-bit additions that wrap.
    fx_xy p;
    p.x = (int16_t)(uint16_t)((uint16_t)px + (uint16_t)f->fx_centre[0]);
    p.y = (int16_t)(uint16_t)((uint16_t)py + (uint16_t)f->fx_centre[1]);
    return p;
}
inline fx_xy fx_to_screen(int16_t x, int16_t y, int16_t z)
{
    return fx_to_screen_of(&fx_state, x, y, z);
}

// True when a coordinate of an fx_to_screen result is the overflow value.
// A true offset never exceeds 8192 pixels, while the overflow value wraps to
// about centre - 32769, so the two cannot be mistaken.
inline bool fx_overflowed(fx_xy p)
{
    const int16_t ox = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)fx_state.fx_centre[0]);
    const int16_t oy = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)fx_state.fx_centre[1]);
    return p.x == ox || p.y == oy;
}
