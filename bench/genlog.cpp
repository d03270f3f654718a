// quillognt-genlog OUT.log [RECORDS] [--no-ext]: writes a logger file for trials and
// benchmarks.
#include <cstdlib>
#include <iostream>
#include <string>

#include "genlog_lib.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quillognt-genlog OUT.log [RECORDS] [--no-ext]\n";
        return 2;
    }
    bench::GenOptions o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-ext") {
            o.extension = false;
            o.baseType = 0x33;
            o.baseScale = 0;
        } else {
            o.records = std::strtoull(a.c_str(), nullptr, 10);
        }
    }
    try {
        bench::writeLog(argv[1], o);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
