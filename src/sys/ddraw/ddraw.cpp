/*
 * Answers video memory queries from the configured numbers rather than from a real device. A
 * caller finds the create function through the registered library, gets an object holding one
 * reference, asks it for the version-7 interface and queries that. Both interfaces share one
 * count, so the object lives until each reference is released through either.
 */
#include "sys/ddraw/ddraw.h"

#include "core/error/error.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/dl/dl.h"

#include <algorithm>

namespace {

// One object plays both interfaces; the count is shared, as the
// platform's is for interfaces of one object.
class DirectDraw final : public SysDirectDraw, public SysDirectDraw7 {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        ASSERT_MSG(m_refs, "DirectDraw object released more often than referenced");
        // Kept in a local because m_refs is gone once the object deletes itself.
        const uint32_t left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    SysHResult QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return SYS_DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (iid != SYS_DD_IID_DIRECTDRAW7)
            return SYS_DDERR_NOINTERFACE;
        // The two bases sit at different addresses, so the cast must happen before the pointer
        // becomes void*.
        ++m_refs;
        *out = static_cast<SysDirectDraw7*>(this);
        return SYS_DD_OK;
    }
    SysHResult GetAvailableVidMem(const SysDdsCaps2* caps, uint32_t* total, uint32_t* free) override {
        if (!caps)
            return SYS_DDERR_INVALIDPARAMS;
        const uint32_t known = SYS_DDSCAPS_3DDEVICE | SYS_DDSCAPS_VIDEOMEMORY | SYS_DDSCAPS_LOCALVIDMEM |
                               SYS_DDSCAPS_NONLOCALVIDMEM;
        // An unknown bit refuses the whole query and leaves both outputs untouched.
        if (caps->dwCaps & ~known)
            return SYS_DDERR_INVALIDPARAMS;
        const SysD3d9Config& config = SysD3d9GetConfig();
        // The answer is 32-bit: cards with more report what fits.
        const bool nonLocal = caps->dwCaps & SYS_DDSCAPS_NONLOCALVIDMEM;
        const uint64_t all = nonLocal ? 0 : config.directDrawTotal;
        // Free memory never exceeds the total: 300 free of 256 reports 256. Non-local memory
        // reports 0 for both.
        const uint64_t left = nonLocal ? 0 : std::min(config.directDrawFree, config.directDrawTotal);
        if (total)
            *total = uint32_t(std::min<uint64_t>(all, 0xFFFFFFFFu));
        if (free)
            *free = uint32_t(std::min<uint64_t>(left, 0xFFFFFFFFu));
        return SYS_DD_OK;
    }

private:
    uint32_t m_refs = 1;
};

}   // namespace

SysHResult SysDirectDrawCreate(const void* driver, SysDirectDraw** out, void* outer) {
    // A refused call leaves *out as it was.
    if (!out || outer || driver)
        return SYS_DDERR_INVALIDPARAMS;
    *out = new DirectDraw;
    return SYS_DD_OK;
}

void SysDdrawRegisterLibrary() {
    static const SysDlExport s_exports[] = {
        {"DirectDrawCreate", reinterpret_cast<SysFarProc>(&SysDirectDrawCreate)},
    };
    // The last argument counts the table's entries and must grow with it.
    SysDlRegister("ddraw.dll", s_exports, 1);
}
