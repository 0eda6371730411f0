// The character being created: every choice the player makes on the
// creation pages (chapter, profession, sex, looks, height, dye colours, the
// name's validity) and the server kept in step with the parts it must know.
// The creation frame owns one and hands it to each page as its create
// argument; pages read and change it through these calls and learn of
// changes through the private notices below.
//
// The server hears the chapter and profession (it equips the profession's
// starter items) and each slot's dye colour. At most one of these requests
// is in flight; changes made meanwhile wait and go out from Tick, at most
// one profession per 50 ms and one slot colour per 500 ms.
//
// Game context only; one context at a time (the notices are private ids).
#pragma once

#include "engine/frame/frame.h"
#include "game/const/character.h"

#include <cstdint>

// Creation states, in the order the pages lead through them.
constexpr uint32_t CREATE_STATE_CHAPTER = 0;
constexpr uint32_t CREATE_STATE_PROFESSION = 1;
constexpr uint32_t CREATE_STATE_SEX = 2;
constexpr uint32_t CREATE_STATE_APPEARANCE = 3;
constexpr uint32_t CREATE_STATE_BODY = 4;
constexpr uint32_t CREATE_STATE_NAME = 5;
constexpr uint32_t CREATE_STATES = 6;   // also the state before the first SetPvp/SetPve

// Chapters the player picks (1 to 3; 0 none) and professions (1 to 10; 0
// none; 11 marks no deferred profession).
constexpr uint32_t CHAR_CREATE_CHAPTERS = 3;
constexpr uint32_t CHAPTER_4 = 4;
constexpr uint32_t CHAR_CREATE_PROFESSIONS = 11;
constexpr uint32_t CHAR_CREATE_PROFESSION_NONE = 11;

// The appearance word's properties beside game/const/character.h's.
constexpr uint32_t CHAR_APPEARANCE_FACE = 0;
constexpr uint32_t CHAR_APPEARANCE_HAIR_STYLE = CHAR_APPEARANCE_PROPERTY2;
constexpr uint32_t CHAR_APPEARANCE_HEIGHT = 5;
constexpr int32_t CHAR_APPEARANCE_HEIGHT_MIN = -8;
constexpr int32_t CHAR_APPEARANCE_HEIGHT_MAX = 7;

// Equipment slots of the dye page: 0 head, 1 torso, 2 legs, 3 hands,
// 4 feet, 5 and 6 the weapon hands, 7 and 8 none.
constexpr uint32_t EQUIPMENT_SLOTS = 9;
constexpr uint32_t CHAR_CREATE_EQUIP_NONE = 9;

// Option flags.
constexpr uint32_t CHAR_CREATE_FLAG_SHOW_HEAD = 0x1;
constexpr uint32_t CHAR_CREATE_FLAG_PVP = 0x2;

// The private notices the context broadcasts (FrameBroadcastMsg); the
// message's argument is the value named, by value (UiMsgWord).
constexpr uint32_t CHAR_CREATE_MSG_APPEARANCE = 0x20000000;   // {property}
constexpr uint32_t CHAR_CREATE_MSG_SEX = 0x20000001;
constexpr uint32_t CHAR_CREATE_MSG_CHAPTER = 0x20000002;      // {chapter}
constexpr uint32_t CHAR_CREATE_MSG_CAN_CREATE = 0x20000003;
constexpr uint32_t CHAR_CREATE_MSG_SLOT_ITEM = 0x20000004;    // {slot}
constexpr uint32_t CHAR_CREATE_MSG_FLAGS = 0x20000005;
constexpr uint32_t CHAR_CREATE_MSG_PROFESSION = 0x20000006;
constexpr uint32_t CHAR_CREATE_MSG_STATE = 0x20000008;

// Throttles of the server requests, in milliseconds.
constexpr uint32_t CHAR_CREATE_PROFESSION_WAIT_MS = 50;
constexpr uint32_t CHAR_CREATE_SLOT_WAIT_MS = 500;

// What the context asks of the modules around it. Null members take the
// real modules' calls; tests install a recorder.
struct CharCreateServices {
    // Game message 102: the chapter (0 for a PvP character) and profession.
    void (*setProfession)(uint32_t chapter, uint32_t profession);
    // Game message 138: the dye colour of an equip slot's starter item.
    void (*setEquipColor)(uint32_t equipSlot, uint32_t color);
    // The item the player's inventory holds in an equip slot; 0 for none or
    // before the inventory exists.
    uint32_t (*getEquippedItem)(uint32_t equipSlot);
    // The equip slot an item goes to (9 for none).
    uint32_t (*getItemEquipSlot)(uint32_t item);
    // The item's icon is stale.
    void (*forgetItemIcon)(uint32_t item);
    // The number of choices of a property (faces 0, hair colours 1, hair
    // styles 2, skin colours 7) for a chapter index, sex and profession;
    // and the flag word of entry index of the hair (1) or skin (7) colour
    // list, whose bit 0 lets random looks take it.
    uint32_t (*getChoiceCount)(uint32_t property, uint32_t chapterIndex, uint32_t sex, uint32_t profession);
    uint32_t (*getColorFlags)(uint32_t property, uint32_t index);
    // The music's selection values.
    void (*setMusicValues)(uint32_t a, uint32_t b);
    // The clock the throttles run on.
    uint32_t (*getTimeMs)();
};
void CharCreateSetServices(const CharCreateServices* services);
const CharCreateServices& CharCreateGetServices();

class CCharCreateContext {
public:
    void Init(FrameId sceneFrame);

    // States.
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state);
    void SetPve();
    void SetPvp();
    bool IsPvp() const { return (m_flags & CHAR_CREATE_FLAG_PVP) != 0; }
    void SetFlags(uint32_t bits);
    void ClearFlags(uint32_t bits);
    uint32_t TestFlags(uint32_t bits) const { return m_flags & bits; }
    FrameId GetSceneFrame() const { return m_sceneFrame; }
    void SetCreating() { m_creating = true; }
    bool IsCreating() const { return m_creating; }
    bool IsRequestPending() const { return m_netRequestPending; }
    bool CanCreate() const;
    void SetNameValid(bool valid);

    // Appearance.
    uint32_t GetCurrentAppearance() const;
    uint32_t GetAppearance(uint32_t sex) const;
    // The property's field of the current word; the height sign-extended
    // (as uint32_t; read it as int32_t).
    uint32_t GetAppearanceValue(uint32_t property) const;
    int32_t GetHeight() const;
    // A choice index on screen (for the height the value -8..7 itself).
    void SetAppearanceValue(uint32_t property, uint32_t choice);
    uint32_t GetSex() const { return m_sex; }
    void SetSex(uint32_t sex);
    uint32_t GetChapter() const { return m_chapter; }
    uint32_t GetChapterIndex() const { return m_chapterIndex; }
    void SetChapter(uint32_t chapter);
    uint32_t GetProfession() const { return m_profession; }
    bool IsProfessionAllowed(uint32_t profession) const;
    void RequestProfession(uint32_t profession);
    void OnProfessionConfirmed(uint32_t profession);

    // Equipment slots.
    static uint32_t SlotToEquipSlot(uint32_t slot);
    uint32_t GetSlotItem(uint32_t slot) const;
    uint32_t GetSlotColor(uint32_t slot) const;
    void SetSlotColor(uint32_t slot, uint32_t color);
    bool IsSlotBusy(uint32_t slot) const;
    void OnItemAdded(uint32_t item);
    void OnItemRemoved(uint32_t item);

    // Every frame.
    void Tick();

    // The appearance rules (the appearance pages use them too).
    static uint32_t ChoiceCount(uint32_t chapterIndex, uint32_t sex, uint32_t profession, uint32_t property);
    static uint32_t ChoiceToValue(uint32_t property, uint32_t choice, uint32_t chapterIndex, uint32_t sex,
                                  uint32_t profession);
    static uint32_t ValueToChoice(uint32_t property, uint32_t value, uint32_t chapterIndex, uint32_t sex,
                                  uint32_t profession);
    // Draws on the context generator (Random).
    static uint32_t RandomAppearance(uint32_t chapterIndex, uint32_t profession, uint32_t sex);
    // The word of the eight properties, each held to its field's range.
    static uint32_t EncodeAppearance(const uint32_t values[CHAR_APPEARANCES]);

private:
    uint32_t& CurrentWord();
    const uint32_t& CurrentWord() const;
    void SendProfession(uint32_t profession);
    void SendSlotRequest(uint32_t slot);
    void BeginRequest();
    void EndRequest();
    void ApplyState(uint32_t state);
    void ProfessionMusic();

    static constexpr uint32_t WORDS = CHAR_APPEARANCE_CAMPAIGNS * CHAR_APPEARANCE_SEXES * CHAR_CREATE_PROFESSIONS;

    uint32_t m_words[WORDS] = {};
    FrameId m_sceneFrame = 0;
    uint32_t m_state = CREATE_STATES;
    uint32_t m_flags = 0;
    bool m_nameValid = false;
    bool m_creating = false;
    bool m_netRequestPending = false;
    uint32_t m_chapterIndex = 0;
    uint32_t m_chapter = 0;
    uint32_t m_profession = 1;
    uint32_t m_sex = 0;
    uint32_t m_slotItem[EQUIPMENT_SLOTS] = {};
    uint32_t m_slotColor[EQUIPMENT_SLOTS] = {};
    uint32_t m_slotsInFlight = 0;
    uint32_t m_slotsDeferred = 0;
    uint32_t m_slotTimeMs = 0;
    uint32_t m_deferredProfession = CHAR_CREATE_PROFESSION_NONE;
    uint32_t m_professionTimeMs = 0;
};
