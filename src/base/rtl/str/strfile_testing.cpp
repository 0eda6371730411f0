/*
 * Keeps files as byte strings in a map and serves them through the StrFileOps calls, so that code
 * working on text files can run without a disk. Installing clears the files and saves the previous
 * table, which uninstalling puts back. A handle holds a path and a mode, not the content, which is
 * looked up at each lock or write. The map, the failing path and the count of open files are
 * shared by the handles, with no locking.
 */
#include "base/rtl/str/strfile_testing.h"

#include "base/rtl/str/str.h"
#include "base/rtl/str/strfile.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

struct FakeFile {
    std::u16string path;
    bool write;
    unsigned char* locked = nullptr;  // the text handed out, + 2 zero bytes, in a block of that size
};

std::map<std::u16string, std::string> s_files;
std::u16string s_failWrites;
const StrFileOps* s_previous;
int s_open;

void* Open(const char16_t* path, bool write) {
    std::u16string key(path);
    // Only reading needs the file to exist; opening for writing does not itself create an entry.
    if (!write && !s_files.count(key))
        return nullptr;
    ++s_open;
    return new FakeFile{key, write, {}};
}

void* OpenRead(const char16_t* path) { return Open(path, false); }
void* OpenWrite(const char16_t* path) { return Open(path, true); }

const char16_t* LockText(void* handle, unsigned* bytes) {
    FakeFile* file = static_cast<FakeFile*>(handle);
    const std::string& data = s_files[file->path];
    std::vector<unsigned char> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    // The bytes FF FE are the mark in little-endian order, which is handed out unchanged and so
    // read natively on a little-endian machine.
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        out.assign(p, p + n);
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        out.assign(p, p + n);
        // Only whole pairs are swapped; the last byte of an odd length stays as it is.
        for (size_t i = 0; i + 1 < n; i += 2)
            std::swap(out[i], out[i + 1]);
    } else {
        // UTF-8 never widens to more units than it has bytes, so n + 2 units hold the mark, the
        // text and a terminator.
        std::vector<char16_t> wide(n + 2);
        wide[0] = STR_FILE_BOM;
        unsigned units = StrFromUtf8(wide.data() + 1, data.c_str(), unsigned(n + 1)) + 1;
        out.resize(units * 2);
        std::memcpy(out.data(), wide.data(), units * 2);
    }
    *bytes = unsigned(out.size());
    // Added after the size was taken, so *bytes does not count them.
    out.push_back(0);
    out.push_back(0);
    // Exactly the text and its two zero bytes, so that a read past them is
    // seen by the address checker.
    delete[] file->locked;
    file->locked = new unsigned char[out.size()];
    std::memcpy(file->locked, out.data(), out.size());
    return reinterpret_cast<const char16_t*>(file->locked);
}

void Unlock(void* handle, const char16_t*) {
    FakeFile* file = static_cast<FakeFile*>(handle);
    delete[] file->locked;
    file->locked = nullptr;
}

bool Write(void* handle, const void* data, unsigned bytes) {
    FakeFile* file = static_cast<FakeFile*>(handle);
    // A handle opened for reading refuses writes whatever its path.
    if (!file->write || (!s_failWrites.empty() && file->path == s_failWrites))
        return false;
    s_files[file->path].assign(static_cast<const char*>(data), bytes);
    return true;
}

void Close(void* handle) {
    --s_open;
    FakeFile* file = static_cast<FakeFile*>(handle);
    // Frees the text of a handle closed while still locked; after Unlock the pointer is null and
    // nothing happens.
    delete[] file->locked;
    delete file;
}

const StrFileOps s_fakeOps = {OpenRead, OpenWrite, LockText, Unlock, Write, Close};

}  // namespace

void StrFileFakeInstall() {
    s_files.clear();
    s_failWrites.clear();
    s_previous = StrFileSetOps(&s_fakeOps);
}

void StrFileFakeUninstall() { StrFileSetOps(s_previous); }

void StrFileFakeSet(const std::u16string& path, const std::string& bytes) { s_files[path] = bytes; }
void StrFileFakeRemove(const std::u16string& path) { s_files.erase(path); }

bool StrFileFakeGet(const std::u16string& path, std::string* bytes) {
    auto it = s_files.find(path);
    if (it == s_files.end())
        return false;
    *bytes = it->second;
    return true;
}

void StrFileFakeFailWrites(const std::u16string& path) { s_failWrites = path; }
int StrFileFakeOpenCount() { return s_open; }
