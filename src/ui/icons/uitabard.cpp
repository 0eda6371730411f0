// Guild tabards.
#include "ui/icons/uitabard.h"

#include "base/rtl/container/hash.h"
#include "base/rtl/container/idmanager.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "game/guild/guildcli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/icons/uicomposite.h"

#include <cstring>

namespace {

// Shares tabard materials between frames: equal descriptions lead to one reference-counted entry,
// found by hash when acquired and by id afterwards. Acquiring makes only the entry; its material
// is built on the first request and kept until the last release destroys the entry. CTabard turns
// a record, or the own guild's emblem, plus its styles into a description, holds one reference to
// the resulting id, and places the material when its content is built. Each acquire needs one
// release, and each material handed out must be closed by its receiver.
static_assert(sizeof(GuildCliEmblem) == TABARD_EMBLEM_BYTES);

constexpr uint32_t TABARD_LAYER = 5;
constexpr uint32_t OVERLAY_TEXTURE_FLAGS = 16;
constexpr uint32_t TEX_OP_MODULATE = 7;
constexpr uint32_t TEX_OP_OVERLAY = 13;
constexpr float MAX_WIDTH = 64;
constexpr uint32_t BUFFER_OP_BLEND = 7;
constexpr uint32_t STAGE_ARG_TEXTURE = 1;

// Hash and equality read the raw bytes of the description, so fields that do not matter still
// count. With no emblem, for instance, the emblem bytes must be the same each time for two keys to
// match; Set ensures this by starting from a zeroed description.
struct CTabardKey {
    TabardDesc m_desc;
    uint32_t GetHash() const { return HashMixBytes(&m_desc, sizeof(m_desc)); }
    bool operator==(const CTabardKey& other) const { return !memcmp(&m_desc, &other.m_desc, sizeof(m_desc)); }
};

struct CTabardEntry : CTabardKey {
    CHashLink m_hashLink;
    uint32_t m_refCount = 0;
    // Null until TabardGetMaterial first asks for it; from then on the entry owns this reference.
    HGrMaterial m_material = nullptr;
    uint32_t m_tabardId = 0;
};

struct CTabardManager {
    THash<CTabardEntry, CTabardKey> m_hash{&CTabardEntry::m_hashLink};
    TIdManager<CTabardEntry> m_idMgr;
    uint32_t m_count = 0;
    // Counts the entries that have a material, so it can lag behind m_count while tabards are
    // acquired but not yet drawn.
    uint32_t m_materials = 0;
};

CTabardManager& Manager() {
    static CTabardManager s_manager;
    return s_manager;
}

CTabardEntry* TabardGet(uint32_t tabardId) {
    CTabardEntry* entry = Manager().m_idMgr.Get(tabardId);
    if (!entry)
        LogMsg(LOG_SEVERITY_WARNING, "Tabard: id %u names no tabard", tabardId);
    return entry;
}

// Without the composite module a tabard is a plain cape.
HGrTexture TabardTexture(const CTabardEntry* entry, uint32_t resolution) {
    const UiCompositeCalls& calls = UiGetCompositeCalls();
    // Either composite call may be absent. Without a creator, or when it returns null, the plain
    // grey texture below stands in; without a drawing call, the created texture is used undrawn.
    HGrTexture texture = calls.createTabardTexture ? calls.createTabardTexture(resolution) : nullptr;
    if (!texture) {
        const uint32_t cape = 0xFF808080;
        return GrTextureCreateSolidEx(&cape, 0);
    }
    if (calls.drawTabard) {
        const bool none = entry->m_desc.flags & TABARD_FLAG_NO_EMBLEM;
        calls.drawTabard(texture, none ? nullptr : entry->m_desc.emblem, entry->m_desc.value);
    }
    GrTextureUnpack(texture, 1);
    return texture;
}

HGrMaterial BuildMaterial(const CTabardEntry* entry) {
    const uint32_t resolution = (entry->m_desc.flags & TABARD_FLAG_SMALL) ? 0 : 1;
    // The second slot stays null unless the overlay flag is set, and the clean-up loop at the end
    // relies on that.
    HGrTexture textures[2] = {TabardTexture(entry, resolution), nullptr};
    const uint32_t ops[2] = {TEX_OP_MODULATE, TEX_OP_OVERLAY};
    HGrMaterial material = nullptr;
    uint32_t layers = 1;
    if (entry->m_desc.flags & TABARD_FLAG_OVERLAY) {
        textures[1] = GrTextureCreateFromFile(UiArtName(UI_TABARD_OVERLAY_ART), OVERLAY_TEXTURE_FLAGS);
        layers = 2;
        const uint32_t bufferOp = BUFFER_OP_BLEND;
        const uint32_t stages = 2;
        const uint32_t argMask[2] = {STAGE_ARG_TEXTURE, STAGE_ARG_TEXTURE};
        material = GrMaterialCreatePasses(1, &bufferOp, &stages, 2, argMask, textures, ops, ops, nullptr, nullptr,
                                          nullptr, GR_MATERIAL_OVERLAY_FLAGS, 0);
        // The device may refuse the two-stage pass. The material is then closed and reset to null,
        // which sends control to the layered version below with both textures.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            HandleClose(material);
            material = nullptr;
        }
    }
    // Reached with one layer when no overlay is wanted, and with two when the pass material could
    // not be made or was refused.
    if (!material)
        material = GrMaterialCreateLayered(layers, textures, ops, nullptr, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS,
                                           0);
    ASSERT_MSG(material, "material");
    // The local texture references are closed only here, because both ways of making the material
    // read the same array.
    for (HGrTexture texture : textures)
        if (texture)
            HandleClose(texture);
    return material;
}

// Expects the last reference to be gone. The id and the hash link are removed before the delete,
// so neither lookup can reach a freed entry, and the material count drops only if a material was
// ever built.
void DestroyEntry(CTabardEntry* entry) {
    CTabardManager& manager = Manager();
    ASSERT_MSG(manager.m_idMgr.m_refArray[entry->m_tabardId], "m_refArray[index]");
    manager.m_idMgr.Delete(entry->m_tabardId);
    if (entry->m_material) {
        HandleClose(entry->m_material);
        --manager.m_materials;
    }
    entry->m_hashLink.Unlink();
    --manager.m_count;
    delete entry;
}

class CTabard : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // The own guild style takes precedence: a record passed at creation is then ignored. The
        // subscription lets the frame follow later emblem changes.
        if (FrameTestStyles(m_frameId, UI_CTL_TABARD_STYLE_OWN_GUILD)) {
            FrameSubscribeMsg(m_frameId, UI_MSG_GUILD_EMBLEM_CHANGED);
            SetOwnGuild();
        } else if (createParam) {
            Set(reinterpret_cast<const UiCtlTabardRecord*>(createParam));
        }
    }
    void OnDestroy() override {
        if (m_tabardId)
            TabardRelease(m_tabardId);
        // Zero means that the frame holds no tabard, so the reference cannot be released twice.
        m_tabardId = 0;
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        // The layers field is a bit mask; layer 5 is tested as 1 << 5, or 32. The check for id 0
        // also keeps TabardGetMaterial's assert from firing on an empty frame.
        if (!m_tabardId || !(content->layers & (1u << TABARD_LAYER)))
            return;
        HGrMaterial material = TabardGetMaterial(m_tabardId);
        if (!material)
            return;
        // The cape is twice as high as wide, centred in the frame.
        const float w = content->width, h = content->height;
        // A 100 by 100 frame has a ratio of 1, so the width becomes 50 and the rectangle runs from
        // (25, 0) to (75, 100). A 30 by 100 frame has a ratio of 0.3, so the height becomes 60 and
        // the rectangle runs from (0, 20) to (30, 80). Testing h first avoids dividing by zero.
        float iw = w, ih = h;
        if (h > 0 && w / h > 0.5f)
            iw = 0.5f * h;
        else
            ih = 2 * w;
        const FrameRect rect = {(w - iw) * 0.5f, (h - ih) * 0.5f, (w + iw) * 0.5f, (h + ih) * 0.5f};
        HGrModel model = nullptr;
        FrameSetContentMaterial(m_frameId, &rect, material, {1, 1}, {0, 0}, TABARD_LAYER, &model);
        // TabardGetMaterial returned a reference of our own, so it is closed before the early
        // return for a missing model.
        HandleClose(material);
        if (!model)
            return;
        // The tabard texture lies on its side: a quarter turn stands it up.
        static const float row0[4] = {0, -1, 0, 0};
        static const float row1[4] = {1, 0, 0, 0};
        static const float row2[4] = {0, 0, 1, 0};
        // The turn is set up on both transform stacks and is current only until the pops below, so
        // the two calls on the model have to stay in between. Each push is matched by one pop of
        // its kind.
        for (uint32_t kind : {GR_TRANSFORM_TEXTURE, GR_TRANSFORM_TEXTURE_PROJECTION}) {
            GrTransformPush(kind);
            GrTransformIdentity(kind);
            GrTransformAxes(kind, row0, row1, row2);
        }
        GrModelSetTexTransform(model, 0);
        GrModelSetTexProjection(model, 0);
        for (uint32_t kind : {GR_TRANSFORM_TEXTURE, GR_TRANSFORM_TEXTURE_PROJECTION})
            GrTransformPop(kind, 1);
        HandleClose(model);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // Width is capped at 64 first, then height limits both. An offer of 200 by 300 gives 64 by
        // 128; an offer of 100 by 100 starts at 64 by 128, exceeds the height, and ends at 50 by
        // 100.
        float width = measure->width < MAX_WIDTH ? measure->width : MAX_WIDTH;
        float height = 2 * width;
        if (height > measure->height) {
            height = measure->height;
            width = height * 0.5f;
        }
        *measure->size = {width, height};
    }

    // Copies the value and the emblem bytes, so the record and its emblem need to live only for
    // this call. The styles are read anew each time and become part of the key, so frames with
    // different overlay or size styles do not share an entry.
    void Set(const UiCtlTabardRecord* record) {
        TabardDesc desc = {};
        desc.value = record->value;
        if (record->emblem)
            memcpy(desc.emblem, record->emblem, TABARD_EMBLEM_BYTES);
        else
            desc.flags |= TABARD_FLAG_NO_EMBLEM;
        if (FrameTestStyles(m_frameId, UI_CTL_TABARD_STYLE_OVERLAY))
            desc.flags |= TABARD_FLAG_OVERLAY;
        if (FrameTestStyles(m_frameId, UI_CTL_TABARD_STYLE_SMALL))
            desc.flags |= TABARD_FLAG_SMALL;
        // Acquired before the old one goes: the same tabard is not rebuilt.
        const uint32_t id = TabardAcquire(&desc);
        // If the description is unchanged and nobody else holds it, the count goes from 1 to 2 and
        // back to 1, and the id stays the same.
        if (m_tabardId)
            TabardRelease(m_tabardId);
        m_tabardId = id;
        FrameInvalidate(m_frameId);
    }
    void SetOwnGuild() {
        // When there is no emblem to get, the frame keeps whatever tabard it already shows.
        if (const GuildCliEmblem* emblem = GuildCliGetEmblem(0)) {
            const UiCtlTabardRecord record = {0, emblem};
            Set(&record);
        }
    }

    uint32_t m_tabardId = 0;
};

}  // namespace

// Returns the id of the entry for this description and adds one reference, which the caller gives
// back with TabardRelease. No texture or material is made here, so acquiring a tabard that is
// never drawn stays cheap.
uint32_t TabardAcquire(const TabardDesc* desc) {
    ASSERT_MSG(desc, "desc");
    CTabardManager& manager = Manager();
    CTabardKey key;
    memcpy(&key.m_desc, desc, sizeof(key.m_desc));
    CTabardEntry* entry = manager.m_hash.Find(key);
    if (!entry) {
        entry = new CTabardEntry;
        entry->m_desc = *desc;
        manager.m_hash.Add(entry, key.GetHash());
        entry->m_tabardId = manager.m_idMgr.New(entry);
        ++manager.m_count;
    }
    // A new entry starts at 0, so this one increment serves both new and found entries.
    ++entry->m_refCount;
    return entry->m_tabardId;
}

void TabardRelease(uint32_t tabardId) {
    CTabardEntry* entry = TabardGet(tabardId);
    // An id that names no tabard is logged by TabardGet and otherwise ignored.
    if (!entry)
        return;
    ASSERT_MSG(entry->m_refCount, "m_refCount");
    if (--entry->m_refCount)
        return;
    DestroyEntry(entry);
}

HGrMaterial TabardGetMaterial(uint32_t tabardId) {
    ASSERT_MSG(tabardId, "m_tabardId");
    CTabardEntry* entry = TabardGet(tabardId);
    if (!entry)
        return nullptr;
    // Builds once per entry; later calls, from any frame with the same description, reuse the
    // result.
    if (!entry->m_material) {
        entry->m_material = BuildMaterial(entry);
        ++Manager().m_materials;
    }
    // The caller gets its own reference and must close it. The entry keeps the original, so the
    // caller's stays usable after the entry is destroyed.
    return HandleDuplicate(entry->m_material);
}

uint32_t TabardCount() { return Manager().m_count; }
uint32_t TabardMaterialCount() { return Manager().m_materials; }
uint32_t TabardGetRefCount(uint32_t tabardId) {
    // Asks the id manager directly instead of through TabardGet, so an unknown id gives 0 without
    // a warning.
    const CTabardEntry* entry = Manager().m_idMgr.Get(tabardId);
    return entry ? entry->m_refCount : 0;
}

uint32_t UiCtlTabardGetId(FrameId frameId) {
    // Stays 0 if the frame does not answer the message. The id comes without a reference, so the
    // caller must not release it.
    uint32_t id = 0;
    FrameSendMsg(frameId, UI_CTL_TABARD_MSG_GET_ID, nullptr, &id);
    return id;
}

int32_t UiCtlTabardProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // Class messages are answered before any branch that fetches a CTabard instance.
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case UI_CTL_TABARD_MSG_SET:
        if (msg)
            UiCtlInstance<CTabard>::Ptr(hdr)->Set(static_cast<const UiCtlTabardRecord*>(msg));
        return 0;
    case UI_CTL_TABARD_MSG_GET_ID:
        if (out)
            *static_cast<uint32_t*>(out) = UiCtlInstance<CTabard>::Ptr(hdr)->m_tabardId;
        return 0;
    case UI_MSG_GUILD_EMBLEM_CHANGED:
        // The style is checked again here, so a frame showing a given record keeps it even if this
        // message reaches it.
        if (FrameTestStyles(hdr->frameId, UI_CTL_TABARD_STYLE_OWN_GUILD))
            UiCtlInstance<CTabard>::Ptr(hdr)->SetOwnGuild();
        return 0;
    }
    return UiCtlInstance<CTabard>::Proc(hdr, msg, out);
}
