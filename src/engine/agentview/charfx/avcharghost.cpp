// A character's ghost requests: short-lived effect models (skill effects,
// impacts, splashes, step dust) whose file may still be downloading. A
// request waits until its file is there and then becomes a ghost standing
// at a point or following the agent, or a model linked to the character.
#include "engine/agentview/charfx/avcharfx.h"
#include "engine/agentview/charfx/avcharfx_internal.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Shows effect models for a character, at once or after a wait. The Show functions, CharFxStepDust
// and CharFxQueueGhost get a record from QueueGhost, fill in its remaining fields and hand it to
// SubmitGhost, which builds the effect or parks the record in s_waiting. PendingGhostsUpdate polls
// the parked records and builds those whose files have arrived. Records hold a plain pointer to
// their view, so CharFxViewGone has to run before a view is destroyed.
constexpr uint32_t KEY_HANDS = 0x1D0CF4FE;
constexpr uint32_t KEY_LEFT_HAND = 0x0932B878;
constexpr uint32_t KEY_RIGHT_HAND = 0x5F19EA9B;
constexpr uint32_t FILE_FLAG_TARGETED = 0x200;
constexpr uint32_t MODEL_FLAG_FOLLOW = 0x10;
constexpr uint32_t MODEL_FLAG_FACE = 0x20;
constexpr uint32_t GHOST_LAYER = 2;

// Owns its records, in order of submission. Each has a nonzero fileId and an empty filename, which
// PendingGhostsUpdate rebuilds.
std::vector<PendingGhost*> s_waiting;
// A result of zero means the file is not there yet. AvGhostSetPreload can replace the function.
uint32_t (*s_preload)(const char16_t* path) = ModelPreload;

uint32_t WaitingOf(const CCharView* owner) {
    uint32_t n = 0;
    for (const PendingGhost* p : s_waiting)
        n += p->owner == owner;
    return n;
}

// Reads the record but leaves deleting it to the caller. Each early return simply shows no effect.
void CreateGhost(PendingGhost* rec) {
    if (rec->filename.empty())
        return;
    // Content files need the archive (a program without one, as some tools
    // and tests run, shows no effects).
    if (ExtractArchiveFileId(rec->filename.c_str()) && !ArchiveHasDefault())
        return;
    CCharView* owner = rec->owner;
    uint32_t modelFlags = rec->modelFlags | 2;
    if (rec->ghostFlags & GHOST_FLAG_MODEL_MODE_10)
        modelFlags |= 10;
    const GrVector3 at{rec->point[0], rec->point[1], rec->point[2]};
    HModel model = ModelCreate(rec->filename.c_str(), &at, modelFlags, nullptr);
    if (!model)
        return;
    ModelSetLayer(model, GHOST_LAYER);
    const uint32_t key = ModelGetLinkKey(model);
    const bool targeted = ModelGetFileFlags(model) & FILE_FLAG_TARGETED;
    // A link needs a key in the model, a file that is not targeted and an owner with a model. If
    // one is missing, the request falls through and becomes a ghost instead.
    if ((rec->mode & AV_GHOST_LINK) && key && !targeted && owner->Model()) {
        // This key stands for both hands, so the file is created twice: the second model goes to
        // the right hand and the first to the left.
        if (key == KEY_HANDS) {
            const GrVector3 origin{0, 0, 0};
            HModel second = ModelCreate(rec->filename.c_str(), &origin, rec->modelFlags, nullptr);
            ModelLink(owner->Model(), KEY_RIGHT_HAND, second, 3);
            ModelSetLayer(second, GHOST_LAYER);
            HandleClose(second);
            ModelLink(owner->Model(), KEY_LEFT_HAND, model, 3);
        } else {
            ModelLink(owner->Model(), key, model, 3);
        }
        HandleClose(model);
        return;
    }
    CGhost* ghost = (rec->mode & AV_GHOST_AT_POINT)
                        ? GhostCreate(model, rec->sequence, rec->duration, rec->point, rec->ghostFlags | 2)
                        : GhostCreateAtAgent(model, rec->sequence, rec->duration, owner->AgentIdOf(),
                                             rec->ghostFlags | 2);
    if (!ghost) {
        LogMsg(LOG_SEVERITY_WARNING, "Agent %u: no ghost of file %#x", owner->AgentIdOf(), rec->fileId);
        HandleClose(model);
        return;
    }
    // A ghost at a point stays there whatever the other flags say. Elsewhere the request, the
    // skeleton's flag, the water flag or a targeted file can each make it follow the agent.
    const uint32_t skeletonFlags = ModelGetSkeletonFileFlags(model);
    if (!(rec->mode & AV_GHOST_AT_POINT) &&
        ((rec->mode & AV_GHOST_FOLLOW) || (skeletonFlags & MODEL_FLAG_FOLLOW) ||
         (rec->ghostFlags & GHOST_FLAG_WATER_EFFECT) || targeted))
        GhostAttach(ghost, owner->AgentIdOf());
    // The request may have waited for its file, so the target is checked again now and may no
    // longer be active.
    if (rec->target && AgentIsActive(rec->target)) {
        if (targeted)
            GhostSetTarget(ghost, rec->target);
        else if (skeletonFlags & MODEL_FLAG_FACE)
            GhostFaceAgent(ghost, rec->target);
    }
    // The factor is 1/14: an owner of radius 14 keeps the ghost at scale 1, one of radius 28
    // doubles it.
    if (rec->mode & AV_GHOST_SCALE)
        GhostSetScale(ghost, owner->Radius() * 0.071428575f);
    HandleClose(model);
}

}  // namespace

// Despite its name this puts nothing in s_waiting. The caller owns the record until it passes it
// to SubmitGhost; fields not set here stay zero.
PendingGhost* QueueGhost(CCharView* owner, const char16_t* path, uint32_t sequence, float duration, uint32_t mode) {
    if (!owner || !path)
        return nullptr;
    auto* rec = new PendingGhost{};
    rec->owner = owner;
    rec->filename = path;
    rec->sequence = sequence;
    rec->duration = duration;
    rec->mode = mode;
    return rec;
}

// Takes over the record: on return it is either deleted or held by s_waiting, so callers must not
// touch it afterwards.
void SubmitGhost(PendingGhost* rec) {
    if (!rec)
        return;
    // A path that holds no archive id gives zero here and skips the wait, going straight to
    // CreateGhost.
    rec->fileId = ExtractArchiveFileId(rec->filename.c_str());
    if (rec->fileId && !s_preload(rec->filename.c_str())) {
        // The server may ask for effects faster than they download: a
        // view keeps a bounded number waiting.
        if (WaitingOf(rec->owner) >= AV_GHOSTS_WAITING_MAX) {
            LogMsg(LOG_SEVERITY_WARNING, "Agent %u: ghost %#x dropped, %u already wait",
                   rec->owner->AgentIdOf(), rec->fileId, AV_GHOSTS_WAITING_MAX);
            delete rec;
            return;
        }
        rec->filename.clear();
        s_waiting.push_back(rec);
        return;
    }
    CreateGhost(rec);
    delete rec;
}

void PendingGhostsUpdate() {
    // The index moves on just for records that stay, since erasing one shifts the next into its
    // place.
    for (size_t i = 0; i < s_waiting.size();) {
        PendingGhost* rec = s_waiting[i];
        char16_t path[3];
        FormatArchiveFileId(rec->fileId, path);
        if (!rec->fileId || !s_preload(path)) {
            ++i;
            continue;
        }
        // Taken off the list before it is built and deleted, so the list never holds a dead
        // record.
        s_waiting.erase(s_waiting.begin() + ptrdiff_t(i));
        rec->filename = path;
        CreateGhost(rec);
        delete rec;
    }
}

uint32_t PendingGhostsWaiting() { return uint32_t(s_waiting.size()); }

const PendingGhost* PendingGhostAt(uint32_t index) { return index < s_waiting.size() ? s_waiting[index] : nullptr; }

void PendingGhostsShutdown() {
    for (PendingGhost* rec : s_waiting)
        delete rec;
    s_waiting.clear();
}

// Null brings back ModelPreload, so s_preload can be called without a check.
void AvGhostSetPreload(uint32_t (*preload)(const char16_t* path)) { s_preload = preload ? preload : ModelPreload; }

void ShowGhostFile(CCharView* view, uint32_t fileId, AgentId target) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    ShowGhostPath(view, path, target);
}

void ShowGhostPath(CCharView* view, const char16_t* path, AgentId target) {
    PendingGhost* rec = QueueGhost(view, path, 0, 0, AV_GHOST_LINK);
    if (!rec)
        return;
    if (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS)
        rec->modelFlags = 8;
    rec->target = target;
    SubmitGhost(rec);
}

void ShowImpact(CCharView* view, uint32_t kind, AgentId toward) {
    static const uint32_t FILES[3] = {9172, 284021, 80843};
    if (kind > 2)
        return;
    const CVector3& p = view->Position();
    // Direction used when the other agent is not found or stands at the same x and y, where a
    // division by the distance would fail.
    float dx = 1, dy = 0;
    if (CAgentView* other = ManagerFindAgent(toward)) {
        const float x = other->Position().x - p.x, y = other->Position().y - p.y;
        if (x != 0 || y != 0) {
            float inverse = x * x + y * y;
            // Turns the squared distance into one over the distance, so (dx, dy) has a length of
            // about 1.
            MathFastRecipSqrt(&inverse);
            dx = x * inverse;
            dy = y * inverse;
        }
    }
    char16_t path[3];
    FormatArchiveFileId(FILES[kind], path);
    PendingGhost* rec = QueueGhost(view, path, 0, 0, AV_GHOST_AT_POINT);
    const float half = view->Radius() / 2;
    // The point lies half a radius from the centre towards the other agent. Up is -z, so
    // subtracting 45% of the height raises it: a height of 80 gives 36 units.
    rec->point[0] = p.x + dx * half;
    rec->point[1] = p.y + dy * half;
    rec->point[2] = p.z - view->Height() * 0.45f;
    CAgentView* other = ManagerFindAgent(toward);
    // Either side being the camera's focus sets the flag. The type is tested before the cast
    // because other agents are not CCharView.
    const bool focus = (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) ||
                       (other && other->Type() == AV_TYPE_CHARACTER &&
                        (static_cast<CCharView*>(other)->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS));
    rec->ghostFlags = focus ? GHOST_FLAG_MODEL_MODE_10 : 0;
    SubmitGhost(rec);
}

void CharFxStepDust(CCharView* view, uint32_t surface) {
    uint32_t file = 0;
    switch (surface) {
    case 4: file = 9167; break;
    case 44: file = 51367; break;
    case 24: file = 74041; break;
    case 48: file = 153614; break;
    default: return;
    }
    char16_t path[3];
    FormatArchiveFileId(file, path);
    PendingGhost* rec = QueueGhost(view, path, 0, 0, AV_GHOST_AT_POINT);
    CVector3 velocity{};
    view->GetVelocity(&velocity);
    const CVector3& p = view->Position();
    // Shifts the dust along the movement: a velocity of 100 on an axis gives 6 units. A velocity
    // that is not finite adds nothing.
    rec->point[0] = p.x + (std::isfinite(velocity.x) ? velocity.x * 0.06f : 0);
    rec->point[1] = p.y + (std::isfinite(velocity.y) ? velocity.y * 0.06f : 0);
    rec->point[2] = p.z;
    SubmitGhost(rec);
}

void CharFxViewGone(CCharView* view) {
    const AgentId agent = view->AgentIdOf();
    for (size_t i = 0; i < s_waiting.size();) {
        PendingGhost* rec = s_waiting[i];
        // An agent id of 0 must not match, or every waiting request without a target would be
        // dropped too.
        if (rec->owner == view || (agent && rec->target == agent)) {
            s_waiting.erase(s_waiting.begin() + ptrdiff_t(i));
            delete rec;
            continue;
        }
        ++i;
    }
}

// The actions' requests: a file by id with a mode and ghost flags.
void CharFxQueueGhost(CCharView* view, uint32_t file, uint32_t mode, uint32_t flags, AgentId target) {
    if (!file)
        return;
    char16_t path[3];
    FormatArchiveFileId(file, path);
    PendingGhost* rec = QueueGhost(view, path, 0, 0, mode);
    if (!rec)
        return;
    rec->ghostFlags = flags;
    if (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS)
        rec->modelFlags = 8;
    rec->target = target;
    SubmitGhost(rec);
}
