#include "base/os/install/osrelaunch.h"

#include "core/error/error.h"
#include "sys/kernel/process.h"

#include <cstring>

const char* const OS_RELAUNCH_SECRET_SWITCHES[] = {"password", "character"};
const unsigned OS_RELAUNCH_SECRET_SWITCH_COUNT =
    sizeof(OS_RELAUNCH_SECRET_SWITCHES) / sizeof(OS_RELAUNCH_SECRET_SWITCHES[0]);

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Where name occurs in text, ignoring the case of A-Z; the last occurrence,
// or null.
const char* FindLastNoCase(const char* text, const char* name) {
    const size_t length = std::strlen(name);
    const char* found = nullptr;
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < length && p[i] && FoldCase(p[i]) == name[i])
            ++i;
        if (i == length)
            found = p;
    }
    return found;
}

}  // namespace

void OsFilterRelaunchArguments(int argc, const char* const* argv, std::vector<std::string>* kept) {
    ASSERT(kept);
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '-' || argument[0] == '/') {
            // The parser reads switches run together in one word and values
            // written straight after a name, so the name is looked for
            // anywhere in the word.
            bool secret = false;
            bool valueFollows = false;
            for (unsigned s = 0; s < OS_RELAUNCH_SECRET_SWITCH_COUNT; ++s) {
                const char* name = OS_RELAUNCH_SECRET_SWITCHES[s];
                const char* at = FindLastNoCase(argument, name);
                if (!at)
                    continue;
                secret = true;
                if (!at[std::strlen(name)])
                    valueFollows = true;
            }
            if (secret) {
                if (valueFollows && i + 1 < argc)
                    ++i;
                continue;
            }
        }
        kept->push_back(argument);
    }
}

void OsGetRelaunchArguments(std::vector<std::string>* kept) {
    int argc = 0;
    char** argv = SysCommandLineToArgv(SysGetCommandLine(), &argc);
    if (!argv)
        return;
    if (argc > 1)
        OsFilterRelaunchArguments(argc - 1, argv + 1, kept);
    SysFreeArgv(argv);
}
