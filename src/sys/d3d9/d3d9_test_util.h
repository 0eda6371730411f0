// The fixture the graphics stand-in's tests share: the default profile on
// the recording back end, a windowed 64x32 device with D24S8.
#pragma once

#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/d3d9_record.h"
#include "sys/d3d9/d3d9_testing.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

class D3d9Test : public ::testing::Test {
public:
    static SysD3d9PresentParameters Windowed(uint32_t width = 64, uint32_t height = 32) {
        SysD3d9PresentParameters p = {};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
        p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
        p.Windowed = true;
        p.EnableAutoDepthStencil = true;
        p.AutoDepthStencilFormat = SYS_D3DFMT_D24S8;
        return p;
    }

protected:
    void SetUp() override {
        SysD3d9Config config;
        SysD3d9DefaultConfig(&config);
        Configure(config);
    }
    void TearDown() override {
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
        SysD3d9UseBackend("null");
    }
    // Starts over with this configuration and a new object (no device).
    void Configure(const SysD3d9Config& config) {
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
        m_device = nullptr;
        SysD3d9TestingStart(&config);
        m_d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
    }
    SysHResult MakeDevice(uint32_t flags = SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        SysD3d9PresentParameters p = Windowed();
        return m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, flags, &p, &m_device);
    }
    // The log's lines from mark on.
    std::vector<std::string> Since(size_t mark) { return SysD3d9LogLines({}, mark); }
    size_t Mark() const { return SysD3d9GetLog().size(); }

    SysD3d9* m_d3d = nullptr;
    SysD3d9Device* m_device = nullptr;
};
