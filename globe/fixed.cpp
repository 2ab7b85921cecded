// The integer projection: built from the matrix library's transform once per
// view, then used per data point.  The sums are formed in uint32_t so that the
// wrap-around of a 32-bit sum is defined; right shifts of negative values are
// arithmetic.
#include "globe/fixed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "matrix/matrix.h"

fx_view fx_state;

// Below this largest magnitude the w row of fx_rows is too coarse to divide by.
static const int FX_W_COARSE = 128;

// A value truncated toward zero and cut to its low 16 bits; a value that is not
// finite (a degenerate transform) gives 0.
static int16_t trunc16(double v)
{
    if (!std::isfinite(v))
        return 0;
    double r = fmod(trunc(v), 65536.0);
    if (r < 0)
        r += 65536.0;
    return (int16_t)(uint16_t)r;
}

void build_fixed_view()
{
    // The screen point (0, 0, 0, 1) is the view centre on the near plane: the
    // eye stands for the point 0.001 radii in front of it.
    Mvector centre = {0, 0, 0, 0, 1}, e;
    Minvxformp(centre, e);
    for (int i = 0; i < 3; i++)
        fx_state.fx_eye[i] = trunc16(256 * e[i + 1] / e[4]);
    fx_state.fx_eye[3] = 0;

    // From here X / W and Y / W are pixel offsets from the viewport centre,
    // y growing downward.
    Mpostscale(Mstate.Mviewport_scale[1], Mstate.Mviewport_scale[2], 1);

    const Mmat& m = Mstate.Mmatrix;
    double max = 0;
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++)
            if (fabs(m[i][j]) > max)
                max = fabs(m[i][j]);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++)
            fx_state.fx_rows[j - 1][i - 1] = trunc16((double)m[i][j] * 32766 / max);

    // The finer w row: the largest power of two that keeps the w column's
    // largest element within 32766 (at most 2^14, which also ends the search
    // for a column of zeros).
    int coarse = 0;
    for (int i = 0; i < 4; i++)
        coarse = std::max(coarse, std::abs((int)fx_state.fx_rows[FX_W][i]));
    fx_state.fx_wshift = 0;
    for (int i = 0; i < 4; i++)
        fx_state.fx_wfine[i] = 0;
    if (coarse < FX_W_COARSE) {
        double wmax = 0;
        for (int i = 1; i <= 4; i++)
            wmax = std::max(wmax, fabs((double)m[i][4]));
        int16_t shift = 0;
        while (shift < 14 && wmax * 2 * (1 << shift) <= max)
            shift++;
        fx_state.fx_wshift = shift;
        for (int i = 1; i <= 4; i++)
            fx_state.fx_wfine[i - 1] = trunc16((double)m[i][4] * 32766 / max * (1 << shift));
    }

    fx_state.fx_centre[0] = trunc16(Mstate.Mviewport_offset[1]);
    fx_state.fx_centre[1] = trunc16(Mstate.Mviewport_offset[2]);
}

int32_t fx_dot(const int16_t row[4], int16_t x, int16_t y, int16_t z)
{
    uint32_t sum = (uint32_t)((int32_t)row[0] * x);
    sum += (uint32_t)((int32_t)row[1] * y);
    sum += (uint32_t)((int32_t)row[2] * z);
    sum += (uint32_t)(uint16_t)row[3] * 16384u;
    return (int32_t)sum;
}

bool fx_visible(int16_t x, int16_t y, int16_t z)
{
    return fx_dot(fx_state.fx_eye, x, y, z) >= 4194304;
}

// (S >> 12) / w when |S >> 24| <= w, with S taken 2^shift finer (shift 0:
// the dot product as it stands).  The bound keeps the quotient within 8192 for
// any w >= 1, so it fits in 16 bits; w may be wider than 16 bits.
static int16_t project(const int16_t row[4], int16_t x, int16_t y, int16_t z, int32_t w,
                       int16_t shift)
{
    const int64_t s = (int64_t)fx_dot(row, x, y, z) * ((int64_t)1 << shift);
    const int64_t h = s >> 24;
    if (w <= 0 || h > w || h < -w)
        return FX_OVERFLOW;
    return (int16_t)((s >> 12) / w);
}

int16_t fx_project(const int16_t row[4], int16_t x, int16_t y, int16_t z, int16_t w)
{
    return project(row, x, y, z, w, 0);
}

fx_xy fx_to_screen(int16_t x, int16_t y, int16_t z)
{
    // W is about 4 * 32766 / max * the point's depth in Earth radii.  A W
    // within 16 bits is the divisor as it stands (0 taken as 1, negative giving
    // the overflow value).  A point deep enough for W to leave 16 bits (wide
    // fields of view from far away) divides by the full W: its low 16 bits
    // could be 0 or negative, and the full W keeps the point where it belongs.
    // With the finer w row, W and the numerators both carry 2^fx_wshift more.
    const int16_t shift = fx_state.fx_wshift;
    const int16_t* w_row = shift > 0 ? fx_state.fx_wfine : fx_state.fx_rows[FX_W];
    int32_t w = fx_dot(w_row, x, y, z) >> 12;
    if (w == 0)
        w = 1;
    const int16_t px = project(fx_state.fx_rows[FX_X], x, y, z, w, shift);
    const int16_t py = project(fx_state.fx_rows[FX_Y], x, y, z, w, shift);
    // 16-bit additions that wrap.
    fx_xy p;
    p.x = (int16_t)(uint16_t)((uint16_t)px + (uint16_t)fx_state.fx_centre[0]);
    p.y = (int16_t)(uint16_t)((uint16_t)py + (uint16_t)fx_state.fx_centre[1]);
    return p;
}

bool fx_overflowed(fx_xy p)
{
    const int16_t ox = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)fx_state.fx_centre[0]);
    const int16_t oy = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)fx_state.fx_centre[1]);
    return p.x == ox || p.y == oy;
}
