/*
 * Keeps one packed appearance word for each combination of chapter index, sex and profession, and
 * passes changes to the server behind a single pending flag. The static rules turn on-screen
 * choices into table values and pack them; Init rolls a random look per combination, and later
 * edits touch the current word alone. Setters store the new value before they broadcast, so a page
 * can read it back from inside the notice. BeginRequest and EndRequest bracket a server request;
 * changes that arrive in between wait as a deferred profession or a slot bit until Tick sends
 * them.
 */
#include "ui/create/crcontext.h"

#include "base/rtl/context/pseudorandom.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/character.h"
#include "game/const/colorlist.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <iterator>

namespace {

// Preference flags the creation sets.
constexpr uint32_t PREF_FLAG_CREATE_13 = 13;
// Follows CHAR_CREATE_FLAG_PVP: 1 from SetPvp, 0 from SetPve. Init clears m_flags but leaves this
// preference as it was.
constexpr uint32_t PREF_FLAG_CREATE_PVP = 14;
constexpr uint32_t PREF_FLAG_CREATE_15 = 15;
constexpr uint32_t PREF_FLAG_CREATE_16 = 16;

// The music selection of the profession state, by profession 1 to 10.
constexpr uint32_t s_professionMusic[CHAR_CREATE_PROFESSIONS] = {
    0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
    0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D,
};
constexpr uint32_t MUSIC_PROFESSION = 4;

// The dye colours a new character's starter items may take.
constexpr uint32_t s_starterColors[] = {9, 2, 3, 4, 5, 6, 7, 8};

// The equip slot of each creation slot.
constexpr uint32_t s_equipSlot[EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, CHAR_CREATE_EQUIP_NONE,
                                                    CHAR_CREATE_EQUIP_NONE};

// The widths of the appearance word's fields, by property.
constexpr uint32_t s_fieldBits[CHAR_APPEARANCES] = {5, 5, 6, 4, 2, 4, 1, 5};

// Notices without an argument go out with value 0.
void Broadcast(uint32_t msgId, uintptr_t value = 0) { FrameBroadcastMsg(msgId, UiMsgWord(value), nullptr); }

uint32_t Decode(uint32_t property, uint32_t word) { return CharCliAppearanceDecode(property, word); }

uint32_t Encode(uint32_t property, uint32_t value) { return CharCliAppearanceEncode(property, value); }

// Moves the 4-bit field to the top of the word and shifts it back as a signed number: field 0xD
// becomes 0xD0000000 and then -3, while field 7 stays 7.
int32_t SignExtendHeight(uint32_t field) { return int32_t(field << 28) >> 28; }

// The modulo keeps the index inside the table, so the result is a colour from 2 to 9.
uint32_t RandomStarterColor() { return s_starterColors[Random() % std::size(s_starterColors)]; }

}  // namespace

// ---- Rules

uint32_t CCharCreateContext::EncodeAppearance(const uint32_t values[CHAR_APPEARANCES]) {
    uint32_t word = 0;
    for (uint32_t property = 0; property < CHAR_APPEARANCES; ++property) {
        uint32_t value = values[property];
        // Height is the one signed property, so it is clamped as int32_t and then cut to four
        // bits: -3 is stored as 0xD, and -12 is held at -8 and stored as 0x8.
        if (property == CHAR_APPEARANCE_HEIGHT) {
            const int32_t height = std::clamp(int32_t(value), CHAR_APPEARANCE_HEIGHT_MIN, CHAR_APPEARANCE_HEIGHT_MAX);
            value = uint32_t(height) & 0xF;
        } else {
            // Saturates instead of masking: in a 5-bit field 40 becomes 31, not 8. An oversized
            // value therefore cannot spill into a neighbouring field.
            value = std::min(value, (1u << s_fieldBits[property]) - 1);
        }
        word |= Encode(property, value);
    }
    return word;
}

// Only the four table-driven properties have a count. Height and the rest give 0, which here means
// no list of choices, not an empty one. Mind the argument order: property comes last here but
// first in the service call.
uint32_t CCharCreateContext::ChoiceCount(uint32_t chapterIndex, uint32_t sex, uint32_t profession,
                                         uint32_t property) {
    switch (property) {
    case CHAR_APPEARANCE_FACE:
    case CHAR_APPEARANCE_HAIR_STYLE:
    case CHAR_APPEARANCE_HAIR_COLOR:
    case CHAR_APPEARANCE_SKIN_COLOR:
        return CharCreateGetServices().getChoiceCount(property, chapterIndex, sex, profession);
    default:
        return 0;
    }
}

uint32_t CCharCreateContext::ChoiceToValue(uint32_t property, uint32_t choice, uint32_t chapterIndex, uint32_t sex,
                                           uint32_t profession) {
    // For the first chapter the choice index already is the stored value.
    if (chapterIndex == 0)
        return choice;
    switch (property) {
    case CHAR_APPEARANCE_HAIR_STYLE:
        return ConstCharProperty2ToValue(choice, chapterIndex, profession, sex);
    case CHAR_APPEARANCE_FACE: {
        // Faces are numbered across the chapters, the first chapter's first.
        uint32_t value = choice + ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex);
        // With 8 faces in the first chapter and 6 in the second, choice 3 of chapter index 2
        // becomes 3 + 8 + 6 = 17.
        if (chapterIndex > 1)
            value += ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex);
        return value;
    }
    case CHAR_APPEARANCE_HAIR_COLOR:
        return ConstCharHairColorToValue(choice, chapterIndex, profession);
    case CHAR_APPEARANCE_SKIN_COLOR:
        return ConstCharSkinColorToValue(choice, chapterIndex, profession);
    // Height passes through unchanged, which lets SetAppearanceValue hand over a signed height as
    // uint32_t.
    default:
        return choice;
    }
}

// The inverse of ChoiceToValue. A value that matches no choice comes back unchanged, so the result
// can lie beyond the choice count and needs a check before it is used as an index.
uint32_t CCharCreateContext::ValueToChoice(uint32_t property, uint32_t value, uint32_t chapterIndex, uint32_t sex,
                                           uint32_t profession) {
    switch (property) {
    case CHAR_APPEARANCE_HAIR_STYLE: {
        const uint32_t count = ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, chapterIndex, profession, sex);
        // There is no reverse table, so each choice is converted forward until one gives the
        // value; with duplicates the lowest choice wins.
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t candidate = chapterIndex ? ConstCharProperty2ToValue(i, chapterIndex, profession, sex) : i;
            if (candidate == value)
                return i;
        }
        return value;
    }
    // The chapter is read off the value's range and the chapterIndex argument is not used. With
    // counts 8, 6 and 5, value 17 is past 8 + 6 = 14 and below 19, so it gives choice 3.
    case CHAR_APPEARANCE_FACE: {
        const uint32_t c0 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex);
        const uint32_t c1 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex);
        const uint32_t c2 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 2, profession, sex);
        if (value < c0)
            return value;
        if (value < c0 + c1)
            return value - c0;
        if (value < c0 + c1 + c2)
            return value - c0 - c1;
        return value;
    }
    case CHAR_APPEARANCE_HAIR_COLOR:
    case CHAR_APPEARANCE_SKIN_COLOR: {
        if (chapterIndex == 0)
            return value;
        const uint32_t count = ConstCharGetAppearanceCount(property, chapterIndex, profession, sex);
        for (uint32_t i = 0; i < count; ++i)
            if (ChoiceToValue(property, i, chapterIndex, sex, profession) == value)
                return i;
        return value;
    }
    default:
        return value;
    }
}

// Draws in a fixed order: face, hair style, hair colour, skin colour, height. Reordering the draws
// would change the look that a given generator state produces.
uint32_t CCharCreateContext::RandomAppearance(uint32_t chapterIndex, uint32_t profession, uint32_t sex) {
    const uint32_t faces = ChoiceCount(chapterIndex, sex, profession, CHAR_APPEARANCE_FACE);
    const uint32_t styles = ChoiceCount(chapterIndex, sex, profession, CHAR_APPEARANCE_HAIR_STYLE);
    uint32_t hair[CONST_COLOR_HAIR_COLORS];
    uint32_t hairCount = 0;
    // Capped at the size of hair, so a larger count from the service cannot write past the array.
    // The skin list below is held the same way.
    const uint32_t hairColors = std::min(ChoiceCount(chapterIndex, sex, profession, CHAR_APPEARANCE_HAIR_COLOR),
                                         CONST_COLOR_HAIR_COLORS);
    for (uint32_t i = 0; i < hairColors; ++i)
        if (CharCreateGetServices().getColorFlags(CHAR_APPEARANCE_HAIR_COLOR, i) & 1)
            hair[hairCount++] = i;
    uint32_t skin[CONST_COLOR_SKIN_COLORS];
    uint32_t skinCount = 0;
    const uint32_t skinColors = std::min(ChoiceCount(chapterIndex, sex, profession, CHAR_APPEARANCE_SKIN_COLOR),
                                         CONST_COLOR_SKIN_COLORS);
    for (uint32_t i = 0; i < skinColors; ++i)
        if (CharCreateGetServices().getColorFlags(CHAR_APPEARANCE_SKIN_COLOR, i) & 1)
            skin[skinCount++] = i;
    // An empty list would make a modulo below divide by zero. The word 0 stands for no look, and
    // nothing has been drawn from the generator at this point.
    if (!faces || !styles || !hairCount || !skinCount)
        return 0;
    uint32_t values[CHAR_APPEARANCES] = {};
    values[CHAR_APPEARANCE_FACE] = ChoiceToValue(CHAR_APPEARANCE_FACE, Random() % faces, chapterIndex, sex, profession);
    values[CHAR_APPEARANCE_HAIR_STYLE] =
        ChoiceToValue(CHAR_APPEARANCE_HAIR_STYLE, Random() % styles, chapterIndex, sex, profession);
    values[CHAR_APPEARANCE_HAIR_COLOR] =
        ChoiceToValue(CHAR_APPEARANCE_HAIR_COLOR, hair[Random() % hairCount], chapterIndex, sex, profession);
    values[CHAR_APPEARANCE_SKIN_COLOR] =
        ChoiceToValue(CHAR_APPEARANCE_SKIN_COLOR, skin[Random() % skinCount], chapterIndex, sex, profession);
    // The low four bits give 0 to 15, shifted to the full height range: 0 becomes -8 and 15
    // becomes 7.
    values[CHAR_APPEARANCE_HEIGHT] = uint32_t(int32_t(Random() & 15) - 8);
    values[CHAR_APPEARANCE_RACE] = chapterIndex;
    values[CHAR_APPEARANCE_PROFESSION] = profession;
    values[CHAR_APPEARANCE_SEX] = sex;
    return EncodeAppearance(values);
}

// ---- Construction and states

void CCharCreateContext::Init(FrameId sceneFrame) {
    m_sceneFrame = sceneFrame;
    m_flags = 0;
    // Lies outside the real states, so the first SetState counts as a change even when it asks for
    // state 0.
    m_state = CREATE_STATES;
    m_nameValid = m_creating = m_netRequestPending = false;
    PrefSetFlag(PREF_FLAG_CREATE_13, 1);
    PrefSetFlag(PREF_FLAG_CREATE_15, 0);
    PrefSetFlag(PREF_FLAG_CREATE_16, 0);
    m_profession = 1;
    m_chapter = 0;
    m_chapterIndex = 0;
    m_deferredProfession = CHAR_CREATE_PROFESSION_NONE;
    m_professionTimeMs = 0;
    // The text module must agree with m_sex from the start, because SetSex returns early when the
    // sex does not change.
    m_sex = Random() & 1;
    TextSetFeminine(m_sex == 1);
    // Profession 0 is no profession: the tables have no looks for it, and
    // its word stays 0.
    std::fill(std::begin(m_words), std::end(m_words), 0u);
    for (uint32_t chapterIndex = 0; chapterIndex < CHAR_APPEARANCE_CAMPAIGNS; ++chapterIndex)
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            for (uint32_t profession = 1; profession < CHAR_CREATE_PROFESSIONS; ++profession)
                m_words[(chapterIndex * CHAR_APPEARANCE_SEXES + sex) * CHAR_CREATE_PROFESSIONS + profession] =
                    RandomAppearance(chapterIndex, profession, sex);
    std::fill(std::begin(m_slotItem), std::end(m_slotItem), 0u);
    m_slotsInFlight = m_slotsDeferred = 0;
    m_slotTimeMs = 0;
    // The colour is drawn once, before the fill, so all slots start with the same dye.
    std::fill(std::begin(m_slotColor), std::end(m_slotColor), RandomStarterColor());
}

void CCharCreateContext::ProfessionMusic() {
    if (m_profession < CHAR_CREATE_PROFESSIONS)
        CharCreateGetServices().setMusicValues(MUSIC_PROFESSION, s_professionMusic[m_profession]);
}

void CCharCreateContext::SetState(uint32_t state) {
    ASSERT_MSG(state < CREATE_STATES, "state < CREATE_STATES");
    if (state == m_state)
        return;
    // Stored before the broadcast, so a page that calls SetState from inside the notice works on
    // the new state.
    m_state = state;
    Broadcast(CHAR_CREATE_MSG_STATE);
    // A page may have moved the state on while hearing of it.
    if (m_state == CREATE_STATE_PROFESSION)
        ProfessionMusic();
}

void CCharCreateContext::ApplyState(uint32_t state) {
    if (m_state != state)
        SetState(state);
}

void CCharCreateContext::SetPve() {
    // Mode and preference are settled before the state moves, so pages that hear the state notice
    // already see the right IsPvp. If the chapter state is already current, only a change of the
    // flag is announced.
    ClearFlags(CHAR_CREATE_FLAG_PVP);
    PrefSetFlag(PREF_FLAG_CREATE_PVP, 0);
    ApplyState(CREATE_STATE_CHAPTER);
}

void CCharCreateContext::SetPvp() {
    SetFlags(CHAR_CREATE_FLAG_PVP);
    PrefSetFlag(PREF_FLAG_CREATE_PVP, 1);
    ApplyState(CREATE_STATE_CHAPTER);
}

void CCharCreateContext::SetFlags(uint32_t bits) {
    const uint32_t flags = m_flags | bits;
    // Setting bits that are already set stays silent; the notice carries no bits, so listeners
    // read the flags again.
    if (flags == m_flags)
        return;
    m_flags = flags;
    Broadcast(CHAR_CREATE_MSG_FLAGS);
}

void CCharCreateContext::ClearFlags(uint32_t bits) {
    const uint32_t flags = m_flags & ~bits;
    if (flags == m_flags)
        return;
    m_flags = flags;
    Broadcast(CHAR_CREATE_MSG_FLAGS);
}

// Slots in flight need no test of their own, since SendSlotRequest also raises
// m_netRequestPending. Deferred work does need one: it has not been sent yet, and creating now
// would leave it out.
bool CCharCreateContext::CanCreate() const {
    return m_nameValid && !m_netRequestPending && !m_slotsDeferred &&
           m_deferredProfession == CHAR_CREATE_PROFESSION_NONE;
}

void CCharCreateContext::SetNameValid(bool valid) {
    // The same pattern recurs below: take CanCreate before the change, compare afterwards, and
    // broadcast only when the answer has flipped.
    const bool before = CanCreate();
    m_nameValid = valid;
    if (CanCreate() != before)
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

void CCharCreateContext::BeginRequest() {
    // Callers must check for a pending request first; a second one has to be deferred, because a
    // single flag cannot count two.
    ASSERT_MSG(!m_netRequestPending, "!m_netRequestPending");
    const bool before = CanCreate();
    m_netRequestPending = true;
    // Once the flag is up CanCreate is false, so a true value before is enough to know that it
    // changed.
    if (before)
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

void CCharCreateContext::EndRequest() {
    // Harmless when nothing is pending: CanCreate then stays the same and no notice goes out.
    const bool before = CanCreate();
    m_netRequestPending = false;
    if (CanCreate() != before)
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

// ---- Appearance

uint32_t& CCharCreateContext::CurrentWord() {
    // Indexed by chapter, then sex, then profession. With two sexes, chapter index 1, sex 1 and
    // profession 4 give (1 * 2 + 1) * 11 + 4 = 37. Changing any of the three selects another
    // stored look and leaves the old one intact.
    return m_words[(m_chapterIndex * CHAR_APPEARANCE_SEXES + m_sex) * CHAR_CREATE_PROFESSIONS + m_profession];
}

const uint32_t& CCharCreateContext::CurrentWord() const {
    return m_words[(m_chapterIndex * CHAR_APPEARANCE_SEXES + m_sex) * CHAR_CREATE_PROFESSIONS + m_profession];
}

uint32_t CCharCreateContext::GetCurrentAppearance() const { return CurrentWord(); }

uint32_t CCharCreateContext::GetAppearance(uint32_t sex) const {
    ASSERT_MSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    return m_words[(m_chapterIndex * CHAR_APPEARANCE_SEXES + sex) * CHAR_CREATE_PROFESSIONS + m_profession];
}

uint32_t CCharCreateContext::GetAppearanceValue(uint32_t property) const {
    ASSERT_MSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    const uint32_t field = Decode(property, CurrentWord());
    return property == CHAR_APPEARANCE_HEIGHT ? uint32_t(SignExtendHeight(field)) : field;
}

int32_t CCharCreateContext::GetHeight() const { return int32_t(GetAppearanceValue(CHAR_APPEARANCE_HEIGHT)); }

void CCharCreateContext::SetAppearanceValue(uint32_t property, uint32_t choice) {
    ASSERT_MSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    // Profession, sex and race also decide where a word is stored. Changing them here would make
    // the word disagree with its place in m_words.
    ASSERT_MSG(property != CHAR_APPEARANCE_PROFESSION, "property != CHAR_APPEARANCE_PROFESSION");
    ASSERT_MSG(property != CHAR_APPEARANCE_SEX, "property != CHAR_APPEARANCE_SEX");
    ASSERT_MSG(property != CHAR_APPEARANCE_RACE, "property != CHAR_APPEARANCE_RACE");
    uint32_t& word = CurrentWord();
    const uint32_t chapterIndex = Decode(CHAR_APPEARANCE_RACE, word);
    const uint32_t value = ChoiceToValue(property, choice, chapterIndex, m_sex, m_profession);
    uint32_t values[CHAR_APPEARANCES];
    // The height must be sign-extended before it is packed again. A raw field of 0xD would read as
    // 13 and be clamped to 7 instead of staying -3.
    for (uint32_t p = 0; p < CHAR_APPEARANCES; ++p)
        values[p] = p == CHAR_APPEARANCE_HEIGHT ? uint32_t(SignExtendHeight(Decode(p, word))) : Decode(p, word);
    values[property] = value;
    const uint32_t changed = EncodeAppearance(values);
    // Compared after packing, so a choice that clamps to the stored value causes no notice.
    if (changed == word)
        return;
    word = changed;
    Broadcast(CHAR_CREATE_MSG_APPEARANCE, property);
}

void CCharCreateContext::SetSex(uint32_t sex) {
    ASSERT_MSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    if (sex == m_sex)
        return;
    // Each sex has its own word, so nothing is converted or sent to the server. The text gender is
    // switched before the notice, so pages that rebuild their text in response get the right
    // forms.
    m_sex = sex;
    TextSetFeminine(sex == 1);
    Broadcast(CHAR_CREATE_MSG_SEX);
}

void CCharCreateContext::SetChapter(uint32_t chapter) {
    ASSERT_MSG(chapter != CHAPTER_4, "chapter != CHAPTER_4");
    ASSERT_MSG(chapter <= CHAR_CREATE_CHAPTERS, "chapter <= CHAR_CREATE_CHAPTERS");
    m_chapter = chapter;
    // Chapter 0 cancels a waiting profession and sends nothing. m_chapterIndex keeps its last
    // value, since 0 - 1 would wrap and index far outside m_words.
    if (chapter == 0) {
        m_deferredProfession = CHAR_CREATE_PROFESSION_NONE;
    } else {
        m_chapterIndex = chapter - 1;
        uint32_t& word = CurrentWord();
        // The mask of 3 clears the race field before the new index is put in. SetAppearanceValue
        // reads its chapter from this field, so it has to match even for a word that was left at
        // 0.
        word = (word & ~Encode(CHAR_APPEARANCE_RACE, 3)) | Encode(CHAR_APPEARANCE_RACE, m_chapterIndex);
        const uint32_t ownChapter = ConstCharGetProfessionChapter(m_profession);
        const uint32_t profession = ownChapter == 1 || ownChapter == chapter ? m_profession : 1;
        // Unlike RequestProfession this does not look at the time since the last request; only a
        // pending request or a creation under way holds it back.
        if (m_creating || m_netRequestPending) {
            const bool before = CanCreate();
            m_deferredProfession = profession;
            m_professionTimeMs = CharCreateGetServices().getTimeMs();
            if (CanCreate() != before)
                Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
        } else {
            SendProfession(profession);
        }
    }
    Broadcast(CHAR_CREATE_MSG_CHAPTER, chapter);
}

bool CCharCreateContext::IsProfessionAllowed(uint32_t profession) const {
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // A profession whose own chapter is 0 passes under every chapter. While no chapter is chosen,
    // only those pass.
    return chapter == 0 || chapter == m_chapter;
}

void CCharCreateContext::RequestProfession(uint32_t profession) {
    ASSERT_MSG(profession < CHAR_CREATE_PROFESSIONS, "profession < PROFESSIONS");
    const uint32_t now = CharCreateGetServices().getTimeMs();
    // Each deferral replaces the waiting profession and restarts the wait, so only the last of a
    // quick series is sent. After a send at 1000 ms, requests at 1020 and 1060 are both held, and
    // the second goes out from 1110 on. The unsigned difference stays right when the clock wraps.
    if (m_creating || m_netRequestPending || now - m_professionTimeMs < CHAR_CREATE_PROFESSION_WAIT_MS) {
        const bool before = CanCreate();
        m_deferredProfession = profession;
        m_professionTimeMs = now;
        if (CanCreate() != before)
            Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
        return;
    }
    SendProfession(profession);
}

void CCharCreateContext::SendProfession(uint32_t profession) {
    // Cleared first, or Tick would send the same profession again once this request ends.
    m_deferredProfession = CHAR_CREATE_PROFESSION_NONE;
    const CharCreateServices& services = CharCreateGetServices();
    m_professionTimeMs = services.getTimeMs();
    // Marked pending before the service is called, so an answer given from inside the call still
    // ends the request. m_profession keeps its old value until OnProfessionConfirmed.
    BeginRequest();
    services.setProfession(IsPvp() ? 0 : m_chapter, profession);
    // The new starter items take the colours already chosen.
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (s_equipSlot[slot] != CHAR_CREATE_EQUIP_NONE)
            services.setEquipColor(s_equipSlot[slot], m_slotColor[slot]);
}

void CCharCreateContext::OnProfessionConfirmed(uint32_t profession) {
    if (profession >= CHAR_CREATE_PROFESSIONS)
        return;   // the server's word; nothing the creation knows
    m_profession = profession;
    // Both notices go out while the request is still pending, so a page that reacts by asking for
    // another profession or dye is deferred instead of tripping the assertion in BeginRequest.
    Broadcast(CHAR_CREATE_MSG_PROFESSION);
    Broadcast(CHAR_CREATE_MSG_APPEARANCE, CHAR_APPEARANCE_PROFESSION);
    EndRequest();
    if (m_state == CREATE_STATE_PROFESSION)
        ProfessionMusic();
}

// ---- Equipment slots

uint32_t CCharCreateContext::SlotToEquipSlot(uint32_t slot) {
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return s_equipSlot[slot];
}

uint32_t CCharCreateContext::GetSlotItem(uint32_t slot) const {
    // Asks the inventory directly; m_slotItem is the context's own record, kept by OnItemAdded and
    // OnItemRemoved.
    const uint32_t equipSlot = SlotToEquipSlot(slot);
    if (equipSlot == CHAR_CREATE_EQUIP_NONE)
        return 0;
    return CharCreateGetServices().getEquippedItem(equipSlot);
}

uint32_t CCharCreateContext::GetSlotColor(uint32_t slot) const {
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_slotColor[slot];
}

bool CCharCreateContext::IsSlotBusy(uint32_t slot) const {
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // Busy from the moment a colour has to wait until its item is added or removed.
    return ((m_slotsInFlight | m_slotsDeferred) >> slot) & 1;
}

void CCharCreateContext::SetSlotColor(uint32_t slot, uint32_t color) {
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    if (m_slotColor[slot] == color)
        return;
    // The colour is kept even when nothing is sent, since SendProfession passes it on with the
    // next starter items.
    m_slotColor[slot] = color;
    // A slot without an equip slot has nothing the server could dye: a
    // request for it would never be answered and would hold every later
    // one back.
    if (s_equipSlot[slot] == CHAR_CREATE_EQUIP_NONE)
        return;
    const bool before = CanCreate();
    // A PvP character with no recorded item in the slot has nothing to dye, so the colour is only
    // remembered.
    if (m_slotItem[slot] || !IsPvp()) {
        const uint32_t now = CharCreateGetServices().getTimeMs();
        if (m_creating || m_netRequestPending || now - m_slotTimeMs < CHAR_CREATE_SLOT_WAIT_MS) {
            // Only the slot is noted; the colour is read at sending time, so the last choice wins.
            // All slots share one timer, and each deferral restarts it: a send at 1000 ms and
            // changes at 1300 and 1700 lead to the next send at 2200.
            m_slotsDeferred |= 1u << slot;
            m_slotTimeMs = now;
        } else {
            SendSlotRequest(slot);
            // BeginRequest has already announced any change of CanCreate, so the check below is
            // skipped.
            return;
        }
    } else {
        m_slotsDeferred &= ~(1u << slot);
    }
    if (CanCreate() != before)
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

void CCharCreateContext::SendSlotRequest(uint32_t slot) {
    const CharCreateServices& services = CharCreateGetServices();
    m_slotsInFlight |= 1u << slot;
    m_slotTimeMs = services.getTimeMs();
    BeginRequest();
    if (s_equipSlot[slot] != CHAR_CREATE_EQUIP_NONE)
        services.setEquipColor(s_equipSlot[slot], m_slotColor[slot]);
}

void CCharCreateContext::OnItemAdded(uint32_t item) {
    const CharCreateServices& services = CharCreateGetServices();
    // Done before the slot notice, so a page that redraws in response does not pick up the stale
    // icon.
    services.forgetItemIcon(item);
    const uint32_t equipSlot = services.getItemEquipSlot(item);
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        if (s_equipSlot[slot] == CHAR_CREATE_EQUIP_NONE || s_equipSlot[slot] != equipSlot)
            continue;
        // Records the new item, which also lets a PvP character's slot send dye requests from now
        // on.
        m_slotItem[slot] = item;
        m_slotsInFlight &= ~(1u << slot);
        Broadcast(CHAR_CREATE_MSG_SLOT_ITEM, slot);
        break;
    }
    EndRequest();
}

void CCharCreateContext::OnItemRemoved(uint32_t item) {
    CharCreateGetServices().forgetItemIcon(item);
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // An empty slot holds 0, so without the test for item 0 a removal of item 0 would match
        // the first empty slot.
        if (!item || m_slotItem[slot] != item)
            continue;
        m_slotItem[slot] = 0;
        m_slotsInFlight &= ~(1u << slot);
        Broadcast(CHAR_CREATE_MSG_SLOT_ITEM, slot);
        break;
    }
    EndRequest();
}

// ---- Every frame

void CCharCreateContext::Tick() {
    // Once creation has started nothing more is sent: only Init lowers m_creating again.
    if (m_creating || m_netRequestPending)
        return;
    const uint32_t now = CharCreateGetServices().getTimeMs();
    if (m_deferredProfession != CHAR_CREATE_PROFESSION_NONE) {
        if (now - m_professionTimeMs >= CHAR_CREATE_PROFESSION_WAIT_MS)
            SendProfession(m_deferredProfession);
        // A waiting profession holds back the slot colours even while its own wait is still
        // running.
        return;
    }
    if (m_slotsDeferred && now - m_slotTimeMs > CHAR_CREATE_SLOT_WAIT_MS - 1) {
        uint32_t slot = 0;
        // Ends because at least one bit is set, and takes the lowest slot first: bits 2 and 4 give
        // slot 2. SendSlotRequest restarts the timer, so slot 4 waits at least another 500 ms.
        while (!((m_slotsDeferred >> slot) & 1))
            ++slot;
        // Cleared before sending; a bit left set would send the slot again and keep CanCreate
        // false.
        m_slotsDeferred &= ~(1u << slot);
        SendSlotRequest(slot);
    }
}
