// orbview's -keys value: the input is the text, parsed as start-up parses
// it.  Either every key it gives is one the window can type (so the run can
// type it), no more than there is room for and one for each name or
// repetition; or the word it names as bad lies in the text, holds no blank,
// and is not a key name as written.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "pc/key_script.h"
#include "viewer/batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());  // an argument has none
    static int16_t codes[64 + 1];
    codes[64] = 0x7A5A;  // a guard after the room given
    const char* bad = nullptr;
    int32_t bad_len = -1;
    const int32_t n = parse_keys(text.c_str(), codes, 64, &bad, &bad_len);
    FUZZ_CHECK(codes[64] == 0x7A5A);
    if (n >= 0) {
        FUZZ_CHECK(n <= 64);
        for (int32_t i = 0; i < n; ++i) {
            display_input records[4];
            FUZZ_CHECK(key_script_records(codes[i], records) > 0);
        }
        return 0;
    }
    FUZZ_CHECK(n == PARSE_KEYS_BAD_NAME || n == PARSE_KEYS_TOO_MANY);
    if (n == PARSE_KEYS_BAD_NAME) {
        FUZZ_CHECK(bad >= text.c_str() && bad_len > 0 && bad + bad_len <= text.c_str() + text.size());
        const std::string word(bad, static_cast<size_t>(bad_len));
        FUZZ_CHECK(word.find_first_of(" \t\n") == std::string::npos);
        FUZZ_CHECK(key_code_of_name(bad, bad_len) == 0);
    }
    return 0;
}
