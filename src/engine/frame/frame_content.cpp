// Content layers: the models a frame shows, in ten layers that are filled
// lazily. A change marks layers invalid and links the frame into the dirty
// list; once per rendered frame the content tick repaints each dirty frame
// by dropping the marked layers' models and asking its classes for new ones.
//
// This part also owns the frame's opacity and its fades, the blinking of
// the focus layer (the caret) and the dimming quad behind modal frames.
#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"

#include <algorithm>

namespace {

// Keeps the models of each frame by layer and renews them on demand. Invalidate marks layers and
// queues the frame; FrameContentTick then runs Repaint, which drops the marked models and sends
// paint messages, and the handlers answer with the FrameSetContent and FrameAddTextContent calls.
// Those calls assert that their layer is being repainted, so content can't be added at other
// times. One shared ContentState holds the queues for repaints, fades and dims, along with the
// caret's blink. Handlers may destroy frames, so the code looks a frame up by id again after
// sending it messages.
constexpr float CARET_BLINK_SECONDS = 0.5f;
constexpr float DIM_SECONDS = 0.25f;
// One bit per layer: ten layers give 0x3FF.
constexpr uint32_t ALL_LAYERS = (1u << FRAME_CONTENT_LAYERS) - 1;
constexpr uint32_t LAYER_CHUNK = 64;

constexpr uint32_t DIM_COLOR = 0xFF000000;
constexpr uint32_t DIM_TEXOP = 7;
constexpr uint32_t DIM_LAYER_FLAGS = 18;
constexpr uint32_t DIM_SORT = 10;

// The fade lists share m_fadeLink, so a part is in at most one of them, and linking it into one
// takes it out of the other.
struct ContentState {
    TList<FrameContentPart> dirty{&FrameContentPart::m_dirtyLink};
    TList<FrameContentPart> fades{&FrameContentPart::m_fadeLink};
    TList<FrameContentPart> destroyAfterFade{&FrameContentPart::m_fadeLink};
    TList<FrameDimRecord> dims{&FrameDimRecord::m_link};
    // Nonzero only while Repaint runs; the functions that add content assert on its bits.
    uint32_t layerInvalid = 0;   // the layers being repainted right now
    FrameContentPart* focused = nullptr;
    bool caretVisible = true;
    float blinkTime = 0;
    HGrMaterial material = nullptr;   // of the dim quads, while any exists
    // Counts the modal frames' records. The material is made with the first and closed with the
    // last.
    uint32_t dimRecords = 0;
    uint32_t tick = 0;
};

// Inline: the layout pass invalidates every frame it places.
[[gnu::always_inline]] inline ContentState& State() {
    static ContentState s_state;
    return s_state;
}

// The y axis points up, so a rect needs top above bottom; zero width or height counts as empty.
bool IsEmpty(const FrameRect& r) { return r.right <= r.left || r.top <= r.bottom; }

// One hidden ancestor is enough to hide the frame.
bool VisibleToRoot(const Frame* frame) {
    for (; frame; frame = FrameGetParentRecord(frame))
        if (frame->state & FRAME_STATE_HIDE_MASK)
            return false;
    return true;
}

// The outer rect relative to the client's bottom-left.
FrameRect OuterInClient(const Frame* frame) {
    const FrameRect& c = frame->rect.client;
    const FrameRect& o = frame->rect.outer;
    return {o.left - c.left, o.bottom - c.bottom, o.right - c.left, o.top - c.bottom};
}

FrameRect SnapRect(const FrameRect* rect) {
    return {FrameRoundToPixel(rect->left), FrameRoundToPixel(rect->bottom), FrameRoundToPixel(rect->right),
            FrameRoundToPixel(rect->top)};
}

// Multiplies the opacities from the frame up to and including the nearest top-level frame, whose
// own parents don't count. A child at 0.5 in a top-level frame at 0.5 gives 0.25.
float EffectiveOpacity(const Frame* frame) {
    float x = 1;
    for (; frame; frame = FrameGetParentRecord(frame)) {
        x *= frame->content.opacity;
        if (FrameIsTopLevel(frame))
            break;
    }
    return std::clamp(x, 0.0f, 1.0f);
}

uint32_t AlphaOf(float opacity) { return MathRoundToUnsigned(opacity * 255.0f); }

// Eases out from 0 to a fifth of full alpha over DIM_SECONDS. At t = 0, c is 1 and the alpha 0; at
// 0.125, c is 0.5 and 0.15 * 255 rounds to 38; from 0.25 on, c stays 0 and the alpha 51.
uint32_t DimAlpha(float t) {
    float c = std::max((DIM_SECONDS - t) * 4.0f, 0.0f);
    return MathRoundToUnsigned((0.2f - 0.2f * c * c) * 255.0f);
}

void ReleaseLayer(FrameContentPart* part, uint32_t layer) {
    TArray<HGrModel>& models = part->layers[layer];
    if (!models.Count())
        return;
    // The command list counts these models: it goes before they do.
    FrameRenderDropCommandList();
    while (models.Count()) {
        // The handle leaves the array before it is closed, so the layer never lists a closed
        // model.
        HGrModel model = models.Top();
        models.SetCount(models.Count() - 1);
        HandleClose(model);
    }
}

void ShowCaretLayer(FrameContentPart* part, bool shown) {
    for (HGrModel model : part->layers[FRAME_LAYER_FOCUS])
        GrModelSetVisible(model, shown);
}

// Marks add up until the next repaint, so several calls in one tick cost a single repaint. The
// mask must not be 0.
void Invalidate(FrameContentPart* part, uint32_t mask) {
    ASSERT_MSG(mask, "layerFlags");
    part->invalid |= mask;
    // Linking moves it to the tail; the layout pass invalidates a frame
    // twice in a row, and the second time it is there already.
    TList<FrameContentPart>& dirty = State().dirty;
    if (dirty.Tail() != part)
        dirty.Link(part, LIST_LINK_BEFORE);
}

// Children are queued before their parent and so repaint first.
void InvalidateTree(Frame* frame) {
    TList<FrameRelation>& children = frame->relation.m_childList;
    for (FrameRelation* child = children.Head(); child; child = children.Next(child))
        if (child->m_frame)
            InvalidateTree(child->m_frame);
    Invalidate(&frame->content, ALL_LAYERS);
}

// The projection that makes the clip C fill the viewport, and the view
// that puts the client's bottom-left corner at the origin.
void SetClientTransforms(const Frame* frame, const FrameRect& clip) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // An empty clip would divide by zero below; the projection then stays the identity.
    if (!IsEmpty(clip)) {
        GrVector3 near;
        GrTransformScreenToWorld(&near, 0, 0, 0);
        float k = near.z;
        float w = FrameRectWidth(clip);
        float h = FrameRectHeight(clip);
        // Maps the clip's edges to -k and +k. With k = 1 and a clip from 100 to 300, the scale is
        // 2 / 200 = 0.01 and the offset -400 / 200 = -2, so 100 lands on -1 and 300 on 1.
        GrVector3 scale{2 * k / w, 2 * k / h, k};
        GrVector3 offset{-(clip.left + clip.right) * k / w, -(clip.bottom + clip.top) * k / h, 0};
        GrTransformScaleTranslate(GR_TRANSFORM_PROJECTION, &scale, &offset);
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    float x = frame->rect.client.left;
    float y = frame->rect.client.bottom;
    // The corner is rounded like the content rects in SnapRect, so that quads snapped in client
    // space still fall on whole pixels.
    FrameRoundPointToPixel(&x, &y);
    GrVector3 corner{x, y, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &corner);
}

// Gives existing models the current transforms without repainting them. The layers fall into two
// groups with different clips, so the transforms are set once per group, and only for a group that
// the mask touches.
void Reposition(Frame* frame, uint32_t mask) {
    FrameContentPart& part = frame->content;
    for (uint32_t group : {FRAME_LAYERS_FRAME_CLIP, FRAME_LAYERS_CLIENT_CLIP}) {
        uint32_t layers = mask & group;
        if (!layers)
            continue;
        SetClientTransforms(frame, group == FRAME_LAYERS_FRAME_CLIP ? FrameRenderFrameClip(frame)
                                                                     : FrameRenderClientClip(frame));
        // The shift binds tighter than the &, so this tests the layer's bit in the mask.
        for (uint32_t layer = 0; layer < part.layerCount; ++layer)
            if (layers & 1u << layer && part.layers[layer].Count())
                GrModelListSetView(part.layers[layer].Count(), part.layers[layer].Ptr());
    }
}

// Does nothing without a model, and clears the pointer, so a repeated call closes nothing twice.
void ReleaseDimModel(FrameDimRecord* dim) {
    if (!dim->model)
        return;
    FrameRenderDropCommandList();
    HandleClose(dim->model);
    dim->model = nullptr;
}

// A new dimming quad over the whole root, in the root's client space.
void RebuildDimModel(FrameDimRecord* dim) {
    ReleaseDimModel(dim);
    Frame* root = FrameGetRoot();
    ASSERT_MSG(State().material, "s_material");
    FrameRect rect = OuterInClient(root);
    dim->model = FrameModelQuad(&rect, {0, 0}, {1, 1}, State().material);
    SetClientTransforms(root, FrameRenderFrameClip(root));
    GrModelSetView(dim->model);
    // The alpha follows the elapsed time, so a rebuild halfway through the dimming carries on from
    // there and does not start at 0 again.
    GrModelSetAlpha(dim->model, DimAlpha(dim->elapsed));
}

// Sets the frame's models to an effective opacity and passes it on to
// the children inside the same top-level frame.
void ApplyOpacity(Frame* frame, float x) {
    FrameId id = frame->msg.m_id;
    uint32_t alpha = AlphaOf(x);
    // The flag follows the rounded alpha, not the opacity: 0.001 * 255 rounds to 0 and already
    // counts as transparent. The state changes only when the two disagree.
    if ((alpha == 0) != bool(frame->state & FRAME_STATE_TRANSPARENT))
        FrameStateChange(frame, 0, 0, FRAME_STATE_TRANSPARENT);
    // Such a frame applies the opacity itself when it gets the message, and its models are left
    // alone here. Its handler may destroy the frame, hence the lookup before the children are
    // walked.
    if (frame->state & FRAME_STATE_OWN_OPACITY) {
        FrameSendInternal(frame, FRAME_MSG_OPACITY, &x, nullptr);
        if (FrameIdLookup(id) != frame)
            return;
    } else {
        FrameContentPart& part = frame->content;
        for (uint32_t layer = 0; layer < part.layerCount; ++layer)
            for (HGrModel model : part.layers[layer])
                GrModelSetAlpha(model, alpha);
    }
    // A child's handler may change the tree: walk with a marker.
    FrameRelation marker;
    FrameMarkerInit(&marker);
    for (Frame* child = FrameMarkerStep(frame, &marker, FRAME_REL_CHILD_FIRST); child;
         child = FrameMarkerStep(frame, &marker, FRAME_REL_CHILD_NEXT)) {
        // A top-level child starts an opacity chain of its own, matching where EffectiveOpacity
        // stops.
        if (!FrameIsTopLevel(child))
            ApplyOpacity(child, x * child->content.opacity);
        // A child's handler may have destroyed this frame too; the walk ends then, but the marker
        // is still released.
        if (FrameIdLookup(id) != frame)
            break;
    }
    FrameMarkerRelease(&marker);
}

// Expects the part to be out of the dirty list already, so that an Invalidate from a paint handler
// can queue it again. A frame that is hidden or has no area gives up all its models, and a later
// Invalidate, such as the one from FrameContentOnState when it is shown, queues it again.
void Repaint(FrameContentPart* part) {
    ContentState& s = State();
    Frame* frame = part->frame;
    FrameId id = frame->msg.m_id;
    part->paintedTick = s.tick;
    const FrameRect& client = frame->rect.client;
    FrameMsgPaintLayers msg{part->invalid, FrameRectWidth(client), FrameRectHeight(client),
                            {0, 0, FrameRectWidth(client), FrameRectHeight(client)}, OuterInClient(frame), 0, 0};
    FrameNonClientGetState(id, &msg.clickElement, &msg.trackElement);
    if (!VisibleToRoot(frame) || IsEmpty(frame->rect.outer)) {
        for (uint32_t layer = 0; layer < part->layerCount; ++layer)
            ReleaseLayer(part, layer);
        return;   // the marks stay until it can be painted
    }
    // Copied because the marks are cleared before the handlers run. A bit found set afterwards was
    // therefore set during this repaint.
    const uint32_t mask = part->invalid;
    for (uint32_t layer = 0; layer < part->layerCount; ++layer)
        if (mask & 1u << layer)
            ReleaseLayer(part, layer);
    // From here until the reset at the end, content may be added to these layers.
    s.layerInvalid = mask;
    part->invalid = 0;
    // Layer 0 has a paint message of its own, sent before the one for all layers. It covers the
    // outer rect, and the dim quad is rebuilt along with it.
    if (mask & 1) {
        if (part->dim)
            RebuildDimModel(part->dim);
        FrameSendPaint(id, 0, 0, &msg.outer, 0, nullptr);
    }
    // The handler for layer 0 may have destroyed the frame.
    if (FrameIdLookup(id) == frame)
        FrameSendInternal(frame, FRAME_MSG_PAINT_LAYERS, &msg, nullptr);
    if (FrameIdLookup(id) == frame) {
        // Models added by the handlers have no view yet. Setting it once here covers them all.
        Reposition(frame, mask);
        // The handlers marked the frame again while it painted. It waits for the next tick, and if
        // that goes on, it repaints on every tick.
        if (part->invalid)
            LogMsg(LOG_SEVERITY_WARNING, "Frame: Cyclical model invalidation detected (layers:%u)", part->invalid);
    }
    s.layerInvalid = 0;
}

// Runs until the queue is empty, so a frame that another one's paint handler marks is still
// painted in this tick, unless it has had its turn.
void RepaintDirty() {
    ContentState& s = State();
    // A frame repainted this tick that asks again waits for the next one.
    TList<FrameContentPart> later{&FrameContentPart::m_dirtyLink};
    while (FrameContentPart* part = s.dirty.Head()) {
        // Moving the part to the other list takes it off this one, which is what lets the loop end
        // even if a frame invalidates itself on every paint.
        if (part->paintedTick == s.tick) {
            later.Link(part, LIST_LINK_BEFORE);
            continue;
        }
        part->m_dirtyLink.Unlink();
        Repaint(part);
    }
    while (FrameContentPart* part = later.Head())
        s.dirty.Link(part, LIST_LINK_BEFORE);
}

void AdvanceFades(float dt) {
    ContentState& s = State();
    // Each part goes back to the fade list before its step, which may send
    // messages; the step then moves it on.
    TList<FrameContentPart> pending{&FrameContentPart::m_fadeLink};
    // Moving the parts aside first means that a fade started by a handler during this loop is not
    // advanced by the same dt. A frame destroyed meanwhile unlinks itself from whichever list
    // holds it.
    while (FrameContentPart* part = s.fades.Head())
        pending.Link(part, LIST_LINK_BEFORE);
    while (FrameContentPart* part = pending.Head()) {
        s.fades.Link(part, LIST_LINK_BEFORE);
        Frame* frame = part->frame;
        FrameId id = frame->msg.m_id;
        part->fadeElapsed += dt;
        // A fade without duration jumps to its target, which also avoids the division by zero.
        // Otherwise the value is interpolated: from 1 to 0 over 2 seconds, 0.5 seconds in gives
        // 0.75.
        if (part->fadeDuration <= 0)
            part->opacity = part->targetOpacity;
        else
            part->opacity = part->sourceOpacity + (part->targetOpacity - part->sourceOpacity) *
                                                      std::min(part->fadeElapsed / part->fadeDuration, 1.0f);
        ApplyOpacity(frame, EffectiveOpacity(frame));
        // The handlers reached through ApplyOpacity may have destroyed the frame or taken the part
        // off its list.
        if (FrameIdLookup(id) != frame || !part->m_fadeLink.IsLinked())
            continue;
        // Duration and elapsed time are read again here, so a fade that a handler has just
        // restarted keeps running.
        if (part->fadeDuration > part->fadeElapsed)
            continue;
        uint32_t flags = part->fadeFlags;
        // The frame isn't destroyed here but at the next content tick, after that tick's repaints.
        if (flags & FRAME_FADE_DESTROY)
            s.destroyAfterFade.Link(part, LIST_LINK_BEFORE);
        else
            part->m_fadeLink.Unlink();
        // Done last and by id, because a focus change may run handlers and the part isn't touched
        // afterwards.
        if (flags & FRAME_FADE_FOCUS)
            FrameSetFocus(id);
    }
}

void AdvanceDims(float dt) {
    ContentState& s = State();
    for (FrameDimRecord* dim = s.dims.Head(); dim;) {
        // Read before the record may be unlinked below.
        FrameDimRecord* next = s.dims.Next(dim);
        dim->elapsed += dt;
        if (dim->model)
            GrModelSetAlpha(dim->model, DimAlpha(dim->elapsed));
        // Only the animation ends. The record stays with its frame, the quad keeps its last alpha
        // of 51, and a later rebuild gets the same value.
        if (dim->elapsed >= DIM_SECONDS)
            dim->m_link.Unlink();
        dim = next;
    }
}

// Content is only added while the frame paints that layer; checked before
// a model is made, so a misuse leaves nothing behind.
void AssertPainting(uint32_t layer) {
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERT_MSG(State().layerInvalid & 1u << layer, "s_layerInvalid & 1 << layer");
}

// The content functions call this before making a model, so a wrong layer or a call outside
// painting asserts while there is nothing to release.
Frame* ResolveForLayer(FrameId frameId, uint32_t layer) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    Frame* frame = FrameResolve(frameId);
    AssertPainting(layer);
    return frame;
}

// Adds one model the caller made; the caller's out pointer, when given,
// gets a handle of its own.
void AddOwned(Frame* frame, uint32_t layer, HGrModel model, HGrModel* outModel) {
    // The layer keeps the handle passed in and ReleaseLayer closes it; the duplicate is the
    // caller's to close.
    FrameContentAddModels(frame, layer, 1, &model);
    if (outModel)
        *outModel = HandleDuplicate(model);
}

}  // namespace

// ---------------------------------------------------------------------------
// Part hooks

void FrameContentInit(Frame* frame) {
    FrameContentPart& part = frame->content;
    part.frame = frame;
    // A new frame starts with every layer marked and queued, so the next content tick fills it.
    part.invalid = ALL_LAYERS;
    for (TArray<HGrModel>& layer : part.layers)
        layer.SetChunk(LAYER_CHUNK);
    State().dirty.Link(&part, LIST_LINK_BEFORE);
}

// Only modal frames get a dim record. No quad is made yet: RebuildDimModel does that when the
// frame's layer 0 is repainted.
void FrameContentStyleInit(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    ContentState& s = State();
    // The count is tested before it goes up, so only the first record makes the material that the
    // others share.
    if (!s.dimRecords++) {
        uint32_t black = DIM_COLOR;
        HGrTexture texture = GrTextureCreateSolidEx(&black, 0);
        uint32_t texOp = DIM_TEXOP;
        uint32_t layerFlags = DIM_LAYER_FLAGS;
        s.material = GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, 0, 0, FRAME_MATERIAL_FLAGS, DIM_SORT);
        HandleClose(texture);
    }
    FrameDimRecord* dim = new FrameDimRecord;
    dim->part = &frame->content;
    frame->content.dim = dim;
    s.dims.Link(dim, LIST_LINK_BEFORE);
}

void FrameContentOnState(Frame* frame, uint32_t state, uint32_t changed) {
    // Visibility depends on all ancestors, so a change here concerns every frame below as well.
    if (changed & FRAME_STATE_HIDE_MASK)
        InvalidateTree(frame);
    if (changed & FRAME_STATE_FOCUS) {
        ContentState& s = State();
        bool gained = state & FRAME_STATE_FOCUS;
        ShowCaretLayer(&frame->content, gained);
        // The caret shows at once and blinks anew after a focus change, even if it was in its dark
        // phase.
        s.caretVisible = true;
        s.blinkTime = 0;
        // On a loss the pointer is cleared only if it still names this part, so a frame that
        // gained the focus first keeps it.
        if (gained)
            s.focused = &frame->content;
        else if (s.focused == &frame->content)
            s.focused = nullptr;
    }
}

// Returns what the part owns and takes it out of the shared state, so that no later tick reaches a
// dead frame.
void FrameContentDestroy(Frame* frame) {
    ContentState& s = State();
    FrameContentPart& part = frame->content;
    for (uint32_t layer = 0; layer < part.layerCount; ++layer) {
        ReleaseLayer(&part, layer);
        part.layers[layer].Free();
    }
    if (FrameDimRecord* dim = part.dim) {
        ReleaseDimModel(dim);
        delete dim;
        part.dim = nullptr;
        ASSERT_MSG(s.material, "s_material");
        // The quad was closed above, so the last record can close the shared material.
        if (!--s.dimRecords) {
            HandleClose(s.material);
            s.material = nullptr;
        }
    }
    // This may be any of the fade lists, including the pending one of a running AdvanceFades.
    part.m_fadeLink.Unlink();
    part.m_dirtyLink.Unlink();
    if (s.focused == &part)
        s.focused = nullptr;
}

// Returns the handle that the layer itself holds, not a duplicate as AddOwned gives; it ends when
// the layer is released.
HGrModel FrameContentAddMaterialQuad(Frame* frame, uint32_t layer, const FrameRect* rect, HGrMaterial material) {
    AssertPainting(layer);
    FrameRect snapped = SnapRect(rect);
    HGrModel model = FrameModelQuad(&snapped, {0, 0}, {1, 1}, material);
    FrameContentAddModels(frame, layer, 1, &model);
    return model;
}

// Takes over the handles: the frame closes them when the layer is repainted or the frame
// destroyed. Each new model gets the state its layer already has, which is the opacity and, for
// the focus layer, the phase of the caret.
void FrameContentAddModels(Frame* frame, uint32_t layer, uint32_t count, const HGrModel* models) {
    ContentState& s = State();
    ASSERT_MSG(count, "modelCount");
    ASSERT_MSG(models, "models");
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERT_MSG(s.layerInvalid & 1u << layer, "s_layerInvalid & 1 << layer");
    FrameContentPart& part = frame->content;
    TArray<HGrModel>& list = part.layers[layer];
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_MSG(models[i], "models");
        list.Add(models[i]);
    }
    // One more than the highest layer filled so far, so layer 4 makes it 5. The loops over layers
    // stop there, and it isn't lowered when a layer is emptied.
    part.layerCount = std::max(part.layerCount, layer + 1);
    if (!(frame->state & FRAME_STATE_OWN_OPACITY)) {
        uint32_t alpha = AlphaOf(EffectiveOpacity(frame));
        if (alpha < 255)
            for (uint32_t i = 0; i < count; ++i)
                GrModelSetAlpha(models[i], alpha);
    }
    FrameRenderDropCommandList();
    // Models painted during the caret's dark phase, or in a frame without the focus, start hidden.
    if (layer == FRAME_LAYER_FOCUS && !(s.focused == &part && s.caretVisible))
        for (uint32_t i = 0; i < count; ++i)
            GrModelSetVisible(models[i], 0);
}

// Appends the frame's own handles in layer order, without duplicates, so they last only as long as
// the layers do.
void FrameContentGetModels(Frame* frame, TArray<HGrModel>* models) {
    FrameContentPart& part = frame->content;
    for (uint32_t layer = 0; layer < part.layerCount; ++layer)
        for (HGrModel model : part.layers[layer])
            models->Add(model);
}

// The order matters. Repaints come first, so fades and dims act on the new models. Frames whose
// fade ended in an earlier tick are destroyed before AdvanceFades adds to that list again.
void FrameContentTick(float elapsed) {
    ContentState& s = State();
    ++s.tick;
    RepaintDirty();
    while (FrameContentPart* part = s.destroyAfterFade.Head()) {
        part->m_fadeLink.Unlink();
        FrameDestroy(part->frame->msg.m_id);
    }
    s.blinkTime += elapsed;
    // The blink phase runs on even without a focused frame. The rest of the time is dropped, not
    // carried over.
    if (s.blinkTime > CARET_BLINK_SECONDS) {
        if (s.focused)
            ShowCaretLayer(s.focused, !s.caretVisible);
        s.caretVisible = !s.caretVisible;
        s.blinkTime = 0;
    }
    AdvanceFades(elapsed);
    AdvanceDims(elapsed);
}

// Elements 0 and 2 repaint everything, 1 and 3 only place the existing models anew, and 4 repaints
// the layers in the mask, which is used in that case alone and must not be 0.
void FrameContentInvalidateElement(Frame* frame, uint32_t element, uint32_t mask) {
    switch (element) {
        case 0:
        case 2:
            Invalidate(&frame->content, ALL_LAYERS);
            break;
        case 1:
        case 3:
            Reposition(frame, ALL_LAYERS);
            break;
        case 4:
            Invalidate(&frame->content, mask);
            break;
        default:
            ASSERT_NO_DEFAULT(element);
    }
}

// ---------------------------------------------------------------------------
// Content operations

void FrameSetContentImage(FrameId frameId, const FrameRect* rect, HFrameImageList imgList, uint32_t index,
                          uint32_t layer, HGrModel* outModel) {
    Frame* frame = ResolveForLayer(frameId, layer);
    ASSERT_MSG(rect, "rect");
    FramePoint texDims;
    FramePoint texPos;
    HGrMaterial material = FrameImageListGetImage(imgList, index, &texDims, &texPos);
    FrameRect snapped = SnapRect(rect);
    // The quad takes two texture corners, while the list gives a position and a size: 32 and 16
    // end at 48.
    FramePoint end{texPos.x + texDims.x, texPos.y + texDims.y};
    HGrModel model = FrameModelQuad(&snapped, texPos, end, material);
    HandleClose(material);
    AddOwned(frame, layer, model, outModel);
}

void FrameAddTextContent(FrameId frameId, const char16_t* text, uint32_t count, const FrameRect* rect,
                         uint32_t layoutFlags, uint32_t fontFlags, uint32_t argb, FrameTextParams* params,
                         TArray<HGrModel>* models, uint32_t layer) {
    Frame* frame = ResolveForLayer(frameId, layer);
    ASSERT_MSG(text, "text");
    ASSERT_MSG(rect, "rect");
    FrameRect snapped = SnapRect(rect);
    TArray<HGrModel> lines;
    FrameDrawText(frameId, text, count, &snapped, layoutFlags, FRAME_TEXT_STYLE_DEFAULT, fontFlags, argb, params,
                  &lines);
    // Text that yields no lines adds nothing; FrameContentAddModels asserts on a count of 0.
    if (!lines.Count())
        return;
    // The caller's array gets handles of its own, while the originals go to the layer.
    if (models)
        for (HGrModel line : lines)
            models->Add(HandleDuplicate(line));
    FrameContentAddModels(frame, layer, lines.Count(), lines.Ptr());
}

void FrameAddTextContentRecord(FrameId frameId, const FrameTextContent* record) {
    ASSERT_MSG(record, "record");
    ASSERT_MSG(record->text, "text");
    // The record carries no colour and no layer: the colour is passed as 0 and the text layer is
    // fixed.
    FrameAddTextContent(frameId, record->text, record->count, &record->rect, record->layoutFlags, record->fontFlags, 0,
                        record->params, record->models, FRAME_LAYER_TEXT);
}

void FrameSetContentMaterial(FrameId frameId, const FrameRect* rect, HGrMaterial material, FramePoint texSize,
                             FramePoint texStart, uint32_t layer, HGrModel* outModel) {
    Frame* frame = ResolveForLayer(frameId, layer);
    ASSERT_MSG(rect, "rect");
    FrameRect snapped = SnapRect(rect);
    FramePoint end{texStart.x + texSize.x, texStart.y + texSize.y};
    AddOwned(frame, layer, FrameModelQuad(&snapped, texStart, end, material), outModel);
}

void FrameSetContentArt(FrameId frameId, const FrameRect* rect, const char* artFilename, GrDims artDims,
                        GrDims texPos, GrDims texSize, uint32_t texOp, uint32_t materialFlags, uint32_t layer,
                        HGrModel* outModel) {
    Frame* frame = ResolveForLayer(frameId, layer);
    ASSERT_MSG(rect, "rect");
    ASSERT_MSG(artFilename, "artFilename");
    ASSERT_MSG(MathIsPow2(artDims.x), "MathIsPow2(artDims.x)");
    ASSERT_MSG(MathIsPow2(artDims.y), "MathIsPow2(artDims.y)");
    ASSERT_MSG(artDims.x >= artDims.y, "artDims.x >= artDims.y");
    FrameRect snapped = SnapRect(rect);
    // A thin rect can lose its whole width or height when snapped. No model is made then, and the
    // out handle is cleared so that the caller doesn't keep an old value.
    if (IsEmpty(snapped)) {
        if (outModel)
            *outModel = nullptr;
        return;
    }
    AddOwned(frame, layer, FrameModelArtQuad(&snapped, artFilename, artDims, texPos, texSize, texOp, materialFlags),
             outModel);
}

void FrameSetContentArtTiled(FrameId frameId, const FrameRect* rect, const FrameRect* borders,
                             const char* artFilename, GrDims artDims, uint32_t texOp, uint32_t materialFlags,
                             uint32_t layer, HGrModel* outModel) {
    Frame* frame = ResolveForLayer(frameId, layer);
    ASSERT_MSG(rect, "rect");
    FrameRect snapped = SnapRect(rect);
    AddOwned(frame, layer, FrameModelNine(&snapped, borders, artFilename, artDims, texOp, materialFlags), outModel);
}

void FrameSetContentArtNine(FrameId frameId, const FrameRect* rect, const char* artFilename, GrDims artDims,
                            uint32_t texOp, uint32_t materialFlags, uint32_t layer, HGrModel* outModel) {
    // Each border is a third of the texture: 96 by 48 gives 32 at the sides and 16 at the top and
    // bottom.
    float bx = float(artDims.x) / 3.0f;
    float by = float(artDims.y) / 3.0f;
    FrameRect borders{bx, by, bx, by};
    FrameSetContentArtTiled(frameId, rect, &borders, artFilename, artDims, texOp, materialFlags, layer, outModel);
}

void FrameSetContentOutline(const FrameOutlineParams* params) {
    ASSERT_MSG(params, "params");
    ASSERT_MSG(params->frame, "frame");
    Frame* frame = ResolveForLayer(params->frame, params->layer);
    FrameRect snapped = SnapRect(&params->rect);
    AddOwned(frame, params->layer, FrameModelOutline(&snapped, params->argb, params->pattern), params->model);
}

// Adds duplicates, so the caller keeps its own handles. A count of 0 is allowed and adds nothing.
void FrameSetContentModels(FrameId frameId, uint32_t modelCount, const HGrModel* models, uint32_t layer) {
    ASSERT_MSG(!modelCount || models, "!modelCount || models");
    Frame* frame = ResolveForLayer(frameId, layer);
    for (uint32_t i = 0; i < modelCount; ++i) {
        HGrModel own = HandleDuplicate(models[i]);
        FrameContentAddModels(frame, layer, 1, &own);
    }
}

void FrameInvalidate(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    Invalidate(&FrameResolve(frameId)->content, ALL_LAYERS);
}

void FrameInvalidateLayers(FrameId frameId, uint32_t layerMask) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(layerMask, "flags");
    Invalidate(&FrameResolve(frameId)->content, layerMask);
}

void FrameSetOpacity(FrameId frameId, float opacity) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(opacity >= 0, "opacity >= 0");
    ASSERT_MSG(opacity <= 1, "opacity <= 1");
    Frame* frame = FrameResolve(frameId);
    FrameContentPart& part = frame->content;
    if (opacity == part.opacity)
        return;
    part.opacity = opacity;
    // During a fade the clock is set to the moment at which the fade would have had this value, so
    // it goes on from there. In a fade from 0 to 1 over 2 seconds, 0.25 sets the elapsed time to
    // 0.5. Without a range or a duration there is no such moment, and the fade counts as finished.
    if (part.m_fadeLink.IsLinked()) {
        float range = part.targetOpacity - part.sourceOpacity;
        part.fadeElapsed = part.fadeDuration <= 0 || range == 0
                               ? part.fadeDuration
                               : part.fadeDuration * (opacity - part.sourceOpacity) / range;
    }
    ApplyOpacity(frame, EffectiveOpacity(frame));
}

float FrameGetOpacity(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    // The frame's own factor, without those of its parents.
    return FrameResolve(frameId)->content.opacity;
}

void FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(sourceOpacity >= 0, "sourceOpacity >= 0");
    ASSERT_MSG(sourceOpacity <= 1, "sourceOpacity <= 1");
    ASSERT_MSG(targetOpacity >= 0, "targetOpacity >= 0");
    ASSERT_MSG(targetOpacity <= 1, "targetOpacity <= 1");
    ASSERT_MSG(seconds >= 0, "seconds >= 0");
    FrameContentPart& part = FrameResolve(frameId)->content;
    if (flags & FRAME_FADE_FROM_SOURCE)
        part.opacity = sourceOpacity;
    part.fadeDuration = seconds;
    part.sourceOpacity = sourceOpacity;
    part.targetOpacity = targetOpacity;
    part.fadeFlags = flags;
    // Unless the flag resets it, the present opacity decides how much of the fade is already done.
    // At 0.5 in a fade from 0 to 1 over 2 seconds, 1 second is left. Equal ends or no duration
    // make it end at the next step.
    part.fadeElapsed = seconds > 0 && targetOpacity != sourceOpacity
                           ? seconds * (part.opacity - sourceOpacity) / (targetOpacity - sourceOpacity)
                           : seconds;
    // Nothing changes on screen until the next AdvanceFades. Linking also takes the part off
    // destroyAfterFade, so a new fade calls off a destruction that is still waiting.
    State().fades.Link(&part, LIST_LINK_BEFORE);
}
