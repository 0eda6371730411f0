// The model instance: the record behind an HModel that every part of the
// model engine reads and fills, and its flag words.
//
// One CModel exists per instance. It holds both file records of its model
// file (each counts it), its own graphics model with the effect, light and
// sound objects made for it, the sequences it plays, the state of its action
// points with the models linked there, and its material sets. Everything here
// runs on the game context's thread; only the reference count is atomic,
// since any holder may duplicate or close a handle.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/sound/mdlsound.h"
#include "engine/model/model.h"

#include <cstdint>

struct ModelMtlSet;
class CModel;

// Instance flags (m_flags). The low byte holds the creation flags of model.h
// (MODEL_CREATE_*); the model parts set and clear the rest.
constexpr uint32_t MODEL_FLAG_CREATE_MASK = 0xFF;
constexpr uint32_t MODEL_FLAG_EFFECT_POSE = 0x400;          // the debug display model follows the pose
constexpr uint32_t MODEL_FLAG_TEX_PROJECTION = 0x800;       // apply the projection texture transform
constexpr uint32_t MODEL_FLAG_KEEP_OPAQUE_MTLS = 0x1000;    // opaque materials even when faded; tint applies
constexpr uint32_t MODEL_FLAG_INHERIT_FADE = 0x2000;        // fade and alpha come from the parent
constexpr uint32_t MODEL_FLAG_FOLLOW_SEQ = 0x4000;          // plays the parent's sequences
constexpr uint32_t MODEL_FLAG_WORLD_PLACED = 0x8000;        // takes the action point's world placement
constexpr uint32_t MODEL_FLAG_BLENDING = 0x10000;           // an explicit blend of m_blendSeq runs
constexpr uint32_t MODEL_FLAG_ORIENTED = 0x20000;           // the world matrix uses forward and up
constexpr uint32_t MODEL_FLAG_CONTINUOUS = 0x40000;         // parts animate on their own: update always
constexpr uint32_t MODEL_FLAG_TEMPORARY = 0x80000;          // a temporary link, unlinked when it ends
constexpr uint32_t MODEL_FLAG_EMITTERS_STOPPING = 0x100000;
constexpr uint32_t MODEL_FLAG_ALWAYS_UPDATE = 0x200000;     // a child updated even under a switched-off point
constexpr uint32_t MODEL_FLAG_SOUNDS_PLAYING = 0x400000;
constexpr uint32_t MODEL_FLAG_LINKED = 0x800000;            // linked below a parent
constexpr uint32_t MODEL_FLAG_VALID = 0x1000000;            // built from content; clear for the placeholder
constexpr uint32_t MODEL_FLAG_POSED = 0x2000000;            // posed at least once
constexpr uint32_t MODEL_FLAG_DIRTY = 0x4000000;            // the next animation step must recompute
constexpr uint32_t MODEL_FLAG_HAS_IMPOSTOR = 0x8000000;     // has an impostor that may draw
constexpr uint32_t MODEL_FLAG_CLOUDS_ALIVE = 0x10000000;
constexpr uint32_t MODEL_FLAG_COLORS_CHANGED = 0x20000000;  // the submodel colours must be rewritten
constexpr uint32_t MODEL_FLAG_COLOR_TRACKS = 0x40000000;    // with CONTINUOUS: the skeleton has colour tracks
constexpr uint32_t MODEL_FLAG_BINARY_MTLS = 0x80000000;     // with CONTINUOUS: material constant tracks
// Dirty, has an impostor, clouds alive, colours changed, colour tracks,
// material constant tracks: what keeps a model updating besides being
// continuous or playing sounds.
constexpr uint32_t MODEL_FLAGS_UPDATE = 0xFC000000;

// Detail and render state (m_lodFlags).
constexpr uint32_t MODEL_LOD_LEVEL_MASK = 0x7;              // the current detail level: 1, 2 or 4
constexpr uint32_t MODEL_LOD_TEX_PENDING = 0x10;            // textures were pending at the first check
constexpr uint32_t MODEL_LOD_TEX_READY = 0x20;
constexpr uint32_t MODEL_LOD_HIDE_PARTICLES = 0x40;         // particle-system submodels hidden
constexpr uint32_t MODEL_LOD_HIDE_GEOSETS = 0x80;           // geoset submodels hidden

// Times of the model clock are in units of 1/100000 s.
struct SeqState {
    uint32_t flags;                 // play flags (MODEL_SEQ_PLAY_* and the sequence parts' own)
    int32_t time;
    const CModelSequence* seq;      // null when nothing plays
};

// A deformer sequence that replaces the pose of one geoanim by a weighted mix.
struct CModelDeformer {
    SeqState state;
    uint32_t geoAnimIndex;          // 0-based
    float weight;                   // 0..1
};

struct CModelCloud {
    int32_t on;                     // 1 when made
    HGrCloud cloud;
};

// Per streak emitter, behind the streak handles.
struct CModelStreakEnd {
    uint32_t keyList;               // 1-based index of the skeleton's key list at 80, 0 none
    GrVector3 ends[2];              // the emitter's two end vectors, written by the animation
};

// One per action point of the skeleton, in the skeleton's order.
struct CModelActionPoint {
    GrVector3 position;             // world position, +infinity until posed
    GrVector3 direction;            // world direction
    int32_t on;                     // starts 1
    int32_t key;
    TArray<CModel*>* children;      // the models linked here, made on the first link
};

// A sound of the model with its position in model space.
struct CModelSound {
    HSound sound;
    GrVector3 position;
};

// A script value given to every sound of the model; kept sorted by key.
struct CModelSoundParam {
    uint32_t key;
    int32_t value;
};

// Param slots of m_params.
constexpr uint32_t MODEL_PARAM_TINT = 0;
constexpr uint32_t MODEL_PARAM_LIGHTNING_SOURCE = 1;
constexpr uint32_t MODEL_PARAM_LIGHTNING_TARGET = 2;
constexpr uint32_t MODEL_PARAM_COLOR = 3;
constexpr uint32_t MODEL_NUM_PARAMS = 4;
// Material modifier ids an instance carries.
constexpr uint32_t MODEL_NUM_MTL_IDS = 4;

class CModel : public CRefObject {
public:
    CModel() = default;
    // The destroying destructor: releases everything the instance holds.
    ~CModel() override;

    // The reference count (m_refCount) lives in CRefObject: one per handle
    // and one per parent link.
    CMdlGeometryRecord* m_geom = nullptr;
    CMdlSkeletonRecord* m_skel = nullptr;
    GrVector3 m_position{};
    GrVector3 m_forward{};
    GrVector3 m_up{};
    float m_scale = 0;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    uint32_t m_impostor = 0;
    float m_impostorDist = 0;       // squared, with its sign; +infinity without impostor
    int32_t blendElapsed = 0;
    float blendRatio = 0;
    int32_t blendTime = 0;
    int32_t rampInTime = 0;
    int32_t rampOutTime = 0;
    int32_t m_fadeStart = 0;
    int32_t m_linkCount = 0;
    SeqState m_seq{};
    SeqState m_blendSeq{};
    TArray<CModelCloud> m_iClouds;
    TArray<HGrCloth> m_iCloths;
    TArray<HGrLight> m_iLights;
    TArray<HGrLightning> m_iLightnings;
    TArray<HGrStreak> m_iStreaks;
    TArray<CModelStreakEnd> m_streakEnds;
    int32_t m_cloudTime = 0;
    ModelMtlSet* m_iOpaqueMtls = nullptr;
    ModelMtlSet* m_iFadeMtls = nullptr;
    TArray<CModelActionPoint> m_actionPoints;
    TArray<CModelDeformer> m_deformers{12};
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t m_mtlIds[MODEL_NUM_MTL_IDS] = {};   // largest first
    uint32_t m_colorMode = 0;       // 0 normal, 1 mip-level display, 2 part-count display
    uint32_t m_effect = 0;          // debug display kind, 0 none
    uint32_t m_visMask = 0;
    // Which visibility tracks stand switched on, one bit per track of the
    // playing skeleton; all set, so that the first update switches off what
    // its tracks say is off. Apart from m_visMask, whose bits the tracks'
    // ids test: one word for both would latch a track off for good once its
    // id bit and its own bit were the same.
    uint32_t m_visOn = 0xFFFFFFFF;
    uint32_t m_fadeTarget = 0;      // 0..255
    uint32_t m_alpha = 0;           // 0..255
    uint32_t m_flags = 0;           // MODEL_FLAG_*
    uint32_t m_lodFlags = 0;        // MODEL_LOD_*
    TArray<CModelSound> m_pathSounds{16};
    TArray<CModelSoundParam> m_soundParams{32};
    TArray<CModelSound> m_ambientSounds{16};
    float m_params[MODEL_NUM_PARAMS][4] = {};
};
