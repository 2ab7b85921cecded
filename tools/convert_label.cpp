// The label writer: the anchors of a place's label and the file image.
#include "convert_label.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const double DEG = 3.14159265358979323846 / 180.0;

cv_vec scaled_sum(double a, cv_vec p, double b, cv_vec q)
{
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
}

void to_units(cv_vec v, int16_t out[3])
{
    // |component| <= 1, so the rounded value is within +-16384
    out[0] = static_cast<int16_t>(std::lround(CV_UNITS * v.x));
    out[1] = static_cast<int16_t>(std::lround(CV_UNITS * v.y));
    out[2] = static_cast<int16_t>(std::lround(CV_UNITS * v.z));
}

void put16(std::vector<uint8_t>& image, int16_t v)
{
    uint16_t u = static_cast<uint16_t>(v);
    image.push_back(static_cast<uint8_t>(u & 0xFF));
    image.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

void cv_anchors(const cv_place& place, cv_vec* start, cv_vec* top, cv_vec* end)
{
    double phi = place.latitude * DEG, lambda = place.longitude * DEG;
    cv_vec p = cv_from_lon_lat(place.longitude, place.latitude);
    // Unit vectors of the local east and north: the derivatives of p by
    // longitude and latitude, normalised.  Both stay defined at the poles,
    // where east is the direction the given longitude turns to.
    cv_vec east = {-std::sin(lambda), -std::cos(lambda), 0};
    cv_vec north = {-std::sin(phi) * std::cos(lambda), std::sin(phi) * std::sin(lambda), std::cos(phi)};
    size_t n = place.name.size();
    double width = static_cast<double>(n) * place.height_km * CV_PITCH;
    double a = width / CV_KM_PER_RADIUS, b = place.height_km / CV_KM_PER_RADIUS;
    *start = p;
    *end = scaled_sum(std::cos(a), p, std::sin(a), east);
    *top = scaled_sum(std::cos(b), p, std::sin(b), north);
}

cv_label cv_make_label(const cv_place& place)
{
    cv_label l;
    std::memset(&l, 0, sizeof l);
    cv_vec s, t, e;
    cv_anchors(place, &s, &t, &e);
    to_units(s, l.start);
    to_units(t, l.top);
    to_units(e, l.end);
    l.colour = static_cast<uint8_t>(place.colour);
    l.levels = static_cast<uint8_t>(place.low << 4 | place.high);
    // at most 13 characters; the memset left the terminator
    std::memcpy(l.text, place.name.data(),
                std::min(place.name.size(), static_cast<size_t>(CV_TEXT_MAX)));
    return l;
}

std::vector<uint8_t> cv_encode_labels(const std::vector<cv_label>& labels)
{
    std::vector<uint8_t> image = {'l', 'l', 'L', 'B'};
    put16(image, static_cast<int16_t>(labels.size()));
    for (const cv_label& l : labels) {
        for (const int16_t* p : {l.start, l.top, l.end})
            for (int k = 0; k < 3; ++k) put16(image, p[k]);
        image.push_back(l.colour);
        image.push_back(l.levels);
        image.insert(image.end(), l.text, l.text + sizeof l.text);
    }
    return image;
}
