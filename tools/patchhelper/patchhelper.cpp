// A stand-in for the program in the self-patching and installation tests:
// it starts as the program does (OsPatchUpdateExe first), applies a pending
// image when its test left one, and writes what happened to a journal.
//
// It works only below the folder named by $ZV_PATCH_TEST_DIR (a Linux path);
// without it, it ends at once, as an installed image started by a test
// should. In that folder:
//   locks/        the named mutexes (the patch mutex among them)
//   key.bin       the public key's modulus, big-endian (exponent 65537)
//   pending.img   an image to apply: read, deleted, then handed to
//                 OsPatchApply (no target: this program's own file)
//   journal.txt   one line per step:
//                   start <name> <argument>|<argument>|...
//                   update <0|1> <name>
//                   apply <name>, started <name>, refused <name>, done <name>
//                   log <line>   (every log line, which names refusals)
//                   default <folder>
//
// Started with the one argument "--default-folder" it only proposes an
// install folder (InstallGetDefaultFolder) with the shell's folders below
// root/, the hives in user-reg/ and machine-reg/, and journals it.
#include "base/os/install/install.h"
#include "base/os/install/install_testing.h"
#include "base/os/install/ospatch.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/mutex.h"
#include "sys/registry/registry.h"
#include "sys/shell/shell.h"
#include "toolargs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string s_dir;

void Journal(const std::string& line) {
    // One write per line, appended: several copies may write in turn.
    std::string text = line + "\n";
    if (FILE* file = std::fopen((s_dir + "/journal.txt").c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void LogToJournal(int, const char16_t* text) {
    char narrow[LOG_LINE_CHARS * 3];
    StrToUtf8(narrow, text, sizeof(narrow));
    Journal(std::string("log ") + narrow);
}

std::string OwnName() {
    char path[4096];
    ssize_t bytes = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (bytes <= 0)
        return "?";
    path[bytes] = 0;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A program image, or a key, is far smaller.
constexpr uint64_t MAX_READ_BYTES = 1u << 30;

// Whether the file is there, and why it cannot be read (null when it can).
bool ReadFile(const std::string& path, std::vector<uint8_t>* data, const char** why) {
    *why = ToolReadRegularFile(path, MAX_READ_BYTES, data);
    return !*why || std::strcmp(*why, std::strerror(ENOENT)) != 0;
}

std::string Narrow(const char16_t* text) {
    char narrow[SYS_MAX_PATH * 3];
    StrToUtf8(narrow, text, sizeof(narrow));
    return narrow;
}

void ProposeFolder() {
    SysShellSetRoot((s_dir + "/root").c_str());
    SysRegSetHiveFolders((s_dir + "/user-reg").c_str(), (s_dir + "/machine-reg").c_str());
    const char* texts[INSTALL_TEXT_COUNT];
    for (const char*& text : texts)
        text = "";
    texts[INSTALL_TEXT_PRODUCT] = "Zavrenne";
    const SysGuid game{};
    InstallSetRegistryFolder(texts, &game);
    char16_t folder[SYS_MAX_PATH];
    InstallGetDefaultFolder(SYS_MAX_PATH, folder);
    Journal("default " + Narrow(folder));
}

}  // namespace

int main(int argc, char** argv) {
    // Every other argument is the program's own, journaled as it stands.
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: ZV_PATCH_TEST_DIR=<folder> patchhelper [--default-folder | <the program's arguments>]\n");
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const char* dir = std::getenv("ZV_PATCH_TEST_DIR");
    if (!dir || !*dir)
        return 0;
    // Its locks, key and journal live there: anything but a folder is a
    // test set up wrongly, said as such.
    if (!ToolIsFolder(dir)) {
        std::fprintf(stderr, "patchhelper: ZV_PATCH_TEST_DIR %s is not a folder\n", dir);
        return 2;
    }
    s_dir = dir;
    SysMutexSetFolder((s_dir + "/locks").c_str());
    LogAddSink(LogToJournal);
    std::vector<uint8_t> key;
    const char* why = nullptr;
    if (ReadFile(s_dir + "/key.bin", &key, &why) && !why && !key.empty())
        OsPatchTestUseKey(key.data(), uint32_t(key.size()), 65537);

    if (argc == 2 && !std::strcmp(argv[1], "--default-folder")) {
        ProposeFolder();
        return 0;
    }

    const std::string name = OwnName();
    std::string line = "start " + name + " ";
    for (int i = 1; i < argc; ++i)
        line += std::string(i > 1 ? "|" : "") + argv[i];
    Journal(line);

    bool goOn = OsPatchUpdateExe();
    Journal(std::string("update ") + (goOn ? "1 " : "0 ") + name);
    if (!goOn)
        return 0;

    std::vector<uint8_t> image;
    const std::string pending = s_dir + "/pending.img";
    if (ReadFile(pending, &image, &why) && why) {
        // Something is there, and it is no image (a folder, say).
        Journal(std::string("log pending.img: ") + why);
        Journal("refused " + name);
        return 3;
    }
    if (!why) {
        std::remove(pending.c_str());
        Journal("apply " + name);
        bool started = OsPatchApply(image.data(), uint32_t(image.size()), nullptr, false);
        Journal((started ? "started " : "refused ") + name);
        return started ? 0 : 3;
    }
    Journal("done " + name);
    return 0;
}
