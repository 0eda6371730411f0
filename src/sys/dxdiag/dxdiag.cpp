/*
 * Serves display adapter properties through a tree of handles, walked from SysDxDiagOpen through
 * SysDxDiagGetChildContainer to SysDxDiagGetProp. A handle stores only its level and an adapter
 * index, and has no link to its parent, so handles can be closed in any order. Names and values
 * are looked up in the Direct3D configuration on each call, so a changed configuration shows
 * through handles that are already open.
 */
#include "sys/dxdiag/dxdiag.h"

#include "sys/d3d9/d3d9_config.h"

#include <cstring>
#include <string>

// root: the tree's top; devices: "DxDiag_DisplayDevices"; device: one
// display device.
struct SysDxDiagContainerTag {
    enum Level { ROOT, DEVICES, DEVICE } level;
    // The adapter's index at level DEVICE; 0 and unread at the other two.
    uint32_t device;
};

namespace {

// Both texts must end together: "1" against "10" leaves the loop with a "0" over and fails.
bool Same(const char16_t* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (*a != char16_t(uint8_t(*b)))
            return false;
    return !*a && !*b;
}

// Cuts a long text to 127 units, which leaves room for the terminator.
void SetText(SysDxDiagValue* value, const char* text) {
    value->type = SYS_DXDIAG_TEXT;
    uint32_t i = 0;
    // The configuration's texts are ASCII.
    for (; text[i] && i + 1 < SYS_DXDIAG_TEXT_UNITS; ++i)
        value->text[i] = char16_t(uint8_t(text[i]));
    value->text[i] = 0;
}

}   // namespace

SysHResult SysDxDiagOpen(uint32_t headerVersion, bool allowWhqlChecks, SysDxDiagContainer* root) {
    (void)allowWhqlChecks;
    if (!root)
        return SYS_DXDIAG_E_INVALIDARG;
    *root = nullptr;
    if (headerVersion != SYS_DXDIAG_HEADER_VERSION)
        return SYS_DXDIAG_E_INVALIDARG;
    *root = new SysDxDiagContainerTag{SysDxDiagContainerTag::ROOT, 0};
    return SYS_DXDIAG_OK;
}

SysHResult SysDxDiagGetChildContainer(SysDxDiagContainer parent, const char16_t* name, SysDxDiagContainer* child) {
    if (!child)
        return SYS_DXDIAG_E_INVALIDARG;
    *child = nullptr;
    if (!parent || !name)
        return SYS_DXDIAG_E_INVALIDARG;
    if (parent->level == SysDxDiagContainerTag::ROOT && Same(name, "DxDiag_DisplayDevices")) {
        *child = new SysDxDiagContainerTag{SysDxDiagContainerTag::DEVICES, 0};
        return SYS_DXDIAG_OK;
    }
    if (parent->level == SysDxDiagContainerTag::DEVICES) {
        const uint32_t count = SysD3d9GetConfig().adapterCount;
        // Only the plain decimal form matches: "0" is found, "00" is not.
        for (uint32_t i = 0; i < count; ++i)
            if (Same(name, std::to_string(i).c_str())) {
                *child = new SysDxDiagContainerTag{SysDxDiagContainerTag::DEVICE, i};
                return SYS_DXDIAG_OK;
            }
    }
    return SYS_DXDIAG_E_INVALIDARG;
}

SysHResult SysDxDiagGetProp(SysDxDiagContainer container, const char16_t* name, SysDxDiagValue* value) {
    if (!container || !name || !value || container->level != SysDxDiagContainerTag::DEVICE)
        return SYS_DXDIAG_E_INVALIDARG;
    const SysD3d9Config& config = SysD3d9GetConfig();
    // Checked again because the configuration may have fewer adapters now than when the handle was
    // made.
    if (container->device >= config.adapterCount)
        return SYS_DXDIAG_E_INVALIDARG;
    const SysD3d9AdapterIdentifier& id = config.adapters[container->device].identifier;
    // From here on a failure leaves the value cleared, with type SYS_DXDIAG_EMPTY; the earlier
    // ones leave it untouched.
    std::memset(value, 0, sizeof(*value));
    if (Same(name, "szDisplayMemoryEnglish")) {
        // An empty configured text: the provider has no such property.
        if (!config.displayMemoryText[0])
            return SYS_DXDIAG_E_INVALIDARG;
        // One byte longer than the field, so the copy is terminated even when the field is full.
        char text[sizeof(config.displayMemoryText) + 1] = {};
        std::memcpy(text, config.displayMemoryText, sizeof(config.displayMemoryText));
        SetText(value, text);
    } else if (Same(name, "szDescription")) {
        char text[sizeof(id.Description) + 1] = {};
        std::memcpy(text, id.Description, sizeof(id.Description));
        SetText(value, text);
    } else if (Same(name, "dwVendorId")) {
        value->type = SYS_DXDIAG_UINT32;
        value->number = id.VendorId;
    } else if (Same(name, "dwDeviceId")) {
        value->type = SYS_DXDIAG_UINT32;
        value->number = id.DeviceId;
    } else {
        return SYS_DXDIAG_E_INVALIDARG;
    }
    return SYS_DXDIAG_OK;
}

// Null is accepted, as delete ignores it.
void SysDxDiagClose(SysDxDiagContainer container) { delete container; }
