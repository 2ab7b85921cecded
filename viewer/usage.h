// What `orbview --help` and `orbview --version` print: the command line with
// every option, and the keys of the view loop.
#pragma once

// The usage text, ending in a newline; for standard output.
extern const char* const orbview_usage_text;

// "orbview VERSION\n".
extern const char* const orbview_version_text;

// Answers a command line that is exactly one of "--help" or "--version":
// prints the text on standard output and gives 1.  Any other command line
// gives 0 and prints nothing, so that it goes on to start-up unchanged.
int orbview_info_request(int argc, char** argv);
