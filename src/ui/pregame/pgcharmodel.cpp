/*
 * Keeps one character's composite, body model, animation, fade and optional linked item together
 * behind a reference count. SetAppearance comes first: it builds the composite and body that most
 * other calls work on, and later calls either change the composite in place or replace both.
 * Update then runs once a frame, moving the fade, advancing the animation and gathering the models
 * that AppendModels and MeasureHeights read until the next Update or rebuild. One file-wide
 * pointer records which figure is the controlled one, and rebuilding or destroying that figure
 * keeps the pointer and the composite module in step.
 */
#include "ui/pregame/pgcharmodel.h"

#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "game/const/character.h"
#include "game/const/item.h"

#include <bit>
#include <cmath>

namespace {

// A zero leaves that list empty, so PlaySequence falls back to the idle list for it until
// SetSequenceList fills it.
constexpr uint32_t SEQUENCE_INITIAL[CHAR_MODEL_SEQUENCE_LISTS] = {
    0, CHAR_MODEL_IDLE_ANIMATION, 0, 0x7F6FAD22, 0xC2420D5A, 0xD0EB63A4, 0x372E9B83,
};
constexpr float FADE_SPEED = 4.0f;   // the whole fade in a quarter second
constexpr uint32_t RESTART_STEPS = 50;
constexpr float RESTART_STEP = 0.01f;
constexpr uint32_t DYES[] = {9, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t OUTFIT_TYPES = 4;
constexpr uint32_t PROPERTY_HEIGHT = 5;
// Both ends of the signed four-bit height property, which MeasureHeights puts into the appearance
// word to ask for the extreme body scales.
constexpr int32_t HEIGHT_SMALLEST = -8;
constexpr int32_t HEIGHT_TALLEST = 7;

CCharModel* s_controlled = nullptr;

bool IsDye(uint32_t color) {
    for (uint32_t dye : DYES)
        if (dye == color)
            return true;
    return false;
}

}  // namespace

CCharModel::CCharModel() {
    for (uint32_t i = 0; i < CHAR_MODEL_SEQUENCE_LISTS; i++)
        if (SEQUENCE_INITIAL[i])
            m_sequence[i].Add(SEQUENCE_INITIAL[i]);
}

// The controlled pointers are cleared before the composite is deleted, so neither is left pointing
// at freed memory. The linked item is detached while both handles are still open, because
// unlinking needs the body and the item's link key.
CCharModel::~CCharModel() {
    ASSERT_MSG(!m_refCount, "!m_refCount");
    if (s_controlled == this) {
        PgCompositeSetControlled(nullptr);
        s_controlled = nullptr;
    }
    m_models.SetCount(0);
    if (m_linked) {
        if (m_model)
            ModelUnlink(m_model, ModelGetLinkKey(m_linked), m_linked);
        HandleCloseSafe(m_linked);
    }
    delete m_composite;
    HandleCloseSafe(m_model);
}

// The count starts at zero, so an owner must call AddRef before its first Release. The object
// deletes itself here and must therefore live on the heap.
void CCharModel::Release() {
    ASSERT_MSG(m_refCount, "m_refCount");
    if (--m_refCount == 0)
        delete this;
}

CCharModel* CCharModel::GetControlled() { return s_controlled; }

void CCharModel::CreateComposite() {
    HModel body = nullptr;
    m_composite = PgCompositeCreate(m_appearance, &m_position, &body);
    if (!m_composite || !body) {
        // The looks come from the server's summaries: a figure that cannot
        // be built stands as the placeholder body rather than stopping the
        // client.
        LogMsg(LOG_SEVERITY_ERROR, "CharModel: no figure for appearance 0x%08X; showing the placeholder",
               m_appearance);
        delete m_composite;
        HandleCloseSafe(body);
        m_composite = PgCompositeCreatePlaceholder(m_appearance, &m_position, &body);
    }
    HModel old = m_model;
    // SetAppearance has already deleted the previous composite, so the controlled pointer has to
    // move to its replacement here.
    if (s_controlled == this)
        PgCompositeSetControlled(m_composite);
    // On a rebuild the linked item moves from the old body to the new one before the old handle is
    // closed. m_model must be switched before PlaySequence, which plays on m_model.
    if (old) {
        if (m_linked) {
            ModelUnlink(old, ModelGetLinkKey(m_linked), m_linked);
            ModelLink(body, ModelGetLinkKey(m_linked), m_linked, 0);
        }
        HandleCloseSafe(old);
        m_model = body;
        PlaySequence(CHAR_MODEL_SEQUENCE_IDLE, MODEL_SEQ_PLAY_CUT);
        // PlaySequence has just set m_animTime to 0, so this poses the new body at the start of
        // its idle.
        ModelAnimate(m_model, m_animTime, nullptr, 0);
    } else {
        m_model = body;
        PlaySequence(CHAR_MODEL_SEQUENCE_IDLE, 0);
    }
}

void CCharModel::SetAppearance(uint32_t appearance) {
    m_appearance = PgAppearanceClamp(appearance);
    if (m_composite && m_composite->SetAppearance(m_appearance))
        return;
    delete m_composite;
    m_composite = nullptr;
    CreateComposite();
    // Creation received only the position, so the facing is applied here.
    ModelSetPosition(m_model, &m_position, &m_facing);
    // The gathered models came from the previous body; the next Update fills the list again.
    m_models.SetCount(0);
}

void CCharModel::SetPosition(const GrVector3& position, const GrVector3& facing) {
    m_position = position;
    m_facing = facing;
    if (m_model)
        ModelSetPosition(m_model, &m_position, &m_facing);
}

// Replaces the list without touching what is playing. A count of zero empties it, which makes
// PlaySequence use the idle list.
void CCharModel::SetSequenceList(uint32_t sequence, uint32_t count, const uint32_t* ids) {
    ASSERT_MSG(sequence < CHAR_MODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    m_sequence[sequence].SetCount(0);
    for (uint32_t i = 0; i < count; i++)
        m_sequence[sequence].Add(ids[i]);
}

// Picks a random animation id from the list, then a random sequence among those the body has for
// that id. An empty list uses the first idle id, or 0 if there is none.
void CCharModel::PlaySequence(uint32_t sequence, uint32_t flags) {
    ASSERT_MSG(sequence < CHAR_MODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    ASSERT_MSG(m_model, "m_model");
    const TArray<uint32_t>& list = m_sequence[sequence];
    uint32_t animationId;
    if (list.Count())
        animationId = list[Random() % list.Count()];
    else
        animationId = m_sequence[CHAR_MODEL_SEQUENCE_IDLE].Count() ? m_sequence[CHAR_MODEL_SEQUENCE_IDLE][0] : 0;
    uint32_t count = 0, first = 0;
    ModelSeqFind(m_model, animationId, &count, &first);
    // The matches lie in one run: with first 4 and count 3 the index is 4, 5 or 6. A count of zero
    // gives index 0 and avoids the modulo by zero.
    uint32_t index = count ? first + Random() % count : 0;
    uint32_t data[3] = {};
    ModelSeqQuery(m_model, index, data);
    m_sequenceIndex = index;
    // The second word of the query holds the duration as raw float bits, so it is reinterpreted,
    // not converted.
    m_duration = std::bit_cast<float>(data[1]);
    m_animTime = 0.0f;
    ModelSeqPlayIndex(m_model, index, flags);
}

void CCharModel::MakeControlled() {
    PgCompositeSetControlled(m_composite);
    s_controlled = this;
}

void CCharModel::AddPart(uint32_t compositeId, uint32_t color, uint32_t flags) {
    ASSERT_MSG(m_composite, "m_composite");
    m_composite->AddPart(compositeId, color, flags);
}

void CCharModel::ClearParts() {
    ASSERT_MSG(m_composite, "m_composite");
    m_composite->ClearParts();
}

// The old parts go first, so a chapter out of range or a profession of 0 leaves the figure without
// any. A type with no starter item is skipped, and one dye is shared by the whole outfit.
void CCharModel::ChooseIdleOutfit(uint32_t chapter, uint32_t color) {
    ClearParts();
    uint32_t dye = IsDye(color) ? color : DYES[Random() % std::size(DYES)];
    uint32_t profession = PgAppearanceGet(m_appearance, CHAR_APPEARANCE_PROFESSION);
    if (chapter < 1 || chapter > MISSION_CHAPTER_COUNT || profession == 0)
        return;
    for (uint32_t type = 0; type < OUTFIT_TYPES; type++) {
        uint32_t flags = 0;
        if (uint32_t item = ConstItemGetStarter(type, chapter, profession, &flags))
            AddPart(item, dye, flags);
    }
}

void CCharModel::AttachItemModel(uint32_t itemId) {
    ASSERT_MSG(!m_linked, "!m_linked");
    char16_t path[3];
    FormatArchiveFileId(itemId, path);
    const GrVector3 origin{0, 0, 0};
    HModel item = ModelCreate(path, &origin, 0, nullptr);
    // If the body is missing or the item is not ready, the item is closed and m_linked stays null,
    // so a later call may try again.
    if (m_model && ModelIsReady(item)) {
        ModelLink(m_model, ModelGetLinkKey(item), item, 0);
        m_linked = item;
    } else {
        HandleCloseSafe(item);
    }
}

void CCharModel::SetEquipmentItem(uint32_t itemId, uint32_t slot) {
    ASSERT_MSG(m_composite, "m_composite");
    ASSERT_MSG(m_model, "m_model");
    ASSERT(slot < CHAR_MODEL_EQUIPMENT_SLOTS);
    m_equipment[slot] = itemId;
}

uint32_t CCharModel::GetEquipmentItem(uint32_t slot) const {
    ASSERT(slot < CHAR_MODEL_EQUIPMENT_SLOTS);
    return m_equipment[slot];
}

// SetHighlight only stores the choice; it reaches the body's materials when this is called.
void CCharModel::ApplyHighlight() {
    if (!m_model)
        return;
    if (m_highlight)
        ModelAddMaterialId(m_model, CHAR_MODEL_HIGHLIGHT_MATERIAL);
    else
        ModelRemoveMaterialId(m_model, CHAR_MODEL_HIGHLIGHT_MATERIAL);
}

void CCharModel::Update(float dt, TArray<HGrModel>* list) {
    m_models.SetCount(0);
    if (!m_model)
        return;
    // The fade moves by at most 4 * dt and lands exactly on the target when the rest is no larger
    // than the step. From 1 towards 0 with dt 0.125 it reaches 0.5. Landing exactly is what makes
    // the comparison with 0.0f below reliable.
    if (m_fadeCurrent != m_fadeTarget) {
        float step = FADE_SPEED * dt;
        if (m_fadeCurrent < m_fadeTarget)
            m_fadeCurrent = m_fadeTarget - m_fadeCurrent > step ? m_fadeCurrent + step : m_fadeTarget;
        else
            m_fadeCurrent = m_fadeCurrent - m_fadeTarget > step ? m_fadeCurrent - step : m_fadeTarget;
        ModelSetFade(m_model, uint8_t(MathRoundToInt(m_fadeCurrent * 255.0f)));
    }
    m_animTime += dt;
    // A fully faded figure returns after its clock has advanced but before any model is gathered,
    // so it draws nothing. A pending idle restart also waits until it is visible.
    if (m_fadeCurrent == 0.0f)
        return;
    float step = dt;
    if (m_flags & FLAG_RESTART_IDLE) {
        m_flags &= ~FLAG_RESTART_IDLE;
        // Picks a start from 0 to 49 hundredths of the duration: a roll of 30 on a 2 second
        // sequence gives 0.6 seconds. That time replaces dt as this frame's step.
        m_animTime = float(Random() % RESTART_STEPS) * RESTART_STEP * m_duration;
        step = m_animTime;
    }
    ModelAnimate(m_model, step, &m_models, 0);
    if (list)
        AppendModels(list);
}

void CCharModel::AppendModels(TArray<HGrModel>* list) const {
    ASSERT_MSG(list, "models");
    for (uint32_t i = 0; i < m_models.Count(); i++)
        list->Add(m_models[i]);
}

void CCharModel::GetActionPoints(uint32_t key, TArray<GrVector3>* positions, TArray<GrVector3>* orientations) const {
    if (m_model && ModelIsReady(m_model))
        ModelGetActionPoints(m_model, key, positions, orientations);
}

void CCharModel::MeasureHeights(float* heightMin, float* heightMax, float* height) const {
    *heightMin = 0.0f;
    *heightMax = 0.0f;
    if (height)
        *height = 0.0f;
    if (!m_composite || !m_model || !ModelIsReady(m_model) || !m_models.Count())
        return;
    uint32_t plain = PgAppearanceSet(m_appearance, PROPERTY_HEIGHT, 0);
    float smallest = m_composite->GetBodyScale(PgAppearanceSet(plain, PROPERTY_HEIGHT, uint32_t(HEIGHT_SMALLEST)));
    float tallest = m_composite->GetBodyScale(PgAppearanceSet(plain, PROPERTY_HEIGHT, uint32_t(HEIGHT_TALLEST)));
    const float centre[2] = {m_position.x, m_position.y};
    float reach = 0.0f;
    // The range starts inverted, so if no model widens it the height below comes out as 0 instead
    // of infinite.
    float zRange[2] = {INFINITY, -INFINITY};
    GrModelListGetExtent(m_models.Count(), m_models.Ptr(), centre, &reach, zRange);
    float h = zRange[1] >= zRange[0] ? zRange[1] - zRange[0] : 0.0f;
    if (height)
        *height = h;
    // Dividing by the current scale gives the height at scale 1, which each extreme scale then
    // multiplies. With h 70, scale 1 and extremes 0.6 and 1.35 the results are 42 and 94.5. A zero
    // scale leaves both limits at 0.
    float scale = ModelGetScale(m_model);
    if (scale == 0.0f)
        return;
    *heightMin = smallest * h / scale;
    *heightMax = tallest * h / scale;
}

float CCharModel::GetScale() const { return m_model ? ModelGetScale(m_model) : 1.0f; }
