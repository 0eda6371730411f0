// Model materials on the graphics front end and the recording back end
// under it, for the material tests: a device whose capabilities a test
// chooses, geometries whose textures are solid colours, and sets taken for
// a made-up instance.
#pragma once

#include "engine/gr/device/grdevice.h"
#include "engine/gr/materials/grmaterial_fixture.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/writer/mdleffects_testing.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlmtl.h"
#include "engine/model/materials/mdlmtlbuild.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/file/mdlrecord.h"
#include "sys/env/env_testing.h"

#include <string>
#include <vector>

// Materials on the real front end and the recording back end, with a
// device whose capabilities (metric 19) a test chooses.
class ModelMtlTest : public GrMaterialTest {
protected:
    void SetUp() override {
        GrMaterialTest::SetUp();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
        GrDeviceGetMetric(m_gr, GR_METRIC_CAPS);   // sends the settings
        SetCaps(0);
        m_file = MmetTestPath(m_dir + "/chars/x.mdl");
        ModelTexInit();
    }
    void TearDown() override {
        ModelSetTexMode(0);
        for (CMdlGeometryRecord* geom : m_geoms)
            delete geom;
        m_geoms.clear();
        ModelTexShutdown();
        ModelEffectsSetFiles(0, nullptr);
        GrDeviceFlush(m_gr);
        for (HHandle handle : m_handles)
            HandleClose(handle);
        m_handles.clear();
        HandleClose(m_gr);
        GrMaterialTest::TearDown();
    }
    void SetCaps(uint32_t caps) { IGrDeviceSetModeMetric(IGrDeviceGet(m_gr)->Id(), 2, GR_METRIC_CAPS, caps, 0); }

    struct Layer {
        uint32_t texOp;
        uint32_t texFlags = 0;
        uint8_t path = 0;
        uint8_t mode = MDL_MODE_NO_BLIT;
        int32_t texArray = 0;
    };
    // A geometry of three texture paths, whose base textures are solid
    // colours the test holds, and the layered materials given.
    // The record is named m_file.
    CMdlGeometryRecord* Geometry(const std::vector<std::vector<Layer>>& materials, uint32_t pixelShaderId = 0,
                                 uint32_t sortMode = 0) {
        CMdlGeometryRecord* record = MdlGeometryRecordCreate(m_file.c_str());
        m_geoms.push_back(record);
        CModelGeometry* geom = &record->m_geom;
        geom->texturePaths.strings = {u"a.tex", u"b.tex", u"c.tex"};
        for (uint32_t colour : {0xFF102030u, 0xFF405060u, 0xFF708090u})
            geom->m_baseTexs.push_back(GrTextureCreateShared(Texture(colour)));
        for (const std::vector<Layer>& layers : materials) {
            CModelLayeredMtl mtl{};
            mtl.renderFlags = 0x80;
            mtl.sortMode = sortMode;
            mtl.pixelShaderId = uint8_t(pixelShaderId);
            mtl.shaderCount = uint8_t(layers.size());
            mtl.firstLayer = uint32_t(geom->m_layers.size());
            geom->m_layeredMtls.push_back(mtl);
            for (const Layer& l : layers)
                geom->m_layers.push_back({l.texFlags, l.texArray, 0, l.texOp, l.path, l.mode});
        }
        return record;
    }
    ModelMtlLayerSet Layers(const CMdlGeometryRecord* record, uint32_t mtl = 0) {
        const CModelGeometry& geom = record->m_geom;
        ModelMtlLayerSet set;
        const CModelLayeredMtl& m = geom.m_layeredMtls[mtl];
        set.count = m.shaderCount;
        for (uint32_t i = 0; i < set.count; ++i) {
            const CModelLayer& l = geom.m_layers[m.firstLayer + i];
            set.textures[i] = l.texPathIndex < 3 ? geom.m_baseTexs[l.texPathIndex] : ModelBuiltinTex(MODEL_TEX_MISSING);
            set.texOps[i] = l.texOp;
            set.texFlags[i] = l.texFlags;
            set.texArray[i] = l.texArray;
        }
        return set;
    }
    // The set of the key for an instance with these flags, held in slot.
    ModelMtlSet* Acquire(CMdlGeometryRecord* geom, uint32_t key, ModelMtlSet** slot, uint32_t* flags,
                         const HGrTexture* blits = nullptr) {
        static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
        ModelMtlSetAcquire(geom, key, blits ? blits : s_none, 4, slot, flags);
        return *slot;
    }
    static const CIGrMaterial* Object(HGrMaterial material) { return IGrMaterialFromHandle(material); }

    HGrDevice m_gr = nullptr;
    std::u16string m_file;
    std::vector<CMdlGeometryRecord*> m_geoms;
    LogCapture m_log;
    SysEnvOverride m_env;
};
