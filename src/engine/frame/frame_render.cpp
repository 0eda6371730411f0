// The render cache: the hit list (every visible frame in draw order, which
// the mouse router tests from its end) and the command list (viewport
// changes, custom draws and batched model draws for the graphics device).
// Both survive from frame to frame and are rebuilt only when something
// changed; a rendered frame normally only executes the command list.
//
// Batching: the frames of one draw level draw layer by layer across
// frames, every frame's first non-empty layer in one draw, then every
// second one, and so on, until a viewport change splits the batch.
#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"

#include <algorithm>

namespace {

enum CommandType : uint32_t {
    COMMAND_MODELS = 0,
    COMMAND_CUSTOM_DRAW = 1,
    COMMAND_CLIENT_VIEWPORT = 2,
    COMMAND_FRAME_VIEWPORT = 3,
};

// What index and count mean depends on the type. For models they are a range in the cache's models
// array; for the other types index is an entry in its frames array and count is 1. Indices stay
// right when those arrays grow during the build.
struct Command {
    uint32_t type;
    uint32_t index;
    uint32_t count;
};

// One row per stage of a frame's drawing: its layers, its clip and the
// viewport command that sets that clip.
struct Stage {
    // Both ends are inclusive. The rows must go up without gaps, because the build ends a frame at
    // the first layer beyond its layer count.
    uint32_t firstLayer;
    uint32_t lastLayer;
    bool clientClip;
    uint32_t viewportCommand;
};
constexpr Stage s_stages[] = {
    {0, 3, false, COMMAND_FRAME_VIEWPORT},
    {4, 8, true, COMMAND_CLIENT_VIEWPORT},
    {9, 9, false, COMMAND_FRAME_VIEWPORT},
};
// Index of the row in s_stages where a view frame's custom draw is added, under the client clip;
// it has to follow that row if the table changes.
constexpr uint32_t VIEW_STAGE = 1;
constexpr uint32_t BATCH_CHUNK = 64;
constexpr uint32_t RENDER_FLAGS = 1;

struct RenderCache {
    // Frames alive: FrameRenderInit adds one and FrameRenderDestroy takes one off, and at zero the
    // arrays are freed.
    uint32_t cacheCount = 0;
    // While false, the command list is out of date as well, since it is built from the hit list.
    bool hitListValid = false;
    // Plain pointers that own nothing, so the list must be emptied whenever a frame is destroyed.
    TArray<Frame*> hitList;
    TArray<Command> commands;
    // Also the record of what was passed to GrModelListAddCache, from which the same entries are
    // released later.
    TArray<HGrModel> models;
    TArray<Frame*> frames;
    // Slot k collects the k-th non-empty layer of each frame of a level, so
    // there are never more slots than layers.
    TArray<HGrModel> slots[FRAME_CONTENT_LAYERS];
    // Bumped whenever the command list is dropped, so that an execution
    // interrupted by a handler's change stops.
    uint32_t generation = 0;
};

RenderCache s_cache;
HGrDevice s_device = nullptr;
// The viewport last set, which FRAME_MSG_DRAW reports.
GrViewport s_lastViewport{0, 0, 1, 1};

FrameRect ScreenRect() {
    FrameRect r{};
    FrameRectScreen(&r.right, &r.top);
    return r;
}

// Every edge is clamped on its own, so a rect wholly outside collapses to an empty one: on a
// screen 800 wide, 900 to 1000 becomes 800 to 800.
FrameRect ClampToScreen(FrameRect r) {
    FrameRect screen = ScreenRect();
    return {std::clamp(r.left, 0.0f, screen.right), std::clamp(r.bottom, 0.0f, screen.top),
            std::clamp(r.right, 0.0f, screen.right), std::clamp(r.top, 0.0f, screen.top)};
}

bool IsEmpty(const FrameRect& r) { return r.right <= r.left || r.top <= r.bottom; }
bool SameRect(const FrameRect& a, const FrameRect& b) {
    return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

// ---------------------------------------------------------------------------
// Hit list

struct LevelEntry {
    Frame* frame;
    uint32_t level;
};

// Walks the subtree depth first. Children of equal priority share a level, and a new priority
// starts above everything its earlier siblings reached: under a frame at level 2, two children of
// equal priority get 3, a child of one of them 4, and a sibling of the next priority 5. A hidden
// frame cuts off its whole subtree.
void AddFrame(TArray<LevelEntry>* out, Frame* frame, uint32_t level, uint32_t* maxLevel) {
    if (frame->state & FRAME_STATE_HIDE_MASK)
        return;
    // A blockable frame is left out while input is disabled, but its children are still visited
    // and may be listed.
    if (FrameIsInputEnabled() || !(frame->state & FRAME_STATE_INPUT_BLOCKABLE)) {
        frame->render.m_level = level;
        out->Add({frame, level});
    }
    uint32_t highest = level;
    uint32_t childLevel = level + 1;
    TList<FrameRelation>& depth = frame->relation.m_depthList;
    const FrameRelation* previous = nullptr;
    for (FrameRelation* node = depth.Head(); node; node = depth.Next(node)) {
        if (!node->m_frame)
            continue;   // an iteration marker
        // Relies on children of equal priority lying next to each other in the depth list.
        if (previous && node->m_priority != previous->m_priority)
            childLevel = highest + 1;
        previous = node;
        if (FrameIsTopLevel(node->m_frame))
            continue;   // drawn from the popup and overlay tables
        AddFrame(out, node->m_frame, childLevel, &highest);
    }
    *maxLevel = std::max(*maxLevel, highest);
}

// Popups and overlays come from their tables, not from the walk down the tree, so a hidden
// ancestor has to be looked for here.
bool VisibleToRoot(const Frame* frame) {
    for (; frame; frame = FrameGetParentRecord(frame))
        if (frame->state & FRAME_STATE_HIDE_MASK)
            return false;
    return true;
}

void BuildHitList() {
    TArray<Frame*> popups;
    TArray<Frame*> overlays;
    FrameGetPopups(&popups);
    FrameGetOverlays(&overlays);
    // A stable sort, so overlays of equal priority keep their table order.
    std::stable_sort(overlays.begin(), overlays.end(),
                     [](const Frame* a, const Frame* b) { return a->relation.m_priority < b->relation.m_priority; });
    TArray<LevelEntry> entries;
    uint32_t maxLevel = 0;
    if (Frame* root = FrameGetRoot())
        AddFrame(&entries, root, 0, &maxLevel);
    // Popups and overlays each start one above the highest level so far: if the root's tree ends
    // at 4, the first popup gets 5, and if its subtree reaches 7, the next one gets 8.
    for (TArray<Frame*>* table : {&popups, &overlays})
        for (Frame* frame : *table)
            if (VisibleToRoot(frame))
                AddFrame(&entries, frame, maxLevel + 1, &maxLevel);
    // Has to be stable: within a level the frames keep the order of the walk, and the mouse router
    // depends on the list being in draw order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LevelEntry& a, const LevelEntry& b) { return a.level < b.level; });
    s_cache.hitList.SetCount(0);
    for (const LevelEntry& entry : entries)
        s_cache.hitList.Add(entry.frame);
    s_cache.hitListValid = true;
}

// ---------------------------------------------------------------------------
// Command list

void FlushSlots() {
    // Turns each non-empty slot into one draw command, in slot order, so the first layers of all
    // collected frames lie beneath their second ones.
    for (TArray<HGrModel>& slot : s_cache.slots) {
        if (!slot.Count())
            continue;
        uint32_t first = s_cache.models.Count();
        for (HGrModel model : slot)
            s_cache.models.Add(model);
        // Paired with GrModelListReleaseCache in FrameRenderDropCommandList, which goes over the
        // whole models array, so models added there must be registered here too.
        GrModelListAddCache(slot.Count(), slot.Ptr());
        s_cache.commands.Add({COMMAND_MODELS, first, slot.Count()});
        slot.SetCount(0);
    }
}

void AddToSlot(uint32_t slot, uint32_t count, const HGrModel* models) {
    ASSERT(slot < FRAME_CONTENT_LAYERS);
    TArray<HGrModel>& list = s_cache.slots[slot];
    list.SetChunk(BATCH_CHUNK);
    for (uint32_t i = 0; i < count; ++i)
        list.Add(models[i]);
}

uint32_t AddFrameEntry(Frame* frame) {
    return s_cache.frames.Add(frame);
}

void BuildCommandList() {
    bool haveClip = false;
    FrameRect current{};
    bool currentVisible = false;
    uint32_t previousLevel = 0;
    for (uint32_t i = 0; i < s_cache.hitList.Count(); ++i) {
        Frame* frame = s_cache.hitList[i];
        // A new level has to draw over the one before, so the models collected so far go out
        // first.
        if (i && frame->render.m_level != previousLevel)
            FlushSlots();
        previousLevel = frame->render.m_level;
        const FrameContentPart& content = frame->content;
        // True while the custom draw of a view frame is still owed; it keeps the frame going past
        // its last layer until that draw has been added.
        bool customDue = frame->styles & FRAME_STYLE_VIEW;
        // Counts the frame's non-empty layers, not layer numbers: content on layers 1 and 5 goes
        // to slots 0 and 1.
        uint32_t rank = 0;
        bool frameEnded = false;
        // All ones means the frame is not in the frames array yet. It is added on first need, and
        // its later commands reuse that entry.
        uint32_t frameEntry = ~0u;
        for (uint32_t stage = 0; stage < sizeof(s_stages) / sizeof(s_stages[0]) && !frameEnded; ++stage) {
            const Stage& row = s_stages[stage];
            FrameRect clip = ClampToScreen(row.clientClip ? FrameRenderClientClip(frame) : FrameRenderFrameClip(frame));
            // A viewport command is added only when the clip changes, so neighbouring frames with
            // the same clip share one batch.
            if (!haveClip || !SameRect(clip, current)) {
                haveClip = true;
                current = clip;
                currentVisible = !IsEmpty(clip);
                if (currentVisible) {
                    // Must come before the viewport command, or the models still waiting in the
                    // slots would be drawn under the new clip.
                    FlushSlots();
                    if (frameEntry == ~0u)
                        frameEntry = AddFrameEntry(frame);
                    s_cache.commands.Add({row.viewportCommand, frameEntry, 1});
                }
            }
            // Moves on to the next stage instead of ending the frame, because that stage uses
            // another clip, which may be visible.
            if (!currentVisible)
                continue;
            if (stage == VIEW_STAGE && customDue) {
                if (frameEntry == ~0u)
                    frameEntry = AddFrameEntry(frame);
                s_cache.commands.Add({COMMAND_CUSTOM_DRAW, frameEntry, 1});
                customDue = false;
            }
            for (uint32_t layer = row.firstLayer; layer <= row.lastLayer; ++layer) {
                if (layer >= content.layerCount) {
                    // A view frame with two layers runs out in the first stage but goes on to the
                    // next for its custom draw; a frame without one ends here.
                    frameEnded = !customDue;
                    break;
                }
                uint32_t before = s_cache.slots[rank].Count();
                // The dim model shares the slot of layer 0 and is added ahead of that layer's
                // models.
                if (layer == 0 && content.dim && content.dim->model)
                    AddToSlot(rank, 1, &content.dim->model);
                const TArray<HGrModel>& models = content.layers[layer];
                if (models.Count())
                    AddToSlot(rank, models.Count(), models.Ptr());
                uint32_t after = s_cache.slots[rank].Count();
                // An empty layer takes no slot, so the frame's next filled layer moves up into
                // this one.
                if (after != before)
                    ++rank;
            }
        }
    }
    if (currentVisible)
        FlushSlots();
}

void FreeSlots() {
    for (TArray<HGrModel>& slot : s_cache.slots)
        slot.Free();
}

// ---------------------------------------------------------------------------
// Execution

void SetViewport(const Frame* frame, bool client) {
    // The clip is worked out again from the frame at execution, then scaled to 0 to 1 of the
    // screen: a left edge of 200 on a screen 800 wide becomes 0.25.
    FrameRect clip = client ? FrameRenderClientClip(frame) : FrameRenderFrameClip(frame);
    FrameRect screen = ScreenRect();
    float w = screen.right;
    float h = screen.top;
    GrViewport v{std::clamp(clip.left / w, 0.0f, 1.0f), std::clamp(clip.bottom / h, 0.0f, 1.0f),
                 std::clamp(clip.right / w, 0.0f, 1.0f), std::clamp(clip.top / h, 0.0f, 1.0f)};
    // Inverted rects are refused and logged, and the viewport set before stays in force on the
    // device and in s_lastViewport.
    if (v.right >= v.left && v.bottom <= v.top) {
        GrDeviceSetViewport(s_device, &v);
        s_lastViewport = v;
        return;
    }
    LogMsg(LOG_SEVERITY_WARNING,
           client ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                  : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
           double(v.left), double(v.bottom), double(v.right), double(v.top));
}

void Execute(float elapsed) {
    const uint32_t generation = s_cache.generation;
    for (uint32_t i = 0; i < s_cache.commands.Count(); ++i) {
        // Taken as a copy, since a draw handler can cause the commands array to be emptied while
        // this step is running.
        Command command = s_cache.commands[i];
        switch (command.type) {
            case COMMAND_MODELS:
                GrDeviceRenderModels(s_device, command.count, s_cache.models.Ptr() + command.index, RENDER_FLAGS);
                break;
            case COMMAND_CUSTOM_DRAW: {
                Frame* frame = s_cache.frames[command.index];
                // Tested while executing, so this bit takes effect without a rebuild of the list.
                if (frame->state & FRAME_STATE_NO_DRAW_MSG)
                    break;
                FrameMsgDraw draw{{s_lastViewport.left, s_lastViewport.bottom, s_lastViewport.right,
                                   s_lastViewport.top},
                                  elapsed};
                FrameSendInternal(frame, FRAME_MSG_DRAW, &draw, nullptr);
                // The handler may have changed what is drawn: the rest waits
                // for the rebuilt list of the next frame.
                if (generation != s_cache.generation || !s_cache.hitListValid)
                    return;
                break;
            }
            case COMMAND_CLIENT_VIEWPORT:
            case COMMAND_FRAME_VIEWPORT:
                SetViewport(s_cache.frames[command.index], command.type == COMMAND_CLIENT_VIEWPORT);
                break;
            default:
                ASSERT_NO_DEFAULT(command.type);
        }
    }
}

}  // namespace

// Grows the rect to whole pixels at the current scale. The 0.01 keeps an edge that is a hair off
// the grid from moving a full pixel: at scale 2, a left edge of 5.99 snaps to 6 rather than 4,
// while 5 still goes out to 4.
FrameRect FrameSnapOutward(FrameRect r) {
    float s = FrameGetPixelScale();
    return {MathFloor(r.left / s + 0.01f) * s, MathFloor(r.bottom / s + 0.01f) * s, MathCeil(r.right / s - 0.01f) * s,
            MathCeil(r.top / s - 0.01f) * s};
}

// Layers outside the client stages are bounded by the parent's clip. A top-level frame is not
// confined to its parent and may use the whole screen.
FrameRect FrameRenderFrameClip(const Frame* frame) {
    Frame* parent = FrameGetParentRecord(frame);
    if (!parent || FrameIsTopLevel(frame))
        return ScreenRect();
    return FrameSnapOutward(parent->rect.clip);
}

FrameRect FrameRenderClientClip(const Frame* frame) { return FrameSnapOutward(frame->rect.clip); }

void FrameRenderInit(Frame*) {
    ++s_cache.cacheCount;
    FrameRenderInvalidateHitList();
}

void FrameRenderOnState(Frame*, uint32_t, uint32_t changed) {
    // Frames that block input leave the lists while input is disabled, so
    // a change of that bit changes the lists as a visibility change does.
    if (changed & (FRAME_STATE_HIDE_MASK | FRAME_STATE_INPUT_BLOCKABLE))
        FrameRenderInvalidateHitList();
}

// The lists hold plain pointers, so they are invalidated for every frame destroyed, not just for
// the last one.
void FrameRenderDestroy(Frame*) {
    ASSERT_MSG(s_cache.cacheCount, "s_cacheCount");
    FrameRenderInvalidateHitList();
    if (--s_cache.cacheCount)
        return;
    // Has to run before the arrays are freed, as it reads the models array to release the cached
    // entries.
    FrameRenderDropCommandList();
    FrameHitIndexFree();
    s_cache.hitList.Free();
    s_cache.commands.Free();
    s_cache.models.Free();
    s_cache.frames.Free();
    FreeSlots();
}

// The command list is left in place until the next rebuild, so the generation does not change
// here; that is why Execute also checks hitListValid after a draw handler.
void FrameRenderInvalidateHitList() {
    FrameMouseRehit();
    FrameHitIndexInvalidate();
    s_cache.hitListValid = false;
    s_cache.hitList.SetCount(0);
}

// The returned array belongs to the cache and holds until the next invalidation, so callers should
// fetch it again rather than keep it.
Frame* const* FrameRenderGetHitList(uint32_t* count) {
    ASSERT_MSG(count, "count");
    if (!s_cache.hitListValid) {
        BuildHitList();
        // The commands came from the old hit list. Emptying them makes the next FrameRenderDraw
        // build them anew although the hit list is valid by then.
        FrameRenderDropCommandList();
    }
    *count = s_cache.hitList.Count();
    return s_cache.hitList.Ptr();
}

uint32_t FrameRenderGetDrawLevel(Frame* frame) {
    uint32_t count;
    // Called for its side effect: building the hit list is what writes m_level. A frame that is
    // not in the list keeps the level it had before.
    FrameRenderGetHitList(&count);
    return frame->render.m_level;
}

void FrameRenderDropCommandList() {
    ++s_cache.generation;
    // The entries must be released while the models array still holds them, before its count goes
    // to zero.
    if (s_cache.models.Count())
        GrModelListReleaseCache(s_cache.models.Count(), s_cache.models.Ptr());
    s_cache.models.SetCount(0);
    s_cache.frames.SetCount(0);
    s_cache.commands.SetCount(0);
}

void FrameRenderSetDevice(HGrDevice device) { s_device = device; }

HGrDevice FrameGetDevice() { return s_device; }

void FrameRenderDraw(float elapsed) {
    // An invalid hit list makes both lists be rebuilt, in this order, since the commands are made
    // from the hit list. If just the commands were dropped, they alone are built again.
    if (!s_cache.hitListValid) {
        BuildHitList();
        FrameRenderDropCommandList();
        BuildCommandList();
    } else if (!s_cache.commands.Count()) {
        BuildCommandList();
    }
    // Resets the viewport that draw messages report, so a value from the last draw is not carried
    // over; the device itself gets the whole viewport back after the execution.
    s_lastViewport = {0, 0, 1, 1};
    Execute(elapsed);
    GrViewport whole{0, 0, 1, 1};
    GrDeviceSetViewport(s_device, &whole);
    s_lastViewport = whole;
}

void FrameSetViewProjection(FrameId frameId, float fov, float zFar, uint32_t flags) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(fov > 0.0f, "fov > 0.0f");
    ASSERT_MSG(zFar > 0.0f, "zFar > 0.0f");
    Frame* frame = FrameResolve(frameId);
    // Set before the clip is tested, so a frame with an empty clip leaves an identity projection
    // rather than an earlier one. The early return also keeps the aspect below from dividing by a
    // zero height.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const FrameRect& clip = frame->rect.clip;
    if (IsEmpty(clip))
        return;
    float aspect = FrameRectWidth(clip) / FrameRectHeight(clip);
    // With no flags the field of view is used as given.
    if (flags)
        fov = GrPerspectiveConvertFov(fov, 1.3333334f, 0, flags);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, aspect, flags);
}
