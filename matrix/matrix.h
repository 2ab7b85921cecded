// The matrix library: one current 4x4 transform in static storage, built up
// step by step (identity, translation, scaling, rotation, perspective), the
// transformation of homogeneous points through it, a mapping of the result to
// integer viewport pixels, a cached inverse and the printing of a matrix.
//
// Matrices and vectors are indexed from 1, as the transforms are written down:
// rows and columns 1..4, vector elements 1..4 for x, y, z and w.  Index 0 is
// present in storage and never used.
//
// Points are row vectors: p'[j] = sum over i of p[i] * M[i][j].  Every building
// operation except Mpostscale pre-multiplies (M <- A * M), so the operation
// called last acts on a point first; Mpostscale post-multiplies (M <- M * S) and
// acts on the result of everything built so far.
//
// Elements are stored as 32-bit floats; each new element is computed in 64-bit
// arithmetic from the stored elements and the 64-bit arguments and rounded once
// when it is stored.  The library never fails: a bad argument is reported as a
// warning on standard output and replaced by a fixed substitute.
#pragma once
#include <cstdint>

typedef float Mmat[5][5];   // [row][column], 1..4
typedef double Mvector[5];  // homogeneous point x, y, z, w at 1..4

// The library's state, one instance (Mstate), zero-filled at program start: the
// current transform is the zero matrix, not the identity, until Midentity.
// The same record serves a transform built aside (Mselect).
struct matrix_state {
    Mmat Mmatrix;            // the current transform
    Mmat Minverse;           // cached inverse of Mmatrix, see Minvert
    int16_t Minverse_valid;  // 1 while Minverse belongs to the current Mmatrix
    // The viewport mapping of Mxformscreen, elements 1 (x) and 2 (y): pixel =
    // value * scale + offset.  Written by the application once the viewport is
    // known, never by the library.
    Mvector Mviewport_scale;
    Mvector Mviewport_offset;
};
extern matrix_state Mstate;

// The state every operation below works on: Mstate, unless a caller that
// builds a transform aside (a view tried, not shown) selects a record of its
// own for the while.  Mselect returns the state selected before, for the
// caller to select again when it is done.
matrix_state* Mselect(matrix_state* s);
matrix_state* Mcurrent();

// Building the current transform.  Angles are in radians.
void Midentity();
void Mtranslate(double tx, double ty, double tz);
void Mscale(double sx, double sy, double sz);
void Mpostscale(double sx, double sy, double sz);
// axis 1 is x, 2 is y, 3 is z; any other axis is refused with a warning and
// changes nothing (the inverse cache included).
void Mrot(double angle, int16_t axis);
// Full field of view fov, near plane at z = znear, far plane at 1/z = zfar_inv.
void Mpersp(double fov, double znear, double zfar_inv);
// A perspective without division by depth: x and y scaled by
// 1 / (tan(fov / 2) * (d - 1)), row 4 replaced by (0, 0, 0, 1).  A scale with
// a zero divisor (d = 1) is refused with a warning and changes nothing.
void Mpersp2(double fov, double d);

// Transforming points.  in and out must be different vectors.
double* Mxformp(const Mvector in, Mvector out);  // warns when the result's w is 0
double* Mxform4(double x, double y, double z, double w, Mvector out);
// Transforms in and maps x and y to viewport pixels, truncated toward zero and
// cut to their low 16 bits (0 when the result's w is 0); out[3] is 1.  out has
// elements 1..3.
int16_t* Mxformscreen(const Mvector in, int16_t out[4]);

// The inverse, computed by cofactors on first use after a change and cached.
// A singular transform gets a zero inverse, with a warning.
double Mcofactor(int16_t row, int16_t col);  // signed cofactor of Mmatrix[row][col]
void Minvert();
double* Minvxformp(const Mvector in, Mvector out);    // in * Minverse
double* Minvxformcol(const Mvector in, Mvector out);  // Minverse * in (plane coefficients)

// Prints a 4x4 matrix in the library's layout, one row per line, "%7f " per element.
void Mprint(const Mmat m);
