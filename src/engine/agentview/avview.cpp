/*
 * Keeps the visible side of one agent in step with the agent model. Update turns the view, reads
 * the agent's position, finds the ground there and then orients and places the model, in that
 * order, since each step uses the one before. Flag changes that matter to the label go through
 * SetFlag, which compares the label before and after and broadcasts a show, update or hide. Hover
 * and selection also drive the model's material and the selection art. The ground query, the
 * broadcast target and the action point scratch array are shared by all views.
 */
#include "engine/agentview/avview.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float ONE_DEGREE = 0.017453292f;
constexpr float TURN_GAIN = 6.3661976f;   // 20 / pi
// The gain gives way to this minimum below a quarter of pi: an offset of 1.57 rad turns at 10
// rad/s, one of 0.5 would get only 3.2 and is raised to 5.
constexpr float MIN_TURN_RATE = 5.0f;
constexpr float INVALID_COORD = std::numeric_limits<float>::infinity();
// No finite position equals infinity, so the first ground query of a view cannot be taken for a
// cached one.
constexpr PathPoint INVALID_CACHE = {INVALID_COORD, INVALID_COORD, 0xFFFFFFFF, 0};

AvGroundQueryFunc s_groundQuery = nullptr;
// Never null, as AvSetBroadcast puts the frame system's function back when given null; AvBroadcast
// therefore calls it unchecked.
AvBroadcastFunc s_broadcast = FrameBroadcastMsg;

void Broadcast(uint32_t msgId, void* msg) { AvBroadcast(msgId, msg); }

// A query that has been set replaces the map entirely, even when it finds nothing. With neither a
// query nor a map the outputs stay as the caller set them.
bool QueryAltitude(const PathPoint& position, float radius, float* altitude, CVector3* normal) {
    if (s_groundQuery)
        return s_groundQuery(position, radius, altitude, normal);
    if (!MapIsCreated())
        return false;
    return MapQueryAltitude(position, radius, altitude, normal);
}

GrVector3 Gr(const CVector3& v) { return {v.x, v.y, v.z}; }

CVector3 Cross(const CVector3& a, const CVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Scratch for the action point reads. Each read sets the count back to zero but keeps the storage
// for the next; AvActionPointsFree gives it up.
TArray<GrVector3> s_actionPoints;

}  // namespace

void AvSetGroundQuery(AvGroundQueryFunc query) { s_groundQuery = query; }

// A result of 0 can also be real ground at altitude 0. The normal is passed as null, so a
// replacement query must accept that.
float AvGroundAltitude(const PathPoint& position, float radius) {
    float altitude = 0;
    return QueryAltitude(position, radius, &altitude, nullptr) ? altitude : 0;
}
void AvSetBroadcast(AvBroadcastFunc broadcast) { s_broadcast = broadcast ? broadcast : FrameBroadcastMsg; }
void AvBroadcast(uint32_t msgId, void* msg) { s_broadcast(msgId, msg, nullptr); }

// The order of the tests is the rule: hidden beats everything, then any full label flag beats the
// proximity conditions. AV_FLAG_NO_LABEL stops only the proximity label, so a hovered view with
// that flag still shows its name.
AvLabelState AvLabelStateOf(uint32_t flags) {
    if (flags & AV_FLAG_HIDDEN)
        return {false, false};
    if (flags & AV_FLAGS_FULL_LABEL)
        return {true, false};
    const bool proximity = (flags & AV_FLAG_NAME_FILTER_B) && (flags & AV_FLAG_NEAR_CAMERA) &&
                           !(flags & AV_FLAG_NO_LABEL);
    return {proximity, proximity};
}

// Hover is tested first, so a view both hovered and selected gets -4.
int32_t AvLabelLayerOf(uint32_t flags) {
    if (flags & AV_FLAG_HOVER)
        return -4;
    if (flags & AV_FLAG_SELECTED)
        return -5;
    return -6;
}

// The height stays 0 here; the first SetModel or moving Update takes it from the ground. The
// partition's back pointer is set before the early returns, so even a view without a known agent
// has it.
CAgentView::CAgentView(AgentId agentId, uint32_t type)
    : m_attached(&AvAttached::link), m_agentId(agentId), m_altCache(INVALID_CACHE), m_type(type) {
    m_partition.view = this;
    if (!agentId)
        return;
    // A view of an agent the model does not know stays where it is made;
    // the manager refuses it.
    if (!AgentIsActive(agentId))
        return;
    const AgentPoint point = AgentGetPosition(agentId);
    m_pos = {point.position.x, point.position.y, 0};
    m_plane = point.plane;
    // A zero direction becomes +x, because the orientation code divides by the forward vector's
    // squared length.
    CVector2 dir = AgentGetFacingDir(agentId);
    if (dir.x == 0 && dir.y == 0)
        dir = {1, 0};
    m_dir = dir;
    m_facing = std::atan2(dir.y, dir.x);
    m_forward = {dir.x, dir.y, 0};
    const CVector2 vel = AgentGetVelocity(agentId);
    m_vel = {vel.x, vel.y, 0};
    // The flag is written directly, not through SetFlag: no label has been shown yet, so there is
    // none to hide.
    if (!ManagerIsShown())
        m_flags |= AV_FLAG_HIDDEN;
}

CAgentView::~CAgentView() {
    // Whoever put the view on a selection list has to take it off before deleting it.
    ASSERT_MSG(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    if (m_model)
        HandleClose(m_model);
    m_model = nullptr;
    CloseSelectArt();
    // The windows know the label only by agent id, so they must be told before the view is gone.
    if (AvLabelStateOf(m_flags).shown)
        Broadcast(UI_MSG_AGENT_LABEL_HIDE, reinterpret_cast<void*>(uintptr_t(m_agentId)));
    m_managerLink.Unlink();
    m_selectLink.Unlink();
    // Unlinking takes the head off the list, which is what ends the loop. The records belong to
    // other modules and are not freed.
    while (AvAttached* attached = m_attached.Head())
        attached->link.Unlink();
}

void CAgentView::GetSelectArt(bool strong, AvSelectArt* out) {
    (void)strong;
    *out = {0, 2};
}

void CAgentView::GetLabel(AvLabelInfo* info, AvLabelExtra* extra) {
    if (info)
        *info = {};
    if (extra)
        *extra = {};
}

// A nonzero result is a match: the kind is itself a bit of the mask.
uint32_t CAgentView::MatchFlags(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0;
    return mask & m_type;
}

// Heights grow downwards, so the top of the cylinder is at z minus the height. On entry dist holds
// the farthest distance accepted, on a hit the distance found. A fully faded view cannot be hit.
bool CAgentView::RayIntersect(const CVector3& origin, const CVector3& dir, float* dist) {
    if (!m_alpha)
        return false;
    return RayHitsCylinder({m_pos.x, m_pos.y}, Radius(), m_pos.z - Height(), m_pos.z, origin, dir, dist);
}

bool CAgentView::UpdateFacing(float dt) {
    CVector2 d = AgentGetFacingDir(m_agentId);
    if (d.x == 0 && d.y == 0)
        d = {1, 0};
    // Exact equality works because the end of a turn stores the agent's own direction, not one
    // rebuilt from the angle.
    if (d.x == m_dir.x && d.y == m_dir.y) {
        m_flags &= ~(AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT);
        return false;
    }
    const float target = std::atan2(d.y, d.x);
    float delta = target - m_facing;
    // Wrapping picks the shorter way round: from 3.0 to -3.0 the raw difference of -6.0 becomes
    // 0.28.
    AngleWrap(&delta);
    if (-ONE_DEGREE < delta && delta < ONE_DEGREE) {
        // Within a degree the view snaps to the agent's direction, so the comparison above
        // succeeds next frame and the turn flags are cleared.
        m_dir = d;
        m_facing = target;
    } else {
        float rate = delta * TURN_GAIN;
        rate = delta > 0 ? std::max(rate, MIN_TURN_RATE) : std::min(rate, -MIN_TURN_RATE);
        const float step = rate * dt;
        // The step is capped at what is left, so a long frame cannot swing past the target: 0.3
        // rad left at 5 rad/s for 0.1 s moves 0.3, not 0.5.
        m_facing += delta > 0 ? std::min(step, delta) : std::max(step, delta);
        AngleWrap(&m_facing);
        m_dir = {std::cos(m_facing), std::sin(m_facing)};
    }
    m_flags |= delta > 0 ? AV_FLAG_TURN_LEFT : AV_FLAG_TURN_RIGHT;
    return true;
}

// When the query fails, the cache, height and normal keep their last good values, so the caller
// gets the previous ground. While AV_FLAG_NO_GROUND is set on a nonzero plane, each call asks
// again even at the cached position.
float CAgentView::QueryGround(const PathPoint& pos, CVector3* normal) {
    const bool stale = pos.x != m_altCache.x || pos.y != m_altCache.y || pos.map != m_altCache.map ||
                       (pos.map && (m_flags & AV_FLAG_NO_GROUND));
    if (stale) {
        float altitude = 0;
        CVector3 n{0, 0, -1};
        if (QueryAltitude(pos, Radius() * 0.25f, &altitude, &n)) {
            m_altCache = pos;
            m_flags &= ~AV_FLAG_NO_GROUND;
            m_groundNormal = n;
            // Since heights grow downwards, subtracting one lifts the view one unit above the
            // ground.
            m_groundZ = altitude - 1.0f;
        } else {
            m_flags |= AV_FLAG_NO_GROUND;
        }
    }
    if (normal)
        *normal = m_groundNormal;
    return m_groundZ;
}

// There are three outcomes: upright by default, fully along the ground normal with
// AV_FLAG_GROUND_ALIGN, or pitch only for models whose file flags have bit 8. Ground alignment
// wins over pitch only.
void CAgentView::ComputeOrientation(const CVector3& normal) {
    m_forward = {m_dir.x, m_dir.y, 0};
    m_up = {0, 0, -1};
    const bool pitchOnly = m_model && (ModelGetFileFlags(m_model) & 8);
    if (!pitchOnly && !(m_flags & AV_FLAG_GROUND_ALIGN))
        return;
    if (m_flags & AV_FLAG_GROUND_ALIGN) {
        m_up = normal;
    } else {
        // Only the part of the normal along the facing is kept, and z is then chosen to give
        // length one. Facing +x, a normal of (0.6, 0, -0.8) stays as it is, while the sideways
        // slope (0, 0.6, -0.8) gives (0, 0, -1), so the model never rolls.
        const float k = Dot(normal, m_forward) / Dot(m_forward, m_forward);
        CVector3 up{k * m_forward.x, k * m_forward.y, k * m_forward.z};
        float rest = 1.0f - Dot(up, up);
        MathFastSqrt(&rest);
        up.z = -rest;
        m_up = up;
    }
    const CVector3 side{-m_forward.y, m_forward.x, 0};
    CVector3 forward = Cross(m_up, side);
    MathNormalizeFast3(&m_forward, forward);
}

// Forward and up must not be parallel, or the side vector has no length to scale to one.
void CAgentView::PlaceModel() {
    if (!m_model)
        return;
    // The forward passed is made square to the up vector through the side.
    CVector3 side = Cross(m_forward, m_up);
    float scale = Dot(side, side);
    MathFastRecipSqrt(&scale);
    side = {side.x * scale, side.y * scale, side.z * scale};
    const CVector3 forward = Cross(m_up, side);
    const GrVector3 pos = Gr(m_pos), fwd = Gr(forward), up = Gr(m_up);
    ModelSetPositionUp(m_model, &pos, &fwd, &up);
}

void CAgentView::Update(float dt) {
    const bool turned = UpdateFacing(dt);
    const AgentPoint p = AgentGetPosition(m_agentId);
    bool moved = false;
    // Starts from the last ground normal, so a view that only turns is still tilted to the slope
    // it stands on.
    CVector3 normal = m_groundNormal;
    if (p.position.x != m_pos.x || p.position.y != m_pos.y) {
        const CVector2 v = AgentGetVelocity(m_agentId);
        // Averaging with the last value smooths a change of speed: from 0 towards 200 it gives
        // 100, 150, 175.
        m_vel.x = (m_vel.x + v.x) * 0.5f;
        m_vel.y = (m_vel.y + v.y) * 0.5f;
        moved = true;
    } else if (m_vel.x != 0 || m_vel.y != 0 || m_vel.z != 0 || p.plane != 0) {
        // Reached once after a stop to clear the velocity, and each frame while standing on a
        // nonzero plane, so that ground missing there earlier is asked for again.
        m_vel = {0, 0, 0};
        moved = true;
    }
    if (moved) {
        m_plane = p.plane;
        const PathPoint at = {p.position.x, p.position.y, p.plane, PATH_NO_TRAPEZOID};
        const float z = QueryGround(at, &normal);
        m_pos = {p.position.x, p.position.y, z};
    }
    // Nothing else in a frame places the model, so code that changes its orientation elsewhere
    // must call PlaceModel itself, as SetGroundAlign does.
    if ((turned || moved) && m_model) {
        ComputeOrientation(normal);
        PlaceModel();
    }
    const CVector3 focus = ManagerGetFocusPoint();
    const CVector3 d{m_pos.x - focus.x, m_pos.y - focus.y, m_pos.z - focus.z};
    const bool near = Dot(d, d) < AV_NEAR_CAMERA * AV_NEAR_CAMERA;
    if (near != bool(m_flags & AV_FLAG_NEAR_CAMERA))
        SetFlag(AV_FLAG_NEAR_CAMERA, near);
    if (m_selectArt && g_avHooks.selectArtMove)
        g_avHooks.selectArtMove(m_selectArt, m_pos.x, m_pos.y, m_plane, m_dir);
}

// The view holds its own duplicate of the handle and closes it itself. Null leaves the view
// without a model but with the old bounds.
void CAgentView::SetModel(HModel model) {
    if (m_model)
        HandleClose(m_model);
    m_model = model ? HandleDuplicate(model) : nullptr;
    if (!m_model)
        return;
    // Radius and Height read row 1. The rows are filled before the ground query below, because its
    // search radius comes from Radius.
    for (uint32_t i = 0; i < 3; ++i) {
        float radius = 0, height = 0, third = 0;
        ModelGetBoundingCylinder(m_model, i, &radius, &height, &third);
        m_bounds[i][0] = radius * m_scale;
        m_bounds[i][1] = height * m_scale;
    }
    m_pos.z = QueryGround({m_pos.x, m_pos.y, m_plane, PATH_NO_TRAPEZOID}, nullptr);
    PlaceModel();
    // UpdateFade tells the model only about changes, so a new model on a faded view has to be
    // given the present alpha here.
    if (m_alpha != 255)
        ModelSetFade(m_model, m_alpha);
}

// The manager closes the handle later; clearing m_model keeps the destructor from closing it a
// second time.
void CAgentView::ReleaseModel() {
    ASSERT_MSG(m_model, "m_model");
    ManagerDeferClose(m_model);
    m_model = nullptr;
}

void CAgentView::SetScale(float scale, bool applyToModel) {
    if (scale == 0)
        scale = 1.0f;
    // Scales come from server data and other players' appearances: one the
    // model engine cannot use is logged and drawn at the model's own size.
    if (!(scale > AV_SCALE_MIN && scale < AV_SCALE_MAX)) {
        // The negated range also catches NaN, for which both comparisons are false. The limits
        // themselves are refused too.
        LogMsg(LOG_SEVERITY_ERROR, "Agent view: agent %u has scale %g; drawn at scale 1", m_agentId, double(scale));
        scale = 1.0f;
    }
    // The bounds already contain the old scale, so only the ratio is applied: going from 2 to 0.5
    // multiplies them by 0.25. The range check keeps m_scale above zero, so the division holds.
    const float change = scale / m_scale;
    for (auto& pair : m_bounds)
        for (float& value : pair)
            value *= change;
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

void CAgentView::SetGroundAlign(bool on) {
    if (bool(m_flags & AV_FLAG_GROUND_ALIGN) == on)
        return;
    m_flags = on ? m_flags | AV_FLAG_GROUND_ALIGN : m_flags & ~AV_FLAG_GROUND_ALIGN;
    // Orientation is redone at once because Update leaves a view that neither turns nor moves
    // alone.
    CVector3 normal;
    QueryGround({m_pos.x, m_pos.y, m_plane, PATH_NO_TRAPEZOID}, &normal);
    ComputeOrientation(normal);
    PlaceModel();
}

// A failed read leaves zeros in out, which the fallback, the middle of the cylinder, then
// overwrites.
void CAgentView::GetAnchorPoint(uint32_t key, CVector3* out) {
    if ((m_flags & AV_FLAG_ANIMATED) && m_model && ActionPointGet(m_model, key, out))
        return;
    *out = {m_pos.x, m_pos.y, m_pos.z - Height() * 0.5f};
}

void CAgentView::GetVelocity(CVector3* out) {
    const float ground = QueryGround({m_pos.x, m_pos.y, m_plane, PATH_NO_TRAPEZOID}, nullptr);
    // The height above the ground is spread over a tenth of a second: 50 units above it gives
    // -500, upwards being negative. The value stays in m_vel, and a nonzero one makes the next
    // Update of a standing view clear the velocity.
    m_vel.z = (m_pos.z - ground) / 0.1f;
    *out = m_vel;
}

void CAgentView::UpdateFade() {
    const float d = AvCameraDistance(Gr(m_pos));
    if (d > AV_FADE_END) {
        if (m_alpha) {
            if (m_model)
                ModelSetFade(m_model, 0);
            m_alpha = 0;
        }
        return;
    }
    // Full opacity replaces the view's own target with 255 unless AV_FLAG_KEEP_ALPHA protects it;
    // the distance fade still applies on top.
    uint32_t base = m_alphaTarget;
    if (ManagerTestFlags(AV_MANAGER_FULL_OPACITY) && !(m_flags & AV_FLAG_KEEP_ALPHA))
        base = 255;
    uint32_t fade = base;
    if (d > AV_FADE_START) {
        // The fade is linear over the last 250 units: with a base of 200 at distance 4875, 100 is
        // taken off and 100 remains.
        const float f = std::nearbyint((d - AV_FADE_START) * float(base) / 250.0f);
        fade = f < float(base) ? base - uint32_t(f) : 0;
    }
    if (fade != m_alpha) {
        m_alpha = uint8_t(fade);
        if (m_model)
            ModelSetFade(m_model, m_alpha);
    }
}

void CAgentView::SetFlag(uint32_t mask, bool on) {
    const uint32_t old = m_flags;
    m_flags = on ? m_flags | mask : m_flags & ~mask;
    if (m_flags != old)
        RefreshLabel(old, m_flags, false);
}

// A label that stops showing is always hidden, whatever force says. Force only skips the test for
// an unchanged state and layer; it cannot show a label the flags keep off.
void CAgentView::RefreshLabel(uint32_t oldFlags, uint32_t newFlags, bool force) {
    const AvLabelState was = AvLabelStateOf(oldFlags), is = AvLabelStateOf(newFlags);
    if (was.shown && !is.shown) {
        Broadcast(UI_MSG_AGENT_LABEL_HIDE, reinterpret_cast<void*>(uintptr_t(m_agentId)));
        return;
    }
    const int32_t layer = AvLabelLayerOf(newFlags);
    if (!force && was == is && AvLabelLayerOf(oldFlags) == layer)
        return;
    // A label nobody shows has nothing to update.
    if (!is.shown)
        return;
    AvLabelInfo info{};
    AvLabelExtra extra{};
    const bool hovered = newFlags & AV_FLAG_HOVER;
    GetLabel(&info, hovered ? &extra : nullptr);
    // Without a name no message goes out, neither show nor update.
    if (!info.name)
        return;
    const bool selected = newFlags & AV_FLAG_SELECTED;
    // The message lives on the stack, so a listener must take what it needs during the call.
    UiMsgAgentLabel msg{};
    msg.agentId = m_agentId;
    msg.full = info.force || !is.proximity || selected;
    msg.full2 = msg.full;
    msg.name = info.name;
    msg.layer = layer;
    msg.argb = is.proximity && !selected ? info.dimArgb : info.argb;
    msg.extra = info.extra;
    msg.hovered = hovered ? 0x100 : 0;
    msg.extraWords[0] = extra.words[0];
    msg.extraWords[1] = extra.words[2];
    msg.extraWords[2] = extra.words[4];
    msg.extraText = extra.text;
    // The new state is known to be shown here, so a difference means the label has just appeared.
    Broadcast(was.shown != is.shown ? UI_MSG_AGENT_LABEL_SHOW : UI_MSG_AGENT_LABEL_UPDATE, &msg);
}

// The old art is closed before the new one is made, so a view has at most one. When nothing can be
// created, the art there is stays.
void CAgentView::CreateSelectArt(bool strong) {
    if (!ManagerIsShown() || !g_avHooks.selectArtCreate)
        return;
    AvSelectArt art;
    GetSelectArt(strong, &art);
    CloseSelectArt();
    m_selectArt = g_avHooks.selectArtCreate(art.kind, Radius(), m_pos.x, m_pos.y, m_plane, m_dir, art.argb);
}

void CAgentView::CloseSelectArt() {
    if (m_selectArt && g_avHooks.selectArtClose)
        g_avHooks.selectArtClose(m_selectArt);
    m_selectArt = nullptr;
}

void CAgentView::SetHover(bool on) {
    if (bool(m_flags & AV_FLAG_HOVER) == on)
        return;
    const bool controlled = m_agentId && m_agentId == ManagerGetControlledAgent();
    // Selection art outranks hover art, so hovering a selected view leaves its art alone in both
    // directions.
    const bool selected = m_flags & AV_FLAG_SELECTED;
    if (on) {
        if (!controlled && m_model)
            ModelAddMaterialId(m_model, AV_HOVER_MATERIAL);
        if (!selected)
            CreateSelectArt(false);
    } else {
        if (!controlled && m_model)
            ModelRemoveMaterialId(m_model, AV_HOVER_MATERIAL);
        if (!selected)
            CloseSelectArt();
    }
    SetFlag(AV_FLAG_HOVER, on);
}

void CAgentView::SetSelected(bool on) {
    if (bool(m_flags & AV_FLAG_SELECTED) == on)
        return;
    if (on) {
        // CreateSelectArt may return before closing anything, so the hover art is dropped here
        // first.
        if (m_flags & AV_FLAG_HOVER)
            CloseSelectArt();
        CreateSelectArt(true);
        SetFlag(AV_FLAG_SELECTED, true);
    } else {
        SetFlag(AV_FLAG_SELECTED, false);
        CloseSelectArt();
        // A view still under hover gets its weaker art back once the selection is gone.
        if (m_flags & AV_FLAG_HOVER)
            CreateSelectArt(false);
    }
}

bool CAgentView::CylinderHit(const CVector3& origin, const CVector3& dir, float maxT, float growth) const {
    if (!m_alpha)
        return false;
    const float e = -(dir.x * dir.x + dir.y * dir.y);
    const float ox = origin.x - m_pos.x, oy = origin.y - m_pos.y;
    if (e == 0) {
        // A ray straight down (a camera looking down on the cursor) has no
        // nearest point: it passes where it meets the view's middle.
        if (dir.z == 0)
            return false;
        const float t = (m_pos.z - Height() / 2 - origin.z) / dir.z;
        return t >= 0 && t <= maxT && std::sqrt(ox * ox + oy * oy) <= Radius() + t * growth;
    }
    // This is the ray parameter nearest the view's middle seen from above; e is the negated
    // squared length. From 100 units behind along (1, 0, 0), ox is -100 and e is -1, so t is 100.
    const float t = (dir.x * ox + dir.y * oy) / e;
    if (t > maxT)
        return false;
    // The tolerance widens with t, so distant views are easier to pick: a growth of 0.01 adds one
    // unit at t 100.
    const float g = t * growth;
    const float across = std::fabs((dir.x * oy - dir.y * ox) / e);
    if (Radius() + g < across)
        return false;
    const float z = origin.z + t * dir.z;
    return m_pos.z - Height() - g <= z && z <= m_pos.z + g;
}

bool CAgentView::PickMeshHit(HGrModel mesh, const CVector3& origin, const CVector3& dir, float* dist) const {
    if (!m_alpha || !(m_flags & AV_FLAG_ANIMATED))
        return false;
    const GrVector3 o = Gr(origin), d = Gr(dir);
    return GrModelIntersectRay(mesh, &o, &d, 0.01f, dist, 0) != 0;
}

// Tests the target alpha, not the current one; the fade by distance is covered by the distance
// test.
bool CAgentView::FloatTextsAllowed() const {
    return ManagerIsShown() && AvCameraDistance(Gr(m_pos)) <= AV_FADE_END && m_alphaTarget >= 2;
}

void CAgentView::ShowFloatText(uint32_t kind, const char16_t* text, const uint32_t* argb, uint32_t size,
                               uint32_t extra) {
    // Checked before the visibility test, so a missing text is caught even when nothing would be
    // shown.
    ASSERT_MSG(text, "text");
    if (!FloatTextsAllowed())
        return;
    UiMsgAgentFloatText msg{m_agentId, kind, text, argb ? *argb : 0, size, extra};
    Broadcast(UI_MSG_AGENT_FLOAT_TEXT, &msg);
}

void CAgentView::ShowFloatNumber(int32_t amount, AgentId sourceAgent, uint32_t flag) {
    if (!FloatTextsAllowed())
        return;
    UiMsgAgentFloatNumber msg{};
    msg.agentId = m_agentId;
    msg.flag = flag;
    msg.sourceAgent = sourceAgent;
    msg.amount = amount;
    Broadcast(UI_MSG_AGENT_FLOAT_NUMBER, &msg);
}

void CAgentView::ShowFloatSkillNumber(uint32_t skill, int32_t amount, AgentId sourceAgent, uint32_t flag) {
    if (!FloatTextsAllowed())
        return;
    UiMsgAgentFloatNumber msg{};
    msg.agentId = m_agentId;
    msg.flag = flag;
    // The name hook is optional; without it the message carries a null text.
    msg.text = g_avHooks.skillNameText ? g_avHooks.skillNameText(skill) : nullptr;
    msg.word4 = 7;
    msg.skill = skill;
    msg.word7 = ManagerGetFloatNumberFlag() ? 2 : 1;
    msg.sourceAgent = sourceAgent;
    msg.amount = amount;
    Broadcast(UI_MSG_AGENT_FLOAT_NUMBER, &msg);
}

void CAgentView::ShowFloatLabel(const char16_t* text, uint32_t argb, uint32_t size, uint32_t kind) {
    if (!FloatTextsAllowed())
        return;
    UiMsgAgentFloatLabel msg{};
    msg.agentId = m_agentId;
    msg.kind = kind;
    msg.text = text;
    msg.argb = argb;
    msg.size = size;
    Broadcast(UI_MSG_AGENT_FLOAT_LABEL, &msg);
}

// Takes the first point only. When the model has none for the key, out is set to zero, not left
// alone.
bool ActionPointGet(HModel model, uint32_t key, CVector3* out) {
    ASSERT_MSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPoints(model, key, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() != 0;
    *out = found ? CVector3{s_actionPoints[0].x, s_actionPoints[0].y, s_actionPoints[0].z} : CVector3{0, 0, 0};
    s_actionPoints.SetCount(0);
    return found;
}

// All or nothing: with fewer than count points, out is not touched.
bool ActionPointGetMany(HModel model, uint32_t key, uint32_t count, CVector3* out) {
    ASSERT_MSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPoints(model, key, &s_actionPoints, nullptr);
    const bool enough = s_actionPoints.Count() >= count;
    if (enough)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = {s_actionPoints[i].x, s_actionPoints[i].y, s_actionPoints[i].z};
    s_actionPoints.SetCount(0);
    return enough;
}

void AvActionPointsFree() { s_actionPoints.Free(); }

// Corrects by one turn only, enough for the difference of two wrapped angles: 7.0 becomes 0.72,
// but 10.0 would still be 3.72.
void AngleWrap(float* angle) {
    if (*angle > PI)
        *angle -= 2 * PI;
    else if (*angle < -PI)
        *angle += 2 * PI;
}

bool RayHitsCylinder(CVector2 centre, float radius, float topZ, float bottomZ, const CVector3& origin,
                     const CVector3& dir, float* dist) {
    if (dir.x == 0 && dir.y == 0) {
        // Straight up or down: through the caps, when it passes inside.
        const float dx = origin.x - centre.x, dy = origin.y - centre.y;
        if (dir.z == 0 || dx * dx + dy * dy > radius * radius)
            return false;
        const float tTop = (topZ - origin.z) / dir.z, tBottom = (bottomZ - origin.z) / dir.z;
        // The smaller value is the entry whichever way the ray points. A start inside gives a
        // negative entry, reported as 0. With topZ -100, bottomZ 0 and a ray from -500 straight
        // down, the result is 400.
        const float enter = std::min(tTop, tBottom), leave = std::max(tTop, tBottom);
        if (leave < 0 || enter > *dist)
            return false;
        *dist = std::max(enter, 0.0f);
        return true;
    }
    float t1 = 0, t2 = 0;
    const CCircle circle{centre.x, centre.y, radius};
    if (!MathIntersectLineCircle(circle, {origin.x, origin.y}, {dir.x, dir.y}, &t1, &t2))
        return false;
    if (t1 > *dist && t2 > *dist)
        return false;
    const float z1 = origin.z + t1 * dir.z, z2 = origin.z + t2 * dir.z;
    // It misses only if both circle crossings lie above the top or both below the bottom. With
    // topZ -100 and bottomZ 0, crossings at -150 and -50 count as a hit through the top.
    if ((z1 <= topZ && z2 <= topZ) || (z1 >= bottomZ && z2 >= bottomZ))
        return false;
    *dist = std::min(t1, t2);
    return true;
}
