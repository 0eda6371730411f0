// The readers of graphics models that cloth and clouds use.
#include "engine/gr/effects/grclothmodel.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/device/grid.h"

namespace {
// Holds the one installed table of model readers and turns model handles into checked objects. A
// cloth step asks for both and does nothing when either is null.
const GrModelReader* s_reader = nullptr;
}

void IGrModelReaderSet(const GrModelReader* reader) { s_reader = reader; }
const GrModelReader* IGrModelReaderGet() { return s_reader; }

CRefObject* IGrModelReaderResolve(HGrModel model) {
    if (!model)
        return nullptr;
    auto* ptr = dynamic_cast<CGrIdObject*>(HandleGetObject(model, HandleTag("grmd")));
    // A live handle to another kind of object fails here or at the id type below; it does not
    // return null.
    ASSERT_MSG(ptr, "ptr");
    if (ptr->IdType() != DDI_ID_MODEL) {
        LogMsg(LOG_SEVERITY_ERROR, "Unexpected type on id object.  Expected %u, got %u.\n", DDI_ID_MODEL,
               ptr->IdType());
        ASSERT_MSG(ptr->IdType() == DDI_ID_MODEL, "ptr->m_type == type");
    }
    return ptr;
}
