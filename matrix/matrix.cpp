// The matrix library's operations over its one static state.  Each element is
// computed in double from the stored floats and rounded to float exactly once,
// at the store (the casts to float below are those roundings).
#include "matrix/matrix.h"

#include <cmath>
#include <cstdio>

matrix_state Mstate;

// The state the operations work on.
static matrix_state* M = &Mstate;

matrix_state* Mselect(matrix_state* s)
{
    matrix_state* was = M;
    M = s;
    return was;
}

matrix_state* Mcurrent() { return M; }

static const char BEL = 7;

// The bound and substitute of the field-of-view checks are these decimal
// constants, not pi and pi/2 to full precision.
static const double FOV_LIMIT = 3.1415926;
static const double FOV_SUBSTITUTE = 1.5707963;

static double check_fov(double fov)
{
    if (fov >= FOV_LIMIT || fov <= 0) {
        printf("%c?Mpersp: Field of view (%8f) out of range.\n", BEL, fov);
        printf("              Must be >0 and <pi.  Assuming pi/2.\n");
        fov = FOV_SUBSTITUTE;
    }
    return fov;
}

void Midentity()
{
    M->Minverse_valid = 0;
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) M->Mmatrix[i][j] = (i == j) ? 1.0f : 0.0f;
}

void Mtranslate(double tx, double ty, double tz)
{
    Mmat& m = M->Mmatrix;
    M->Minverse_valid = 0;
    for (int j = 1; j <= 4; j++) m[4][j] = (float)(tx * m[1][j] + ty * m[2][j] + tz * m[3][j] + m[4][j]);
}

void Mscale(double sx, double sy, double sz)
{
    Mmat& m = M->Mmatrix;
    M->Minverse_valid = 0;
    for (int j = 1; j <= 4; j++) {
        m[1][j] = (float)(m[1][j] * sx);
        m[2][j] = (float)(m[2][j] * sy);
        m[3][j] = (float)(m[3][j] * sz);
    }
}

void Mpostscale(double sx, double sy, double sz)
{
    Mmat& m = M->Mmatrix;
    M->Minverse_valid = 0;
    for (int i = 1; i <= 4; i++) {
        m[i][1] = (float)(m[i][1] * sx);
        m[i][2] = (float)(m[i][2] * sy);
        m[i][3] = (float)(m[i][3] * sz);
    }
}

void Mrot(double angle, int16_t axis)
{
    if (axis < 1 || axis > 3) {
        printf("%c?Mrot: Unknown axis of rotation %d; cmd ignored.\n", BEL, axis);
        return;
    }
    M->Minverse_valid = 0;

    // The pair of rows the rotation mixes: R[a][a] = cs, R[a][b] = -sn,
    // R[b][a] = sn, R[b][b] = cs, so that a row vector turns right-handed
    // about the axis.
    static const int row_a[4] = {0, 3, 1, 2};
    static const int row_b[4] = {0, 2, 3, 1};
    const int a = row_a[axis];
    const int b = row_b[axis];
    const double cs = cos(angle);
    const double sn = sin(angle);

    Mmat& m = M->Mmatrix;
    float old_a[5], old_b[5];
    for (int j = 1; j <= 4; j++) {
        old_a[j] = m[a][j];
        old_b[j] = m[b][j];
    }
    for (int j = 1; j <= 4; j++) {
        m[a][j] = (float)(cs * old_a[j] - sn * old_b[j]);
        m[b][j] = (float)(sn * old_a[j] + cs * old_b[j]);
    }
}

void Mpersp(double fov, double znear, double zfar_inv)
{
    M->Minverse_valid = 0;
    fov = check_fov(fov);
    if (znear <= 0) {
        printf("%c?Mpersp: Near clipping z-coord (%8f) out of range.\n", BEL, znear);
        printf("         Assuming plane at z = 10^-6.\n");
        znear = 0.000001;
    }
    if (zfar_inv < 0) {
        printf("%c?Mpersp: Far clipping plane behind eye.\n", BEL);
        printf("         Assuming far plane at 1/z = 0.\n");
        zfar_inv = 0;
    }

    // P has rows (k,0,0,0), (0,k,0,0), (0,0,f,1), (0,0,g,0): (x, y, z, 1)
    // becomes (k x, k y, f (z - znear), z), whose depth after the division is
    // 0 on the near plane and 1 on the far plane.
    const double k = cos(fov / 2) / sin(fov / 2);
    const double f = 1 / (1 - znear * zfar_inv);
    const double g = -znear * f;

    Mmat& m = M->Mmatrix;
    for (int j = 1; j <= 4; j++) {
        const double t = m[3][j];
        m[1][j] = (float)(m[1][j] * k);
        m[2][j] = (float)(m[2][j] * k);
        m[3][j] = (float)(m[4][j] + f * t);
        m[4][j] = (float)(g * t);
    }
}

void Mpersp2(double fov, double d)
{
    M->Minverse_valid = 0;
    fov = check_fov(fov);
    const double denominator = tan(fov / 2) * (d - 1);
    // A projection plane at the eye has no scale; the transform is left as it
    // was rather than filled with infinities.
    if (denominator == 0) {
        printf("%c?Mpersp2: Projection plane (%8f) at the eye; cmd ignored.\n", BEL, d);
        return;
    }
    const double sc = 1 / denominator;

    Mmat& m = M->Mmatrix;
    for (int j = 1; j <= 4; j++) {
        m[1][j] = (float)(m[1][j] * sc);
        m[2][j] = (float)(m[2][j] * sc);
        m[4][j] = 0.0f;
    }
    m[4][4] = 1.0f;
}

double* Mxform4(double x, double y, double z, double w, Mvector out)
{
    const Mmat& m = M->Mmatrix;
    for (int j = 1; j <= 4; j++) out[j] = x * m[1][j] + y * m[2][j] + z * m[3][j] + w * m[4][j];
    return out;
}

double* Mxformp(const Mvector in, Mvector out)
{
    Mxform4(in[1], in[2], in[3], in[4], out);
    if (out[4] == 0) printf("Mxformp: resulting W coord is zero.\n");
    return out;
}

// A value truncated toward zero and cut to its low 16 bits, read as signed.
// fmod keeps the low bits exact for any finite magnitude (a double of 2^69 or
// more is a multiple of 65536); a value that is not finite, which only a point
// with w = 0 produces, gives 0.
static int16_t low16(double v)
{
    if (!std::isfinite(v)) return 0;
    double r = fmod(trunc(v), 65536.0);  // -65535..65535, exact
    if (r < 0) r += 65536.0;
    return (int16_t)(uint16_t)r;
}

int16_t* Mxformscreen(const Mvector in, int16_t out[4])
{
    Mvector t;
    Mxformp(in, t);
    for (int i = 1; i <= 2; i++) {
        const double v = t[i] * M->Mviewport_scale[i] / t[4] + M->Mviewport_offset[i];
        out[i] = low16(v);
    }
    out[3] = 1;
    return out;
}

double Mcofactor(int16_t row, int16_t col)
{
    const Mmat& m = M->Mmatrix;
    // The three other rows and columns in cyclic order after row and col: an
    // even permutation of their increasing order, so det3 below is the minor.
    const int r1 = row % 4 + 1, r2 = r1 % 4 + 1, r3 = r2 % 4 + 1;
    const int c1 = col % 4 + 1, c2 = c1 % 4 + 1, c3 = c2 % 4 + 1;
    double det3 = ((double)m[r2][c2] * m[r3][c3] - (double)m[r2][c3] * m[r3][c2]) * m[r1][c1];
    det3 += ((double)m[r2][c3] * m[r3][c1] - (double)m[r2][c1] * m[r3][c3]) * m[r1][c2];
    det3 += ((double)m[r2][c1] * m[r3][c2] - (double)m[r2][c2] * m[r3][c1]) * m[r1][c3];
    if ((row + col) % 2 != 0) det3 = -det3;
    return det3;
}

void Minvert()
{
    const Mmat& m = M->Mmatrix;
    Mmat adj;  // the adjugate, transposed while it is filled
    double sum = 0;
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) {
            adj[j][i] = (float)Mcofactor((int16_t)i, (int16_t)j);
            sum = m[i][j] * (double)adj[j][i] + sum;
        }
    // sum holds the cofactor expansions of all four rows, each equal to the
    // determinant.
    const double det = sum / 4.0;

    if (det == 0) {
        // A singular transform has no inverse; a zero inverse sends every
        // back-transformed point to (0, 0, 0, 0) instead of to infinities.
        printf("%c?Minvert: Matrix is singular; inverse set to zero.\n", BEL);
        for (int i = 1; i <= 4; i++)
            for (int j = 1; j <= 4; j++) M->Minverse[i][j] = 0.0f;
    } else {
        for (int i = 1; i <= 4; i++)
            for (int j = 1; j <= 4; j++) M->Minverse[i][j] = (float)(adj[i][j] / det);
    }
    M->Minverse_valid = 1;
}

double* Minvxformp(const Mvector in, Mvector out)
{
    if (!M->Minverse_valid) Minvert();
    const Mmat& v = M->Minverse;
    for (int j = 1; j <= 4; j++)
        out[j] = in[1] * v[1][j] + in[2] * v[2][j] + in[3] * v[3][j] + in[4] * v[4][j];
    return out;
}

double* Minvxformcol(const Mvector in, Mvector out)
{
    if (!M->Minverse_valid) Minvert();
    const Mmat& v = M->Minverse;
    for (int i = 1; i <= 4; i++)
        out[i] = v[i][1] * in[1] + v[i][2] * in[2] + v[i][3] * in[3] + v[i][4] * in[4];
    return out;
}

void Mprint(const Mmat m)
{
    for (int i = 1; i <= 4; i++) {
        for (int j = 1; j <= 4; j++) printf("%7f%c", (double)m[i][j], ' ');
        printf("\n");
    }
    fflush(stdout);
}
