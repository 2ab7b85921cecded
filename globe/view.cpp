// The view set-up over the matrix library's current transform.  The widths of
// the numbers are part of the picture: the view width is computed in long
// double, the scale, D, m and h are rounded to float where marked, and the
// angles reach Mrot as degrees * 3.1415926 / 180.
#include "globe/view.h"

#include <algorithm>
#include <cmath>

#include "globe/fixed.h"
#include "matrix/matrix.h"
#include "pc/graphics.h"

view_geometry view_geom;

static double radians(double degrees) { return degrees * 3.1415926 / 180; }

void init_view_geometry()
{
    viewport_settings vp;
    getviewsettings(&vp);
    view_geom.vx_min = 0;
    view_geom.vx_max = (int16_t)(vp.right - vp.left - 1);
    view_geom.vy_min = 0;
    view_geom.vy_max = (int16_t)(vp.bottom - vp.top - 1);

    if (graphics_native()) {
        // The 640x480 screen's picture: its viewport geometry (636 x 439)
        // and pixel aspect, scaled by k about the viewport's centre, so that
        // the globe keeps the shape and the share of the view it has there.
        const double vga_width = 636, vga_height = 439, vga_maxx = 639;
        const int16_t vga_maxy = 479;
        const double k = std::min((view_geom.vx_max - view_geom.vx_min) / vga_width,
                                  (view_geom.vy_max - view_geom.vy_min) / vga_height);
        Mstate.Mviewport_scale[1] = k * vga_width / 2;
        Mstate.Mviewport_offset[1] = (view_geom.vx_min + view_geom.vx_max) / 2.0;
        Mstate.Mviewport_scale[2] = -k * vga_height / 2;
        Mstate.Mviewport_offset[2] = (view_geom.vy_min + view_geom.vy_max) / 2.0;
        view_geom.pixel_aspect = 0.775 * ((vga_maxy - 1 - 2 * (vga_maxy / 24)) / (double)vga_maxy) /
                                 ((vga_maxx - 2) / vga_maxx);
        view_geom.view_span = k * vga_width;
        // The viewport's edges lie up to 3840 pixels from its centre, near
        // the classic bound of the integer projection.
        fx_set_reach(2);
        return;
    }
    // y's scale is negative because screen y grows downward.
    Mstate.Mviewport_scale[1] = (view_geom.vx_max - view_geom.vx_min) / 2.0;
    Mstate.Mviewport_offset[1] = view_geom.vx_min + Mstate.Mviewport_scale[1];
    Mstate.Mviewport_scale[2] = (view_geom.vy_min - view_geom.vy_max) / 2.0;
    Mstate.Mviewport_offset[2] = view_geom.vy_max + Mstate.Mviewport_scale[2];
    view_geom.view_span = view_geom.vx_max - view_geom.vx_min;
    fx_set_reach(0);

    // For the viewport that start-up sets, (1, maxy div 24, maxx - 1,
    // maxy - 1 - maxy div 24), the two fractions are its height and width as
    // parts of the screen's.
    const double maxx = getmaxx();
    const int16_t maxy = getmaxy();
    view_geom.pixel_aspect = 0.775 * ((maxy - 1 - 2 * (maxy / 24)) / (double)maxy) / ((maxx - 2) / maxx);
}

long double view_width(int16_t alt, float fov)
{
    // D - 1/D is the distance from an eye D radii from the centre to the plane
    // of its horizon circle.
    const long double a = alt;
    return 2.0L * tanl((long double)fov / 2) * (a / 100 - 100 / a);
}

int16_t detail_of_miles(float d)
{
    // About sqrt(2) apart; the second one is 280, not 283.
    static const float thresholds[15] = {200,  280,  400,  566,  800,   1131,  1600, 2263,
                                         3200, 4525, 6400, 9051, 12800, 18102, 25600};
    int16_t level = 0;
    for (float t : thresholds)
        if (d > t)  // a threshold itself takes the lower level; NaN exceeds none
            level++;
    return level;
}

int16_t detail_level(int16_t alt, float fov, float* scale)
{
    const long double w = view_width(alt, fov);
    // 6378 km to the Earth radius, 1.6 km to the mile.
    *scale = (float)(w * 6378.0 / 1.6);
    // Widened to the 640 pixels of the screen: a narrower view raises d, a
    // wider one (a native screen's) lowers it.
    const float d = (float)(*scale * (1 + 640.0 / view_geom.view_span) / 2.0);
    return detail_of_miles(d);
}

int16_t horizon_radius(double m, double h)
{
    Mvector p = {0, h, 0, -m, 1};
    int16_t screen[4];
    Mxformscreen(p, screen);
    return (int16_t)(screen[1] - (view_geom.vx_min + view_geom.vx_max) / 2);
}

// The transform of the view v on the matrix library's current state and
// its integer form into fixed; returns the globe's radius in pixels.
static int16_t build_view(const view_record* v, fx_view* fixed)
{
    const float turn_long = (float)(90 + v->longitude);
    const float turn_lat = (float)(-90 - v->latitude);
    // The eye's distance from the centre in Earth radii, kept 5% above the surface.
    float D = (float)(v->alt / 100.0);
    if (!(D > 1.05)) D = 1.05f;

    // Operations pre-multiply: the one called last acts on a world point first.
    Midentity();
    Mscale(1, 1 / view_geom.pixel_aspect, 1);
    Mpersp(v->fov, 0.001, 0.001);  // near plane 0.001 radii from the eye, far plane 1/z = 0.001
    Mrot(radians(v->tilt), 1);
    Mrot(radians(v->heading), 3);
    Mtranslate(0, 0, D);

    // The globe centre now lies at (0, 0, D) in the eye frame and the horizon
    // circle, of radius h, in the plane D - 1/D from the eye.
    const float m = (float)(1 / D);
    const float h = (float)sqrt(1 - (double)m * m);
    const int16_t horizon = horizon_radius(m, h);

    // After these the view centre lies at (0, 0, -1) before the move by D.
    Mrot(radians(turn_lat), 1);
    Mrot(radians(turn_long), 3);
    build_fixed_view_into(fixed);
    return horizon;
}

void set_view(double latitude, double longitude, int16_t alt, double fov, double tilt, double heading)
{
    // A smaller globe (the eye farther off, or a wider field of view) leaves
    // the old one around it, and a turned or tilted one moves its outline:
    // only then is the picture cleared.
    if (alt > view_geom.last_alt || (view_geom.last_fov > 0 && fov > view_geom.last_fov) ||
        tilt != view_geom.last_tilt || heading != view_geom.last_heading)
        clearviewport();
    view_geom.last_alt = alt;
    view_geom.last_fov = fov;
    view_geom.last_tilt = tilt;
    view_geom.last_heading = heading;
    const view_record v = {latitude, longitude, alt, fov, tilt, heading};
    view_geom.horizon_r = build_view(&v, &fx_state);
}

void view_build(const view_record* v, view_built* out)
{
    out->matrix = *Mcurrent();  // its viewport mapping
    matrix_state* was = Mselect(&out->matrix);
    out->horizon_r = build_view(v, &out->fixed);
    Mselect(was);
}
