// A child for the run-and-wait tests: writes its argument vector and its
// process group to "probe.out" in the current directory, one item a line,
// and ends with the status named by the environment variable PROBE_EXIT.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    FILE* f = fopen("probe.out", "w");
    if (!f)
        return 99;
    fprintf(f, "argc %d\n", argc);
    for (int i = 0; i < argc; i++)
        fprintf(f, "[%s]\n", argv[i]);
    fprintf(f, "pgrp %d\n", (int)getpgrp());
    fclose(f);
    const char* code = getenv("PROBE_EXIT");
    return code ? atoi(code) : 0;
}
