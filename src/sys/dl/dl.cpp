/*
 * Keeps one process-wide list of modules under a single lock and hands out pointers to its entries
 * as handles. Start-up code registers export tables; a load then finds the entry by name and
 * raises its count, and a symbol lookup reads either the table or, for a module opened from disk,
 * the dynamic linker. Loading from disk goes through path checks first and ends in the same list,
 * so freeing and symbol lookup take either kind of handle. A library has to be registered before
 * the first load of its name.
 */
#include "sys/dl/dl.h"

#include "sys/fs/fs_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

struct SysModuleTag {
    std::string name;
    const SysDlExport* exports;
    uint32_t count;
    // Checked when loading; handles already given out keep working after it turns false.
    bool present;
    // Loads not yet freed; at zero the handle is refused for lookups and further frees.
    uint32_t loads;
    void* file = nullptr;   // a module loaded from disk
};

namespace {

// Guards the list and the fields of its entries. It is not recursive, so a function holding it
// must not call another one that locks.
std::mutex s_lock;

// A deque keeps every entry where it is: handles stay valid for the run.
std::deque<SysModuleTag>& Libraries() {
    static std::deque<SysModuleTag> s_libraries;
    return s_libraries;
}

// Folds A-Z alone, whatever the locale. The loop ends at the shorter text, and the last test then
// refuses a mere prefix: "a.dll" does not equal "a.dll2".
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

SysModuleTag* Find(const char* name) {
    for (SysModuleTag& library : Libraries())
        if (SameName(library.name, name))
            return &library;
    return nullptr;
}

}   // namespace

void SysDlRegister(const char* fileName, const SysDlExport* exports, uint32_t count) {
    std::lock_guard<std::mutex> hold(s_lock);
    // Registering again swaps the export table in place: the entry keeps its load count and
    // present flag, and handles already out see the new exports.
    if (SysModuleTag* known = Find(fileName)) {
        known->exports = exports;
        known->count = count;
        return;
    }
    Libraries().push_back(SysModuleTag{fileName, exports, count, true, 0, nullptr});
}

bool SysDlSetPresent(const char* fileName, bool present) {
    std::lock_guard<std::mutex> hold(s_lock);
    SysModuleTag* library = Find(fileName);
    if (!library)
        return false;
    library->present = present;
    return true;
}

SysModule SysLoadLibrary(const char* fileName) {
    if (!fileName)
        return nullptr;
    std::lock_guard<std::mutex> hold(s_lock);
    SysModuleTag* library = Find(fileName);
    if (!library || !library->present)
        return nullptr;
    ++library->loads;
    return library;
}

SysFarProc SysGetProcAddress(SysModule module, const char* name) {
    if (!module || !name)
        return nullptr;
    std::lock_guard<std::mutex> hold(s_lock);
    if (!module->loads)
        return nullptr;
    if (module->file)
        return reinterpret_cast<SysFarProc>(::dlsym(module->file, name));
    for (uint32_t i = 0; i < module->count; ++i)
        if (std::string(module->exports[i].name) == name)
            return module->exports[i].proc;
    return nullptr;
}

SysFarProc SysGetProcAddressOrdinal(SysModule module, uint32_t ordinal) {
    if (!module)
        return nullptr;
    {
        // Scoped so that s_lock is free again before SysGetProcAddress takes it; holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> hold(s_lock);
        if (module->file)
            return nullptr;
    }
    return SysGetProcAddress(module, ("#" + std::to_string(ordinal)).c_str());
}

bool SysFreeLibrary(SysModule module) {
    if (!module)
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    if (!module->loads)
        return false;
    // The last free closes a disk module and clears file. The entry stays listed with zero loads,
    // so a stale handle is refused, and loading that path again appends a new entry.
    if (!--module->loads && module->file) {
        ::dlclose(module->file);
        module->file = nullptr;
    }
    return true;
}

namespace {

std::string Narrow(const char16_t* path) {
    std::string out;
    for (; *path; ++path) {
        const char16_t c = *path;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether path lies inside root as text: root's components, then more,
// with no ".." anywhere.
bool TextInside(const std::string& path, std::string root) {
    while (!root.empty() && IsSeparator(root.back()))
        root.pop_back();
    // Needs a separator right after root and at least one character more: with root "C:\game",
    // "C:\gamex\a.so" fails at the x.
    if (path.size() <= root.size() + 1 || !IsSeparator(path[root.size()]))
        return false;
    for (size_t i = 0; i < root.size(); ++i) {
        char a = path[i], b = root[i];
        if (IsSeparator(a) && IsSeparator(b))
            continue;
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    size_t start = 0;
    // Runs one past the end so that the last component is tested too; "a..b" passes, as a
    // component must be exactly ".." to be refused.
    for (size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || IsSeparator(path[i])) {
            if (path.compare(start, i - start, "..") == 0)
                return false;
            start = i + 1;
        }
    return true;
}

}   // namespace

SysModule SysLoadLibraryFile(const char16_t* path, const char16_t* root, uint32_t* error) {
    uint32_t ignored = 0;
    if (!error)
        error = &ignored;
    *error = SYS_DL_NOT_FOUND;
    if (!path || !root || !*root)
        return nullptr;
    const std::string text = Narrow(path);
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (SysModuleTag* known = Find(text.c_str())) {
            if (!TextInside(text, Narrow(root))) {
                *error = SYS_DL_OUTSIDE;
                return nullptr;
            }
            if (!known->present)
                return nullptr;
            ++known->loads;
            *error = SYS_DL_OK;
            return known;
        }
    }
    char linuxPath[SYS_FS_LINUX_PATH_BYTES], linuxRoot[SYS_FS_LINUX_PATH_BYTES];
    if (SysFsPathToLinux(path, linuxPath) || SysFsPathToLinux(root, linuxRoot))
        return nullptr;
    char realRoot[PATH_MAX], realFolder[PATH_MAX], realPath[PATH_MAX];
    if (!::realpath(linuxRoot, realRoot))
        return nullptr;
    const size_t rootLength = std::strlen(realRoot);
    // The byte after the prefix must end the path or a component: for root "/opt/mod",
    // "/opt/mods/a.so" is refused. Root "/" already ends in the slash, hence its own case.
    auto inside = [&](const char* real) {
        return std::strncmp(real, realRoot, rootLength) == 0 &&
               (real[rootLength] == 0 || real[rootLength] == '/' || (rootLength == 1 && realRoot[0] == '/'));
    };
    // The folder first: one outside the root is refused for where it is,
    // whether the file is there or not.
    std::string folder(linuxPath);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : (slash ? folder.substr(0, slash) : "/");
    if (!::realpath(folder.c_str(), realFolder))
        return nullptr;
    if (!inside(realFolder)) {
        *error = SYS_DL_OUTSIDE;
        return nullptr;
    }
    if (!::realpath(linuxPath, realPath))
        return nullptr;
    if (!inside(realPath) || !std::strcmp(realPath, realRoot)) {
        *error = SYS_DL_OUTSIDE;
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here and not at a later call. s_lock is not held,
    // so the module's constructors may use this registry.
    void* file = ::dlopen(realPath, RTLD_NOW | RTLD_LOCAL);
    if (!file) {
        *error = SYS_DL_NOT_LOADABLE;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(s_lock);
    for (SysModuleTag& library : Libraries()) {
        if (library.file == file) {
            // dlopen counted it again: one count per load is enough.
            ::dlclose(file);
            ++library.loads;
            *error = SYS_DL_OK;
            return &library;
        }
    }
    // Starts with one load, the caller's. The prefix keeps it apart from libraries registered
    // under a plain path.
    Libraries().push_back(SysModuleTag{std::string("file:") + realPath, nullptr, 0, true, 1, file});
    *error = SYS_DL_OK;
    return &Libraries().back();
}

uint32_t SysDlLoadCount(const char* fileName) {
    std::lock_guard<std::mutex> hold(s_lock);
    SysModuleTag* library = Find(fileName);
    return library ? library->loads : 0;
}
