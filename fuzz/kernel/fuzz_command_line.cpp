// Splits any text as a command line, then checks that writing the arguments
// back and splitting again gives the same arguments.
#include "sys/kernel/process.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The line ends at its first zero byte, as a C string does.
    std::string line(reinterpret_cast<const char*>(data), size);
    line.resize(std::char_traits<char>::length(line.c_str()));

    int argc = 0;
    char** argv = SysCommandLineToArgv(line.c_str(), &argc);
    if (!argv)
        std::abort();
    std::vector<std::string> first(argv, argv + argc);
    if (argv[argc] != nullptr)
        std::abort();

    // The program the split gives never holds a quote, so it can be written.
    size_t need = SysArgvToCommandLine(argc, argv, nullptr, 0);
    if (need == 0)
        std::abort();
    std::string rebuilt(need, '\0');
    if (SysArgvToCommandLine(argc, argv, rebuilt.data(), rebuilt.size()) != need || rebuilt.back() != 0)
        std::abort();
    SysFreeArgv(argv);

    int again = 0;
    char** second = SysCommandLineToArgv(rebuilt.c_str(), &again);
    // An empty program and nothing else writes as "" and comes back as one
    // empty argument; an empty line has none to begin with.
    if (argc > 0 && std::vector<std::string>(second, second + again) != first)
        std::abort();
    SysFreeArgv(second);
    return 0;
}
