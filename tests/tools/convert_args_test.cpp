// The converters' table of options: one table of every kind of row, and the
// command lines it reads or refuses, with what it stores or says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert_args.h"

namespace {

// Everything a table can store, fresh for every command line.
struct stored {
    bool flag = false;
    std::string text = "unset";
    std::vector<std::string> texts;
    // Starting values that differ from everything the main test expects to be stored, so a row
    // that fails to store shows up.
    int whole = 7, cls = 3, choice = -5;
    double real = -1, zero_or_more = -1, box[2] = {0, 0};
    // Receives an index into argv, not a count of uses.
    int seen = 0;
    std::vector<std::string> names;  // the names, in order
    std::string owned;               // "NAME=VALUE" of the own option
    bool helped = false;
    std::string error;
};

// A null pointer ends the list. What a choice stores is the index of the word, so "right" gives 1.
const char* const WORDS[] = {"left", "right", nullptr};

stored read_all(std::vector<std::string> args)
{
    stored s;
    cv_arg zero = cv_real("-z", &s.zero_or_more, 1, 10, false, "0 or 1..10");
    // Lets 0 through beside the range 1..10; what lies between, such as 0.5, is still refused.
    zero.zero_too = true;
    // The rows hold addresses of the members of s, so s has to stay in place while the table is in
    // use.
    const std::vector<cv_arg> table = {
        cv_flag("-f", &s.flag),
        cv_text("-o", &s.text, "a file name"),
        cv_texts("-l", &s.texts),
        cv_whole("-n", &s.whole, 1, 64, "a count 1..64"),
        cv_noting(cv_real("-r", &s.real, 0, 2000, true, "km above 0 and at most 2000"), &s.seen),
        zero,
        cv_reals("-box", s.box, 2, "two numbers", "X Y"),
        cv_class("-d", &s.cls),
        cv_choice("-mode", &s.choice, WORDS, "left or right"),
        cv_own("-own"),
        cv_help("-h"),
    };
    // Done before any address is taken, since an insertion can move the strings that argv points
    // to.
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        const cv_arg* row = nullptr;
        // The call moves i past the values it takes, so afterwards argv[i] is the last word used:
        // the name itself, or the value of an owned option.
        switch (cv_read_arg(table, argc, argv.data(), &i, &row, s.error)) {
        case CV_ARG_NAME:
            s.names.push_back(argv[static_cast<size_t>(i)]);
            break;
        case CV_ARG_OWNED:
            s.owned = std::string(row->name) + "=" + argv[static_cast<size_t>(i)];
            break;
        case CV_ARG_HELPED:
            s.helped = true;
            // Stops at once, so an unknown option after -h is not reported.
            return s;
        case CV_ARG_BAD:
            return s;
        case CV_ARG_READ:
            EXPECT_NE(row, nullptr);
            break;
        }
    }
    return s;
}

TEST(ConvertArgs, EveryKindOfRowStoresItsValue)
{
    // "-1e3" follows -box and is taken as a number although it begins with a dash.
    stored s = read_all({"in1",  "-f",    "-o",    "out",  "-l",  "a",    "-l",   "b",   "-n",
                         "64",   "-r",    "0.5",   "-z",   "0",   "-box", "-1e3", "2.5", "-d",
                         "auto", "-mode", "right", "-own", "x=1", "-",    "",     "-r",  "2000"});
    EXPECT_EQ(s.error, "");
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.text, "out");
    EXPECT_EQ(s.texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.whole, 64);
    EXPECT_EQ(s.real, 2000) << "the last one given";
    // Counting "tool" as 0, the second -r is argument 26 and its value 27.
    EXPECT_EQ(s.seen, 26) << "where the last -r stands in argv";
    EXPECT_EQ(s.zero_or_more, 0);
    EXPECT_EQ(s.box[0], -1000);
    EXPECT_EQ(s.box[1], 2.5);
    EXPECT_EQ(s.cls, -1) << "auto";
    EXPECT_EQ(s.choice, 1);
    EXPECT_EQ(s.owned, "-own=x=1");
    EXPECT_EQ(s.names, (std::vector<std::string>{"in1", "-", ""})) << "\"-\" and \"\" are names";
    EXPECT_FALSE(s.helped);
    EXPECT_TRUE(read_all({"a", "-h", "-q"}).helped) << "read where it stands, before what follows";
}

TEST(ConvertArgs, ValuesThatDoNotReadAreNamed)
{
    // A missing value and a bad value are worded apart: -box asks for "X Y" when words are missing
    // and for "two numbers" when one does not read.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"-o"}, "-o wants a file name"},
        {{"-n"}, "-n wants a value"},
        {{"-box", "1"}, "-box wants X Y"},
        {{"-n", "0"}, "-n wants a count 1..64, not \"0\""},
        {{"-n", "65"}, "-n wants a count 1..64, not \"65\""},
        {{"-n", "12x"}, "-n wants a count 1..64, not \"12x\""},
        {{"-n", ""}, "-n wants a count 1..64, not \"\""},
        {{"-r", "0"}, "-r wants km above 0 and at most 2000, not \"0\""},
        {{"-r", "2000.5"}, "-r wants km above 0 and at most 2000, not \"2000.5\""},
        {{"-r", "nan"}, "-r wants km above 0 and at most 2000, not \"nan\""},
        {{"-r", "1km"}, "-r wants km above 0 and at most 2000, not \"1km\""},
        {{"-z", "0.5"}, "-z wants 0 or 1..10, not \"0.5\""},
        {{"-box", "1", "inf"}, "-box wants two numbers, not \"inf\""},
        {{"-d", "16"}, "-d wants a class 0..15 or auto, not \"16\""},
        {{"-d", "Auto"}, "-d wants a class 0..15 or auto, not \"Auto\""},
        {{"-mode", "Left"}, "-mode wants left or right, not \"Left\""},
        {{"-F"}, "unknown option -F"},
        {{"--f"}, "unknown option --f"},
        {{"-own"}, "-own wants a value"},
    };
    for (const auto& c : cases) {
        stored s = read_all(c.args);
        // Options that read well leave the message empty, so each row must fail for the reason
        // given.
        EXPECT_EQ(s.error, c.error) << c.args[0];
    }
}

}  // namespace
