// The label texts that ogr2glo makes of a source's names, on any bytes (up
// to the first zero, as GDAL hands a field over): the text holds only the
// printable ASCII a label's font draws, grows to at most twice the bytes
// (the longest letter, Cyrillic "shch", comes from two), and a text already
// in ASCII stays as it is.
#include <string>

#include "convert_label.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string given(reinterpret_cast<const char*>(data), size);
    const std::string text = cv_ascii_text(given.c_str());
    for (char c : text) FUZZ_CHECK(c >= 32 && c <= 126);
    FUZZ_CHECK(text.size() <= 2 * given.size());
    FUZZ_CHECK(cv_ascii_text(text.c_str()) == text);
    return 0;
}
