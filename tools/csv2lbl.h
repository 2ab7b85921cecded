// csv2lbl: turns a table of places (CSV with a header line) into a label file
// for orbview, and prints a label file back as such a table.
//
// Each row becomes one label record, made by the converters' label writer
// (convert_label.h); this tool adds the table, its reading and writing, and
// the reading of a label file back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "convert_label.h"

// Reads the table.  The first line that is not blank and not a "#" comment
// is the header; it names the columns, in any order, case ignored:
//   name, latitude (lat), longitude (lon, long)   required
//   colour (color), low, high, height             optional, empty fields too
// Fields are separated by commas; a field may be quoted with double quotes
// (a doubled quote inside stands for one), so names may hold commas.
// Columns of other names are ignored with a warning.  Names longer than 13
// characters are cut, with a warning.  Every bad line is reported
// ("NAME:LINE: what is wrong") and makes the result false.  rank_column, if
// not empty, names one more column (case ignored), whose number is the
// place's rank (an empty field: none).
bool c2l_read_table(std::istream& in, const std::string& name, std::vector<cv_place>& rows,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings,
                    const std::string& rank_column = "");

// Splits a file image into records; false with error set on a bad header or
// a short file.
bool c2l_decode(const std::vector<uint8_t>& image, std::vector<cv_label>& labels, std::string& error);

// The row a record stands for: the place from start, the height from the
// distance start-top along the sphere, each with the fewest decimals (at
// least 4 for the place, 1 for the height) that make this record again.
cv_place c2l_label_row(const cv_label& label);

// The table as c2l_read_table reads it: a header line and one row a label,
// each number with the decimals it needs to read back as the same value (at
// least 4 for the place, 1 for the height); a name with a comma, a quote,
// blanks around it or a leading "#" is quoted.
std::string c2l_format_table(const std::vector<cv_place>& rows);

// The program.  Returns the exit status: 0 done, 1 bad input or unwritable
// output (nothing is written then), 2 bad command line.
int c2l_run(int argc, char** argv, FILE* out, FILE* err);
