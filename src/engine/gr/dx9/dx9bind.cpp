#include "engine/gr/dx9/dx9bind.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9enum.h"
#include "sys/dl/dl.h"

#include <cstdio>

namespace {

struct Loader {
    SysModule module;
    SysD3d9* d3d;
    uint32_t m_refCount;
};

Loader s_loader;

// What is missing stays missing until the next try; what was loaded stays.
// The platform's loader may raise an exception inside a broken driver, which
// the program survives by forgetting the library; here nothing raises one,
// so only the failure returns remain.
bool Load() {
    if (s_loader.d3d)
        return true;
    if (!s_loader.module)
        s_loader.module = SysLoadLibrary("d3d9.dll");
    if (!s_loader.module)
        return false;
    auto create = reinterpret_cast<SysDirect3DCreate9Proc>(SysGetProcAddress(s_loader.module, "Direct3DCreate9"));
    if (!create)
        return false;
    s_loader.d3d = create(SYS_D3D_SDK_VERSION);
    if (!s_loader.d3d)
        return false;
    Dx9EnumBuild(s_loader.d3d);
    return true;
}

}  // namespace

uint32_t Dx9D3dAcquire() {
    ++s_loader.m_refCount;
    return Load() ? 1 : 0;
}

void Dx9D3dRelease() {
    ASSERT(s_loader.m_refCount);
    if (--s_loader.m_refCount)
        return;
    Dx9EnumFree();
    if (s_loader.d3d) {
        s_loader.d3d->Release();
        s_loader.d3d = nullptr;
    }
    if (s_loader.module) {
        SysFreeLibrary(s_loader.module);
        s_loader.module = nullptr;
    }
}

SysD3d9* Dx9D3dGet() { return Load() ? s_loader.d3d : nullptr; }

SysD3d9* Dx9D3dLoaded() { return s_loader.d3d; }

uint32_t Dx9D3dRefCount() { return s_loader.m_refCount; }

void Dx9CheckResult(SysHResult result, const char* file, int line) {
    if (!SysD3d9Failed(result))
        return;
    // The text outlives the call: the handler of a test keeps a copy, the
    // product's ends the process.
    static char s_text[64];
    std::snprintf(s_text, sizeof s_text, "!FAILED(result), result = 0x%x", uint32_t(result));
    ErrorAssert(s_text, file, line);
}
