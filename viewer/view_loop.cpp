// For now the loop keeps the first picture on the screen until a key is
// pressed in the window or the window is closed; the keys, the pointer and the
// redraws come later.
#include "viewer/view_loop.h"

#include "globe/draw.h"
#include "globe/view.h"
#include "pc/display.h"

void view_loop(int16_t alt, int16_t lat, int16_t lon, int16_t name_count, int16_t steps_loaded,
               ll_point* const* step_data, const int16_t* step_count, int16_t mouse_present)
{
    // The loop's first pass always redraws; with no step loaded that is the
    // globe without data.  The loop keeps fov as a 32-bit float, so set_view
    // gets that float widened, not the double start-up drew with.
    const ll_point* points = steps_loaded > 0 ? step_data[0] : nullptr;
    int16_t count = steps_loaded > 0 ? step_count[0] : 0;
    float fov = FOV_START_FLOAT;
    float scale;
    int16_t level = detail_level(alt, fov, &scale);
    set_view(lat, lon, alt, static_cast<double>(fov), 0.0, 0.0);
    draw_globe(points, count, level);

    // A headless display has nobody to press a key.
    if (display_is_headless()) {
        return;
    }
    do {
        display_pump(50);
    } while (!display_close_requested() && !display_take_any_key());
}
