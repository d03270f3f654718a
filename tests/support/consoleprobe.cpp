// A window program (no console of its own) that says what it was given, on both output
// streams, and ends with the status its first argument names: what the console companion
// must hand on unchanged.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

int main(int argc, char** argv) {
    const auto args = platform::os::utf8Arguments(argc, argv);
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::printf("[%s]\n", args[i].c_str());
    }
    std::fputs("probe: on standard error\n", stderr);
    return args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
}
