// CCharModel: the three-dimensional figure of one character on the pregame
// screens (each character slot of the scene, the character being created,
// the portraits of the selector cards). It wraps the character's composite
// and the body model the composite builds, an optional linked item model,
// an idle animation player that picks sequences at random, and a fade.
//
// Reference counted: users take and drop references; the last drop
// destroys it. Game context only.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "ui/pregame/pgcomposite.h"

#include <cstdint>

constexpr uint32_t CHAR_MODEL_SEQUENCE_LISTS = 7;
constexpr uint32_t CHAR_MODEL_SEQUENCE_IDLE = 1;
constexpr uint32_t CHAR_MODEL_IDLE_ANIMATION = 0x8985FC38;
constexpr uint32_t CHAR_MODEL_EQUIPMENT_SLOTS = 10;
// The material modifier that lights up the focused character.
constexpr uint32_t CHAR_MODEL_HIGHLIGHT_MATERIAL = 4;
// The action point the focus marker stands at.
constexpr uint32_t CHAR_MODEL_MARKER_KEY = 0x9A20;

class CCharModel {
public:
    CCharModel();
    CCharModel(const CCharModel&) = delete;
    CCharModel& operator=(const CCharModel&) = delete;

    void AddRef() { ++m_refCount; }
    // Destroys the model with the last reference.
    void Release();
    uint32_t RefCount() const { return m_refCount; }

    void SetAppearance(uint32_t appearance);
    uint32_t GetAppearance() const { return m_appearance; }
    void SetPosition(const GrVector3& position, const GrVector3& facing);
    void SetSequenceList(uint32_t sequence, uint32_t count, const uint32_t* ids);
    void PlaySequence(uint32_t sequence, uint32_t flags);
    // The next update restarts the idle animation at a random point.
    void RestartIdle() { m_flags |= FLAG_RESTART_IDLE; }
    // This character's composite becomes the controlled player's.
    void MakeControlled();
    void AddPart(uint32_t compositeId, uint32_t color, uint32_t flags);
    void ClearParts();
    // The starter outfit of the chapter (1..5) for the appearance's
    // profession, in dye color (a random dye when it is none of the eight).
    void ChooseIdleOutfit(uint32_t chapter, uint32_t color);
    void AttachItemModel(uint32_t itemId);
    void SetEquipmentItem(uint32_t itemId, uint32_t slot);
    uint32_t GetEquipmentItem(uint32_t slot) const;
    void SetHighlight(bool on) { m_highlight = on; }
    void ApplyHighlight();
    void SetFadeTarget(float target) { m_fadeTarget = target; }
    float GetFade() const { return m_fadeCurrent; }
    // Animates by dt and collects this frame's models, appended to list
    // when given.
    void Update(float dt, TArray<HGrModel>* list);
    void AppendModels(TArray<HGrModel>* list) const;
    // The action points of key, once the body is built from content.
    void GetActionPoints(uint32_t key, TArray<GrVector3>* positions, TArray<GrVector3>* orientations) const;
    // The heights of the smallest and the tallest body of this kind and, in
    // *height when given, this one's, from this frame's models: zeros until
    // the body is loaded and drawn once.
    void MeasureHeights(float* heightMin, float* heightMax, float* height) const;
    float GetScale() const;

    HModel GetBody() const { return m_model; }
    CPgComposite* GetComposite() const { return m_composite; }
    uint32_t GetSequenceIndex() const { return m_sequenceIndex; }
    float GetAnimationTime() const { return m_animTime; }
    uint32_t ModelCount() const { return m_models.Count(); }

    // The character model whose composite is the controlled player's.
    static CCharModel* GetControlled();

private:
    static constexpr uint32_t FLAG_RESTART_IDLE = 0x1;
    ~CCharModel();
    void CreateComposite();

    uint32_t m_refCount = 0;
    uint32_t m_appearance = 0;
    CPgComposite* m_composite = nullptr;
    uint32_t m_flags = 0;
    GrVector3 m_facing{0, 1, 0};
    GrVector3 m_position{0, 0, 0};
    TArray<HGrModel> m_models{64};
    bool m_highlight = false;
    uint32_t m_equipment[CHAR_MODEL_EQUIPMENT_SLOTS] = {};
    HModel m_linked = nullptr;
    HModel m_model = nullptr;
    float m_fadeTarget = 1.0f;
    float m_fadeCurrent = 1.0f;
    TArray<uint32_t> m_sequence[CHAR_MODEL_SEQUENCE_LISTS];
    float m_animTime = 0.0f;
    float m_duration = 0.0f;
    uint32_t m_sequenceIndex = 0;
};
