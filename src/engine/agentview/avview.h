// The agent view base: the visible counterpart of one agent. It owns the
// agent's model instance, stands it on the ground at the agent's predicted
// position, turns it smoothly toward the agent's direction, fades it with
// the distance from the camera, and tells the game windows about its label
// and floating texts. The character, gadget and item views derive from it;
// the view manager (avmanager.h) creates, updates, draws and destroys them.
// Game thread only.
#pragma once

#include "base/rtl/container/list.h"
#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"
#include "engine/map/record/mappoint.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"

#include <cstdint>

// View kinds (also the category bits of MatchFlags masks).
constexpr uint32_t AV_TYPE_GADGET = 512;
constexpr uint32_t AV_TYPE_ITEM = 1024;

// View flags.
constexpr uint32_t AV_FLAG_NO_GROUND = 0x1;
constexpr uint32_t AV_FLAG_ANIMATED = 0x2;
constexpr uint32_t AV_FLAG_KEEP_ALPHA = 0x4;
constexpr uint32_t AV_FLAG_UNDER_CURSOR = 0x8;
constexpr uint32_t AV_FLAG_HOVER = 0x10;
constexpr uint32_t AV_FLAG_NEAR_CAMERA = 0x20;
constexpr uint32_t AV_FLAG_GROUND_ALIGN = 0x40;
constexpr uint32_t AV_FLAG_SELECTED = 0x80;
constexpr uint32_t AV_FLAG_AUTO_MARK = 0x100;
constexpr uint32_t AV_FLAG_HIDDEN = 0x200;
constexpr uint32_t AV_FLAG_NAME_FILTER_A = 0x400;
constexpr uint32_t AV_FLAG_NO_LABEL = 0x800;
constexpr uint32_t AV_FLAG_NAME_FILTER_B = 0x1000;
constexpr uint32_t AV_FLAG_TURN_LEFT = 0x2000;
constexpr uint32_t AV_FLAG_TURN_RIGHT = 0x4000;
// Any of these shows the full label.
constexpr uint32_t AV_FLAGS_FULL_LABEL =
    AV_FLAG_UNDER_CURSOR | AV_FLAG_HOVER | AV_FLAG_SELECTED | AV_FLAG_AUTO_MARK | AV_FLAG_NAME_FILTER_A;

// Beyond this the fade starts, and beyond the second a view is gone.
constexpr float AV_FADE_START = 4750.0f;
constexpr float AV_FADE_END = 5000.0f;
// A view this near the focus point shows its proximity label.
constexpr float AV_NEAR_CAMERA = 1500.0f;
// The scales a view takes (exclusive); others become 1.
constexpr float AV_SCALE_MIN = 0.05f;
constexpr float AV_SCALE_MAX = 20.0f;
// The hover material of a model.
constexpr uint32_t AV_HOVER_MATERIAL = 5;

struct AvLabelState {
    bool shown;
    bool proximity;
    bool operator==(const AvLabelState&) const = default;
};
AvLabelState AvLabelStateOf(uint32_t flags);
int32_t AvLabelLayerOf(uint32_t flags);

struct AvLabelInfo {
    const char16_t* name;   // coded text; null: no label
    uint32_t force;
    uint32_t argb;
    uint32_t dimArgb;       // for proximity labels
    uint32_t extra;
};
struct AvLabelExtra {
    uint32_t words[5];
    // The coded text shown under the name when hovered; null: none.
    const char16_t* text = nullptr;
};
struct AvSelectArt {
    uint32_t argb;
    uint32_t kind;   // 0..2
};

class CAgentView;
// The partition holds each view through this record.
struct AvPartitionItem : PartitionItem {
    CAgentView* view = nullptr;
};

class CAgentView {
public:
    CAgentView(AgentId agentId, uint32_t type);
    virtual ~CAgentView();
    CAgentView(const CAgentView&) = delete;
    CAgentView& operator=(const CAgentView&) = delete;

    virtual void GetSelectArt(bool strong, AvSelectArt* out);
    virtual void GetLabel(AvLabelInfo* info, AvLabelExtra* extra);
    virtual void Update(float dt);
    virtual void FlushActions() {}
    virtual bool RayIntersect(const CVector3& origin, const CVector3& dir, float* dist);
    // Appends the models to draw (with a reference each) to meshes; true
    // when it added any.
    virtual bool Render(bool culled, float dt, TArray<HGrModel>* meshes) = 0;
    virtual uint32_t MatchFlags(uint32_t mask, float* priority);
    virtual void OnTrigger(void* trigger) { (void)trigger; }

    // The standing altitude at pos (the cache's when pos has not changed).
    float QueryGround(const PathPoint& pos, CVector3* normal);
    void SetModel(HModel model);
    void ReleaseModel();
    void SetScale(float scale, bool applyToModel);
    void SetGroundAlign(bool on);
    void GetAnchorPoint(uint32_t key, CVector3* out);
    void GetVelocity(CVector3* out);
    void SetFlag(uint32_t mask, bool on);
    void RefreshLabel(uint32_t oldFlags, uint32_t newFlags, bool force);
    void SetHover(bool on);
    void SetSelected(bool on);
    void SetAutoMark(bool on) { SetFlag(AV_FLAG_AUTO_MARK, on); }
    void UpdateFade();
    void SetAlphaTarget(uint8_t alpha) { m_alphaTarget = alpha; }
    void SetKeepAlpha(bool on) { m_flags = on ? m_flags | AV_FLAG_KEEP_ALPHA : m_flags & ~AV_FLAG_KEEP_ALPHA; }
    bool CylinderHit(const CVector3& origin, const CVector3& dir, float maxT, float growth) const;
    bool PickMeshHit(HGrModel mesh, const CVector3& origin, const CVector3& dir, float* dist) const;

    void ShowFloatText(uint32_t kind, const char16_t* text, const uint32_t* argb, uint32_t size, uint32_t extra);
    void ShowFloatNumber(int32_t amount, AgentId sourceAgent, uint32_t flag);
    void ShowFloatSkillNumber(uint32_t skill, int32_t amount, AgentId sourceAgent, uint32_t flag);
    void ShowFloatLabel(const char16_t* text, uint32_t argb, uint32_t size, uint32_t kind);

    AgentId AgentIdOf() const { return m_agentId; }
    uint32_t Type() const { return m_type; }
    uint32_t Flags() const { return m_flags; }
    const CVector3& Position() const { return m_pos; }
    uint32_t Plane() const { return m_plane; }
    float Facing() const { return m_facing; }
    CVector2 Dir() const { return m_dir; }
    const CVector3& Forward() const { return m_forward; }
    const CVector3& Up() const { return m_up; }
    float Radius() const { return m_bounds[1][0]; }
    float Height() const { return m_bounds[1][1]; }
    float Scale() const { return m_scale; }
    uint8_t Alpha() const { return m_alpha; }
    uint8_t AlphaTarget() const { return m_alphaTarget; }
    HModel Model() const { return m_model; }
    float GroundZ() const { return m_groundZ; }
    const CVector3& GroundNormal() const { return m_groundNormal; }

    TList<struct AvAttached> m_attached;
    AvPartitionItem m_partition;
    TLink m_managerLink;
    TLink m_selectLink;
    uint16_t m_pickMeshCount = 0, m_pickMeshFirst = 0;

protected:
    bool UpdateFacing(float dt);
    void ComputeOrientation(const CVector3& normal);
    void PlaceModel();
    void CreateSelectArt(bool strong);
    void CloseSelectArt();
    // Whether the floating texts may be shown now.
    bool FloatTextsAllowed() const;

    AgentId m_agentId;
    float m_groundZ = 0;
    float m_bounds[3][2] = {};
    float m_facing = 0;
    CVector2 m_dir{1, 0};
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    CVector3 m_groundNormal{0, 0, -1};
    uint8_t m_alpha = 255;
    uint8_t m_alphaTarget = 255;
    PathPoint m_altCache;
    CVector3 m_pos{0, 0, 0};
    float m_scale = 1.0f;
    void* m_selectArt = nullptr;
    uint32_t m_type;
    CVector3 m_vel{0, 0, 0};
    CVector3 m_forward{1, 0, 0};
    CVector3 m_up{0, 0, -1};
};

// Records other modules hang on a view; the view unlinks them when it goes.
struct AvAttached {
    TLink link;
};

// Operations shared with the effects and streaks.
bool ActionPointGet(HModel model, uint32_t key, CVector3* out);
bool ActionPointGetMany(HModel model, uint32_t key, uint32_t count, CVector3* out);
// Frees the scratch array of the action point reads (at the views' end).
void AvActionPointsFree();
void AngleWrap(float* angle);
bool RayHitsCylinder(CVector2 centre, float radius, float topZ, float bottomZ, const CVector3& origin,
                     const CVector3& dir, float* dist);

// Where the views read the ground: the map's altitude query unless a test
// puts its own ground in.
using AvGroundQueryFunc = bool (*)(const PathPoint& position, float radius, float* altitude, CVector3* normal);
void AvSetGroundQuery(AvGroundQueryFunc query);
// The ground's altitude there as the views read it (0 where there is none).
float AvGroundAltitude(const PathPoint& position, float radius);
// Where the views send their messages to the game windows: the frame
// system's broadcast unless a test listens itself (null: the broadcast).
using AvBroadcastFunc = void (*)(uint32_t msgId, void* msg, void* out);
void AvSetBroadcast(AvBroadcastFunc broadcast);
void AvBroadcast(uint32_t msgId, void* msg);
