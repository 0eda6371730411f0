/*
 * Builds the character views and runs them frame by frame: model, status, ally mark, name colour,
 * fade, water, shadow and health bar. Values per agent live in a table of records that setters can
 * fill before a view exists; the constructor copies the record into the view's visible data, and
 * drawing and colours work mostly from that copy. CharViewStaticsInit has to run before a view is
 * made, because the constructor needs the shared bar material and pointer model. Update then
 * advances the state and Render animates, casts the shadow and adds meshes. Whatever changes a
 * colour's inputs calls SetHealthBarColor, since the colour is stored in the bar's models.
 */
#include "engine/agentview/avcharview.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avshadow.h"
#include "engine/agentview/avworld.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/transform/grtransform.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

constexpr float PI2 = 6.28318530718f;
// The width of one end cap as a share of the bar: 4 of the 252 texels that CharHealthBarGeometry
// spreads over it, 4 / 252 = 0.015873.
constexpr float BAR_CAP = 0.015873017f;
// Twice BAR_CAP: the smallest fill that has room for both caps at full width.
constexpr float BAR_CAP_MIN_VALUE = 0.031746034f;
// The bar is rebuilt once the value has moved this far from the one last built, which spares a new
// model for tiny changes.
constexpr float BAR_MOVE = 0.005f;
constexpr float BAR_NEAREST = 100.0f;
constexpr float BAR_FARTHEST = 3000.0f;
constexpr uint32_t BAR_FORMAT = 0x301;   // position and two texture sets
// A view with one of these flags shows its bar even at full health, and shows it highlighted and
// enlarged.
constexpr uint32_t BAR_FLAGS = AV_FLAG_HOVER | AV_FLAG_SELECTED | AV_FLAG_AUTO_MARK;
// The water kinds' entry splash and wake effect files.
constexpr uint32_t WAKE_MOVING = 0x58EF8DB8;
constexpr uint32_t WAKE_STILL = 0xC45A93E0;

// Two triangles for each of the four quads. They rely on the vertex order CharHealthBarGeometry
// writes: start top, start bottom, end top, end bottom.
const uint16_t BAR_INDICES[24] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 12, 13, 14, 14, 13, 15};

// All entries are null until a client is set, which is why each use tests its entry first.
AvCharClient s_client{};

struct Statics {
    HGrMaterial material = nullptr;
    HGrModel pointer = nullptr;
    CCharView* defaultView = nullptr;
    float pulse = 0;
    // The table owns the records. They are allocated one by one, so the pointer a view keeps in
    // m_data stays valid while the table grows.
    std::unordered_map<AgentId, CCharData*> data;
};
Statics s_statics;

// The bar's art: a 256 x 128 texture of four bands 32 texels high. Band 2
// is the fill (white, so the name colour shows), band 3 the empty part;
// bands 0 and 1 the frame, plain and highlighted.
HGrTexture BarTexture() {
    std::vector<uint32_t> bits(256 * 128);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // Row 70, for example, lies in band 70 / 32 = 2, the fill, at row 6 of it.
            const uint32_t band = y / 32, row = y % 32;
            const bool edge = row < 2 || row >= 30 || x < 2 || x >= 254;
            uint32_t argb = 0;
            switch (band) {
            case 0: argb = edge ? 0xFF000000 : 0x00000000; break;
            case 1: argb = edge ? 0xFFFFFFFF : 0x00000000; break;
            case 2: argb = edge ? 0xFF202020 : 0xFFFFFFFF; break;
            default: argb = edge ? 0xFF202020 : 0xA0303030; break;
            }
            bits[y * 256 + x] = argb;
        }
    const GrDims dims{256, 128};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

// The selection pointer over the bar: a downward wedge.
HGrTexture PointerTexture() {
    std::vector<uint32_t> bits(32 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The wedge narrows linearly: row 0 has a half width of 15.5 and covers all 32
            // columns, while row 31 has 0 and stays empty, because no column centre lies exactly
            // at 15.5.
            const float half = 15.5f * (1.0f - float(y) / 31.0f);
            bits[y * 32 + x] = std::fabs(float(x) - 15.5f) <= half ? 0xFFFFFFFF : 0;
        }
    const GrDims dims{32, 32};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

HGrMaterial MaterialOf(HGrTexture texture) {
    // Blended by the texture's alpha, both faces drawn, and coloured (colour
    // and alpha) by the model's submodel colour: the bar and its pointer
    // show the character's name colour.
    const uint32_t op = 7, flags = 0x1A;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    // The caller's texture reference is used up here, so BarTexture() and PointerTexture() can be
    // passed directly and need no closing.
    HandleClose(texture);
    return material;
}

GrVector3 Gr(const CVector3& v) { return {v.x, v.y, v.z}; }

// Dims each colour channel to three quarters and keeps the alpha: 0xFFFF8040 becomes 0xFFBF6030,
// with 255 * 3 / 4 rounded down to 191. Working per channel keeps one from spilling into the next.
uint32_t ScaleRgb(uint32_t argb) {
    const uint32_t r = (argb >> 16 & 0xFF) * 3 / 4, g = (argb >> 8 & 0xFF) * 3 / 4, b = (argb & 0xFF) * 3 / 4;
    return (argb & 0xFF000000) | r << 16 | g << 8 | b;
}

uint32_t MapKind() { return s_client.mapKind ? s_client.mapKind() : MISSION_MAP_GAME; }
uint32_t MissionFlags() { return s_client.missionFlags ? s_client.missionFlags() : 0; }

}  // namespace

// The table is copied, so the caller's need not stay alive, though the functions in it must.
void AvSetCharClient(const AvCharClient* client) { s_client = client ? *client : AvCharClient{}; }
const AvCharClient& AvGetCharClient() { return s_client; }

uint8_t AvCharClientAllegiance(AgentId agent) {
    const uint32_t allegiance = s_client.allegiance ? s_client.allegiance(agent) : 1;
    // The test uses the full 32 bits before narrowing, so 258 gives 1 and not 2.
    return allegiance >= 1 && allegiance <= 6 ? uint8_t(allegiance) : 1;
}

void CharDataDefaults(CCharData* data) {
    *data = {};
    // 255 marks a level nobody has set; the view's constructor replaces it by the class's level
    // when the class is known.
    data->level = 255;
    data->energy = {0, 1.0f, 1.0f, 0, 0};
    data->health = {0, 1.0f, 1.0f, 0, 0};
}

// The table keeps ownership of what it returns. With create set, the answer is never null.
CCharData* CharDataGet(AgentId agent, bool create) {
    auto it = s_statics.data.find(agent);
    if (it != s_statics.data.end())
        return it->second;
    if (!create)
        return nullptr;
    auto* data = new CCharData;
    CharDataDefaults(data);
    s_statics.data[agent] = data;
    return data;
}

// No view of this agent may still be alive: it would keep the deleted record in m_data and could
// write to it in its destructor.
void CharDataForget(AgentId agent) {
    auto it = s_statics.data.find(agent);
    if (it == s_statics.data.end())
        return;
    delete it->second;
    s_statics.data.erase(it);
}

// The callback runs inside the walk over the table, so it must not add or forget records.
void CharDataForEach(CharDataVisitFunc visit, void* context) {
    for (auto& [agent, data] : s_statics.data)
        visit(agent, data, context);
}

void CharDataShutdown() {
    for (auto& [agent, data] : s_statics.data)
        delete data;
    s_statics.data.clear();
}

void CharHealthBarGeometry(float v, bool highlight, float out[16 * 7]) {
    // A fill too short for two full caps is split between them: v = 0.02 gives caps of 0.01 and a
    // middle of width 0. At v = 0 all three fill quads collapse.
    const float h = v >= BAR_CAP_MIN_VALUE ? BAR_CAP : v / 2;
    const float w = highlight ? 1.0f : 0.0f;
    const struct {
        float a, c, b, r;
    } quads[4] = {
        {0, h, 0, 2},
        {h, v - 2 * h, h, 2},
        {v - h, h, 1 - h, 2},
        {v, 1 - v, v, 3},
    };
    // Seven floats per vertex, a position and two texture pairs, as BAR_FORMAT demands. The
    // coordinates start 2 texels into a band and span 28 of its 32 rows (0.21875 * 128), which
    // keeps them off the neighbouring bands.
    float* p = out;
    for (const auto& q : quads)
        for (int corner = 0; corner < 4; ++corner) {
            const bool end = corner >= 2, bottom = corner & 1;
            *p++ = 0;
            *p++ = q.a * 27 - 13.5f + (end ? q.c * 27 : 0);
            *p++ = bottom ? -1.5f : 1.5f;
            *p++ = (q.b * 252 + 2) / 256 + (end ? q.c * 252 / 256 : 0);
            *p++ = (q.r * 32 + 2) / 128 + (bottom ? 0.21875f : 0);
            *p++ = (q.a * 252 + 2) / 256 + (end ? q.c * 252 / 256 : 0);
            *p++ = (w * 32 + 2) / 128 + (bottom ? 0.21875f : 0);
        }
}

// ---- life cycle --------------------------------------------------------

CCharView::CCharView(AgentId agent, uint32_t classId, uint8_t allegiance, uint32_t playerId)
    : CAgentView(agent, AV_TYPE_CHARACTER), m_classId(classId), m_playerId(playerId), m_allegiance(allegiance) {
    CharDataDefaults(&m_dataVisible);
    ASSERT_MSG(s_statics.material, "s_material");
    ASSERT_MSG(s_statics.pointer, "s_modelPointer");
    // Each view needs a pointer model of its own, because SetHealthBarColor colours it with that
    // view's name colour.
    m_healthPointer = GrModelClone(s_statics.pointer);
    RebuildHealthBar();
    // The default view stops here, with a bar and default data but no model and no record.
    if (!agent)
        return;
    // This flag has to be set before CreateModel, which passes it on to the client.
    if (playerId && s_client.localPlayerId && playerId == s_client.localPlayerId())
        m_viewFlags |= CHAR_VIEW_OWN_PLAYER;
    CreateModel();
    AvCharClass cls{};
    const bool known = ClassOf(classId, &cls);
    if (known && cls.sex == 1)
        m_viewFlags |= CHAR_VIEW_FEMALE;
    // The record may already hold values from setters that ran before the view existed; otherwise
    // it is made now.
    m_data = CharDataGet(agent, true);
    // The class's level is written to the record before the copy below, so that record and view
    // agree.
    if (m_data->level == 255 && known)
        m_data->level = cls.level;
    m_dataVisible = *m_data;
    // RebuildHealthBar coloured the bar before m_data was set; with the record at hand the team
    // colour can now be found.
    SetHealthBarColor();
    // The status is already in the visible data, so no bit changes here, but the dead flag is
    // compared with the view's own flags and is therefore still set for an agent that is created
    // dead.
    SetStatus(m_dataVisible.status);
    StartAnimations();
    UpdateAlly();
}

CCharView::~CCharView() {
    // The hooks run first, while the view still has its models, queues and record.
    if (g_avHooks.charViewDestroyed)
        g_avHooks.charViewDestroyed(this);
    if (g_avHooks.charViewEffectsEnd)
        g_avHooks.charViewEffectsEnd(this);
    if (m_lipSyncSound && s_client.soundClose)
        s_client.soundClose(m_lipSyncSound);
    // The record itself stays in the table. A party ally keeps its last values there after the
    // view is gone; for others a later view starts from the defaults.
    if (m_data && !(m_viewFlags & CHAR_VIEW_PARTY_ALLY))
        CharDataDefaults(m_data);
    // These loops end because freeing an entry has to unlink it from its queue.
    while (EffectChar* effect = m_effectQueue.Head())
        EffectCharFree(effect);
    while (ActionChar* action = m_actionQueue.Head())
        ActionCharFree(action);
    while (ActionChar* action = m_actionSidelineQueue.Head())
        ActionCharFree(action);
    // A party ally in combat holds one raise of the alert, kept in step by UpdateAlly. Without
    // this lowering the alert would outlast the view.
    if ((m_viewFlags & CHAR_VIEW_COMBAT) && (m_viewFlags & CHAR_VIEW_PARTY_ALLY) && ManagerIsInitialized())
        ManagerAlertLower();
    m_viewFlags &= ~CHAR_VIEW_COMBAT;
    TakeAnimData(&m_animData, nullptr);
    TakeAnimData(&m_animDataAlt, nullptr);
    if (m_viewFlags & CHAR_VIEW_FROM_INTERFACE)
        AvBroadcast(0x10000016, reinterpret_cast<void*>(uintptr_t(m_agentId)));
    // The wake is made with an infinite duration in UpdateWater, so it must be ended together with
    // its character.
    if (CGhost* water = GhostFindWater(m_agentId))
        GhostEnd(water, 0);
    while (CTrigger* trigger = m_triggerList.Head())
        TriggerCancel(trigger);
    if (m_shadow) {
        ShadowClose(m_shadow);
        m_shadow = nullptr;
    }
    // The base lets go of its own reference.
    HandleCloseSafe(m_altModel);
    HandleCloseSafe(m_mainModel);
    m_altModel = m_mainModel = nullptr;
    HandleCloseSafe(m_healthModel);
    HandleCloseSafe(m_healthPointer);
}

// The result is cleared first, so callers may ignore the return value and read an unknown class as
// having no flags.
bool CCharView::ClassOf(uint32_t classId, AvCharClass* out) const {
    *out = {};
    return s_client.classData && s_client.classData(classId, out);
}

// A missing primary profession is taken from the class if its flags have a bit of 0x2030. The
// secondary one is returned as stored, 0 included.
uint8_t CCharView::Profession(uint32_t index) const {
    const uint8_t value = m_dataVisible.profession[index & 1];
    if (index == 0 && !value) {
        AvCharClass cls{};
        if (ClassOf(m_classId, &cls) && (cls.flags & 0x2030))
            return cls.primaryProfession;
    }
    return value;
}

// ---- models ------------------------------------------------------------

// The view's model is the transformation's while one runs, else the main
// one; the view keeps a reference of its own to each besides the base's.
void CCharView::CreateModel() {
    const bool own = m_viewFlags & CHAR_VIEW_OWN_PLAYER;
    float scale = 1.0f;
    HModel model = s_client.createModel ? s_client.createModel(m_agentId, m_classId, m_playerId, own, &scale) : nullptr;
    HandleCloseSafe(m_mainModel);
    m_mainModel = model;
    TakeAnimData(&m_animData, model);
    // During a transformation the new main model is just kept; EndTransform puts it on show and
    // reads its scale from the model.
    if (m_altModel)
        return;
    if (model)
        SetModel(model);
    else if (m_model)
        ReleaseModel();
    // Scales the views cannot take (server data) are logged and become 1.
    SetScale(scale, false);
}

void CCharView::Transform(uint32_t classId) {
    m_altClassId = classId;
    float scale = 1.0f;
    // The transformed model is asked for by class alone, with player id 0, and not as the own
    // player's.
    HModel model = s_client.createModel ? s_client.createModel(m_agentId, classId, 0, false, &scale) : nullptr;
    // Without a model for the class the view goes on showing the one it has.
    if (!model)
        return;
    // One transformation may follow another directly, in which case the earlier model's reference
    // is dropped here.
    HandleCloseSafe(m_altModel);
    m_altModel = model;
    TakeAnimData(&m_animDataAlt, model);
    SetModel(model);
    SetScale(scale, false);
}

void CCharView::EndTransform() {
    if (!m_altModel)
        return;
    HandleClose(m_altModel);
    m_altModel = nullptr;
    m_altClassId = 0;
    TakeAnimData(&m_animDataAlt, nullptr);
    if (m_mainModel) {
        SetModel(m_mainModel);
        SetScale(ModelGetScale(m_mainModel), false);
    } else if (m_model) {
        ReleaseModel();
    }
}

// ---- state ---------------------------------------------------------------

void CCharView::SetFade(float target, uint32_t milliseconds) {
    m_fadeTarget = target;
    if (milliseconds) {
        // The rate is opacity per second from the present value: going from 1 to 0 in 500
        // milliseconds gives -2. Update applies it. Zero milliseconds take the other branch, which
        // avoids the division and jumps to the target.
        m_fadeRate = (target - m_fade) / (float(milliseconds) / 1000.0f);
    } else {
        m_fade = target;
        m_fadeRate = 0;
    }
    // The cast needs an opacity within 0..1 and rounds down, so 0.5 gives 127.
    const auto alpha = uint8_t(m_fade * 255.0f);
    SetAlphaTarget(alpha);
    SetKeepAlpha(alpha < 255);
}

void CCharView::SetStatus(uint32_t status) {
    const uint32_t before = m_dataVisible.status;
    m_dataVisible.status = status;
    if (m_model && (status & CHAR_STATUS_MATERIAL_3))
        ModelAddMaterialId(m_model, 3);
    const bool dead = status & CHAR_STATUS_DEAD;
    if (dead != bool(m_viewFlags & CHAR_VIEW_DEAD)) {
        // The toggle works because the two states are known to differ. It has to precede the
        // recolouring, since GetNameColor reads this flag.
        m_viewFlags ^= CHAR_VIEW_DEAD;
        SetGroundAlign(dead);
        SetHealthBarColor();
    }
    if (m_agentId)
        StatusAnimations(before, status);
}

// The bar shows the lesser of the two fractions, so both are set; raising one alone could leave
// the bar at the other. Update rebuilds the bar afterwards.
void CCharView::SetHealth(float fraction) {
    m_dataVisible.health.fractionA = fraction;
    m_dataVisible.health.fractionB = fraction;
}

void CCharView::SetAllegiance(uint8_t allegiance) {
    m_allegiance = allegiance;
    SetHealthBarColor();
}

void CCharView::UpdateAlly() {
    if (!m_agentId)
        return;
    const uint32_t before = m_viewFlags & CHAR_VIEW_PARTY_ALLY;
    AvCharClass cls{};
    ClassOf(m_classId, &cls);
    // On a game map the client decides afresh each time and the mark can go away again. On other
    // maps players and classes with flag 0x10 gain the mark, and nothing here takes it from them.
    if (MapKind() == MISSION_MAP_GAME) {
        m_viewFlags &= ~CHAR_VIEW_PARTY_ALLY;
        if (s_client.isPartyAlly && s_client.isPartyAlly(m_agentId, m_playerId, cls.flags))
            m_viewFlags |= CHAR_VIEW_PARTY_ALLY;
    } else if (m_playerId || (cls.flags & 0x10)) {
        m_viewFlags |= CHAR_VIEW_PARTY_ALLY;
    }
    const uint32_t after = m_viewFlags & CHAR_VIEW_PARTY_ALLY;
    // The alert counts allies in combat, so it moves just when the mark of a fighting character
    // really changed. Raising it on every refresh would leave it unbalanced.
    if (before != after && (m_viewFlags & CHAR_VIEW_COMBAT) && ManagerIsInitialized()) {
        if (after)
            ManagerAlertRaise();
        else
            ManagerAlertLower();
    }
}

// ---- names and colours ----------------------------------------------------

uint32_t CCharView::GetNameColor(bool variantB) const {
    const bool dead = m_viewFlags & CHAR_VIEW_DEAD;
    uint32_t color = dead ? 0xFFA0A0A0 : m_allegiance == 3 ? 0xFFFF0000 : m_allegiance == 6 ? 0xFFA0FF00 : 0xFF00FF00;
    if (m_playerId && MapKind() == MISSION_MAP_OUTPOST) {
        if (m_viewFlags & CHAR_VIEW_OWN_PLAYER)
            return 0xFF40FF40;
        const uint32_t members = s_client.playerLinkMembers ? s_client.playerLinkMembers(m_playerId) : 0;
        return members < 2 ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (MapKind() == MISSION_MAP_GAME && (MissionFlags() & MISSION_FLAG_TEAM_COLORS)) {
        const uint32_t team = m_data ? m_data->teamColor : 0;
        // Team 0 means no team, and the plain colour applies unless the rule below turns
        // allegiance 3 grey.
        if (team) {
            const uint32_t argb = s_client.teamColor ? s_client.teamColor(team, variantB) : color;
            return dead ? ScaleRgb(argb) : argb;
        }
        const uint32_t parties = s_client.partyCount ? s_client.partyCount() : 0;
        if (parties >= 2 && m_allegiance == 3)
            return 0xFFA0A0A0;
    }
    return color;
}

// A player is shown with the guild's tag if there is one, else by the plain name, and never by the
// text for the dead. The result may be null.
const char16_t* CCharView::GetDisplayName() const {
    const char16_t* name = s_client.agentName ? s_client.agentName(m_agentId) : nullptr;
    if (m_playerId) {
        const uint16_t guild = m_data ? m_data->guild : 0;
        if (guild && s_client.playerGuildName)
            if (const char16_t* tagged = s_client.playerGuildName(m_agentId, guild, MapKind() == MISSION_MAP_OUTPOST))
                return tagged;
        return name;
    }
    if ((m_viewFlags & CHAR_VIEW_DEAD) && s_client.deadName)
        return s_client.deadName(m_agentId);
    return name;
}

void CCharView::GetSelectArt(bool strong, AvSelectArt* out) {
    // The colour's own alpha is replaced: green 0xFF00FF00 becomes 0xC000FF00 when strong and
    // 0x6000FF00 otherwise.
    out->argb = (GetNameColor(false) & 0x00FFFFFF) | (strong ? 192u : 96u) << 24;
    out->kind = (MissionFlags() & MISSION_FLAG_TEAM_COLORS) && m_allegiance == 3 ? 0 : 1;
}

// Either pointer may be null. The label asks for colour variant B, while the bar and the selection
// art use the first.
void CCharView::GetLabel(AvLabelInfo* info, AvLabelExtra* extra) {
    const uint32_t color = GetNameColor(true);
    if (info)
        *info = {GetDisplayName(), 0, color, (color & 0x00FFFFFF) | 0xC0000000, 0};
    if (extra)
        *extra = {};
}

// ---- the frame -------------------------------------------------------------

void CCharView::UpdateWater() {
    const float level = AvWaterLevel(m_pos.x, m_pos.y);
    // Heights grow downwards along z, so a character is in the water when its z is greater than
    // the water's level.
    const bool deep = m_pos.z - level > CHAR_DEEP_WATER;
    m_viewFlags = deep ? m_viewFlags | CHAR_VIEW_DEEP_WATER : m_viewFlags & ~CHAR_VIEW_DEEP_WATER;
    if (m_pos.z > level) {
        // The effects belong to the frame of entry; the flag keeps them from being made again
        // while the character stays in.
        if (!(m_viewFlags & CHAR_VIEW_IN_WATER)) {
            m_viewFlags |= CHAR_VIEW_IN_WATER;
            if (m_viewFlags & CHAR_VIEW_CAMERA_FOCUS) {
                // The water kinds' entry splash and wake files.
                static const uint32_t ENTRY[4] = {0, 43043, 74047, 0};
                static const uint32_t WAKE[4] = {0, 42631, 74046, 143790};
                const uint32_t kind = AvWaterKind(m_pos.x, m_pos.y);
                const float at[3] = {m_pos.x, m_pos.y, level};
                char16_t name[3];
                // The kind is checked against the table's size before it is used as an index, and
                // a 0 entry means no effect: kind 3 has a wake but no splash.
                if (kind < 4 && ENTRY[kind]) {
                    FormatArchiveFileId(ENTRY[kind], name);
                    GhostCreateFromFile(name, 0, 0, at, GHOST_FLAG_MODEL_MODE_10);
                }
                if (kind < 4 && WAKE[kind]) {
                    FormatArchiveFileId(WAKE[kind], name);
                    const bool moving = m_vel.x != 0 || m_vel.y != 0;
                    if (CGhost* wake = GhostCreateFromFile(name, moving ? WAKE_MOVING : WAKE_STILL,
                                                           std::numeric_limits<float>::infinity(), at,
                                                           GHOST_FLAG_WATER_EFFECT | GHOST_FLAG_MODEL_MODE_10))
                        GhostAttach(wake, m_agentId);
                }
            }
        }
    } else if (m_viewFlags & CHAR_VIEW_IN_WATER) {
        m_viewFlags &= ~CHAR_VIEW_IN_WATER;
        if (CGhost* water = GhostFindWater(m_agentId))
            GhostEnd(water, 0);
    }
}

void CCharView::Update(float dt) {
    // The base goes first, so the focus point, the water test and the animation below work from
    // the position and velocity it leaves.
    CAgentView::Update(dt);
    if (m_viewFlags & CHAR_VIEW_CAMERA_FOCUS)
        ManagerSetFocusPoint(m_pos);
    UpdateWater();
    if (m_agentId)
        UpdateMovementAnimation();
    if (m_lipSyncSound && s_client.soundIsPlaying) {
        if (!s_client.soundIsPlaying(m_lipSyncSound)) {
            if (s_client.soundClose)
                s_client.soundClose(m_lipSyncSound);
            // Clearing the handle keeps the destructor from closing the same sound again.
            m_lipSyncSound = 0;
            StopOverlay(LIP_SYNC_OVERLAY);
        } else if (s_client.soundGetLevel) {
            // The mouth follows the voice's level.
            const float level = s_client.soundGetLevel(m_lipSyncSound);
            // A level that is not finite closes the mouth; clamping alone would turn an infinite
            // one into 1, fully open.
            m_lipSyncWeight = std::isfinite(level) ? std::fmin(std::fmax(level, 0.0f), 1.0f) : 0.0f;
            SetOverlayWeight(LIP_SYNC_OVERLAY, m_lipSyncWeight);
        }
    }
    if (g_avHooks.charViewEffectsUpdate)
        g_avHooks.charViewEffectsUpdate(this, dt);
    if (m_fade != m_fadeTarget) {
        m_fade += m_fadeRate * dt;
        // The sign of the rate tells which side of the target counts as past it. At rate -2 and
        // steps of 0.3 seconds a fade from 1 to 0 runs 0.4, then -0.2, which is set to 0 before
        // the byte cast below.
        if ((m_fadeRate >= 0 && m_fade >= m_fadeTarget) || (m_fadeRate < 0 && m_fade <= m_fadeTarget))
            m_fade = m_fadeTarget;
        const auto alpha = uint8_t(m_fade * 255.0f);
        SetAlphaTarget(alpha);
        SetKeepAlpha(alpha != 255);
    }
    if (g_avHooks.charViewUpdate)
        g_avHooks.charViewUpdate(this, dt);
    // Render draws no bar for the dead, so the bar keeps its last shape until the character lives
    // again.
    if (m_viewFlags & CHAR_VIEW_DEAD)
        return;
    float v = std::fmin(m_dataVisible.health.fractionA, m_dataVisible.health.fractionB);
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    if ((m_flags & BAR_FLAGS) || v < 1) {
        // The comparison is with the value last built, so slow changes add up: from 0.5, a value
        // of 0.503 is passed over and 0.506 rebuilds. Reaching 0 rebuilds even from 0.004, so no
        // sliver of fill remains.
        if (std::fabs(v - m_healthValue) >= BAR_MOVE || (v == 0 && m_healthValue != 0)) {
            m_healthValue = v;
            RebuildHealthBar();
        }
    }
}

void CCharView::FlushActions() {
    if (g_avHooks.charViewFlush)
        g_avHooks.charViewFlush(this);
}

// The target is an upright cylinder, with up towards smaller z. For height 100 standing at z 0 it
// spans -80 to -20 for the living and -20 to 0 for the dead, who lie on the ground. A fully
// transparent view cannot be hit.
bool CCharView::RayIntersect(const CVector3& origin, const CVector3& dir, float* dist) {
    if (!m_alpha)
        return false;
    const float h = Height();
    const bool dead = m_viewFlags & CHAR_VIEW_DEAD;
    const float top = dead ? m_pos.z - 0.2f * h : m_pos.z - 0.8f * h;
    const float bottom = dead ? m_pos.z : m_pos.z - 0.2f * h;
    return RayHitsCylinder({m_pos.x, m_pos.y}, Radius(), top, bottom, origin, dir, dist);
}

bool CCharView::Render(bool culled, float dt, TArray<HGrModel>* meshes) {
    UpdateFade();
    // An animation scale of 0 stands for unset and counts as 1.
    float scale = m_animScale != 0 ? m_animScale : 1.0f;
    float step = dt * scale;
    if (step < 0 || step >= 10000) {
        LogMsg(LOG_SEVERITY_ERROR, "scale=%g elapsed=%g", double(scale), double(dt));
        // An unusable step freezes the animation for this frame, but the character is still drawn.
        step = 0;
    }
    // A waiting sequence starts before the model is animated below, on the culled path too.
    if (m_viewFlags & (CHAR_VIEW_SEQ_RESTART | CHAR_VIEW_SEQ_STARTED))
        StartSequence();
    const uint32_t before = meshes->Count();
    m_healthDrawn = false;
    if (culled) {
        if (m_shadow) {
            ShadowClose(m_shadow);
            m_shadow = nullptr;
        }
        // A culled model is still advanced, without a mesh list, so its animation is at the right
        // point when it comes back into sight.
        if (m_model)
            ModelAnimate(m_model, step, nullptr, 0);
        return false;
    }
    const GrVector3 at = Gr(m_pos);
    const float distance = AvCameraDistance(at);
    const float limit = ShadowGetQuality() == 4 ? SHADOW_DISTANCE_MAX_HIGH : SHADOW_DISTANCE_MAX;
    // No shadow without a model, beyond the distance limit, while seated, or for models whose file
    // flags exclude it. An existing one is closed, and the branch below makes a new one once the
    // conditions allow it.
    if (!m_model || (ModelGetFileFlags(m_model) & 0x20) || distance > limit ||
        (m_dataVisible.status & CHAR_STATUS_SEATED)) {
        if (m_shadow) {
            ShadowClose(m_shadow);
            m_shadow = nullptr;
        }
    } else if (ShadowIsStarted()) {
        if (!m_shadow)
            m_shadow = ShadowCreate(m_model, m_pos, ManagerGetControlledAgent() == m_agentId);
        bool rendered = false;
        ShadowUpdate(m_shadow, m_model, m_pos, m_plane, dt, scale, distance, &rendered);
        // ShadowUpdate was given the elapsed time and the scale; when it reports having rendered,
        // the step becomes 0 so that the model does not advance twice in one frame.
        if (rendered)
            step = 0;
        ShadowDraw(m_shadow, meshes);
    }
    if (m_model) {
        // Counting from here leaves the shadow's meshes out of the loop, which gives the list its
        // own reference to each mesh the model added.
        const uint32_t drawn = meshes->Count();
        ModelAnimate(m_model, step, meshes, 0);
        for (uint32_t i = drawn; i < meshes->Count(); ++i)
            (*meshes)[i] = HandleDuplicate((*meshes)[i]);
    }
    // The bar is for living characters other than the own player, outside outposts, at a middling
    // distance, and if flagged or hurt.
    if (!(m_viewFlags & (CHAR_VIEW_DEAD | CHAR_VIEW_OWN_PLAYER)) && MapKind() != MISSION_MAP_OUTPOST &&
        distance >= BAR_NEAREST && distance <= BAR_FARTHEST && ((m_flags & BAR_FLAGS) || m_healthValue < 1) &&
        ManagerIsShown())
        DrawHealthBar({m_pos.x, m_pos.y, m_pos.z - Height()}, m_flags & BAR_FLAGS, meshes);
    if (!(m_flags & AV_FLAG_ANIMATED)) {
        m_flags |= AV_FLAG_ANIMATED;
        if (g_avHooks.charTeamColorRefresh)
            g_avHooks.charTeamColorRefresh(this);
    }
    // A shadow alone also counts as something drawn.
    return meshes->Count() > before;
}

// ---- the health bar ---------------------------------------------------------

void CCharView::RebuildHealthBar() {
    float vertices[16 * 7];
    CharHealthBarGeometry(m_healthValue, m_healthHighlight, vertices);
    HGrGeoset geoset = GrGeosetCreate(16, BAR_FORMAT, vertices, 24, BAR_INDICES, 0);
    HGrModel model = GrModelCreate(1, &geoset, &s_statics.material, nullptr, nullptr);
    HandleClose(geoset);
    if (m_healthModel) {
        HandleClose(m_healthModel);
    }
    m_healthModel = model;
    ++m_healthRebuilds;
    // The new model does not carry the old one's colour, so it has to be set again after each
    // rebuild.
    SetHealthBarColor();
}

void CCharView::SetHealthBarColor() {
    const uint32_t color = GetNameColor(false);
    if (m_healthModel)
        GrModelSetSubmodelColor(m_healthModel, 0, &color);
    if (m_healthPointer)
        GrModelSetSubmodelColor(m_healthPointer, 0, &color);
}

void CCharView::DrawHealthBar(const CVector3& p, uint32_t flags, TArray<HGrModel>* meshes) {
    // The highlight picks another band of the texture for the frame, and that choice is fixed in
    // the vertices, so a change needs a rebuild.
    if ((flags != 0) != m_healthHighlight) {
        m_healthHighlight = flags != 0;
        RebuildHealthBar();
    }
    const GrVector3 dir = AvGetCameraDir();
    float dx = dir.x, dy = dir.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A camera looking straight up or down has no horizontal direction; the x axis then stands in
    // and the division by zero is avoided.
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1;
        dy = 0;
    }
    auto place = [&](HGrModel model, float z, float scale) {
        // Turns the model about the vertical so that its x axis points back against the camera's
        // direction and the bar's length lies across the view. For direction (1, 0) the bar's end
        // at y 13.5 lands at p.y - 13.5. The -1 flips z, since up is towards smaller z in the
        // world.
        const float row0[4] = {-dx, dy, 0, p.x}, row1[4] = {-dy, -dx, 0, p.y}, row2[4] = {0, 0, -1, z};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
        if (scale != 1)
            GrTransformScale(GR_TRANSFORM_WORLD, scale);
        // The model takes the world transform while it is on the stack, so this must stand between
        // the push and the pop.
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetView(model);
        meshes->Add(HandleDuplicate(model));
    };
    // p is the top of the head, and subtracting moves upwards: the bar sits 16 above it and the
    // pointer 29, swinging 2.5 either way with the shared pulse.
    place(m_healthModel, p.z - 16, flags ? 2.25f : 1.0f);
    if (flags & AV_FLAG_SELECTED)
        place(m_healthPointer, p.z - 29 + 2.5f * std::sin(s_statics.pulse), 1.5f);
    m_healthDrawn = true;
}

// ---- the filter ---------------------------------------------------------------

uint32_t CCharView::MatchFlags(uint32_t mask, float* priority) {
    AvCharClass cls{};
    ClassOf(m_classId, &cls);
    if (cls.flags & 0x10000)
        return 0;
    float weight = 0;
    const bool kind = ((mask & 0x100) && m_playerId) || ((mask & 0x20) && (cls.flags & 0x10)) ||
                      ((mask & 0x4) && (m_viewFlags & CHAR_VIEW_NPC_MARKER)) ||
                      // The character's kind number (219) shares its bits with the
                      // allegiance bits: only the category bits above them count.
                      CAgentView::MatchFlags(mask & ~0xFFu, nullptr);
    if (!kind) {
        // Indexed by allegiance 1..6. The gaps at 0x4 and 0x20 are the marker and class bits
        // tested above.
        static const uint32_t BITS[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
        if (m_allegiance < 1 || m_allegiance > 6 || !(mask & BITS[m_allegiance]))
            return 0;
    }
    // Allegiance as a shift count from 0; 6 marks one out of range, which the exclusion bits then
    // skip.
    const uint32_t ally = m_allegiance >= 1 && m_allegiance <= 6 ? m_allegiance - 1 : 6;
    if (m_viewFlags & CHAR_VIEW_DEAD) {
        if (!(cls.flags & 0x8))
            return 0;
        // One bit per allegiance excludes its dead: allegiance 3 gives 0x800 << 2 = 0x2000. For
        // the living the same scheme starts at 0x40000, so allegiance 3 is 0x100000 there.
        if ((mask & 0x1F800) && ally < 6 && (mask & (0x800u << ally)))
            return 0;
        if ((m_dataVisible.status & 0x4) && (mask & 0x20000))
            return 0;
        if (mask & 0x4000000)
            weight = 1.0f;
    } else if ((mask & 0xFC0000) && ally < 6 && (mask & (0x40000u << ally))) {
        return 0;
    }
    if ((mask & 0x2000000) && (m_viewFlags & CHAR_VIEW_CAMERA_FOCUS))
        return 0;
    if ((mask & 0x8000000) && m_allegiance == 6)
        weight = 1.0f;
    if (priority)
        *priority = weight;
    return 1;
}

// ---- shared statics ------------------------------------------------------------

void CharViewStaticsInit() {
    ASSERT_MSG(!s_statics.material, "!s_material");
    s_statics.material = MaterialOf(BarTexture());
    const GrRectF rect{-4, -4, 4, 4};
    HGrMaterial pointerMaterial = MaterialOf(PointerTexture());
    s_statics.pointer = GrModelCreateQuad(&rect, 0, 0, pointerMaterial);
    HandleClose(pointerMaterial);
    s_statics.pulse = 0;
    // The default view comes last, because its constructor asserts that the material and the
    // pointer exist.
    s_statics.defaultView = new CCharView(0, 0, 1, 0);
}

void CharViewStaticsShutdown() {
    if (!s_statics.material)
        return;
    // The views must be gone before the shared handles and the records; their destructors may
    // still write to a record.
    delete s_statics.defaultView;
    s_statics.defaultView = nullptr;
    HandleClose(s_statics.material);
    s_statics.material = nullptr;
    HandleClose(s_statics.pointer);
    s_statics.pointer = nullptr;
    CharDataShutdown();
}

// Null before CharViewStaticsInit and after the shutdown.
CCharView* CharViewDefault() { return s_statics.defaultView; }

void AdvanceHealthBarPulse(float seconds) {
    // Eight radians a second make a full swing of the pointer about every 0.79 seconds.
    s_statics.pulse += 8 * seconds;
    // Wrapping keeps the phase small, so that short steps are not lost to rounding. The remainder
    // also copes with long gaps: 3 seconds add 24, which wraps to about 5.15.
    if (s_statics.pulse >= PI2)
        s_statics.pulse = std::fmod(s_statics.pulse, PI2);
}

float HealthBarPulse() { return s_statics.pulse; }
