// Model handles and the small accessors and setters of the model API.
#include "engine/model/mdlapi.h"

#include "core/error/error.h"
#include "engine/model/mdlmodel.h"

// The engine's half of the link guard (model.h): in the file of the handle
// accessor, which every engine function on a model pulls into the program.
void ModelEngineLinkGuard() {}

CModel* ModelObject(HModel model) {
    auto* object = static_cast<CModel*>(HandleGetObject(model, MODEL_HANDLE_TAG));
    ASSERT_MSG(object, "iModel");
    return object;
}
