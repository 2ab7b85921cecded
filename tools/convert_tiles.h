// The converters' making of tile sets: a time step of any size as many
// ordinary globe data files (tiles, each of at most 799 records) and one
// index that names them (lldata/tiles.h reads it; man orbview-tiles(5)).
//
// Every point gets its detail class once, from a Douglas-Peucker
// simplification of its whole line (convert_glo.h), so that a tile draws
// with the viewer's own rule, class >= level.  The levels are banded into
// tiers: the tiles of a tier hold the points whose class reaches the tier's
// lowest level, cut to the tile's box, and are drawn at the tier's levels
// only.  The coarsest tier covers the whole globe in a few tiles, the finest
// holds every point that survives the 16384-unit grid.  Within a tier the
// globe is a tree of longitude/latitude boxes, from eight roots of 90 by 90
// degrees, a box halved across its longer side while its records exceed a
// file.
//
// A line that leaves a box is cut where it crosses the box's edge; the
// crossing point ends the piece in one tile and begins it in the next, with
// class 15, so that it is drawn at every level of the tier and the line
// shows neither a gap nor a doubled segment.  A ring of land (LL_FILL) is
// cut to the box and closed along the box's edge with LL_NO_STROKE records;
// the closing edges pass through the same points in the two tiles that share
// an edge (a lattice per tier, and the corners of every box on that line),
// so that the two fills meet without a seam.  A box that lies wholly inside
// land gets its own outline as one more ring, so that an even-odd fill of a
// tile's LL_FILL rings is the land of that tile.
//
// Geometry is planar in longitude and latitude, as GIS sources mean their
// polygons: a segment between two points is the straight line between them
// in degrees (long segments are split so that the viewer's chords follow
// it), a ring cut at the 180th meridian is closed along it, and a ring that
// goes once around a pole is closed over that pole.  Those closing edges,
// and a source's own edges along +-180 degrees or to a pole, are not
// stroked (LL_NO_STROKE).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "convert_glo.h"

constexpr int CT_MAX_DEPTH = 24;  // halvings of a root: 90 / 2^12 degrees, a few grid units across
constexpr double CT_DENSIFY_DEG = 0.25;  // longest segment in degrees before the cutting

// One polyline, or a ring of land, in longitude and latitude as a source
// gives it.  A ring need not repeat its first point at its end.
struct ct_line {
    std::vector<double> lon, lat;  // degrees
    uint8_t colour = 10;
    int8_t fixed_class = -1;       // 0..15 for every point, or -1: from the simplification
    bool ring = false;             // a ring of land: closed, filled
    std::vector<uint8_t> colours;  // colour of the line ending at each point, or empty
    int tag = 0;                   // ct_join joins only lines of one tag (the caller's)
};

// A band of detail levels and the tiles that serve it.
struct ct_tier {
    int lo, hi;  // levels lo..hi, 0 <= lo <= hi <= 15
};

struct ct_options {
    // Pixels a point's error spans at the levels it is drawn (cv_class_for_error).
    // Half a pixel keeps a picture within about a pixel of drawing every point.
    double pixels = 0.5;
    // The tiers; together they cover the levels 0..15 once.  Empty: from the
    // points (ct_tiers_for with tier_ratio).
    std::vector<ct_tier> tiers;
    double tier_ratio = 3;
    int budget = CV_MAX_RECORDS;  // records a tile holds at most
    double min_length = 0;        // miles; lines shorter than this are left out (rings are not)
};

// The points of every line added, ready for the tiers: longitudes unwrapped
// along each line, rings closed, long segments split, points on the grid
// with their classes.
struct ct_source {
    std::vector<double> lon, lat;  // degrees
    std::vector<int16_t> x, y, z;  // the record's grid point
    std::vector<uint8_t> cls, colour;
    std::vector<uint8_t> no_stroke;  // 1: the segment ending here only closes a ring
    struct line {
        uint32_t first, count;  // its points; a ring's last point repeats its first
        bool ring;
        double lon_lo, lon_hi;  // range of its unwrapped longitudes
    };
    std::vector<line> lines;
    long points_in = 0;       // points given, before the grid merged any
    long points_on_grid = 0;  // of those, the ones the grid keeps apart from the point before
};

// One tile made: the file's records, the box its points lie in and the
// levels it is drawn at.
struct ct_tile {
    int lo, hi;
    double west, south, east, north;  // degrees
    std::string key;                  // its file's name within its tier's folder, without ".glo"
    bool lines;                       // records to stroke (or dots)
    bool fill;                        // LL_FILL rings
    bool box;                         // the box's own outline is one of the rings
    std::vector<ll_point> records;
};

// Adds one line (or ring) to the source; lines of no point are ignored.
void ct_add(ct_source& source, const ct_line& line, const ct_options& options);

// Joins the lines whose end is the start of another, on the record grid (a
// coastline a tiled source cut into pieces), of one colour, class and tag, in the
// order of the first piece of each chain.  A chain that comes back to its
// start ends on its first point; which chains are rings is the caller's.
void ct_join(std::vector<ct_line>& lines);

// True when a line ends on its first point (on the record grid).
bool ct_closed(const ct_line& line);

// The area a ring encloses in square kilometres, its edges taken straight
// in degrees (a ring about a pole: the area on the side of that pole).
double ct_ring_area_km2(const ct_line& ring);

// Tiers for the source's points: each begins at the first level whose points
// are fewer than ratio times fewer than at the tier below, so that a view
// reads at most about ratio times the records it draws, and a source whose
// detail ends early gets no tiers that only repeat it.
std::vector<ct_tier> ct_tiers_for(const ct_source& source, double ratio);

// The tiles of every tier, coarsest tier first.
std::vector<ct_tile> ct_build(const ct_source& source, const ct_options& options);

// The index text: "orbview tiles 1", a line per tile, "end N".  folder is
// the tiles' folder as the index names it (relative to the index).
std::string ct_index_text(const std::vector<ct_tile>& tiles, const std::string& folder,
                          const std::string& comment);

// The path of a tile within the tiles' folder: "LO-HI/KEY.glo".
std::string ct_tile_path(const ct_tile& tile);

// Writes PREFIX.tiles and its tiles under PREFIX/ (the folder named by the
// prefix's last part, beside the index).  The tiles go into PREFIX.part/
// first and the index is written last, so that a failed run leaves the set
// that was there before; an earlier set of that name is replaced (its files,
// as its index names them, are removed).  A folder PREFIX that is not the
// folder of an earlier set is not touched: false with error set.
bool ct_write(const std::vector<ct_tile>& tiles, const std::string& prefix, const std::string& comment,
              std::string& error);
