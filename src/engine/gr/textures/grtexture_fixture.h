// Textures on the recording back end, for the texture layer's tests: a
// device with a back-end context, the image registries, a made-up image
// file format the tests write, and the file layer.
#pragma once

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/textures/grtexfile.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// "TXTR", format, width and height (16 bits each), level count, levels.
// Cube files ("CUBE") hold the six faces one after another.
inline bool GrTexTestProbe(const char* magic, const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                           uint32_t* levels) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (bytes < 10 || std::memcmp(p, magic, 4))
        return false;
    *format = p[4];
    *dims = {uint32_t(p[5] | p[6] << 8), uint32_t(p[7] | p[8] << 8)};
    *levels = p[9];
    return *format < GR_FORMATS && ImgCheckGeometry(*format, *dims, *levels);
}

inline bool GrTexTestReadLevels(const uint8_t** p, const uint8_t* end, uint32_t format, Coord2u dims,
                                uint32_t levels, void* const* bits) {
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        if (uint32_t(end - *p) < size)
            return false;
        std::memcpy(bits[level], *p, size);
        *p += size;
    }
    return true;
}

inline const ImgFileReader* GrTexTestReaders() {
    static const ImgFileReader s_readers[] = {{"TXTR",
                                               [](const void* d, uint32_t b, uint32_t* f, Coord2u* dims, uint32_t* l) {
                                                   return GrTexTestProbe("TXTR", d, b, f, dims, l);
                                               },
                                               [](const void* d, uint32_t b, uint32_t f, Coord2u dims, uint32_t l,
                                                  void* const* bits, uint32_t*) {
                                                   const uint8_t* p = static_cast<const uint8_t*>(d) + 10;
                                                   return GrTexTestReadLevels(&p, p - 10 + b, f, dims, l, bits);
                                               }}};
    return s_readers;
}

inline ImgCubeReader GrTexTestCubeReader() {
    return {[](const void* d, uint32_t b, uint32_t* f, Coord2u* dims, uint32_t* l) {
                return GrTexTestProbe("CUBE", d, b, f, dims, l);
            },
            [](const void* d, uint32_t b, uint32_t f, Coord2u dims, uint32_t l, void* const* const* faces) {
                const uint8_t* p = static_cast<const uint8_t*>(d) + 10;
                const uint8_t* end = p - 10 + b;
                for (uint32_t face = 0; face < 6; ++face)
                    if (!GrTexTestReadLevels(&p, end, f, dims, l, faces[face]))
                        return false;
                return true;
            }};
}

// Level l of face f is filled with fill + 16 f + l.
inline std::vector<uint8_t> GrTexTestFile(const char* magic, uint32_t format, Coord2u dims, uint32_t levels,
                                          uint8_t fill, uint32_t faces = 1) {
    std::vector<uint8_t> file(magic, magic + 4);
    file.insert(file.end(), {uint8_t(format), uint8_t(dims.x), uint8_t(dims.x >> 8), uint8_t(dims.y),
                             uint8_t(dims.y >> 8), uint8_t(levels)});
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level)
            file.insert(file.end(), ImgCalcFormatLevelSize(format, dims, level), uint8_t(fill + 16 * face + level));
    return file;
}

class GrTextureTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        ImgRegisterAll();
        GrTestingStartFileLayer();
        m_oldReaders = GrImageSetReaders(GrTexTestReaders(), 1, &m_oldReaderCount);
        m_oldCube = GrImageSetCubeReader(GrTexTestCubeReader());
        m_dir = ZvTestTempDir();
        GrTextureLimitModifications(1);
        IGrTextureResetModCounter();
        m_device = MakeDevice();
        GrRecordSetUploads(true);
        m_dataBefore = IGrTextureGetDataCount();
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleClose(handle);
        m_handles.clear();
        // Everything the test made is gone with its handles.
        EXPECT_EQ(IGrTextureGetDataCount(), m_dataBefore);
        GrImageSetReaders(m_oldReaders, m_oldReaderCount, nullptr);
        GrImageSetCubeReader(m_oldCube);
        GrDeviceTest::TearDown();
    }

    // The handle closes when the test ends.
    HHandle Keep(HHandle handle) {
        m_handles.push_back(handle);
        return handle;
    }
    void Close(HHandle handle) {
        std::erase(m_handles, handle);
        HandleClose(handle);
    }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    static CIGrTexture2dData* Data(HGrTexture texture) { return IGrTexture2dGetData(IGrTextureFromHandle(texture)); }

    // Waits until the file layer has read every file the texture's request
    // has open, so that a poll finds it finished.
    static void WaitRead(HGrTexture texture) {
        CIGrTextureFile* file = Data(texture)->m_file;
        while (file && file->m_file && !FileIsReady(file->m_file))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Sends the texture's id as a preload and flushes: the recording back
    // end uploads what it does not hold.
    void Upload(HGrTexture texture) {
        uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
        GrIdPreload(m_device->Id(), 1, &id, 1, 0);
        m_device->Flush();
    }

    void EndFrames(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            IGrTextureResetModCounter();
            GrTexturePollFiles();
            GrTextureCubePollFiles();
        }
    }

    CGrDeviceBase* m_device = nullptr;
    std::string m_dir;
    std::vector<HHandle> m_handles;
    uint32_t m_dataBefore = 0;
    const ImgFileReader* m_oldReaders = nullptr;
    uint32_t m_oldReaderCount = 0;
    ImgCubeReader m_oldCube{};
};
