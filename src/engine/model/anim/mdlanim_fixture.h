// The fixture of the tests that animate and link model instances: the
// graphics front end on its recording back end, the model caches emptied
// before and after, and instances built from a skeleton the test makes.
#pragma once

#include "core/endian/endian.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/anim/mdlseq.h"
#include "testing/zv_test.h"

#include <bit>
#include <vector>

class MdlModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GrRegisterAll();
        ImgRegisterAll();
        ModelShutdown();
        IModelSeqDestroyFallbacks();
        IGrTransformResetAll();
    }
    void TearDown() override {
        ModelShutdown();
        IModelSeqDestroyFallbacks();
        EXPECT_EQ(MdlLiveModelCount(), 0u);
    }

    // A built instance of the minimal model's geometry (none: the
    // placeholder) and the skeleton, under the name.
    static HModel Create(const char16_t* name, const CModelSkeleton& skel, bool valid = true) {
        CModelFile file;
        MdlBuildMinimal(&file);
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(name);
        CMdlSkeletonRecord* record = MdlSkeletonRecordCreate(name);
        if (valid)
            geom->m_geom = file.geom;
        record->m_skel = skel;
        const GrVector3 at{0, 0, 0};
        return ModelCreateFromRecords(geom, record, &at, 0, nullptr);
    }
    // The minimal model's skeleton, to change.
    static CModelSkeleton MinimalSkeleton() {
        CModelFile file;
        MdlBuildMinimal(&file);
        return file.skel;
    }
    // Records of the minimal model's geometry and the skeleton in the model
    // cache under the name, for ModelCreate (and the spawn events that call
    // it) to find without a file. They wait on the unused list as a file's
    // records do once let go, so they go with the last model or the shutdown.
    static void Cache(const char16_t* name, const CModelSkeleton& skel) {
        CModelFile file;
        MdlBuildMinimal(&file);
        bool created = false;
        auto* geom = static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name, &created));
        auto* record = static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, name, &created));
        geom->m_geom = file.geom;
        record->m_skel = skel;
        for (CMdlFileRecord* r : {static_cast<CMdlFileRecord*>(geom), static_cast<CMdlFileRecord*>(record)}) {
            MdlRecordAddInstance(r);
            MdlRecordRelease(r, false);
        }
    }
    // Action points of the keys, point i at (i, 0, 0), all riding geo anim
    // 0 (whose flags count them).
    static void SetActionPoints(CModelSkeleton* skel, const std::vector<uint32_t>& keys) {
        skel->actionPointCount = uint32_t(keys.size());
        skel->actionPoints.assign(keys.size() * MDL_ACTION_POINT_BYTES, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            uint8_t* record = skel->actionPoints.data() + MDL_ACTION_POINT_BYTES * i;
            EndianStore32(record, keys[i]);
            EndianStore32(record + 4, std::bit_cast<uint32_t>(float(i)));
        }
        uint8_t* flags = skel->geoAnims.fixed.data() + 12;
        EndianStore32(flags, (EndianLoad32(flags) & ~(MDL_GEOANIM_ACTION_POINT_MASK << MDL_GEOANIM_ACTION_POINT_SHIFT)) |
                                 uint32_t(keys.size()) << MDL_GEOANIM_ACTION_POINT_SHIFT);
    }
    static CModel* Of(HModel h) { return static_cast<CModel*>(HandleGetObject(h, MODEL_HANDLE_TAG)); }
};
