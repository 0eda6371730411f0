// skmat: writes the skill icons' material blocks as a source file.
//
//   skmat <path of gmskmatblocks.cpp>
#include "skmatwrite.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skmat <output.cpp>\n");
        return 2;
    }
    const std::string source = SkMatSource();
    if (SkMatWriteIconBlock(false).empty() || SkMatWriteIconBlock(true).empty()) {
        std::fprintf(stderr, "skmat: a listing does not assemble\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << source;
    if (!out.good()) {
        std::fprintf(stderr, "skmat: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
