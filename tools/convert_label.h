// The converters' common writing of label files.
//
// A place becomes one label record: the text starts at the place and runs
// due east, one character pitch of height / 1.75 per character, with its
// cells height tall toward due north.  The three anchors are moved from the
// place along great circles, so they stay on the unit sphere like every data
// point, and are stored as 16-bit world coordinates, 16384 units per Earth
// radius.  The file layout is written here byte by byte (little-endian,
// fixed 34-byte records) so that the converters need nothing of the viewer.
// csv2lbl and ogr2glo both write their labels here.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "convert_glo.h"

constexpr int CV_TEXT_MAX = 13;       // characters a record's text holds
constexpr int CV_MAX_LABELS = 32767;  // the file's count is 16-bit signed
// The viewer reads a label file's records in one block of at most 65535 bytes.
constexpr int CV_MAX_READABLE = 65535 / 34;
constexpr int CV_LABEL_COLOUR = 14;  // yellow
constexpr double CV_LABEL_HEIGHT_KM = 60;
constexpr double CV_MAX_HEIGHT_KM = 2000;  // a label wider than the visible hemisphere never shows
constexpr double CV_PITCH = 1.0 / 1.75;    // character advance in cell heights

// One labelled place.
struct cv_place {
    std::string name;  // ASCII 32..126; only the first 13 characters are written
    double latitude;   // degrees, -90..90
    double longitude;  // degrees, -180..180
    int colour;        // 0..15
    int low, high;     // detail levels 0..15, low <= high
    double height_km;  // height of the character cells on the ground
    // How important the place is, for the order of the file (a rank, or a
    // population); NaN: not said.  The record does not hold it.
    double rank = std::numeric_limits<double>::quiet_NaN();
};

// Puts the places most important first, the order in which orbview's
// -declutter keeps labels that would collide: the least rank first (1
// before 2), or with greatest_first the greatest (a population); the
// places without a rank after all the others; places of equal rank in the
// order they had.
void cv_order_by_rank(std::vector<cv_place>& places, bool greatest_first);

// The label record as the file holds it (34 bytes).
struct cv_label {
    int16_t start[3], top[3], end[3];
    uint8_t colour;
    uint8_t levels;  // bits 4..7 the lowest, bits 0..3 the highest level
    char text[14];   // zero-terminated
};

// The anchors, on the unit sphere in the world frame, before rounding.
void cv_anchors(const cv_place& place, cv_vec* start, cv_vec* top, cv_vec* end);

cv_label cv_make_label(const cv_place& place);

// Text a label can hold, from UTF-8: each letter of the Latin, Greek and
// Cyrillic alphabets as its closest ASCII ("Reykjav\u00edk" is "Reykjavik",
// "K\u00f8benhavn" "Kobenhavn", "\u00df" "ss", Cyrillic and Greek letters as
// they are usually written in Latin ones), dashes, quotes and spaces as
// theirs, combining marks left out; every other character (a CJK one, a
// control character, a byte that is no UTF-8) becomes "?".
std::string cv_ascii_text(const char* text);

// The file image: "llLB", 16-bit count, records.  count <= 32767.
std::vector<uint8_t> cv_encode_labels(const std::vector<cv_label>& labels);
