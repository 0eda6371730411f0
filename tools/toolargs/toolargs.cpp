/*
 * Turns command-line text into checked values, and reads or writes files with failures given as
 * text. The file functions that return a reason give null for success; a reason is a literal or
 * strerror's own string, so callers must not free it and should use it before another strerror
 * call. ToolReadRegularFile goes through ToolOpenRegularFile, which judges the opened descriptor
 * with KindOf. ToolWriteWholeFile chooses between appending in place and replacing by rename, and
 * both ways send their bytes through WriteAll.
 */
#include "toolargs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ToolParseNumber(const char* text, uint32_t max, uint32_t* value) {
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // Checked after the prefix is stripped, so a bare "0x" is refused just like an empty argument.
    if (!*text)
        return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = unsigned(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = unsigned(*p - 'a' + 10);
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = unsigned(*p - 'A' + 10);
        else
            return false;
        v = v * base + digit;
        // Testing after each digit keeps v at or below a 32-bit max before the next
        // multiplication, so the 64-bit sum cannot wrap however long the text is. With max 65535,
        // "70000" passes 7, 70, 700 and 7000 and fails at 70000. On failure *value is left as it
        // was.
        if (v > max)
            return false;
    }
    *value = uint32_t(v);
    return true;
}

bool ToolWantsHelp(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

bool ToolIsSwitch(const char* arg) {
    // For a lone "-", arg[1] is the terminating zero, so it counts as no switch, and neither does
    // "-5".
    return arg[0] == '-' && (arg[1] == '-' || (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

std::string ToolUnknown(const char* what, const char* arg) {
    return (arg[0] == '-' ? std::string("unknown switch ") : "unknown " + std::string(what) + " ") + arg;
}

const char* ToolParseAddress(const std::string& text, sockaddr_in* address) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return "not ADDRESS:PORT";
    uint32_t port;
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
        !ToolParseNumber(digits.c_str(), 65535, &port))
        return "the port is not a number from 0 to 65535";
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address->sin_addr) != 1)
        return "the address is not a numeric IPv4 address";
    return nullptr;
}

namespace {

// Null means a regular file, so the result serves directly as the reason for refusal.
const char* KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "a folder, not a file";
    if (S_ISFIFO(mode))
        return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    return "not a regular file";
}

}  // namespace

int ToolOpenRegularFile(const std::string& path, const char** why) {
    // Without O_NONBLOCK the open of a pipe waits for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    // The open descriptor is examined, not the path, so the answer holds for the very file that
    // will be read even if the name is changed meanwhile.
    struct stat st;
    *why = ::fstat(fd, &st) != 0 ? std::strerror(errno) : KindOf(st.st_mode);
    if (!*why) {
        // O_NONBLOCK was wanted for the open only; it is cleared so that the caller gets a
        // descriptor with ordinary blocking reads.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            *why = std::strerror(errno);
    }
    if (*why) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const char* ToolNotRegularFile(const std::string& path) {
    struct stat st;
    // A failed stat gives null too, so null alone does not prove that the file can be opened.
    return ::stat(path.c_str(), &st) == 0 ? KindOf(st.st_mode) : nullptr;
}

bool ToolSameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

const char* ToolReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* data) {
    data->clear();
    const char* why = nullptr;
    const int fd = ToolOpenRegularFile(path, &why);
    if (fd < 0)
        return why;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (uint64_t(st.st_size) > maxBytes)
        why = "too large";
    if (!why) {
        data->reserve(size_t(st.st_size));
        uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            // Checked before the insert, so data never exceeds maxBytes. With maxBytes 100000, a
            // file of exactly that size arrives as 65536 and 34464 bytes and is accepted; one more
            // byte is refused.
            if (data->size() + size_t(n) > maxBytes) {
                why = "too large";
                break;
            }
            data->insert(data->end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    // A failure part way through leaves no partial content with the caller.
    if (why)
        data->clear();
    return why;
}

namespace {

const char* WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write just advances done and the loop sends the rest. A result of 0 counts as
        // failure, since retrying it could loop for ever.
        if (n <= 0)
            return n < 0 ? std::strerror(errno) : "cannot be written";
        done += size_t(n);
    }
    return nullptr;
}

}  // namespace

namespace {

// Whether the path is one of the system's names for a stream or device
// (/dev/stdout, /proc/self/fd/1): written where it points, never replaced,
// even when it leads to a regular file (a shell's "> file").
bool IsSystemStreamName(const std::string& path) {
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

}  // namespace

const char* ToolWriteWholeFile(const std::string& path, const std::string& text) {
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return "a folder, not a file";
    if (exists && (!S_ISREG(st.st_mode) || IsSystemStreamName(path))) {
        // Opened without blocking first: a named pipe that nobody reads
        // would otherwise hold the tool until someone does. Appending
        // keeps what a shell's ">>" put before.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == ENXIO ? "a named pipe with no reader" : std::strerror(errno);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            // The reason is taken before close, which may change errno.
            const char* why = std::strerror(errno);
            ::close(fd);
            return why;
        }
        const char* why = WriteAll(fd, text);
        ::close(fd);
        return why;
    }
    // A link to a file is followed, so that the link stays a link.
    std::string target = path;
    if (exists) {
        // realpath allocates the resolved name, hence the free. If it fails, the path is used as
        // given.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // The temporary file lies beside the target, so the rename stays within one folder and
    // replaces the name in one step.
    const std::string temp = target + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return std::strerror(errno);
    const char* why = WriteAll(fd, text);
    // Some write errors show up only at close, so its result counts before the rename; an earlier
    // reason is kept.
    if (::close(fd) != 0 && !why)
        why = std::strerror(errno);
    if (!why && ::rename(temp.c_str(), target.c_str()) != 0)
        why = std::strerror(errno);
    // On failure the partial file is removed, and the old target, if there was one, keeps its
    // content.
    if (why)
        ::unlink(temp.c_str());
    return why;
}

bool ToolIsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const char* ToolNoFolder(const std::string& path) {
    struct stat st;
    // ENOTDIR arises when a parent in the path is itself a file, as in "file/sub"; there is no
    // such folder then either.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such folder" : "cannot be looked at";
    if (S_ISDIR(st.st_mode))
        return nullptr;
    if (S_ISREG(st.st_mode))
        return "a file, not a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device, not a folder";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe, not a folder";
    if (S_ISSOCK(st.st_mode))
        return "a socket, not a folder";
    return "not a folder";
}
