// The child program of the kernel tests: started through SysCreateProcess, it
// reports what it was given.
//
//   echo <file> <args...>      writes the args to file, each followed by a 0
//                              byte, and exits with their count
//   exit <code>                exits with code
//   wait <file> <code>         exits with code once file exists (at most 60 s)
//   fds <file>                 writes the numbers of its open descriptors, one a line
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    const char* mode = argv[1];
    if (!std::strcmp(mode, "echo") && argc >= 3) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            return 101;
        for (int i = 3; i < argc; ++i)
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
        std::fclose(out);
        return argc - 3;
    }
    if (!std::strcmp(mode, "exit") && argc >= 3)
        return std::atoi(argv[2]);
    if (!std::strcmp(mode, "wait") && argc >= 4) {
        for (int i = 0; i < 6000 && !std::filesystem::exists(argv[2]); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::atoi(argv[3]);
    }
    if (!std::strcmp(mode, "fds") && argc >= 3) {
        // Listed before the output file is opened, so it is not among them.
        std::string list;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            list += entry.path().filename().string() + "\n";
        FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            return 101;
        std::fputs(list.c_str(), out);
        std::fclose(out);
        return 0;
    }
    return 102;
}
