// The plain side of startup_bench, as small as a program can be: started afresh for each run,
// it reads the data file named by its argument as the program's start-up load does and prints
// "done <CLOCK_MONOTONIC nanoseconds> <bytes seen>".

#include "PlainRead.h"

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_FILE\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = quillary::bench::plainRead(argv[1]);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("done %lld %zu\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                bytes);
    return bytes > 0 ? 0 : 1;
}
