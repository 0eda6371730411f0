// The fixture of the tests that animate and link model instances: the
// graphics front end on its recording back end, the model caches emptied
// before and after, and instances built from a skeleton the test makes.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/mdlbuild_testing.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmodel.h"
#include "engine/model/mdlseq.h"
#include "testing/zv_test.h"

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
    static CModel* Of(HModel h) { return static_cast<CModel*>(HandleGetObject(h, MODEL_HANDLE_TAG)); }
};
