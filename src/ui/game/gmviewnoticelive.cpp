// What the game view's notices ask of the live modules: the post-processing
// passes, the agent views and the character client's lists, for the
// program's start-up (the view's tests install recorders instead).
#include "engine/agentview/agentview.h"
#include "engine/model/model.h"
#include "game/char/charcli.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmviewnotice.h"

namespace {

uint32_t PartySearchAgent(uint32_t index) {
    uint32_t cursor = 0;
    uint32_t agent = 0;
    // The list is short (a party search page); an index past it ends at 0.
    for (uint32_t i = 0; i <= index; ++i)
        if (!(agent = CharCliPartySearchEnum(&cursor)))
            return 0;
    return agent;
}

uint32_t HeroAgent(uint32_t hero) {
    CharCliHeroData data{};
    return CharCliHeroFindById(hero, &data) ? data.agent : 0;
}

uint32_t HeroOfAgent(uint32_t agentId) {
    CharCliHero hero{};
    return CharCliHeroFind(agentId, &hero) ? hero.hero : 0;
}

bool PetOwner(uint32_t pet, uint32_t* owner) {
    CharCliPet data{};
    if (!CharCliPetFind(pet, &data))
        return false;
    *owner = data.owner;
    return true;
}

uint32_t FirstPetOf(uint32_t owner) {
    uint32_t cursor = 0;
    CharCliPet pet{};
    while (CharCliPetEnum(&cursor, &pet))
        if (pet.owner == owner)
            return pet.pet;
    return 0;
}

// The camera answers the view query with its view (none before it has one:
// the asker keeps its own start); the other notices the view hands it
// change nothing yet.
void CameraNotice(uint32_t msgId, const void* msg) {
    if (msgId != UI_MSG_CAMERA_QUERY || !msg)
        return;
    const auto* query = static_cast<const UiMsgCameraQuery*>(msg);
    if (!query->eye || !query->fov || !query->lookAt)
        return;
    CVector3 eye{}, target{};
    float fov = 0;
    GmCamQueryView(&eye, &target, &fov);
    if (!(fov > 0))
        return;
    query->eye[0] = eye.x;
    query->eye[1] = eye.y;
    query->eye[2] = eye.z;
    query->lookAt[0] = target.x;
    query->lookAt[1] = target.y;
    query->lookAt[2] = target.z;
    *query->fov = fov;
}

const GmViewNoticeCalls LIVE = {
    .walkSetPlayer = nullptr,
    .walkCancelAutoRun = nullptr,
    .walkStop = nullptr,
    .agentsShow = [](bool shown) { shown ? AvShowAll() : AvHideAll(); },
    .labelsShow = nullptr,
    .labelsHide = nullptr,
    .labelNotice = nullptr,
    .heroCommanderCreate = nullptr,
    .heroCommanderRemove = nullptr,
    .heroCommanderRebuild = nullptr,
    .itemUseOnAgent = nullptr,
    .itemMoveToBag = nullptr,
    .itemUseConfirmAlt = nullptr,
    .itemRequestUpgradeTarget = nullptr,
    .itemRequestUpgradeItem = nullptr,
    .iconMarkStale = nullptr,
    .itemType = nullptr,
    .addPlayerToFriendCategory = nullptr,
    .accountUnlocksAvailable = nullptr,
    .accountUnlockTypeName = nullptr,
    .cameraNotice = CameraNotice,
    .skillListNotice = nullptr,
    .postProcInitialized = [] { return PostProcIsInitialized() != 0; },
    // The levels pass is the zoom blur's (amount, scale), the pulse the
    // screen distortion's (amplitude, frequency, speed).
    .postProcLevels = [](float a, float b) { PostProcSetMotionBlur(a, b); },
    .postProcTint = [](float strength, uint32_t argb, float fade) { PostProcSetTint(strength, argb, fade); },
    .postProcPulse = [](float a, float b, float c) { PostProcSetDistortion(a, b, c); },
    .postProcFadeIn = [](float seconds) { PostProcFadeIn(seconds); },
    .postProcFadeOut = [](float seconds) { PostProcFadeOut(seconds); },
    .partySearchAgent = PartySearchAgent,
    .playerLinkValue = [](uint32_t playerId) { return CharCliPlayerGetLinkInfo(playerId).value; },
    .heroAgent = HeroAgent,
    .heroOfAgent = HeroOfAgent,
    .petOwner = PetOwner,
    .firstPetOf = FirstPetOf,
    .statValue = nullptr,
    .questName = nullptr,
};

}  // namespace

const GmViewNoticeCalls* GmViewLiveNoticeCalls() { return &LIVE; }
