// What a test feeds the view loop through the headless display: groups of
// keys and pointer records, one group per poll (display_script_passes).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pc/display_input.h"
#include "pc/key_script.h"

struct script {
    std::vector<display_input> records;
    script& keys(std::initializer_list<int16_t> codes)
    {
        for (int16_t c : codes) {
            display_input r[3];
            int n = key_script_records(c, r);
            EXPECT_GT(n, 0) << "cannot type " << c;
            records.insert(records.end(), r, r + n);
        }
        return poll();
    }
    script& move(int16_t x, int16_t y)
    {
        records.push_back(mouse_script_move(x, y));
        return poll();
    }
    script& button(bool down, int16_t x, int16_t y)
    {
        records.push_back(mouse_script_button(down, 1, x, y));
        return poll();
    }
    // The headless display takes a new size, as a window its user resized.
    script& resize(int16_t width, int16_t height)
    {
        display_input r = {};
        r.kind = DISPLAY_RESIZE;
        r.x = width;
        r.y = height;
        records.push_back(r);
        return poll();
    }
    script& poll()
    {
        records.push_back(script_pause());
        return *this;
    }
    script& idle(int polls)
    {
        for (int i = 0; i < polls; ++i) poll();
        return *this;
    }
};
