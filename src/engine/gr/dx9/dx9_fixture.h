// The back end's tests: the graphics stand-in's recording back end with a
// configuration of the test's, the scripted front end, and packets built
// from the protocol's records and sent through the entry.
#pragma once

#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9_testing.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9enum.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/d3d9_record.h"
#include "sys/d3d9/d3d9_testing.h"
#include "sys/ddraw/ddraw.h"
#include "sys/dl/dl.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/user/user.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

// The fake front end's slots the device tests look at.
constexpr uint32_t SLOT_DRIVER_ERROR = 1;
constexpr uint32_t SLOT_SET_MODE_METRIC = 7;
constexpr uint32_t SLOT_NOTIFY_RESET = 9;
// Every update flag the front end raises when it sets a mode.
constexpr uint32_t EVERY_BIT = 0xfffff & ~0x80000u;

// A run of packets as the front end hands it over.
class Dx9Packets {
public:
    template <class P>
    Dx9Packets& Add(P packet, uint32_t extraBytes = 0) {
        packet.header = {uint32_t(sizeof(P)) + extraBytes, P::TYPE};
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(P) + extraBytes);
        std::memcpy(m_bytes.data() + at, &packet, sizeof(P));
        return *this;
    }
    // Raw words, for packets the records cannot make.
    Dx9Packets& Words(std::initializer_list<uint32_t> words) {
        for (uint32_t word : words) {
            const size_t at = m_bytes.size();
            m_bytes.resize(at + 4);
            std::memcpy(m_bytes.data() + at, &word, 4);
        }
        return *this;
    }
    uint32_t Send(uint32_t context) const { return Dx9DdiProcess(context, uint32_t(m_bytes.size()), m_bytes.data()); }
    uint32_t Bytes() const { return uint32_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

class Dx9Test : public ::testing::Test {
protected:
    void SetUp() override {
        SysD3d9DefaultConfig(&m_config);
        Start();
    }
    void TearDown() override {
        for (uint32_t id = 0; id < 64; ++id)
            if (Dx9Context* context = Dx9ContextGet(id))
                Dx9Packets().Add(DdiCmdDestroyContext{}).Send(context->id);
        Unload();
        EXPECT_EQ(Dx9D3dRefCount(), 0u);
        SysSetOsVersion(nullptr);
        SysD3d9UseBackend("null");
    }

    // Starts over with m_config: Direct3D unloaded, its list and the video
    // memory forgotten, DirectDraw there.
    void Start() {
        Unload();
        SysD3d9TestingStart(&m_config);
        SysDdrawRegisterLibrary();
        SysDlSetPresent("ddraw.dll", true);
        // The game window looks the monitor functions up.
        SysUserRegisterLibrary();
        SysDlSetPresent("user32.dll", true);
        Dx9EnumForgetVideoMemory();
        Dx9FakeFrontEndReset();
    }
    // An enumeration loads Direct3D without a reference; a reference taken
    // and given back unloads it.
    static void Unload() {
        if (Dx9D3dLoaded() && !Dx9D3dRefCount()) {
            Dx9D3dAcquire();
            Dx9D3dRelease();
        }
    }

    uint32_t Create(uint32_t context, uint32_t adapter = 0) {
        DdiCmdCreateContext create{};
        create.adapter = adapter;
        create.accessors.Set(Dx9FakeFrontEndTable());
        return Dx9Packets().Add(create).Send(context);
    }
    uint32_t Destroy(uint32_t context) { return Dx9Packets().Add(DdiCmdDestroyContext{}).Send(context); }
    // A context whose device is made in the mode and size asked for by the
    // front end's first update; the update's result.
    uint32_t MakeContext(uint32_t context, uint32_t mode, uint32_t width, uint32_t height) {
        EXPECT_EQ(Create(context), DDI_RESULT_OK);
        Dx9FakeFrontEndSetMode(mode);
        Dx9FakeFrontEndSetMetric(10, width);
        Dx9FakeFrontEndSetMetric(11, height);
        DdiCmdApplySettings update{};
        update.changeMask = EVERY_BIT;
        return Dx9Packets().Add(update).Send(context);
    }

    // The adapter config of a hardware adapter with these identifiers.
    SysD3d9AdapterConfig& Adapter(uint32_t index = 0) { return m_config.adapters[index]; }
    void SetIdentity(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t index = 0) {
        Adapter(index).identifier.VendorId = vendorId;
        Adapter(index).identifier.DeviceId = deviceId;
        Adapter(index).identifier.DriverVersion = driverVersion;
    }

    SysD3d9Config m_config;
};
