// A converter's command line run in-process (its c2g_run, c2l_run, ...): the
// exit status and all it wrote to its output and error streams.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct cli_result {
    int status;
    std::string out, err;
};

inline std::string cli_read_all(FILE* f)
{
    std::string s;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
}

// Runs run(argc, argv, out, err) with argv[0] program and then args.
inline cli_result cli_capture(int (*run)(int, char**, FILE*, FILE*), const char* program,
                              std::vector<std::string> args)
{
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) return {-1, "", "no scratch file for the streams"};
    int status = run(static_cast<int>(args.size()), argv.data(), out, err);
    cli_result r{status, cli_read_all(out), cli_read_all(err)};
    std::fclose(out);
    std::fclose(err);
    return r;
}
