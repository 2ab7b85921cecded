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

void cv_order_by_rank(std::vector<cv_place>& places, bool greatest_first)
{
    std::stable_sort(places.begin(), places.end(), [&](const cv_place& a, const cv_place& b) {
        if (std::isnan(b.rank)) return !std::isnan(a.rank);
        if (std::isnan(a.rank)) return false;
        return greatest_first ? a.rank > b.rank : a.rank < b.rank;
    });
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

namespace {

// Latin-1's letters and signs from U+00A0, in order; "?" for those with no
// ASCII near them.
const char* const LATIN1[96] = {
    " ", "!", "c", "L", "?", "Y", "|",  "S", "\"", "(c)", "a", "\"", "?", "",  "(R)", "-",
    "?", "?", "2", "3", "'", "u", "P",  ".", ",",  "1",   "o", "\"", "?", "?", "?",   "?",
    "A", "A", "A", "A", "A", "A", "AE", "C", "E",  "E",   "E", "E",  "I", "I", "I",   "I",
    "D", "N", "O", "O", "O", "O", "O",  "x", "O",  "U",   "U", "U",  "U", "Y", "Th",  "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e",  "e",   "e", "e",  "i", "i", "i",   "i",
    "d", "n", "o", "o", "o", "o", "o",  "/", "o",  "u",   "u", "u",  "u", "y", "th",  "y",
};

// Latin Extended-A, U+0100..U+017F: the letters without their marks.
const char* const LATIN_A[128] = {
    "A", "a", "A",  "a",  "A", "a", "C", "c", "C", "c",  "C", "c", "C", "c", "D", "d",  // 0100
    "D", "d", "E",  "e",  "E", "e", "E", "e", "E", "e",  "E", "e", "G", "g", "G", "g",  // 0110
    "G", "g", "G",  "g",  "H", "h", "H", "h", "I", "i",  "I", "i", "I", "i", "I", "i",  // 0120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L",  "l", "L", "l", "L", "l", "L",  // 0130
    "l", "L", "l",  "N",  "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",  // 0140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r",  "S", "s", "S", "s", "S", "s",  // 0150
    "S", "s", "T",  "t",  "T", "t", "T", "t", "U", "u",  "U", "u", "U", "u", "U", "u",  // 0160
    "U", "u", "U",  "u",  "W", "w", "Y", "y", "Y", "Z",  "z", "Z", "z", "Z", "z", "s",  // 0170
};

// Greek, U+0386..U+03CE, as it is usually written in Latin letters.
const char* const GREEK[73] = {
    "A", "?",  "E",  "I", "I", "?", "O", "?", "Y", "O", "i", "A", "V", "G", "D", "E",  // 0386
    "Z", "I",  "Th", "I", "K", "L", "M", "N", "X", "O", "P", "R", "?", "S", "T", "Y",  // 0396
    "F", "Ch", "Ps", "O", "I", "Y", "a", "e", "i", "i", "y", "a", "v", "g", "d", "e",  // 03A6
    "z", "i",  "th", "i", "k", "l", "m", "n", "x", "o", "p", "r", "s", "s", "t", "y",  // 03B6
    "f", "ch", "ps", "o", "i", "y", "o", "y", "o",                                     // 03C6
};

// Cyrillic, U+0400..U+045F, as Russian, Ukrainian and Serbian names are
// usually written in Latin letters (the hard and soft signs left out).
const char* const CYRILLIC[96] = {
    "E", "Yo", "Dj", "G", "Ye", "Dz", "I",  "Yi", "J",  "Lj",   "Nj", "C", "K", "I", "U",  "Dz",  // 0400
    "A", "B",  "V",  "G", "D",  "E",  "Zh", "Z",  "I",  "Y",    "K",  "L", "M", "N", "O",  "P",   // 0410
    "R", "S",  "T",  "U", "F",  "Kh", "Ts", "Ch", "Sh", "Shch", "",   "Y", "",  "E", "Yu", "Ya",  // 0420
    "a", "b",  "v",  "g", "d",  "e",  "zh", "z",  "i",  "y",    "k",  "l", "m", "n", "o",  "p",   // 0430
    "r", "s",  "t",  "u", "f",  "kh", "ts", "ch", "sh", "shch", "",   "y", "",  "e", "yu", "ya",  // 0440
    "e", "yo", "dj", "g", "ye", "dz", "i",  "yi", "j",  "lj",   "nj", "c", "k", "i", "u",  "dz",  // 0450
};

// Single letters and signs elsewhere: Latin Extended-B and Additional, the
// Ukrainian Ghe, and the punctuation of General Punctuation.
struct translit {
    uint32_t code;
    const char* ascii;
};
const translit OTHERS[] = {
    {0x0180, "b"},   {0x0181, "B"},  {0x0186, "O"},  {0x0189, "D"},  {0x018A, "D"},  {0x018F, "E"},
    {0x0190, "E"},   {0x0191, "F"},  {0x0192, "f"},  {0x0197, "I"},  {0x019A, "l"},  {0x019D, "N"},
    {0x019F, "O"},   {0x01A0, "O"},  {0x01A1, "o"},  {0x01AF, "U"},  {0x01B0, "u"},  {0x01B5, "Z"},
    {0x01B6, "z"},   {0x01CD, "A"},  {0x01CE, "a"},  {0x01CF, "I"},  {0x01D0, "i"},  {0x01D1, "O"},
    {0x01D2, "o"},   {0x01D3, "U"},  {0x01D4, "u"},  {0x01E6, "G"},  {0x01E7, "g"},  {0x01EA, "O"},
    {0x01EB, "o"},   {0x0218, "S"},  {0x0219, "s"},  {0x021A, "T"},  {0x021B, "t"},  {0x0254, "o"},
    {0x0259, "e"},   {0x025B, "e"},  {0x0268, "i"},  {0x0272, "n"},  {0x0490, "G"},  {0x0491, "g"},
    {0x02BB, "'"},   {0x02BC, "'"},  {0x02BE, "'"},  {0x02BF, "'"},  {0x1E0C, "D"},  {0x1E0D, "d"},
    {0x1E24, "H"},   {0x1E25, "h"},  {0x1E2A, "H"},  {0x1E2B, "h"},  {0x1E36, "L"},  {0x1E37, "l"},
    {0x1E42, "M"},   {0x1E43, "m"},  {0x1E44, "N"},  {0x1E45, "n"},  {0x1E46, "N"},  {0x1E47, "n"},
    {0x1E5A, "R"},   {0x1E5B, "r"},  {0x1E62, "S"},  {0x1E63, "s"},  {0x1E6C, "T"},  {0x1E6D, "t"},
    {0x1E92, "Z"},   {0x1E93, "z"},  {0x1E9E, "SS"}, {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"},
    {0x2013, "-"},   {0x2014, "-"},  {0x2015, "-"},  {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},
    {0x201B, "'"},   {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2022, "."},
    {0x2026, "..."}, {0x2032, "'"},  {0x2033, "\""}, {0x2039, "<"},  {0x203A, ">"},  {0x2212, "-"},
};

// The ASCII of one character, or null where there is none near it.
const char* ascii_of(uint32_t c)
{
    if (c >= 0xA0 && c <= 0xFF) return LATIN1[c - 0xA0];
    if (c >= 0x100 && c <= 0x17F) return LATIN_A[c - 0x100];
    if (c >= 0x300 && c <= 0x36F) return "";  // combining marks over the letter before
    if (c >= 0x386 && c <= 0x3CE) return GREEK[c - 0x386];
    if (c >= 0x400 && c <= 0x45F) return CYRILLIC[c - 0x400];
    // Vietnamese letters with two marks, in runs of one base letter:
    // U+1EA0..B7 A, ..C7 E, ..CB I, ..E3 O, ..F1 U, ..F9 Y, capital first.
    static const struct {
        uint32_t last;
        char base;
    } VIETNAMESE[] = {{0x1EB7, 'a'}, {0x1EC7, 'e'}, {0x1ECB, 'i'},
                      {0x1EE3, 'o'}, {0x1EF1, 'u'}, {0x1EF9, 'y'}};
    static const char* const UPPER[] = {"A", "E", "I", "O", "U", "Y"};
    static const char* const LOWER[] = {"a", "e", "i", "o", "u", "y"};
    if (c >= 0x1EA0 && c <= 0x1EF9) {
        size_t k = 0;
        while (c > VIETNAMESE[k].last) ++k;
        return (c % 2 == 0) ? UPPER[k] : LOWER[k];
    }
    if ((c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) return " ";
    if (c >= 0x200B && c <= 0x200F) return "";  // zero-width and direction marks
    for (const translit& t : OTHERS)
        if (t.code == c) return t.ascii;
    return nullptr;
}

}  // namespace

std::string cv_ascii_text(const char* text)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        if (b < 0x80) {
            out += b >= 32 && b <= 126 ? static_cast<char>(b) : '?';
            ++p;
            continue;
        }
        // A UTF-8 sequence: its lead byte says how many continuation bytes
        // follow.  A byte that begins none, or a sequence cut short, is one
        // "?"; continuation bytes on their own are skipped.
        int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0) {
            if ((b & 0xC0) != 0x80) out += '?';
            ++p;
            continue;
        }
        uint32_t c = b & (0x3F >> more);
        int k = 1;
        for (; k <= more && (p[k] & 0xC0) == 0x80; ++k) c = c << 6 | (p[k] & 0x3F);
        if (k <= more) {
            out += '?';
            p += k;
            continue;
        }
        p += k;
        const char* a = ascii_of(c);
        out += a ? a : "?";
    }
    return out;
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
