// skmat: writes the skill icons' material blocks as a source file.
//
//   skmat <path of gmskmatblocks.cpp>
#include "skmatwrite.h"
#include "toolargs.h"

#include <cstdio>

namespace {

void Usage(FILE* to) { std::fprintf(to, "usage: skmat <output.cpp>\n"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && ToolWantsHelp(argv[1])) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2) {
        Usage(stderr);
        return 2;
    }
    // A switch we do not know would otherwise become a file of that name.
    if (ToolIsSwitch(argv[1])) {
        std::fprintf(stderr, "skmat: %s\n", ToolUnknown("argument", argv[1]).c_str());
        Usage(stderr);
        return 2;
    }
    if (SkMatWriteIconBlock(false).empty() || SkMatWriteIconBlock(true).empty()) {
        std::fprintf(stderr, "skmat: a listing does not assemble\n");
        return 1;
    }
    // Written whole or not at all: a failed write keeps the checked-in file.
    if (const char* why = ToolWriteWholeFile(argv[1], SkMatSource())) {
        std::fprintf(stderr, "skmat: %s: %s\n", argv[1], why);
        return 1;
    }
    return 0;
}
