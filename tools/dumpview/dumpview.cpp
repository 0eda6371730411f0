// Prints a crash dump ("Crash.dmp") as text.
//
//   dumpview <file>
//
// Exit code 0 when the dump was read whole and printed, 1 when it is damaged
// or cut short (the message says what and where), is no dump file at all,
// or the text could not be written out; 2 for a wrong command line.
#include "sys/debug/dump.h"
#include "toolargs.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const bool help = argc == 2 && ToolWantsHelp(argv[1]);
    if (help) {
        std::printf("usage: dumpview <file>\n");
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // An option it does not know is no file name ("./-x" names such a file).
    if (argc != 2 || argv[1][0] == '-') {
        if (argc >= 2 && argv[1][0] == '-')
            std::fprintf(stderr, "dumpview: %s\n", ToolUnknown("argument", argv[1]).c_str());
        std::fprintf(stderr, "usage: dumpview <file>\n");
        return 2;
    }
    SysDump dump;
    std::string error;
    if (!SysDumpReadFile(argv[1], &dump, &error)) {
        std::fprintf(stderr, "dumpview: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string text = SysDumpFormat(dump);
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        written = false;
    if (!written) {
        std::fprintf(stderr, "dumpview: cannot write the output\n");
        return 1;
    }
    return 0;
}
