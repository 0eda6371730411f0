// The live answers of the hero and pet panels: the character client's
// heroes, pets, professions and bundles, and its behaviour and target
// requests. The character client has no request that makes a hero drop
// its bundle: that order is not sent. The account client keeps the
// account's unlocked skills, which the tome and the heroes' decks list.
#include "base/file/file.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/const/character.h"
#include "game/friend/friendcli.h"
#include "game/account/accountcli.h"
#include "game/char/charworldcli.h"
#include "game/item/itembag.h"
#include "game/item/itemcli.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "game/item/itemtable.h"
#include "game/item/itemtype.h"
#include "game/mission/missioncli.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroeslive.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/items/gmctlitemimage.h"

#include <algorithm>
#include <string>

namespace {

constexpr TextStringId TEXT_PROFESSIONS = 767;

// Builds one name or a pair from the agent's two professions. A primary of 0 or outside the
// profession range gives null, which callers must take as no text.
const char16_t* ProfessionText(uint32_t agentId, bool) {
    const uint32_t primary = CharCliProfessionGetPrimary(agentId);
    const uint32_t secondary = CharCliProfessionGetSecondary(agentId);
    if (primary == 0 || primary >= CHAR_PROFESSIONS)
        return nullptr;
    // A missing, out-of-range or repeated secondary leaves the primary alone: primary 1 with
    // secondary 0 or 1 gives one name, not a pair.
    if (secondary == 0 || secondary >= CHAR_PROFESSIONS || secondary == primary)
        return TextEncodeId(ConstCharGetProfessionName(primary));
    // "Primary/Secondary", as the character list writes a pair.
    const std::u16string first(TextEncodeId(ConstCharGetProfessionName(primary)));
    // Each name is held in a string of its own, so the pair does not depend on how long an encoder
    // result stays valid across further encode calls.
    const std::u16string second(TextEncodeId(ConstCharGetProfessionName(secondary)));
    return TextEncode(TEXT_PROFESSIONS, TEXT_PARAM_SEGMENT_FIRST, first.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                      second.c_str(), 0);
}

// Gives null for item id 0 and while there is no item context, so callers need one null check.
const ItemClient::CItem* FindItem(uint32_t itemId) {
    ItemClient::ItemCliContext* context = ItemCliGetContext();
    return context && itemId ? context->itemTable.Get(itemId) : nullptr;
}

// Fills the entries that the looks windows use. Client functions whose signature fits are
// installed directly; the lambdas adapt the rest. They capture nothing, since only such lambdas
// convert to the plain function pointers the table holds.
void AddLooks(GmHeroWorld* world) {
    world->appearance = [] { return CharCliAgentGetAppearance(CharCliAgentGetControlled()); };
    world->sendAppearance = CharCliHairStyleSet;
    world->featureAvailable = AccountCliGetFeatureAvailable;
    // The account client keeps no totals: what is left stands for them.
    world->featureCount = AccountCliGetFeatureAvailable;
    world->isGameMaster = MissionCliIsGameMaster;
    world->heroData = CharCliHeroFindById;
    world->mercenaryCreate = CharCliHeroSetMercenary;
    world->mercenaryDismiss = CharCliHeroClearMercenary;
    world->playerName = [] { return CharCliPlayerGetNameString2(MissionCliGetPlayerId()); };
    world->equipped = [](uint32_t slot) {
        ItemClient::ItemCliContext* context = ItemCliGetContext();
        // Both returns must deduce the same type, hence 0u rather than 0. No context, no inventory
        // and an empty slot all answer 0.
        if (!context || !context->playerInventory)
            return 0u;
        const ItemClient::CItem* item = context->playerInventory->GetEquippedItem(slot);
        return item ? item->id : 0u;
    };
    world->statsVisMask = CharCliGetStatsVisMask;
    world->dyeColour = [](uint32_t itemId) {
        ItemCliData data{};
        return ItemCliGetData(itemId, &data) ? data.dye : 0u;
    };
    world->itemInfo = [](uint32_t itemId, uint32_t* flags, uint32_t* type, uint32_t* colour, uint32_t* slot) {
        ItemCliData data{};
        // On failure the four results are left untouched, so the caller must test the return value
        // before reading them.
        if (!ItemCliGetData(itemId, &data))
            return false;
        *flags = data.flags;
        *type = data.type;
        *colour = data.dye;
        *slot = ItemTypeGetEquipSlot(data.type);
        return true;
    };
    world->ownsItem = [](uint32_t itemId) {
        const ItemClient::CItem* item = FindItem(itemId);
        ItemClient::ItemCliContext* context = ItemCliGetContext();
        // Ownership is decided by comparing inventory pointers: the item's bag must belong to the
        // player's own inventory. An item that lies in no bag counts as not owned.
        return item && context && context->playerInventory && item->parentBag &&
               item->parentBag->GetInventory() == context->playerInventory;
    };
    world->itemQuantity = ItemCliGetQuantity;
    world->dyeItem = [](uint32_t itemId, uint32_t count, const uint32_t* dyes) { ItemMsgSendDye(itemId, count, dyes); };
    world->playSound = [](uint32_t fileId) {
        // The sound call takes a path, so the file id is first turned into a short archive path in
        // this local buffer.
        char16_t path[3];
        FormatArchiveFileId(fileId, path);
        SndPlay(path, 0x2042);
    };
}

}  // namespace

// Registers the controls by name, fills a local table, installs it and then redirects two of the
// game view's notice calls. Entries not assigned here stay null and keep their neutral answer.
void GmHeroUseLiveWorld() {
    // The skill controls the skill dialogs are made of, by name.
    GmViewRegisterProc("GmCtlSkillListProc", GmCtlSkillListProc);
    GmViewRegisterProc("GmCtlSkillCardProc", GmCtlSkillCardProc);
    GmViewRegisterProc("GmCtlSkillImageProc", GmCtlSkillImageProc);
    // The dye slots show their dyes with the item image.
    GmViewRegisterProc("GmCtlItemImageProc", GmCtlItemImageProc);

    GmHeroWorld world;
    world.heroFind = [](uint32_t agentId, GmHeroState* out) {
        CharCliHero hero{};
        // Two lookups are joined: the agent id finds the hero's id, mode and target, and that hero
        // id then finds the record with the flags. If the record is absent the hero still counts
        // as found, with flags 0.
        if (!CharCliHeroFind(agentId, &hero))
            return false;
        CharCliHeroData data{};
        *out = {hero.hero, hero.aiMode, hero.lockedTarget,
                CharCliHeroFindById(hero.hero, &data) ? data.flags : 0u};
        return true;
    };
    world.petFind = [](uint32_t petAgent, GmPetState* out) {
        CharCliPet pet{};
        if (!CharCliPetFind(petAgent, &pet))
            return false;
        *out = {pet.owner, pet.name, pet.aiMode, pet.lockedTarget};
        return true;
    };
    world.bundle = [](uint32_t agentId) { return CharCliAgentGetBundle(agentId); };
    world.professionText = ProfessionText;
    world.heroSetAiMode = CharCliAiSetMode;
    // Target 0 means no target and goes out as the separate clear request.
    world.heroSetTarget = [](uint32_t agentId, uint32_t target) {
        if (target)
            CharCliAiSetTarget(agentId, target);
        else
            CharCliAiClearTarget(agentId);
    };
    world.dropBundle = CharCliDropBundle;
    world.petSetMode = CharCliAiSetMode;
    world.petSetTarget = CharCliAiSetTarget;
    world.skillRow = GmSkillRow;
    // The skill id is the bit's index in the account's unlock set.
    world.skillUnlocked = [](uint32_t skill) { return AccountCliBitSetTest(AccountCliGetSkillUnlockSet(), skill); };
    world.captureSkill = CharCliSkillCapture;
    world.captureCancel = CharCliSkillCaptureCancel;
    // The decline value -1 becomes 0xFFFFFFFF in the cast, and that is what the client call
    // receives.
    world.skillPlace = [](int32_t slot) { CharCliSkillPlace(uint32_t(slot)); };
    world.useTome = [](uint32_t tomeItem, uint32_t skill) { ItemMsgSendUseSkillTome(tomeItem, skill); };
    world.ownedSkill = [](uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
        return CharCliSkillInventoryEnum(cursor, skill, copies) != 0;
    };
    world.secondaryBits = CharCliProfessionGetSecondaryBits;
    world.skillDescription = [](uint32_t skill, uint32_t agentId, bool) {
        // The descriptions follow the concise preference themselves.
        return agentId ? GmSkillGetDescriptionAtRank(skill, GmSkillGetAttribRank(skill, agentId))
                       : GmSkillGetDescription(skill);
    };
    // The character client's deck choice carries the secondary profession.
    world.setSecondary = CharCliDeckSelect;
    world.heroAgentOfIndex = [](uint32_t index) {
        uint32_t cursor = 0;
        CharCliHero hero{};
        // Walks the heroes from the start on each call. Index 2 passes over two heroes and returns
        // the third one's agent; an index past the last hero falls through to 0.
        for (uint32_t i = 0; CharCliHeroEnum(&cursor, &hero); ++i)
            if (i == index)
                return hero.agent;
        return 0u;
    };
    world.attribPoints = [](uint32_t agentId, uint32_t* points, uint32_t* total) {
        *points = CharCliAttribGetPoints(agentId);
        *total = CharCliAttribGetPointsTotal(agentId);
    };
    world.friendExists = [](uint32_t friendId, const uint8_t guid[16]) {
        // A key with at least one nonzero byte decides alone and the id is ignored. Otherwise the
        // friend is looked up by id.
        const bool keyed = std::any_of(guid, guid + 16, [](uint8_t b) { return b != 0; });
        return keyed ? FriendCliFindByGuid(guid) != nullptr : FriendCliGet(friendId) != nullptr;
    };
    world.renameFriend = FriendCliSetFriendName;
    world.heroAgentOfHero = [](uint32_t hero) {
        CharCliHeroData data{};
        // A hero without a record answers 0, the same as one that is not in play.
        return CharCliHeroFindById(hero, &data) ? data.agent : 0u;
    };
    world.useHotkey = [](uint32_t agentId, uint32_t slot) { GmSkillUseHotkey(agentId, slot); };
    world.heroUseSkill = CharCliSkillBarUse;
    world.heroStopSkill = CharCliSkillBarCancel;
    // Must come before GmHeroSetWorld: the table is copied there, and entries added to the local
    // one afterwards would be lost.
    AddLooks(&world);
    GmHeroSetWorld(&world);
    // The game view's notices keep the heroes' commander slots through these
    // (over the live modules' calls the start-up installed).
    GmViewNoticeCalls calls = *GmViewLiveNoticeCalls();
    // Starting from a copy of the current calls keeps the others as they are; only the two
    // commander calls are replaced.
    calls.heroCommanderCreate = GmHeroCommanderAdd;
    calls.heroCommanderRemove = GmHeroCommanderRemove;
    GmViewSetNoticeCalls(&calls);
}
