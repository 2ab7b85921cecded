// The window's pointer on the globe.  Turning the view to put a grabbed point
// under the pointer is a small least-squares problem in the view's latitude
// and longitude: the world point under the pointer's position, as a unit
// vector, must equal the grabbed one.  Gauss-Newton steps with a numerical
// Jacobian (the point under the position in nearby views) converge in two or
// three steps from the view of the last pass; the view's latitude may pass
// 90 (the globe turned over a pole, as the spin keys allow).
//
// The views tried are records: the steps work in the closed-form double
// projection of globe/convert.h, and a view that puts the point there is
// then built aside (view_build) and asked where its integer projection, the
// picture's, puts the point; the picture's rounding (a pixel or two where
// the w row keeps few bits) is taken out by aiming that much the other way.
// The screen's view stays as it is until the loop redraws.
#include "viewer/window_pointer.h"

#include <cmath>

#include "globe/convert.h"
#include "globe/view.h"
#include "pc/display.h"
#include "pc/graphics.h"

window_pointer_state window_pointer;

namespace {

const double MAX_MOVE = 30.0;  // degrees a Gauss-Newton step may go
const int ITERATIONS = 12;
// The closed-form projection has converged once the grabbed point lands this
// close to where it is aimed, in pixels; the picture then rounds it to a
// whole pixel.
const double LANDS = 0.25;

// The unit vector of a geographic position, with pi as 3.1415926 as the
// conversions take it, so that a point read off the screen comes back to the
// same direction.
void unit_vector(double lat, double lon, double* u)
{
    const double a = lat * 3.1415926 / 180, b = lon * 3.1415926 / 180;
    u[0] = std::cos(a) * std::cos(b);
    u[1] = -std::cos(a) * std::sin(b);
    u[2] = std::sin(a);
}

// v's view centred at (lat, lon) instead.
view_record record_of(const view_state* v, double lat, double lon)
{
    return view_record{lat, lon, v->alt, v->fov, v->tilt, v->heading};
}

// The world point under (vx, vy) in v's view centred at (lat, lon), in the
// closed-form projection.
bool point_under(const view_state* v, double lat, double lon, double vx, double vy, double* u)
{
    const view_record r = record_of(v, lat, lon);
    return view_point_under(&r, vx, vy, u) != 0;
}

// The world point g lies at (ax, ay) in the closed-form projection of v's
// view centred at (lat, lon).
bool lands_near(const view_state* v, double lat, double lon, const double* g, double ax, double ay)
{
    const view_record r = record_of(v, lat, lon);
    double x, y;
    if (!view_to_viewport(&r, g, &x, &y)) return false;
    return std::fabs(x - ax) <= LANDS && std::fabs(y - ay) <= LANDS;
}

// Where the picture of v's view centred at (lat, lon) puts the position
// (plat, plon): false when it is hidden there.
bool in_picture(const view_state* v, double lat, double lon, double plat, double plon, int16_t* x,
                int16_t* y)
{
    const view_record r = record_of(v, static_cast<float>(lat), static_cast<float>(lon));
    view_built b;
    view_build(&r, &b);
    const int16_t UNWRITTEN = -32768;
    *x = *y = UNWRITTEN;
    latlong_to_screen_of(&b.fixed, plat, plon, x, y);
    return *x != UNWRITTEN;
}

double clamp_move(double d) { return d > MAX_MOVE ? MAX_MOVE : d < -MAX_MOVE ? -MAX_MOVE : d; }

void wrap(double* a)
{
    if (*a > 180.0) {
        *a -= 360.0;
    } else if (*a < -180.0) {
        *a += 360.0;
    }
}

// Screen position to viewport position, false outside the drawing viewport.
bool to_viewport(int16_t sx, int16_t sy, int16_t* vx, int16_t* vy)
{
    viewport_settings vp;
    getviewsettings(&vp);
    if (sx < vp.left || sx > vp.right || sy < vp.top || sy > vp.bottom) return false;
    *vx = static_cast<int16_t>(sx - vp.left);
    *vy = static_cast<int16_t>(sy - vp.top);
    return true;
}

}  // namespace

int16_t turn_view_to(view_state* v, double lat, double lon, int16_t vx, int16_t vy)
{
    double g[3];
    unit_vector(lat, lon, g);
    double clat = v->latitude, clon = v->longitude;
    // Where the closed-form projection must put g for the picture to put it
    // at (vx, vy).
    double ax = vx, ay = vy;
    // The Jacobian's finite difference: a few pixels' worth of arc.
    const double w = static_cast<double>(view_width(v->alt, v->fov));
    const double arc = std::atan2(w / 2.0, 100.0 / v->alt) * 114.59155902616465;
    const double STEP = arc / 160.0 > 1e-4 ? arc / 160.0 : 1e-4;
    bool done = false, any = false;
    double best = 1e9, best_lat = clat, best_lon = clon;
    for (int it = 0; it < ITERATIONS && !done; ++it) {
        double p[3], pa[3], pb[3];
        if (!point_under(v, clat, clon, ax, ay, p)) break;
        if (lands_near(v, clat, clon, g, ax, ay)) {
            int16_t x, y;
            if (!in_picture(v, clat, clon, lat, lon, &x, &y)) break;
            if (std::abs(x - vx) <= 1 && std::abs(y - vy) <= 1) {
                done = true;
                break;
            }
            ax += vx - x;
            ay += vy - y;
            continue;
        }
        const double miss = (p[0] - g[0]) * (p[0] - g[0]) + (p[1] - g[1]) * (p[1] - g[1]) +
                            (p[2] - g[2]) * (p[2] - g[2]);
        if (miss < best) {
            best = miss;
            best_lat = clat;
            best_lon = clon;
            any = true;
        }
        if (!point_under(v, clat + STEP, clon, ax, ay, pa) ||
            !point_under(v, clat, clon + STEP, ax, ay, pb))
            break;
        // J = [ja jb], F = p - g; (J'J) d = -J'F.
        double ja[3], jb[3], f[3];
        for (int i = 0; i < 3; ++i) {
            ja[i] = (pa[i] - p[i]) / STEP;
            jb[i] = (pb[i] - p[i]) / STEP;
            f[i] = p[i] - g[i];
        }
        double aa = 0, ab = 0, bb = 0, fa = 0, fb = 0;
        for (int i = 0; i < 3; ++i) {
            aa += ja[i] * ja[i];
            ab += ja[i] * jb[i];
            bb += jb[i] * jb[i];
            fa += ja[i] * f[i];
            fb += jb[i] * f[i];
        }
        // A touch of damping keeps the step finite where longitude barely
        // moves the point (the view centred on a pole).
        const double mu = 1e-9 * (aa + bb);
        aa += mu;
        bb += mu;
        const double det = aa * bb - ab * ab;
        if (!(std::fabs(det) > 0)) break;
        clat += clamp_move(-(bb * fa - ab * fb) / det);
        clon += clamp_move(-(aa * fb - ab * fa) / det);
        wrap(&clat);
        wrap(&clon);
    }
    if (!done) {
        // Near a pole some places cannot be reached without turning the view
        // about its centre, which the view has no angle for: the point goes
        // as near as it can.
        if (!any) return 0;
        clat = best_lat;
        clon = best_lon;
    }
    v->latitude = static_cast<float>(clat);
    v->longitude = static_cast<float>(clon);
    return 1;
}

void window_pointer_reset()
{
    window_pointer.owned = 0;
    window_pointer.dragging = 0;
    window_pointer.wheel = 0;
}

int16_t window_pointer_pass(view_state* v, int16_t driver_buttons)
{
    window_pointer_state& w = window_pointer;
    display_pointer p;
    display_take_pointer(&p);
    int16_t vx, vy;
    if (p.presses > 0) {
        w.dragging = 0;
        if (to_viewport(p.press_x, p.press_y, &vx, &vy)) {
            w.owned = 1;
            float lat, lon;
            // The screen shows the view of the last set_view: the point under
            // the press is taken there.
            if (screen_to_latlong(vx, vy, &lat, &lon)) {
                if (p.double_clicks > 0) {
                    v->latitude = lat;
                    v->longitude = lon;
                    v->redraw = 1;
                } else {
                    w.dragging = 1;
                    w.grab_lat = lat;
                    w.grab_lon = lon;
                    w.last_x = p.press_x;
                    w.last_y = p.press_y;
                }
            }
        }
    }
    if (w.dragging && (p.x != w.last_x || p.y != w.last_y) && to_viewport(p.x, p.y, &vx, &vy)) {
        // Off the globe the view stays as it was; the point follows again
        // once the pointer is back on the disc.
        if (turn_view_to(v, w.grab_lat, w.grab_lon, vx, vy)) {
            v->redraw = 1;
            w.last_x = p.x;
            w.last_y = p.y;
        }
    }
    if (!(p.buttons & 1)) w.dragging = 0;
    if (p.buttons == 0 && p.presses == 0 && (driver_buttons & 7) == 0) w.owned = 0;
    w.wheel = p.wheel;
    return w.owned;
}
