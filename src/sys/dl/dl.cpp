#include "sys/dl/dl.h"

#include <deque>
#include <mutex>
#include <string>

struct SysModuleTag {
    std::string name;
    const SysDlExport* exports;
    uint32_t count;
    bool present;
    uint32_t loads;
};

namespace {

std::mutex s_lock;

// A deque keeps every entry where it is: handles stay valid for the run.
std::deque<SysModuleTag>& Libraries() {
    static std::deque<SysModuleTag> s_libraries;
    return s_libraries;
}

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
    if (SysModuleTag* known = Find(fileName)) {
        known->exports = exports;
        known->count = count;
        return;
    }
    Libraries().push_back(SysModuleTag{fileName, exports, count, true, 0});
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
    for (uint32_t i = 0; i < module->count; ++i)
        if (std::string(module->exports[i].name) == name)
            return module->exports[i].proc;
    return nullptr;
}

bool SysFreeLibrary(SysModule module) {
    if (!module)
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    if (!module->loads)
        return false;
    --module->loads;
    return true;
}

uint32_t SysDlLoadCount(const char* fileName) {
    std::lock_guard<std::mutex> hold(s_lock);
    SysModuleTag* library = Find(fileName);
    return library ? library->loads : 0;
}
