// Devices on the recording back end, for the front end's tests.
#pragma once

#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/device/grqueue.h"
#include "engine/gr/record/grrecord.h"
#include "testing/zv_test.h"

#include <vector>

class GrDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { GrRecordReset(); }
    void TearDown() override {
        GrRecordSetHook(nullptr);
        // Newest first, so that the next test's devices get ids from 1 again.
        while (!m_devices.empty()) {
            m_devices.back()->Release();
            m_devices.pop_back();
        }
    }

    // A device whose back-end context exists (command 12 sent and flushed)
    // unless withContext is false.
    CGrDeviceBase* MakeDevice(uint32_t interfaceId = GR_INTERFACE_DX9, bool withContext = true) {
        auto* device = new CGrDeviceBase(interfaceId);
        device->AddRef();
        m_devices.push_back(device);
        if (withContext) {
            auto* create = IGrDeviceAppendPacket<DdiCmdCreateContext>(device->Id());
            create->accessors.Set(IGrDdiGetAccessors());
            device->Flush();
        }
        GrRecordClearLog();
        return device;
    }
    void DestroyDevice(CGrDeviceBase* device) {
        std::erase(m_devices, device);
        device->Release();
    }

    std::vector<CGrDeviceBase*> m_devices;
};
