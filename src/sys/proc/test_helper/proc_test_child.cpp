// The child program of the process tests.
//
//   out <text> [code]        writes text to standard output, exits with code
//   err <text> [code]        the same on standard error
//   both <n>                 n lines "out i" and "err i" on both streams
//   big <bytes>              that many bytes of 'x' on standard output
//   partial                  "no line end" without "\n"
//   args <args...>           each argument on a line of its own
//   stdin                    exits with 0 when standard input is empty
//   hang                     waits for ever
//   orphan                   starts a copy of itself that hangs holding
//                            the output, then exits with 0
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    const char* mode = argv[1];
    if ((!std::strcmp(mode, "out") || !std::strcmp(mode, "err")) && argc >= 3) {
        std::fputs(argv[2], mode[0] == 'o' ? stdout : stderr);
        return argc >= 4 ? std::atoi(argv[3]) : 0;
    }
    if (!std::strcmp(mode, "both") && argc >= 3) {
        const int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            std::printf("out %d\n", i);
            std::fprintf(stderr, "err %d\n", i);
        }
        return 0;
    }
    if (!std::strcmp(mode, "big") && argc >= 3) {
        long bytes = std::atol(argv[2]);
        static char block[4096];
        std::memset(block, 'x', sizeof(block));
        while (bytes > 0) {
            const long n = bytes < long(sizeof(block)) ? bytes : long(sizeof(block));
            std::fwrite(block, 1, size_t(n), stdout);
            bytes -= n;
        }
        return 0;
    }
    if (!std::strcmp(mode, "partial")) {
        std::fputs("no line end", stdout);
        return 0;
    }
    if (!std::strcmp(mode, "args")) {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
        return 0;
    }
    if (!std::strcmp(mode, "stdin"))
        return std::getchar() == EOF ? 0 : 1;
    if (!std::strcmp(mode, "hang")) {
        for (;;)
            pause();
    }
    if (!std::strcmp(mode, "orphan")) {
        if (fork() == 0) {
            execl(argv[0], argv[0], "hang", static_cast<char*>(nullptr));
            _exit(1);
        }
        std::puts("parent done");
        return 0;
    }
    return 100;
}
