// Building a prop's model the first time it is needed, its display mode,
// colour and callback, and its place in the partition.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/props/prtypes.h"
#include "engine/model/model.h"

#include <limits>

namespace {

// What the model engine's debug display shows in each view mode.
uint32_t DisplayMode(uint32_t visMode, uint32_t flags) {
    // Either flag is enough to blank mode 2. A prop with only PROP_FLAG_VIEW gets 2 in mode 0, but
    // 0 in modes 1 and 2.
    switch (visMode) {
        case 0: return (flags & PROP_FLAG_NO_OUTLINE) ? 0 : 2;
        case 1: return (flags & PROP_FLAG_VIEW) ? 0 : 1;
        case 2: return (flags & (PROP_FLAG_NO_OUTLINE | PROP_FLAG_VIEW)) ? 0 : 3;
        case 3: return 9;
        case 4: return 10;
        case 5: return 0;
        case 6: return 0;
        default: break;
    }
    ASSERT_MSG(false, "No valid case for switch variable 'props->visMode'");
    return 0;
}

// DisplayMode returns 0 for this mode and SetDebugView does the showing instead, so the value must
// match the case there.
constexpr uint32_t VIS_MODE_DEBUG_VIEW = 5;
constexpr uint32_t DEBUG_VIEW_PARTS = 2;
constexpr uint32_t PROP_MODEL_LAYER = 3;
constexpr uint32_t POST_TEXTURE_INDEX = 3;

// Positions in the texture array handed to Create, so each must stay below MODEL_NUM_TEX_BLITIDS.
constexpr uint32_t SLOT_PROP_TEXTURE = 3;
constexpr uint32_t SLOT_MAP_TEXTURE = 4;
constexpr uint32_t SLOT_POST_TEXTURE = 5;

// The blit texture a colour or callback works on: blit id 2, else 1.
HGrTexture BlitTexture(HModel model, uint32_t* blitId) {
    HGrTexture texture = nullptr;
    PropsModel()->GetTexture(model, 2, &texture);
    if (texture) {
        *blitId = 2;
        return texture;
    }
    // Id 1 is reported even when this lookup finds nothing, so a caller has to test the texture
    // and not the id.
    PropsModel()->GetTexture(model, 1, &texture);
    *blitId = 1;
    return texture;
}

// Names from map data open inside the archive only (the import kept
// archive paths alone).
HGrTexture OpenTexture(const std::u16string& name) {
    if (!ArchiveHasDefault())
        return nullptr;
    // The UTF-8 form of the name has to fit this buffer, whose size is passed on as the limit.
    char narrow[1024];
    StrToUtf8(narrow, name.c_str(), sizeof(narrow));
    return GrTextureCreateFromFile(narrow, 0);
}

}  // namespace

// Global props are left out of the partition here, whatever their radius.
void PropsPartitionPlace(Props* props, IProps::Prop* prop, float radius) {
    if (prop->flags & PROP_FLAG_GLOBAL)
        return;
    PartitionInsertCircle(&props->partition, prop, prop->position.x, prop->position.y, radius);
}

// previousMode matters only on leaving the debug view, which must then be switched off explicitly.
// PropsBuildModel passes the current mode for both, so a new model gets no needless reset.
void PropsApplyVisMode(const Props* props, IProps::Prop* prop, uint32_t previousMode) {
    PropsModel()->SetDisplayMode(prop->model, DisplayMode(props->visMode, prop->flags));
    if (props->visMode == VIS_MODE_DEBUG_VIEW)
        PropsModel()->SetDebugView(prop->model, DEBUG_VIEW_PARTS);
    else if (previousMode == VIS_MODE_DEBUG_VIEW)
        PropsModel()->SetDebugView(prop->model, 0);
}

// Index 0 means none in both fields. With both set the callback wins and the colour is not
// applied.
void PropsApplyColorOrCallback(Props* props, IProps::Prop* prop) {
    if (!prop->callbackIndex && !prop->colorIndex)
        return;
    uint32_t blitId = 0;
    HGrTexture texture = BlitTexture(prop->model, &blitId);
    if (!texture)
        return;
    PropsModel()->UpdateBlitTexture(prop->model, blitId);
    if (prop->callbackIndex) {
        const PropsCallbackEntry& entry = props->callbacks[prop->callbackIndex];
        if (entry.callback)
            entry.callback(texture, entry.key, blitId == 2 ? 1 : 0);
    } else {
        const float* v = props->colors[prop->colorIndex].color.values;
        GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    // Gives back the handle BlitTexture obtained. An entry with an empty callback comes through
    // here too.
    HandleClose(texture);
}

// Returns at once when the model exists, so repeated calls cost little. If Create fails,
// prop->model stays null and the next call tries again.
void PropsBuildModel(Props* props, IProps::Prop* prop) {
    ASSERT_MSG(prop->modelData, "prop->modelData");
    if (prop->model)
        return;
    HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {};
    if (prop->hasTexture)
        slots[SLOT_PROP_TEXTURE] = OpenTexture(prop->textureName);
    if ((prop->flags & PROP_FLAG_MAP_TEXTURE) && props->mapTexture)
        slots[SLOT_MAP_TEXTURE] = props->mapTexture(props->mapTextureContext, prop->position);
    if (prop->flags & PROP_FLAG_POST_TEXTURE) {
        // Only the shared handle goes into the slot, because the loop below closes what the slots
        // hold and the post texture itself must stay open.
        if (HGrTexture post = PropsModel()->GetPostTexture(POST_TEXTURE_INDEX))
            slots[SLOT_POST_TEXTURE] = GrTextureCreateShared(post);
    }
    const uint32_t createFlags = (prop->flags & PROP_FLAG_IMPOSTOR) ? MODEL_CREATE_IMPOSTOR_FLAG : 0;
    const GrVector3 position = {prop->position.x, prop->position.y, prop->position.z};
    prop->model = PropsModel()->Create(prop->modelData->fileName.c_str(), &position, createFlags, slots);
    // The slots are closed whether or not a model came back, so mapTexture has to hand over a
    // reference this function may release.
    for (HGrTexture texture : slots)
        if (texture)
            HandleClose(texture);
    if (!prop->model)
        return;
    if (prop->hasSequence)
        PropsModel()->SeqPlay(prop->model, prop->sequenceId, prop->sequenceFlags);
    PropsApplyColorOrCallback(props, prop);
    // Global props and props with an id are not to vanish with distance.
    if (prop->flags & (PROP_FLAG_GLOBAL | PROP_FLAG_HAS_ID))
        PropsModel()->SetViewDistance(prop->model, std::numeric_limits<float>::infinity());
    PropsApplyVisMode(props, prop, props->visMode);

    PropsModelData* data = prop->modelData;
    // Bounds are read from the first model built on this data record. The flag makes later builds
    // with the same record reuse them.
    if (!(data->flags & PROPS_MODEL_DATA_BOUNDS)) {
        PropsModel()->GetAxisBounds(prop->model, 0, &data->radius, &data->bound1, &data->bound2);
        if (PropsModel()->GetFileFlags(prop->model) & PROPS_MODEL_FILE_FLAG_NO_FADE)
            data->flags |= PROPS_MODEL_DATA_FILE_FLAG;
        data->flags |= PROPS_MODEL_DATA_BOUNDS;
    }
    const GrVector3 forward = {prop->vectorA.x, prop->vectorA.y, prop->vectorA.z};
    const GrVector3 up = {prop->vectorB.x, prop->vectorB.y, prop->vectorB.z};
    PropsModel()->SetPositionUp(prop->model, &position, &forward, &up);
    if (prop->scale != 1)
        PropsModel()->SetScale(prop->model, prop->scale);
    // The radius comes from the model file: a nonsensical one stands the
    // prop in its own cell.
    const float radius = data->radius * prop->scale;
    // The radius is the model's times the prop's scale: 40 at scale 0.5 gives 20. Not-a-number
    // fails both comparisons and so becomes 0, as a negative or oversized radius does.
    PropsPartitionPlace(props, prop, radius >= 0 && radius <= PROPS_MAX_RADIUS ? radius : 0);
    PropsModel()->SetLayer(prop->model, PROP_MODEL_LAYER);
}
