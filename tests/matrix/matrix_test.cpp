// The matrix library: the order in which operations act, the rotations and
// perspectives, the argument checks and their warnings, the viewport mapping,
// the cached inverse and the printing.
#include "matrix/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Passed as PI / 2, this field of view makes the half angle pi/4, so the perspective cases below
// get k = cot(pi/4) = 1 and can be checked by hand.
const double PI = 3.14159265358979323846;

// Every test starts from the state of a fresh program: all zeros.
class MatrixTest : public testing::Test {
protected:
    // The whole global state is replaced, so no matrix, viewport setting or cached inverse leaks
    // from one test to the next. The matrix is then zero, not the identity, which is why nearly
    // all tests begin with Midentity().
    void SetUp() override { Mstate = matrix_state{}; }
};

// The same reset for parameterized tests. googletest makes a new fixture object for each
// parameter, so SetUp runs before every case of a table and the cases do not depend on their
// order.
template <typename Case>
class FreshMatrix : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { Mstate = matrix_state{}; }
};

// Takes a plain function pointer, so only lambdas without captures fit: an action can reach
// globals and statics but not the locals of a test. googletest allows one stdout capture at a
// time, so the action must not start its own.
std::string captured(void (*action)())
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------
// Building operations: which acts first, and what they do to a point.

// A transform built from a fresh state, a point and where it goes.
struct point_case {
    const char* why;
    void (*build)();
    // Both arrays hold x, y, z, w from index 0, while Mvector counts from 1. The tests put a
    // leading 0 in front of the input and compare out[j] with expected[j - 1].
    double in[4];
    double expected[4];
};
// googletest finds this overload by the argument's type and prints the sentence for a case instead
// of the raw bytes of the struct.
void PrintTo(const point_case& c, std::ostream* os) { *os << c.why; }

using BuildOrder = FreshMatrix<point_case>;

// The build step runs before the capture starts, so the empty output is demanded of Mxformp alone.
// For that the resulting w must not be zero in any row of the table.
TEST_P(BuildOrder, TransformsThePoint)
{
    const point_case& c = GetParam();
    c.build();
    Mvector in = {0, c.in[0], c.in[1], c.in[2], c.in[3]};
    Mvector out;
    testing::internal::CaptureStdout();
    Mxformp(in, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A tolerance is needed because the elements are stored as float: the cosine of pi/2, for
    // instance, does not come out as an exact 0.
    for (int j = 1; j <= 4; j++)
        EXPECT_NEAR(out[j], c.expected[j - 1], 1e-6) << c.why << ", element " << j;
}

// Points are row vectors multiplied from the left, with the translation in row 4, so each
// operation but Mpostscale and Mpersp2 acts before those already in the matrix. Mpersp uses k =
// cot(fov/2), f = 1/(1 - znear * zfar_inv) and g = -znear * f, giving z' = z * f + g and w' = z.
// With znear 1 and zfar_inv 0.5, f = 2 and g = -2, so z = 2 becomes 2 * 2 - 2 = 2 with w = 2,
// which is depth 1.
const point_case build_cases[] = {
    {"scale called last acts first: 1*2 + 1",
     [] {
         Midentity();
         Mtranslate(1, 0, 0);
         Mscale(2, 2, 2);
     },
     {1, 0, 0, 1},
     {3, 0, 0, 1}},
    {"postscale acts on the result: (1+1)*2",
     [] {
         Midentity();
         Mtranslate(1, 0, 0);
         Mpostscale(2, 2, 2);
     },
     {1, 0, 0, 1},
     {4, 0, 0, 1}},
    {"postscale leaves w alone",
     [] {
         Midentity();
         Mpostscale(2, 3, 4);
     },
     {1, 1, 1, 1},
     {2, 3, 4, 1}},
    {"scale leaves the translation row alone",
     [] {
         Midentity();
         Mscale(5, 5, 5);
         Mtranslate(1, 2, 3);
     },
     {0, 0, 0, 1},
     {5, 10, 15, 1}},
    {"about z, x turns to y",
     [] {
         Midentity();
         Mrot(PI / 2, 3);
     },
     {1, 0, 0, 1},
     {0, 1, 0, 1}},
    {"about x, y turns to z",
     [] {
         Midentity();
         Mrot(PI / 2, 1);
     },
     {0, 1, 0, 1},
     {0, 0, 1, 1}},
    {"about y, z turns to x",
     [] {
         Midentity();
         Mrot(PI / 2, 2);
     },
     {0, 0, 1, 1},
     {1, 0, 0, 1}},
    {"the translation called last moves first, then the turn",
     [] {
         Midentity();
         Mrot(PI / 2, 3);
         Mtranslate(1, 0, 0);
     },
     {0, 0, 0, 1},
     {0, 1, 0, 1}},
    {"the turn called last turns first, then the move",
     [] {
         Midentity();
         Mtranslate(1, 0, 0);
         Mrot(PI / 2, 3);
     },
     {0, 0, 0, 1},
     {1, 0, 0, 1}},
    {"perspective k=1 f=1 g=-1: depth 0.5 at z=2",
     [] {
         Midentity();
         Mpersp(PI / 2, 1, 0);
     },
     {3, -4, 2, 1},
     {3, -4, 1, 2}},
    {"perspective: the near plane has depth 0",
     [] {
         Midentity();
         Mpersp(PI / 2, 1, 0);
     },
     {3, -4, 1, 1},
     {3, -4, 0, 1}},
    {"perspective f=2 g=-2: the far plane 1/z=0.5 has depth 1",
     [] {
         Midentity();
         Mpersp(PI / 2, 1, 0.5);
     },
     {0, 0, 2, 1},
     {0, 0, 2, 2}},
    {"perspective of fov pi/3: k = sqrt(3)",
     [] {
         Midentity();
         Mpersp(PI / 3, 1, 0);
     },
     {1, 1, 1, 1},
     {1.7320508, 1.7320508, 0, 1}},
    {"perspective pre-multiplies: the scale called after it acts first",
     [] {
         Midentity();
         Mpersp(PI / 2, 1, 0);
         Mscale(1, 1, 2);
     },
     {0, 0, 1, 1},
     {0, 0, 1, 2}},
    {"second perspective d=0: diag(-1,-1,1,1)",
     [] {
         Midentity();
         Mpersp2(PI / 2, 0);
     },
     {1, 2, 3, 1},
     {-1, -2, 3, 1}},
    {"second perspective d=2: the identity",
     [] {
         Midentity();
         Mpersp2(PI / 2, 2);
     },
     {1, 2, 3, 1},
     {1, 2, 3, 1}},
    {"second perspective discards the translation",
     [] {
         Midentity();
         Mtranslate(7, 8, 9);
         Mpersp2(PI / 2, 2);
     },
     {1, 2, 3, 1},
     {1, 2, 3, 1}},
};

INSTANTIATE_TEST_SUITE_P(Matrix, BuildOrder, testing::ValuesIn(build_cases));

// Without Midentity() the matrix is still all zeros, so any point gets w = 0.
TEST_F(MatrixTest, ZeroMatrixBeforeIdentityWarnsAboutW)
{
    Mvector in = {0, 1, 2, 3, 1};
    // Filled with 9 so that the zeros expected below must have been written by the call.
    Mvector out = {9, 9, 9, 9, 9};
    testing::internal::CaptureStdout();
    Mxformp(in, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mxformp: resulting W coord is zero.\n");
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[4], 0);
    // The four-value form makes no test of the result.
    testing::internal::CaptureStdout();
    Mxform4(1, 2, 3, 1, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MatrixTest, ElementsAreSummedInDoubleAndRoundedOnceAtTheStore)
{
    // After a turn, the translation sums tx*c + ty*(-s) with tx just above s:
    // the difference (about 7e-13) survives in double but would vanish if
    // each product were rounded to float first.
    Midentity();
    Mrot(PI / 4, 3);
    // Both factors are read back from the float matrix, so the expected value is worked out from
    // exactly the numbers the library multiplies. The sine sits negated in M[2][1], and the cast
    // to double comes before the sign change.
    const double c = Mstate.Mmatrix[1][1];
    const double s = -(double)Mstate.Mmatrix[2][1];
    // The cancellation below needs the two to be the same float. Were they one rounding step
    // apart, about 6e-8, that gap would swamp the 2^-40 being looked for.
    ASSERT_EQ(c, s);
    // 2^-40 is about 9e-13, far below the spacing of floats near 0.7, so it is also lost if the
    // argument is narrowed to float on its way in.
    const double tx = s + std::ldexp(1.0, -40);
    const double ty = c;
    Mtranslate(tx, ty, 0);
    const float expected = (float)(tx * c + ty * -s);
    // Guards the test itself: if the expected value had cancelled to 0, a library that rounds too
    // early would pass as well.
    EXPECT_NE(expected, 0.0f);
    EXPECT_EQ(Mstate.Mmatrix[4][1], expected);
}

// ---------------------------------------------------------------------------
// Argument checks and their warnings.

TEST_F(MatrixTest, UnknownAxisChangesNothingNotEvenTheInverseCache)
{
    // The values just outside the valid axes 1 to 3, and a negative one.
    for (int16_t axis : {int16_t{0}, int16_t{4}, int16_t{-1}}) {
        Midentity();
        Mtranslate(1, 2, 3);
        Mvector in = {0, 0, 0, 0, 1}, out;
        // Called for its side effect: it computes the inverse and sets the valid flag, which the
        // rejected rotation must then leave standing.
        Minvxformp(in, out);
        ASSERT_EQ(Mstate.Minverse_valid, 1);
        const matrix_state before = Mstate;

        testing::internal::CaptureStdout();
        Mrot(1.0, axis);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "\a?Mrot: Unknown axis of rotation " + std::to_string(axis) + "; cmd ignored.\n");
        EXPECT_EQ(Mstate.Minverse_valid, 1) << "axis " << axis;
        for (int i = 1; i <= 4; i++)
            for (int j = 1; j <= 4; j++)
                EXPECT_EQ(Mstate.Mmatrix[i][j], before.Mmatrix[i][j]) << "axis " << axis;
    }
}

// One call of Mpersp with the exact text it must print and the elements it must leave. An empty
// output means that the arguments are accepted unchanged.
struct persp_case {
    const char* why;
    double fov, znear, zfar_inv;
    const char* output;
    double k, f, g;  // what was used: M[1][1], M[3][3], M[4][3] after an identity
};
void PrintTo(const persp_case& c, std::ostream* os) { *os << c.why; }

using PerspChecks = FreshMatrix<persp_case>;

// Starting from the identity, the product is the perspective matrix itself, so k, f and g can be
// read straight from its elements.
TEST_P(PerspChecks, WarnAndRepairOnlyTheirOwnArgument)
{
    const persp_case& c = GetParam();
    Midentity();
    // Set by hand, with no inverse computed, only to see that Mpersp clears it, whether or not an
    // argument had to be repaired.
    Mstate.Minverse_valid = 1;
    testing::internal::CaptureStdout();
    Mpersp(c.fov, c.znear, c.zfar_inv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.why;
    EXPECT_EQ(Mstate.Minverse_valid, 0) << c.why;
    EXPECT_FLOAT_EQ(Mstate.Mmatrix[1][1], (float)c.k) << c.why;
    EXPECT_FLOAT_EQ(Mstate.Mmatrix[2][2], (float)c.k) << c.why;
    EXPECT_FLOAT_EQ(Mstate.Mmatrix[3][3], (float)c.f) << c.why;
    EXPECT_FLOAT_EQ(Mstate.Mmatrix[4][3], (float)c.g) << c.why;
    // These two elements make w' = z, whatever the arguments were.
    EXPECT_EQ(Mstate.Mmatrix[3][4], 1.0f) << c.why;
    EXPECT_EQ(Mstate.Mmatrix[4][4], 0.0f) << c.why;
}

// The argument must be a string literal, since it is joined to its neighbours at compile time. It
// is the value as printed with six decimals, so 3.1415926 appears as 3.141593. The same joining
// lets the case with three bad arguments simply list the three macros in the order of the
// warnings.
#define FOV_WARNING(text)             \
    "\a?Mpersp: Field of view (" text \
    ") out of range.\n"               \
    "              Must be >0 and <pi.  Assuming pi/2.\n"
#define NEAR_WARNING(text)                    \
    "\a?Mpersp: Near clipping z-coord (" text \
    ") out of range.\n"                       \
    "         Assuming plane at z = 10^-6.\n"
#define FAR_WARNING                               \
    "\a?Mpersp: Far clipping plane behind eye.\n" \
    "         Assuming far plane at 1/z = 0.\n"

// cot(1.5707963 / 2), the substitute field of view being a decimal constant.
const double K_SUB = 1.0000000267949193;

// Each repair shows in its own numbers. A near plane replaced by 1e-6 gives g = -1e-6, and a far
// plane replaced by 1/z = 0 gives f = 1. In the first row nothing is repaired: f = 1/(1 - 0.5 *
// 0.5) = 1/0.75 and g = -0.5/0.75. The upper bound for the field of view is the decimal 3.1415926,
// slightly below pi, and is itself refused.
const persp_case persp_cases[] = {
    {"accepted as given", PI / 2, 0.5, 0.5, "", 1, 1 / 0.75, -0.5 / 0.75},
    {"3.14159 lies below the bound", 3.14159, 1, 0, "", 1.3267948966e-6, 1, -1},
    {"the bound itself is out", 3.1415926, 1, 0, FOV_WARNING("3.141593"), K_SUB, 1, -1},
    {"a zero field of view", 0, 1, 0, FOV_WARNING("0.000000"), K_SUB, 1, -1},
    {"a negative field of view", -1, 1, 0, FOV_WARNING("-1.000000"), K_SUB, 1, -1},
    {"a zero near plane", PI / 2, 0, 0, NEAR_WARNING("0.000000"), 1, 1, -1e-6},
    {"a near plane behind the eye", PI / 2, -2.5, 0, NEAR_WARNING("-2.500000"), 1, 1, -1e-6},
    {"a far plane behind the eye", PI / 2, 1, -0.25, FAR_WARNING, 1, 1, -1},
    {"a far plane at 1/z = 0 is fine", PI / 2, 2, 0, "", 1, 1, -2},
    {"all three, in order", 4, -1, -1, FOV_WARNING("4.000000") NEAR_WARNING("-1.000000") FAR_WARNING,
     K_SUB, 1, -1e-6},
};

INSTANTIATE_TEST_SUITE_P(Matrix, PerspChecks, testing::ValuesIn(persp_cases));

// The expected text is that of FOV_WARNING, so the message names Mpersp although Mpersp2 was
// called.
TEST_F(MatrixTest, SecondPerspectiveChecksItsFieldOfView)
{
    Midentity();
    testing::internal::CaptureStdout();
    Mpersp2(0, 2);  // repaired to 1.5707963: sc = 1 / tan(0.78539815) = K_SUB
    EXPECT_EQ(testing::internal::GetCapturedStdout(), FOV_WARNING("0.000000"));
    EXPECT_FLOAT_EQ(Mstate.Mmatrix[1][1], (float)K_SUB);
    // Unlike Mpersp, which leaves 0 here, this perspective keeps w = 1 for the point.
    EXPECT_EQ(Mstate.Mmatrix[4][4], 1.0f);
}

// A plane distance of 1 is the one value refused. The matrix stays as it was, yet the cached
// inverse is dropped, unlike after a rejected Mrot. That costs a recomputation but cannot give a
// stale result.
TEST_F(MatrixTest, SecondPerspectiveWithTheProjectionPlaneAtTheEyeIsIgnored)
{
    Midentity();
    Mscale(2, 3, 4);
    Mtranslate(1, 1, 1);
    const matrix_state before = Mstate;
    Mstate.Minverse_valid = 1;
    testing::internal::CaptureStdout();
    Mpersp2(PI / 2, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\a?Mpersp2: Projection plane (1.000000) at the eye; cmd ignored.\n");
    EXPECT_EQ(Mstate.Minverse_valid, 0);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) {
            // Checked apart from the equality so that an infinity or NaN in the matrix is reported
            // as such.
            EXPECT_TRUE(std::isfinite(Mstate.Mmatrix[i][j]));
            EXPECT_EQ(Mstate.Mmatrix[i][j], before.Mmatrix[i][j]);
        }
}

// ---------------------------------------------------------------------------
// The viewport mapping.

struct screen_case {
    // The pixel is trunc(coordinate / w * scale + offset) for x and y separately. A negative
    // scale_y turns the picture over, since screen rows count downward.
    const char* why;
    double scale_x, scale_y, offset_x, offset_y;
    double in[4];
    int16_t x, y;
};
void PrintTo(const screen_case& c, std::ostream* os) { *os << c.why; }

using ScreenMapping = FreshMatrix<screen_case>;

// With the identity as transform the input reaches the divide by w and the viewport mapping
// unchanged, so each row tests only those steps. The -7 in the output shows up any element that is
// not written; element 3 is 1 for every case.
TEST_P(ScreenMapping, TruncatesTowardZeroAndKeepsTheLow16Bits)
{
    const screen_case& c = GetParam();
    Midentity();
    Mstate.Mviewport_scale[1] = c.scale_x;
    Mstate.Mviewport_scale[2] = c.scale_y;
    Mstate.Mviewport_offset[1] = c.offset_x;
    Mstate.Mviewport_offset[2] = c.offset_y;
    Mvector in = {0, c.in[0], c.in[1], c.in[2], c.in[3]};
    int16_t out[4] = {0, -7, -7, -7};
    testing::internal::CaptureStdout();
    Mxformscreen(in, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.why;
    EXPECT_EQ(out[1], c.x) << c.why;
    EXPECT_EQ(out[2], c.y) << c.why;
    EXPECT_EQ(out[3], 1) << c.why;
}

// The y of the first row is 0.5 * -219.5 + 219.5 = 109.75, cut to 109. With w = 2, the point (1,
// -1) becomes (0.5, -0.5), so y = 109.75 + 219.5 = 329.25, cut to 329. Past 16 bits, 40000 - 65536
// = -25536. The cut comes before the wrap: -65541.9 becomes -65541, then -5. At the size of 1e30 a
// double is a multiple of 65536, so its low 16 bits are zero.
const screen_case screen_cases[] = {
    {"639x479 viewport: 0.5*318+318, trunc(109.75); y grows downward",
     318,
     -219.5,
     318,
     219.5,
     {0.5, 0.5, 0, 1},
     477,
     109},
    {"639x479 viewport: the top-left corner", 318, -219.5, 318, 219.5, {-1, 1, 0, 1}, 0, 0},
    {"the divide by w comes before the offset", 318, -219.5, 318, 219.5, {1, -1, 0, 2}, 477, 329},
    {"-0.75 and -1.5 truncate toward zero", 1, 1, 0, 0, {-0.75, -1.5, 0, 1}, 0, -1},
    {"beyond 16 bits only the low 16 bits remain", 1, 1, 0, 0, {40000, -40000, 0, 1}, -25536, 25536},
    {"65541 wraps to 5, -65541.9 to -5", 1, 1, 0, 0, {65541, -65541.9, 0, 1}, 5, -5},
    {"a huge value has zero low bits", 1, 1, 0, 0, {1e30, -1e30, 0, 1}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Matrix, ScreenMapping, testing::ValuesIn(screen_cases));

// The warning carries the name Mxformp although the caller used Mxformscreen. No divide by zero
// may reach the conversion to 16 bits.
TEST_F(MatrixTest, ScreenMappingOfAPointWithZeroWWarnsAndGivesZero)
{
    Midentity();
    // With a scale of 100, an x of 1 passed on undivided would show as 100 instead of 0.
    Mstate.Mviewport_scale[1] = Mstate.Mviewport_scale[2] = 100;
    Mvector in = {0, 1, -1, 0, 0};
    int16_t out[4] = {0, -7, -7, -7};
    testing::internal::CaptureStdout();
    Mxformscreen(in, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mxformp: resulting W coord is zero.\n");
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 1);
}

// ---------------------------------------------------------------------------
// The inverse and its cache.

using InverseOf = FreshMatrix<point_case>;

// Here the table's input is the transformed point and its expected value the original one. Minvert
// is not called: Minvxformp finds the flag cleared by the build step and computes the inverse
// itself.
TEST_P(InverseOf, CarriesThePointBack)
{
    const point_case& c = GetParam();
    c.build();
    Mvector in = {0, c.in[0], c.in[1], c.in[2], c.in[3]}, out;
    Minvxformp(in, out);
    EXPECT_EQ(Mstate.Minverse_valid, 1);
    for (int j = 1; j <= 4; j++)
        EXPECT_NEAR(out[j], c.expected[j - 1], 1e-6) << c.why << ", element " << j;
}

// The last row can be checked forwards. (0, 0, 5, -1) moved by 5 along z gives z = 5 + 5 * -1 = 0
// with w = -1; the perspective then gives z' = 0 * 1 + -1 * -1 = 1 and w' = 0, the screen point it
// started from. Dividing by w = -1 gives the eye at (0, 0, -5).
const point_case inverse_cases[] = {
    {"identity", [] { Midentity(); }, {1, 2, 3, 1}, {1, 2, 3, 1}},
    {"translation",
     [] {
         Midentity();
         Mtranslate(1, 2, 3);
     },
     {1, 2, 3, 1},
     {0, 0, 0, 1}},
    {"turn about z, back",
     [] {
         Midentity();
         Mrot(PI / 2, 3);
     },
     {0, 1, 0, 1},
     {1, 0, 0, 1}},
    {"perspective: screen (0,0,0,1) is the near-plane point (0,0,1)",
     [] {
         Midentity();
         Mpersp(PI / 2, 1, 0);
     },
     {0, 0, 0, 1},
     {0, 0, 1, 1}},
    {"perspective: screen (0,0,1,0) is the eye at (0,0,-5), homogeneous with w = -1",
     [] {
         Midentity();
         Mpersp(PI / 2, 1, 0);
         Mtranslate(0, 0, 5);
     },
     {0, 0, 1, 0},
     {0, 0, 5, -1}},
};

INSTANTIATE_TEST_SUITE_P(Matrix, InverseOf, testing::ValuesIn(inverse_cases));

TEST_F(MatrixTest, InverseOfAScaleIsTheReciprocalDiagonal)
{
    Midentity();
    Mscale(2, 4, 8);
    Minvert();
    // Powers of two have exact reciprocals in float, so the comparison needs no tolerance. Index 0
    // is only padding.
    const float expected[5] = {0, 0.5f, 0.25f, 0.125f, 1.0f};
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++)
            EXPECT_EQ(Mstate.Minverse[i][j], i == j ? expected[i] : 0.0f) << i << "," << j;
}

TEST_F(MatrixTest, SwapOfXAndYIsItsOwnInverse)
{
    Midentity();
    // The elements are written directly, which no operation sees, so the test calls Minvert itself
    // instead of relying on the valid flag.
    Mstate.Mmatrix[1][1] = Mstate.Mmatrix[2][2] = 0;
    Mstate.Mmatrix[1][2] = Mstate.Mmatrix[2][1] = 1;
    // Mcofactor returns the signed cofactor of the current matrix. Without row 1 and column 2 an
    // identity of determinant 1 remains, and the odd index sum 1 + 2 turns it into -1. For (3, 3)
    // the sign is plus, and the -1 comes from the swap left in the minor.
    EXPECT_EQ(Mcofactor(1, 2), -1.0);
    EXPECT_EQ(Mcofactor(2, 1), -1.0);
    EXPECT_EQ(Mcofactor(3, 3), -1.0);  // the determinant's cofactor along the diagonal
    Minvert();
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++)
            EXPECT_EQ(Mstate.Minverse[i][j], Mstate.Mmatrix[i][j]) << i << "," << j;
}

TEST_F(MatrixTest, InverseOfAViewTransformTimesTheTransformIsTheIdentity)
{
    // A transform with every element in use, shaped like a view: the cofactor
    // signs and the transposition of the adjugate all matter here.
    Midentity();
    Mscale(1, 1.4, 1);
    Mpersp(0.6283185, 0.001, 0.001);
    Mrot(0.3, 1);
    Mrot(1.1, 3);
    Mtranslate(0.2, -0.3, 4.6);
    Mrot(-2.1, 1);
    Mrot(0.4, 3);
    // Called last and acting last, this puts the viewport scaling into the matrix itself.
    Mpostscale(318, -219.5, 1);
    Minvert();
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 4; j++) {
            // Relative to the size of the terms: the last row carries the
            // viewport scaling, hundreds of times the others.
            double sum = 0, size = 0;
            for (int k = 1; k <= 4; k++) {
                const double term = (double)Mstate.Mmatrix[i][k] * Mstate.Minverse[k][j];
                sum += term;
                size += fabs(term);
            }
            // The inverse is stored in float, so the error grows with the terms that cancel, not
            // with their sum. An off-diagonal sum of terms near 300 may be off by some 1e-4, while
            // one of terms near 1 must be good to about 1e-6.
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6 * size) << i << "," << j;
        }
}

// A point is a row times the matrix, so a plane must be the inverse times a column for point times
// plane to keep its value. The origin lies on z = 0 and moves to z = 5, where z - 5 is again 0.
TEST_F(MatrixTest, InverseTimesAColumnCarriesPlanes)
{
    // The plane z = 0, moved by 5 along z, is z - 5 = 0 in the transformed frame.
    Midentity();
    Mtranslate(0, 0, 5);
    Mvector plane = {0, 0, 0, 1, 0}, out;
    Minvxformcol(plane, out);
    EXPECT_EQ(Mstate.Minverse_valid, 1);
    const double expected[5] = {0, 0, 0, 1, -5};
    for (int i = 1; i <= 4; i++) EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;
}

// A y scale of 0 makes the determinant 0. The zero inverse also gives w = 0, but the only text
// allowed is the one from Minvert.
TEST_F(MatrixTest, SingularTransformWarnsAndGivesAZeroInverse)
{
    Midentity();
    Mscale(1, 0, 1);
    Mvector in = {0, 1, 2, 3, 1}, out;
    testing::internal::CaptureStdout();
    Minvxformp(in, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\a?Minvert: Matrix is singular; inverse set to zero.\n");
    for (int j = 1; j <= 4; j++) EXPECT_EQ(out[j], 0.0) << j;
    // The zero inverse counts as computed and is cached like any other.
    EXPECT_EQ(Mstate.Minverse_valid, 1);
}

// The cache is observed by marking the cached inverse: a back-transformation
// that reuses the cache sees the mark, one that recomputes it does not.
struct invalidating_case {
    const char* why;
    void (*change)();
};
void PrintTo(const invalidating_case& c, std::ostream* os) { *os << c.why; }

using InverseCache = FreshMatrix<invalidating_case>;

TEST_P(InverseCache, IsComputedOnceAndDroppedByEveryChange)
{
    Midentity();
    // This row vector picks out the first row of the inverse, so out[1] is Minverse[1][1], the
    // element that gets the mark.
    Mvector in = {0, 1, 0, 0, 0}, out;
    Minvxformp(in, out);
    ASSERT_EQ(Mstate.Minverse_valid, 1);
    Mstate.Minverse[1][1] = 99;  // the mark
    Minvxformp(in, out);
    EXPECT_EQ(out[1], 99) << "the second use must take the cached inverse";

    testing::internal::CaptureStdout();
    GetParam().change();
    // Only ends the capture. The text is dropped, since one case prints warnings that are checked
    // elsewhere.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Mstate.Minverse_valid, 0) << GetParam().why;
    Minvxformp(in, out);
    EXPECT_NE(out[1], 99) << GetParam().why;
    EXPECT_EQ(Mstate.Minverse_valid, 1);
}

// Several of these leave every element as it was, such as a move by 0 or a scale by 1. The flag
// must be cleared all the same: it depends on the call, not on whether a value changed.
const invalidating_case invalidating_cases[] = {
    {"identity", [] { Midentity(); }},
    {"translation", [] { Mtranslate(0, 0, 0); }},
    {"scale", [] { Mscale(1, 1, 1); }},
    {"postscale", [] { Mpostscale(1, 1, 1); }},
    {"rotation", [] { Mrot(0, 2); }},
    {"perspective", [] { Mpersp(PI / 2, 1, 0); }},
    {"perspective with warnings", [] { Mpersp(0, 0, -1); }},
    {"second perspective", [] { Mpersp2(PI / 2, 2); }},
};

INSTANTIATE_TEST_SUITE_P(Matrix, InverseCache, testing::ValuesIn(invalidating_cases));

TEST_F(MatrixTest, RejectedRotationKeepsTheCachedInverse)
{
    Midentity();
    Mvector in = {0, 1, 0, 0, 0}, out;
    Minvxformp(in, out);
    Mstate.Minverse[1][1] = 99;
    testing::internal::CaptureStdout();
    Mrot(1, 5);
    testing::internal::GetCapturedStdout();
    // As a column, the same input picks out the first column of the inverse, so out[1] is again
    // the marked element. It also shows that the column form reads the same cache that Minvxformp
    // filled.
    Minvxformcol(in, out);
    EXPECT_EQ(out[1], 99);
}

// ---------------------------------------------------------------------------
// Printing.

TEST_F(MatrixTest, PrintWritesFourRowsOfFourNumbersEachFollowedByABlank)
{
    Midentity();
    EXPECT_EQ(captured([] { Mprint(Mstate.Mmatrix); }),
              "1.000000 0.000000 0.000000 0.000000 \n"
              "0.000000 1.000000 0.000000 0.000000 \n"
              "0.000000 0.000000 1.000000 0.000000 \n"
              "0.000000 0.000000 0.000000 1.000000 \n");
}

TEST_F(MatrixTest, PrintTakesAnyMatrixInTheLibraryLayout)
{
    // Static for two reasons: the elements not set below start at zero, and the lambda can use the
    // matrix without a capture, as captured() requires.
    static Mmat m;
    m[1][1] = -12.5f;
    m[2][3] = 1234567.0f;
    m[4][4] = 0.0000004f;  // below the sixth decimal
    m[0][0] = 42;          // index 0 is never printed
    EXPECT_EQ(captured([] { Mprint(m); }),
              "-12.500000 0.000000 0.000000 0.000000 \n"
              "0.000000 0.000000 1234567.000000 0.000000 \n"
              "0.000000 0.000000 0.000000 0.000000 \n"
              "0.000000 0.000000 0.000000 0.000000 \n");
}

}  // namespace
