// The integer projection, built from the matrix library's transform once per
// view; the per-point operations are inline in the header.  Right shifts of
// negative values are arithmetic.
#include "globe/fixed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "matrix/matrix.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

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

// ---------------------------------------------------------------------------
// Many records at once.

// One record as draw_points takes it: the reference the faster form below
// agrees with.
static void project_one(const fx_view* f, const ll_point& p, uint16_t level, fx_xy* screen,
                        uint8_t* kind)
{
    if ((unsigned)(p.flags & LL_CLASS_MASK) < level) {
        *kind = FX_BELOW;
        return;
    }
    if (!fx_visible_of(f, p.x, p.y, p.z)) {
        *kind = FX_FAR;
        return;
    }
    const fx_xy s = fx_to_screen_of(f, p.x, p.y, p.z);
    const int16_t ox = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)f->fx_centre[0]);
    const int16_t oy = (int16_t)(uint16_t)((uint16_t)FX_OVERFLOW + (uint16_t)f->fx_centre[1]);
    *screen = s;
    *kind = s.x == ox || s.y == oy ? FX_BEYOND : FX_SHOWN;
}

#if defined(__SSE2__)
static_assert(sizeof(fx_xy) == 4, "four positions are one 16-byte store");

// A view as the four-record step takes it.  Each row's first three elements
// stand twice, the fourth lane 0, so that one multiply-add of two records
// (x, y, z, and colour and flags in the fourth lane) gives [r0 x + r1 y,
// r2 z] for each; the fourth element, unsigned, times 16384 is added apart.
struct four_view {
    __m128i eye, x, y, w;
    __m128i eye_c, x_c, y_c, w_c;
    __m128i centre;     // x, y, x, y, ...: 16-bit
    __m128i level;      // a record whose class is below it is passed over
    __m128i high, low;  // shift counts: 24 - shift (the bound's), 12 - shift (the numerator's)
    __m128i reach;      // the bound's shift
    __m128d scale;      // 2^(shift - 12) for the shifts beyond 12
    int16_t shift;
};

static __m128i row_lanes(const int16_t r[4])
{
    return _mm_set_epi16(0, r[2], r[1], r[0], 0, r[2], r[1], r[0]);
}

static __m128i row_constant(const int16_t r[4])
{
    return _mm_set1_epi32((int32_t)((uint32_t)(uint16_t)r[3] * 16384u));
}

// The row dotted with the four records r01 (records 0, 1) and r23, as
// fx_dot forms it: sums that wrap in 32 bits.
static inline __m128i dot_four(__m128i r01, __m128i r23, __m128i row, __m128i constant)
{
    const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(r01, row));
    const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(r23, row));
    const __m128i s = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                    _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    return _mm_add_epi32(s, constant);
}

// (dot taken 2^shift finer) >> 12, divided by w (>= 1), truncated.  The
// numerator holds at most 19 + shift bits: up to a shift of 4 it is exact
// in single precision, and the quotient of two such values, rounded once,
// lies nearer than 1/w to the true one, so truncating it gives the integer
// quotient; beyond, double precision does the same.
static inline __m128i quotient_four(const four_view& v, __m128i dot, __m128i w)
{
    if (v.shift <= 4) {
        const __m128 n = _mm_cvtepi32_ps(_mm_sra_epi32(dot, v.low));
        return _mm_cvttps_epi32(_mm_div_ps(n, _mm_cvtepi32_ps(w)));
    }
    __m128d n0, n1;
    if (v.shift <= 12) {
        const __m128i n = _mm_sra_epi32(dot, v.low);
        n0 = _mm_cvtepi32_pd(n);
        n1 = _mm_cvtepi32_pd(_mm_unpackhi_epi64(n, n));
    } else {  // dot << (shift - 12) may need more than 32 bits
        n0 = _mm_mul_pd(_mm_cvtepi32_pd(dot), v.scale);
        n1 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(dot, dot)), v.scale);
    }
    const __m128i q0 = _mm_cvttpd_epi32(_mm_div_pd(n0, _mm_cvtepi32_pd(w)));
    const __m128i q1 = _mm_cvttpd_epi32(_mm_div_pd(n1, _mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w))));
    return _mm_unpacklo_epi64(q0, q1);
}

// One coordinate of four points: the quotient where |dot >> (24 - shift)|
// <= bound and w is positive, else FX_OVERFLOW; *fits says where it fit.
static inline __m128i coordinate_four(const four_view& v, __m128i dot, __m128i w, __m128i positive,
                                      __m128i bound, __m128i* fits)
{
    const __m128i h = _mm_sra_epi32(dot, v.high);
    const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(h, bound),
                                     _mm_cmplt_epi32(h, _mm_sub_epi32(_mm_setzero_si128(), bound)));
    *fits = _mm_andnot_si128(out, positive);
    const __m128i q = quotient_four(v, dot, w);
    return _mm_or_si128(_mm_and_si128(*fits, q), _mm_andnot_si128(*fits, _mm_set1_epi32(FX_OVERFLOW)));
}

// Records p[0..3].
static inline void project_four(const four_view& v, const ll_point* p, fx_xy* screen, uint8_t* kind)
{
    const __m128i r01 = _mm_loadu_si128((const __m128i*)p);
    const __m128i r23 = _mm_loadu_si128((const __m128i*)(p + 2));
    const __m128i one = _mm_set1_epi32(1);

    // W >> 12, 0 taken as 1; a negative one gives the overflow value.
    __m128i w = _mm_srai_epi32(dot_four(r01, r23, v.w, v.w_c), 12);
    w = _mm_sub_epi32(w, _mm_cmpeq_epi32(w, _mm_setzero_si128()));
    const __m128i positive = _mm_cmpgt_epi32(w, _mm_setzero_si128());
    w = _mm_or_si128(_mm_and_si128(positive, w), _mm_andnot_si128(positive, one));
    const __m128i bound = _mm_sll_epi32(w, v.reach);

    __m128i fits_x, fits_y;
    const __m128i px = coordinate_four(v, dot_four(r01, r23, v.x, v.x_c), w, positive, bound, &fits_x);
    const __m128i py = coordinate_four(v, dot_four(r01, r23, v.y, v.y_c), w, positive, bound, &fits_y);
    // x, y, x, y, ... with the centre added in 16 bits, wrapping.
    const __m128i t = _mm_packs_epi32(px, py);
    const __m128i xy = _mm_add_epi16(_mm_unpacklo_epi16(t, _mm_unpackhi_epi64(t, t)), v.centre);
    _mm_storeu_si128((__m128i*)screen, xy);

    const __m128i visible =
        _mm_cmpgt_epi32(dot_four(r01, r23, v.eye, v.eye_c), _mm_set1_epi32(4194304 - 1));
    // The flags are the top byte of each record's second 32-bit half.
    const __m128i high = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(r01), _mm_castsi128_ps(r23), _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i below =
        _mm_cmplt_epi32(_mm_and_si128(_mm_srli_epi32(high, 24), _mm_set1_epi32(LL_CLASS_MASK)), v.level);
    const __m128i overflowed = _mm_xor_si128(_mm_and_si128(fits_x, fits_y), _mm_set1_epi32(-1));
    __m128i k = _mm_add_epi32(_mm_set1_epi32(FX_SHOWN), overflowed);  // FX_BEYOND where it overflowed
    k = _mm_or_si128(_mm_and_si128(visible, k), _mm_andnot_si128(visible, _mm_set1_epi32(FX_FAR)));
    k = _mm_andnot_si128(below, k);  // FX_BELOW is 0
    const __m128i k16 = _mm_packs_epi32(k, k);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(k16, k16));
    std::memcpy(kind, &bytes, 4);
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define FX_AVX2 1
// The same eight records at a time, where the processor has AVX2: each
// 128-bit half does what project_four does for four records, records 0, 1,
// 4, 5 in one register and 2, 3, 6, 7 in the other, so that the sums come
// out in order.
__attribute__((target("avx2"))) static inline __m256i dot_eight(__m256i a, __m256i b, __m256i row,
                                                                __m256i constant)
{
    const __m256 x = _mm256_castsi256_ps(_mm256_madd_epi16(a, row));
    const __m256 y = _mm256_castsi256_ps(_mm256_madd_epi16(b, row));
    const __m256i s =
        _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
    return _mm256_add_epi32(s, constant);
}

__attribute__((target("avx2"))) static inline __m256i quotient_eight(const four_view& v, __m256i dot,
                                                                     __m256i w)
{
    if (v.shift <= 4) {
        const __m256 n = _mm256_cvtepi32_ps(_mm256_sra_epi32(dot, v.low));
        return _mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps(w)));
    }
    __m256d n0, n1;
    if (v.shift <= 12) {
        const __m256i n = _mm256_sra_epi32(dot, v.low);
        n0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(n));
        n1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1));
    } else {
        const __m256d scale = _mm256_set1_pd(_mm_cvtsd_f64(v.scale));
        n0 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(dot)), scale);
        n1 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(dot, 1)), scale);
    }
    const __m128i q0 =
        _mm256_cvttpd_epi32(_mm256_div_pd(n0, _mm256_cvtepi32_pd(_mm256_castsi256_si128(w))));
    const __m128i q1 =
        _mm256_cvttpd_epi32(_mm256_div_pd(n1, _mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1))));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(q0), q1, 1);
}

__attribute__((target("avx2"))) static inline __m256i coordinate_eight(const four_view& v, __m256i dot,
                                                                       __m256i w, __m256i positive,
                                                                       __m256i bound, __m256i* fits)
{
    const __m256i h = _mm256_sra_epi32(dot, v.high);
    const __m256i out =
        _mm256_or_si256(_mm256_cmpgt_epi32(h, bound),
                        _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), bound), h));
    *fits = _mm256_andnot_si256(out, positive);
    return _mm256_blendv_epi8(_mm256_set1_epi32(FX_OVERFLOW), quotient_eight(v, dot, w), *fits);
}

// Records p[0..n): the eights here, the rest (fewer than eight) left to the
// caller; returns how many were done.
__attribute__((target("avx2"))) static int32_t project_eights(const four_view& v, const ll_point* p,
                                                              int32_t n, fx_xy* screen, uint8_t* kind)
{
    const __m256i eye = _mm256_broadcastsi128_si256(v.eye), x_row = _mm256_broadcastsi128_si256(v.x);
    const __m256i y_row = _mm256_broadcastsi128_si256(v.y), w_row = _mm256_broadcastsi128_si256(v.w);
    const __m256i eye_c = _mm256_broadcastsi128_si256(v.eye_c), x_c = _mm256_broadcastsi128_si256(v.x_c);
    const __m256i y_c = _mm256_broadcastsi128_si256(v.y_c), w_c = _mm256_broadcastsi128_si256(v.w_c);
    const __m256i centre = _mm256_broadcastsi128_si256(v.centre);
    const __m256i level = _mm256_broadcastsi128_si256(v.level);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i* in = (const __m128i*)(p + i);
        const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(in)),
                                                  _mm_loadu_si128(in + 2), 1);  // records 0, 1, 4, 5
        const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(in + 1)),
                                                  _mm_loadu_si128(in + 3), 1);  // records 2, 3, 6, 7
        __m256i w = _mm256_srai_epi32(dot_eight(a, b, w_row, w_c), 12);
        w = _mm256_sub_epi32(w, _mm256_cmpeq_epi32(w, zero));
        const __m256i positive = _mm256_cmpgt_epi32(w, zero);
        w = _mm256_blendv_epi8(one, w, positive);
        const __m256i bound = _mm256_sll_epi32(w, v.reach);
        __m256i fits_x, fits_y;
        const __m256i px = coordinate_eight(v, dot_eight(a, b, x_row, x_c), w, positive, bound, &fits_x);
        const __m256i py = coordinate_eight(v, dot_eight(a, b, y_row, y_c), w, positive, bound, &fits_y);
        const __m256i t = _mm256_packs_epi32(px, py);
        const __m256i xy =
            _mm256_add_epi16(_mm256_unpacklo_epi16(t, _mm256_unpackhi_epi64(t, t)), centre);
        _mm256_storeu_si256((__m256i*)(screen + i), xy);

        const __m256i visible =
            _mm256_cmpgt_epi32(dot_eight(a, b, eye, eye_c), _mm256_set1_epi32(4194304 - 1));
        const __m256i high = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m256i below = _mm256_cmpgt_epi32(
            level, _mm256_and_si256(_mm256_srli_epi32(high, 24), _mm256_set1_epi32(LL_CLASS_MASK)));
        const __m256i overflowed =
            _mm256_xor_si256(_mm256_and_si256(fits_x, fits_y), _mm256_set1_epi32(-1));
        __m256i k = _mm256_add_epi32(_mm256_set1_epi32(FX_SHOWN), overflowed);
        k = _mm256_blendv_epi8(_mm256_set1_epi32(FX_FAR), k, visible);
        k = _mm256_andnot_si256(below, k);
        const __m256i k16 = _mm256_packs_epi32(k, k);
        const __m256i k8 = _mm256_packus_epi16(k16, k16);
        const int32_t lo = _mm_cvtsi128_si32(_mm256_castsi256_si128(k8));
        const int32_t hi = _mm_cvtsi128_si32(_mm256_extracti128_si256(k8, 1));
        std::memcpy(kind + i, &lo, 4);
        std::memcpy(kind + i + 4, &hi, 4);
    }
    return i;
}

// Whether the eights may run: where the processor has AVX2, unless a test
// said otherwise.
static bool avx2_allowed = true;
#endif

bool fx_allow_avx2(bool allow)
{
#if defined(FX_AVX2)
    avx2_allowed = allow;
    return allow && __builtin_cpu_supports("avx2");
#else
    (void)allow;
    return false;
#endif
}

void fx_project_records(const fx_view* f, const ll_point* p, int32_t n, int16_t level, fx_xy* screen,
                        uint8_t* kind)
{
    const uint16_t lvl = (uint16_t)level;
    if (lvl > LL_CLASS_MASK) {  // every record is below it
        std::memset(kind, FX_BELOW, (size_t)(n > 0 ? n : 0));
        return;
    }
    int32_t i = 0;
#if defined(__SSE2__)
    if (f->fx_wshift >= 0 && f->fx_wshift <= 14 && f->fx_reach >= 0 && f->fx_reach <= 8) {
        four_view v;
        v.eye = row_lanes(f->fx_eye);
        v.x = row_lanes(f->fx_rows[FX_X]);
        v.y = row_lanes(f->fx_rows[FX_Y]);
        const int16_t* wr = f->fx_wshift > 0 ? f->fx_wfine : f->fx_rows[FX_W];
        v.w = row_lanes(wr);
        v.eye_c = row_constant(f->fx_eye);
        v.x_c = row_constant(f->fx_rows[FX_X]);
        v.y_c = row_constant(f->fx_rows[FX_Y]);
        v.w_c = row_constant(wr);
        v.centre = _mm_set_epi16(f->fx_centre[1], f->fx_centre[0], f->fx_centre[1], f->fx_centre[0],
                                 f->fx_centre[1], f->fx_centre[0], f->fx_centre[1], f->fx_centre[0]);
        v.level = _mm_set1_epi32(lvl);
        v.shift = f->fx_wshift;
        v.high = _mm_cvtsi32_si128(24 - v.shift);
        v.low = _mm_cvtsi32_si128(v.shift <= 12 ? 12 - v.shift : 0);
        v.reach = _mm_cvtsi32_si128(f->fx_reach);
        v.scale = _mm_set1_pd(v.shift > 12 ? (double)(1 << (v.shift - 12)) : 1.0);
#if defined(FX_AVX2)
        static const bool have_avx2 = __builtin_cpu_supports("avx2");
        if (have_avx2 && avx2_allowed) i = project_eights(v, p, n, screen, kind);
#endif
        for (; i + 4 <= n; i += 4) project_four(v, p + i, screen + i, kind + i);
        if (i < n) {  // the last few, from a block padded with zero records
            ll_point rest[4] = {};
            fx_xy at[4];
            uint8_t what[4];
            std::memcpy(rest, p + i, (size_t)(n - i) * sizeof(ll_point));
            project_four(v, rest, at, what);
            for (int32_t k = 0; i < n; ++i, ++k) {
                screen[i] = at[k];
                kind[i] = what[k];
            }
        }
        return;
    }
#endif
    for (; i < n; ++i) project_one(f, p[i], lvl, screen + i, kind + i);
}
