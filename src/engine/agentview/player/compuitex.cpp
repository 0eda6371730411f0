// The UI's pictures of items and models (bag slots, the doll, the trade
// window): the model's UI image, dyed through its mask.
#include "engine/agentview/player/compplayer.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/composite/comptexture.h"
#include "engine/model/compact/mdldecomp.h"
#include "game/const/color.h"

namespace {

constexpr uint32_t UI_TEXTURE_FLAGS = 112;
constexpr uint32_t UI_MASK_FLAGS = 2;

// Stands in when an item or composite can't be resolved, so callers get a plain white picture
// instead of null.
HGrTexture WhiteTexture() {
    const uint32_t white = 0xFFFFFFFF;
    return GrTextureCreateSolid(&white);
}

// Returns one texture handle that the caller must close; the mask and the intermediate copy are
// closed in here.
HGrTexture LoadUiTexture(uint32_t fileId, uint32_t flags, uint32_t color, uint32_t dyeMix) {
    // With this flag the id names a composite, so it is swapped for the file id of that
    // composite's geometry. Composite 0 skips the lookup and ends in the same white picture as one
    // without geometry.
    if (flags & ITEM_FLAG_COMPOSITE) {
        const uint32_t composite = fileId;
        fileId = composite ? CompositeGetGeometry(composite) : 0;
        if (!fileId) {
            LogMsg(LOG_SEVERITY_ERROR, "LoadUiTexture(): Composite %u does not have geometry.", composite);
            return WhiteTexture();
        }
    }
    char16_t name[16];
    FormatArchiveFileId(fileId, name);
    HGrTexture texture = nullptr, mask = nullptr;
    ModelLoadUiImpostor(name, &texture, UI_TEXTURE_FLAGS, &mask, UI_MASK_FLAGS);
    if (!texture) {
        // A mask without its image is the file's fault: it is dropped with
        // the image's absence.
        HandleCloseSafe(mask);
        // The default image and mask take the place of the missing pair and go on through the
        // dyeing below, so a model without a picture still shows its colour.
        texture = GrTextureCreateFromFile(CompositeTexturePath(COMPOSITE_UI_DEFAULT_IMAGE).c_str(), UI_TEXTURE_FLAGS);
        mask = GrTextureCreateFromFile(CompositeTexturePath(COMPOSITE_UI_DEFAULT_MASK).c_str(), UI_TEXTURE_FLAGS);
        LogMsg(LOG_SEVERITY_ERROR, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    }
    // Without a mask nothing says where the dye belongs, so the image is returned undyed, whatever
    // the colour.
    if (!mask)
        return texture;
    if (!ConstItemColorIsIdentity(color, flags)) {
        ConstColorRecord record;
        ConstItemColorUnpack(color, flags, dyeMix, &record);
        // Dyeing takes two layers: the copy gets the colour and then the mask as its alpha, while
        // the new texture starts as the plain image and has the copy blended over it. The mask
        // must be in the copy before that blend.
        HGrTexture copy = GrTextureCreateShared(texture);
        CompositeColorApply(record, copy);
        const GrPoint origin{0, 0};
        GrTextureBltWhole(copy, &origin, mask, COMPOSITE_BLT_ALPHA);
        const GrDims side{COMPOSITE_UI_DYED_SIDE, COMPOSITE_UI_DYED_SIDE};
        HGrTexture dyed = GrTextureCreateEmpty(GR_FORMAT_DXT3, &side, 0, UI_TEXTURE_FLAGS);
        GrTextureBltWhole(dyed, &origin, texture, COMPOSITE_BLT_COPY);
        GrTextureBltWhole(dyed, &origin, copy, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(copy);
        // The source image is read for the last time by the plain copy into the new texture, so it
        // can be closed only now.
        HandleClose(texture);
        texture = dyed;
    }
    HandleClose(mask);
    return texture;
}

}  // namespace

// The item's own flags decide whether its file id is read as a composite.
HGrTexture CompositeLoadItemUiTexture(uint32_t itemId) {
    ASSERT_MSG(itemId, "itemId");
    CompositeItemData data;
    if (!CompositeGetItemData(itemId, &data)) {
        LogMsg(LOG_SEVERITY_ERROR, "LoadUiTexture(): Item %u is not known.", itemId);
        return WhiteTexture();
    }
    return LoadUiTexture(data.fileId, data.flags, data.color, data.dyeMix);
}

HGrTexture CompositeLoadUiTexture(uint32_t fileId, uint32_t itemFlags) {
    return LoadUiTexture(fileId, itemFlags | ITEM_FLAG_CUSTOM_COLOR, 0, 0);
}

HGrTexture CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint32_t color, uint32_t dyeMix) {
    return LoadUiTexture(fileId, itemFlags | ITEM_FLAG_CUSTOM_COLOR, color, dyeMix);
}

// The composite flag is not passed, so the id is always taken as a model file.
HGrTexture CompositeLoadModelUiTexture(uint32_t fileId) {
    ASSERT_MSG(fileId, "fileId");
    return LoadUiTexture(fileId, ITEM_FLAG_CUSTOM_COLOR, 0, 0);
}
