// The props' model calls on the model engine.
#include "engine/map/props/prmodelcalls.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/model.h"
#include "engine/model/post/mdlposttarget.h"

namespace {

HModel EngineDuplicate(HModel model) { return HandleDuplicate(model); }

void EngineClose(HModel model) { HandleClose(model); }

// ModelGetTexture takes a fourth argument the table's signature lacks; it is always null here.
void EngineGetTexture(HModel model, uint32_t blitId, HGrTexture* texture) {
    ModelGetTexture(model, blitId, texture, nullptr);
}

// The table has no slot for the model engine's fourth argument, so this wrapper fixes it at 0.
uint32_t EngineIntersect(HModel model, const GrVector3* origin, const GrVector3* direction, float* distance,
                         uint32_t* layer) {
    return ModelIntersectCollision(model, origin, direction, 0, distance, layer);
}

// Only a file of the archive is read: a name from map data never reaches
// the disk.
bool EngineReadCollision(const char16_t* fileName, PropsCollisionData* data) {
    if (!ExtractArchiveFileId(fileName) || !ArchiveFileExistsPath(nullptr, fileName))
        return false;
    uint32_t error = 0;
    HFile file = ModelOpenCollisionFile(fileName, &error);
    // True with nothing appended differs from the false above: a missing file fails the bloat, a
    // model without collision data does not.
    if (!file)
        return true;   // a model without collision data has no outline
    TArray<MdlCollisionRecord> outline(256), shapes(16);
    ModelReadCollision(file, nullptr, nullptr, &outline, &shapes);
    HandleClose(file);
    // Counts turn from records into bytes, so three vertices append 48. The cast relies on
    // MdlCollisionRecord being 16 bytes, the record size PropsCollisionData is read with.
    data->outline.Append(reinterpret_cast<const uint8_t*>(outline.Ptr()), outline.Count() * 16);
    data->shapes.Append(reinterpret_cast<const uint8_t*>(shapes.Ptr()), shapes.Count() * 16);
    return true;
}

// Filled by position, so the order must match the members of PropsModelCalls. Neighbours such as
// SetScale and SetViewDistance, or SetDisplayMode and SetDebugView, share a signature, and
// swapping them would still compile. ModelSetImpostorDistance serves SetViewDistance,
// ModelSetEffect SetDisplayMode and ModelSetColorMode SetDebugView.
constexpr PropsModelCalls ENGINE = {
    ModelCreate,
    EngineDuplicate,
    EngineClose,
    ModelSeqPlay,
    ModelAnimate,
    ModelSetFade,
    ModelSetLayer,
    ModelSetPositionUp,
    ModelSetScale,
    ModelSetImpostorDistance,
    ModelSetEffect,
    ModelSetColorMode,
    ModelGetBoundingCylinder,
    ModelGetFileFlags,
    EngineGetTexture,
    ModelUpdateBlitTexture,
    ModelSetBlitTexture,
    ModelGetCollisionHeight,
    EngineIntersect,
    ModelCollectCollision,
    EngineReadCollision,
    PostProcGetSceneTarget,
};

// PropsModel hands out this object's address, so a pointer obtained earlier sees the table
// installed later.
PropsModelCalls s_calls = ENGINE;

}  // namespace

const PropsModelCalls* PropsModel() { return &s_calls; }

void PropsModelSet(const PropsModelCalls* calls) { s_calls = calls ? *calls : ENGINE; }
