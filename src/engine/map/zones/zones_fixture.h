// The ground cover's test fixture: the recording model engine, a device of
// the recording graphics back end, and helpers that bloat and load a
// Stripped chunk written by the payload writer.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/zones/zntypes.h"
#include "engine/map/zones/znwrite_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Gives each test a fresh recording device, test models and a path from a described chunk to
// loaded zones. Load runs Bloat, which writes the Stripped payload and converts it, and then
// LoadBloated, which builds the zones from the result. The two steps share m_names: Bloat sets it
// and LoadBloated passes it on, so a payload has to be loaded before another chunk with different
// models is bloated. TearDown destroys whatever m_zones holds, and a test that makes further zones
// destroys those itself.
class ZonesFixture : public ::testing::Test {
public:
    void SetUp() override {
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
        PropsTestModelsBegin();
        ZonesSetDetail(1);
        ZonesSetCardLoader(NoCards);
    }
    void TearDown() override {
        // The zones go before the count of live models below, which would otherwise include the
        // models they still hold.
        if (m_zones)
            ZonesDestroy(m_zones);
        m_zones = nullptr;
        EXPECT_EQ(PropsTestLiveModels(), 0u);
        PropsTestModelsEnd();
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        GrTestReset();
        // The detail factor and the card loader are global, so they are put back for whichever
        // test runs next.
        ZonesSetDetail(1);
        ZonesSetCardLoader(nullptr);
    }

    // A card loader that finds no card model: every card is the built-in quad.
    static void NoCards(uint32_t count, const char16_t* const*, HGrGeoset* geosets, uint32_t* textureCount,
                        uint32_t* textureIndices, HGrTexture* textures, uint32_t* clusterFlags) {
        *textureCount = 0;
        for (uint32_t i = 0; i < count; ++i) {
            geosets[i] = nullptr;
            textureIndices[i] = 0;
            textures[i] = nullptr;
            clusterFlags[i] = 0;
        }
    }

    static std::u16string Name(uint32_t k) { return PropsTestArchiveName(0x2000 + k); }

    std::vector<uint8_t> Bloat(const ZonesTestChunk& chunk) {
        m_names = PropsTestNames(ZonesTestModelNames(chunk));
        const std::vector<uint8_t> stripped = ZonesWriteStripped(chunk);
        TArray<uint8_t> out(1024);
        if (!ZonesBloat(m_rect, MAP_TYPE_CLIENT, uint32_t(stripped.size()), stripped.data(), m_names.c_str(), &out))
            return {};
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    }
    Zones* LoadBloated(const std::vector<uint8_t>& bloated) {
        // Bloat reports failure as an empty payload; here that becomes null, and Load turns it
        // into false.
        if (bloated.empty())
            return nullptr;
        return ZonesLoad(m_rect, MAP_TYPE_CLIENT, uint32_t(bloated.size()), bloated.data(), m_names.c_str());
    }
    bool Load(const ZonesTestChunk& chunk) {
        m_zones = LoadBloated(Bloat(chunk));
        return m_zones != nullptr;
    }

    // A one-layer definition of models Name(first)..
    static ZonesTestDef Def(uint32_t id, float spacing, uint8_t pattern, float density, uint32_t models,
                            uint32_t first = 0) {
        ZonesTestDef d;
        d.id = id;
        // Only the last digit of the id enters the name, so ids 1 and 11 would both be called
        // def1.
        d.name = u"def" + std::u16string(1, char16_t(u'0' + id % 10));
        ZonesTestLayer l;
        l.spacing = spacing;
        l.pattern = pattern;
        l.density = density;
        // The first value rises in equal steps and ends at 1: three models get 1/3, 2/3 and 1.
        for (uint32_t m = 0; m < models; ++m)
            l.models.push_back({float(m + 1) / float(models), 0, Name(first + m)});
        d.layers.push_back(l);
        return d;
    }
    // Needs x0 < x1 and y0 < y1, as swapping one pair would reverse the winding.
    static ZonesTestZone Square(uint32_t defId, float x0, float y0, float x1, float y1, uint8_t seed = 7) {
        ZonesTestZone z;
        z.defId = defId;
        z.seed = seed;
        z.altitude = 0;
        // Zones run clockwise (x east, y north): their inside is on the
        // front of every edge.
        z.vertices = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        return z;
    }

    HGrDevice m_device = nullptr;
    Zones* m_zones = nullptr;
    // 12288 is 64 coverage cells of 192, or 128 level-0 cells of 96, so the map ends on a cell
    // border.
    CRect m_rect = {0, 0, 12288, 12288};
    std::u16string m_names;
};
