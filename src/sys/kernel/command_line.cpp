// Splitting and building command strings; no system calls.
#include "sys/kernel/lasterror.h"
#include "sys/kernel/process.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads back what SysArgvToCommandLine() builds. The first argument follows simpler rules than the
// rest. Null or an empty string gives no arguments at all, not even a program name.
std::vector<std::string> Split(const char* p) {
    std::vector<std::string> args;
    if (!p || !*p)
        return args;

    // The program: quotes only keep blanks in; no escapes.
    std::string program;
    bool quoted = false;
    for (; *p && (quoted || !IsBlank(*p)); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            program += *p;
    }
    args.push_back(std::move(program));

    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        std::string arg;
        quoted = false;
        while (*p && (quoted || !IsBlank(*p))) {
            if (*p == '\\') {
                // Backslashes only matter in front of a quote. Three and a quote give one
                // backslash and a literal quote; two and a quote give one backslash, and the quote
                // then opens or closes. Before anything else they all stay.
                size_t count = 0;
                while (p[count] == '\\')
                    ++count;
                p += count;
                if (*p == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        ++p;
                    }
                    // With an even count the quote is seen next, as a quote.
                } else {
                    arg.append(count, '\\');
                }
            } else if (*p == '"') {
                // Inside quotes a doubled quote stands for one literal quote, and the quoted part
                // goes on.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool NeedsQuotes(const char* arg) {
    // An empty argument needs quotes, or it would vanish between the blanks.
    if (!*arg)
        return true;
    for (; *arg; ++arg) {
        if (IsBlank(*arg) || *arg == '"' || *arg == '\n' || *arg == '\v')
            return true;
    }
    return false;
}

void AppendQuoted(std::string& line, const char* arg) {
    if (!NeedsQuotes(arg)) {
        line += arg;
        return;
    }
    line += '"';
    for (const char* p = arg;;) {
        size_t count = 0;
        while (p[count] == '\\')
            ++count;
        p += count;
        if (!*p) {
            // Doubled, so that the closing quote stays a quote.
            line.append(count * 2, '\\');
            break;
        }
        if (*p == '"') {
            // Each backslash is doubled and one more escapes the quote: one backslash before a
            // quote becomes three, which Split() turns back into one and a literal quote.
            line.append(count * 2 + 1, '\\');
            line += '"';
        } else {
            line.append(count, '\\');
            line += *p;
        }
        ++p;
    }
    line += '"';
}

}  // namespace

char** SysCommandLineToArgv(const char* commandLine, int* argc) {
    std::vector<std::string> args = Split(commandLine);
    // One block holds the pointers, a closing null and then the texts, so SysFreeArgv() releases
    // everything with a single free(). The arguments ab and c take three pointers and 3 + 2 bytes.
    size_t bytes = (args.size() + 1) * sizeof(char*);
    for (const std::string& arg : args)
        bytes += arg.size() + 1;
    char** argv = static_cast<char**>(std::malloc(bytes));
    if (!argv) {
        SysSetLastError(SYS_ERROR_NOT_ENOUGH_MEMORY);
        if (argc)
            *argc = 0;
        return nullptr;
    }
    char* text = reinterpret_cast<char*>(argv + args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = text;
        std::memcpy(text, args[i].c_str(), args[i].size() + 1);
        text += args[i].size() + 1;
    }
    argv[args.size()] = nullptr;
    if (argc)
        *argc = int(args.size());
    return argv;
}

void SysFreeArgv(char** argv) { std::free(argv); }

size_t SysArgvToCommandLine(int argc, const char* const* argv, char* dest, size_t destChars) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        if (i == 0) {
            // Split() knows no escape in the program name, so a quote in it could not be read
            // back.
            if (std::strchr(arg, '"')) {
                SysSetLastError(SYS_ERROR_INVALID_NAME);
                return 0;
            }
            bool quote = !*arg || std::strpbrk(arg, " \t");
            if (quote)
                line += '"';
            line += arg;
            if (quote)
                line += '"';
        } else {
            line += ' ';
            AppendQuoted(line, arg);
        }
    }
    // Copies only if the whole line and its terminator fit; otherwise dest stays untouched. The
    // return value is the size needed, terminator included, so a null dest serves to ask for it; 0
    // means failure.
    if (dest && destChars > line.size())
        std::memcpy(dest, line.c_str(), line.size() + 1);
    return line.size() + 1;
}
