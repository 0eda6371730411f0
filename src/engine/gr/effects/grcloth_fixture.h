// A stand-in graphics model for the tests and benchmarks of cloth and
// clouds: a DDI type-5 object behind a 'grmd' handle whose palette,
// transforms, stamp and submodel geometry the test sets, with the model
// readers installed over it (and the ones before put back after it).
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/transform/grmatrix.h"

#include <vector>

class CGrTestModel : public CGrIdObject {
public:
    CGrTestModel() : CGrIdObject(DDI_ID_MODEL) {}
    uint32_t m_stamp = 0;
    std::vector<GrMatrix> m_palette;              // every submodel's
    std::vector<GrMatrix> m_transforms;           // by world index
    std::vector<CGrIdObject*> m_geometry;         // per submodel (one to start), not held
};

inline const GrModelReader* GrTestModelReader() {
    static const GrModelReader s_reader = {
        [](CRefObject* m) { return static_cast<CGrTestModel*>(m)->m_stamp; },
        [](CRefObject* m) { return uint32_t(static_cast<CGrTestModel*>(m)->m_geometry.size()); },
        [](CRefObject* m, uint32_t, uint32_t* count, const GrMatrix** transforms) {
            auto* model = static_cast<CGrTestModel*>(m);
            *count = uint32_t(model->m_palette.size());
            *transforms = model->m_palette.data();
        },
        [](CRefObject* m, uint32_t submodel) { return static_cast<CGrTestModel*>(m)->m_geometry[submodel]; },
        [](CRefObject* m, uint32_t index) -> const GrMatrix* {
            auto* model = static_cast<CGrTestModel*>(m);
            return index < model->m_transforms.size() ? &model->m_transforms[index] : nullptr;
        },
    };
    return &s_reader;
}

// The model and its handle; the handle holds the one reference.
struct GrTestModel {
    CGrTestModel* object;
    HGrModel handle;

    const GrModelReader* previous = IGrModelReaderGet();

    GrTestModel() : object(new CGrTestModel) {
        object->AddRef();
        handle = HandleCreate(object, "HGrModel", HandleTag("grmd"), nullptr, nullptr);
        object->Release();
        IGrModelReaderSet(GrTestModelReader());
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        object->m_palette.assign(1, identity);
        object->m_transforms.assign(1, identity);
        object->m_geometry.assign(1, nullptr);
    }
    ~GrTestModel() {
        HandleClose(handle);
        IGrModelReaderSet(previous);
    }
    GrTestModel(const GrTestModel&) = delete;
    GrTestModel& operator=(const GrTestModel&) = delete;
};
