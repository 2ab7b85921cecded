// The integer projection, built from the matrix library's transform once per
// view; the per-point operations are inline in the header.  Right shifts of
// negative values are arithmetic.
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
    if (!std::isfinite(v)) return 0;
    double r = fmod(trunc(v), 65536.0);
    if (r < 0) r += 65536.0;
    return (int16_t)(uint16_t)r;
}

// The reach of the integer forms built from now on (fx_set_reach).
static int16_t reach_setting = 0;

void fx_set_reach(int16_t reach) { reach_setting = reach < 0 ? 0 : reach > 2 ? 2 : reach; }

void build_fixed_view() { build_fixed_view_into(&fx_state); }

void build_fixed_view_into(fx_view* out)
{
    matrix_state* ms = Mcurrent();
    // The screen point (0, 0, 0, 1) is the view centre on the near plane: the
    // eye stands for the point 0.001 radii in front of it.
    Mvector centre = {0, 0, 0, 0, 1}, e;
    Minvxformp(centre, e);
    for (int i = 0; i < 3; i++) out->fx_eye[i] = trunc16(256 * e[i + 1] / e[4]);
    out->fx_eye[3] = 0;

    // From here X / W and Y / W are pixel offsets from the viewport centre,
    // y growing downward.
    Mpostscale(ms->Mviewport_scale[1], ms->Mviewport_scale[2], 1);

    const Mmat& m = ms->Mmatrix;
    double max = 0;
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++)
            if (fabs(m[i][j]) > max) max = fabs(m[i][j]);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) out->fx_rows[j - 1][i - 1] = trunc16((double)m[i][j] * 32766 / max);

    // The finer w row: the largest power of two that keeps the w column's
    // largest element within 32766 (at most 2^14, which also ends the search
    // for a column of zeros).
    int coarse = 0;
    for (int i = 0; i < 4; i++) coarse = std::max(coarse, std::abs((int)out->fx_rows[FX_W][i]));
    out->fx_wshift = 0;
    for (int i = 0; i < 4; i++) out->fx_wfine[i] = 0;
    if (coarse < FX_W_COARSE) {
        double wmax = 0;
        for (int i = 1; i <= 4; i++) wmax = std::max(wmax, fabs((double)m[i][4]));
        int16_t shift = 0;
        while (shift < 14 && wmax * 2 * (1 << shift) <= max) shift++;
        out->fx_wshift = shift;
        for (int i = 1; i <= 4; i++)
            out->fx_wfine[i - 1] = trunc16((double)m[i][4] * 32766 / max * (1 << shift));
    }

    out->fx_reach = reach_setting;
    out->fx_centre[0] = trunc16(ms->Mviewport_offset[1]);
    out->fx_centre[1] = trunc16(ms->Mviewport_offset[2]);
}
