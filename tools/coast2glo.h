// coast2glo: turns longitude/latitude polylines (plain text, one "lon lat" a
// line, ">" between polylines, as `gmt coast -M` writes them) into a globe
// data file for orbview.
//
// The records, their detail classes and the budget come from the converters'
// common code (convert_glo.h); this tool adds the reading of the text, the
// joining of cut pieces and the command line.  The pipeline is split into
// functions so that the tests can reach each step; coast2glo_main.cpp is
// only the program's entry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "convert_glo.h"

// Reads the polylines of one text input and appends them to out, each with
// the given colour and fixed class.  Blank lines and lines starting with "#"
// are skipped; a line starting with ">" ends the current polyline, and its
// header says the level of the next one as `gmt coast -M` writes it: "Shore
// ..., Level N" a shoreline of level N, "Border ..., Level N" or "River
// ..., Level N" (or any other first word before a level) no shoreline
// (level 0).  A polyline whose header names no level (or that has none)
// gets `level`.  On a bad line returns false with error set to
// "NAME:LINE: what is wrong".
bool c2g_read_polylines(std::istream& in, const std::string& name, uint8_t colour, int fixed_class,
                        std::vector<cv_polyline>& out, std::string& error, int level = 1);

// The level that a segment header (the line after its ">") gives the
// polyline after it, or `level` when it names none.
int c2g_header_level(const std::string& header, int level);

// Makes rings of land of the polylines out[first..] that are closed
// shorelines: of level 1..4, their ends on one point (within 1e-7 radii, as
// c2g_join meets them; the last point is made the first exactly), at least
// four points.  By the even-odd rule that the viewer fills with, level 1 is
// land, 2 a lake in it, 3 an island in the lake, 4 a pond on the island.
// Edges along the 180th meridian or to a pole are marked as only closing
// the ring.  Open lines and other levels are left as they are.
void c2g_mark_rings(std::vector<cv_polyline>& lines, size_t first);

// Joins the polylines out[first..] whose end is the start of another (a
// coastline that a tiled source cut into pieces) and that have its colour,
// class and level, keeping the order of the first piece of each chain.  A
// chain that comes back to its start is left closed, its first point
// repeated at its end.
void c2g_join(std::vector<cv_polyline>& lines, size_t first);

// The program: parses the command line, reads the inputs, writes the file.
// Messages go to err, the -v summary to out.  Returns the exit status: 0 on
// success, 1 on a bad input or an unwritable output, 2 on a bad command line.
int c2g_run(int argc, char** argv, FILE* out, FILE* err);
