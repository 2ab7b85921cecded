// Labels that do not collide: the labels drawn in the order of their file
// (the more important first, as the converters write them), each left out
// when its box would overlap the box of a label already drawn, or when the
// limb squashes it to less than half its height or half its length.
//
// A label's box is the smallest upright rectangle of the viewport that holds
// its character cells: from its start up to the height of its top, along the
// baseline to three quarters of a character pitch past its end (where the
// last cell, 1.75 pitches wide, ends), and two pixels more all round for the
// rounding of the glyphs' points.  Boxes are compared within the
// viewport; a label wholly outside it draws nothing and blocks nothing.
// Its height and its length are squashed by the limb as the line of sight
// meets the globe at a slant: each keeps the part of it that lies across the
// line of sight from the eye to its start.
#pragma once
#include <cstdint>

#include "lldata/labels.h"

// Called by the picture instead of ll_draw_labels when labels are to be
// decluttered: draws, in the view of the last set_view, the labels that
// ll_draw_labels would draw at level, leaving out those whose box overlaps
// one drawn before it or whose height or length is squashed below half.  Leaves the
// colour at the last drawn label's.
void ll_draw_labels_decluttered(const ll_label* labels, int16_t count, int16_t level,
                                const uint8_t* glyphs, const uint16_t* offsets);

// The box of a label whose anchors project to (x0, y0) (start), (x1, y1)
// (top) and (x2, y2) (end), with n characters: left, top, right, bottom,
// viewport pixels, both corners included.  For tests and the drawing.
struct ll_label_box {
    int32_t left, top, right, bottom;
};
ll_label_box ll_label_box_of(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                             int16_t n);
