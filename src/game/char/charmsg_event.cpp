// The handlers of the visible items and of the messages the character
// client hands straight on to the character views.
#include "engine/agent/agent.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charview.h"
#include "game/char/charworldcli.h"
#include "net/msg/msgcheck.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Hands messages about how agents look and sound to the character client, and those about
// mannequins and shared effects straight to the registered view calls. Handlers decode the record,
// check what will serve as an id, slot, coordinate or text, and pass the fields on. Nothing is
// kept here, and a view call that is not set is skipped while the message still counts as handled.
bool AgentIdOk(uint32_t agent) { return agent && agent < AGENT_ID_LIMIT; }
// Stops at the first coordinate that is NaN or infinite. The caller gives the count, which must
// not exceed the length of the array behind the pointer.
bool PointOk(const float* point, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
        if (!std::isfinite(point[k]))
            return false;
    return true;
}
// Fetched at each use instead of being kept, so the handlers hold no view pointers of their own.
// Single calls in it may be null and are tested before use.
const CharViewCalls& Calls() { return CharCliGetViewCalls(); }

int OnTeamColourHidden(const void* record, void*) {
    const auto msg = CharRecvAgentTeamColourHiddenDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    CharCliAgentSetTeamColourHidden(msg.agent, msg.value);
    return 1;
}

int OnVisibleItems2(const void* record, void*) {
    const auto msg = CharRecvAgentVisibleItems2Decode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    CharCliAgentSetVisibleItems2(msg.agent, msg.value, msg.value2);
    return 1;
}

int OnVisibleItems(const void* record, void*) {
    const auto msg = CharRecvAgentVisibleItemsDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    // The message has one named field per slot; the array puts them in slot order, so value lands
    // in slot 0 and value9 in slot 8.
    const uint32_t items[CHAR_VISIBLE_SLOTS] = {msg.value,  msg.value2, msg.value3, msg.value4, msg.value5,
                                                msg.value6, msg.value7, msg.value8, msg.value9};
    CharCliAgentSetVisibleItems(msg.agent, items);
    return 1;
}

int OnVisibleItem(const void* record, void*) {
    const auto msg = CharRecvAgentVisibleItemDecode(record);
    // Here value is the slot and value2 what goes into it. The slot must be below
    // CHAR_VISIBLE_SLOTS, the length of the array that the full update fills.
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && msg.value < CHAR_VISIBLE_SLOTS);
    CharCliAgentSetVisibleItem(msg.agent, msg.value, msg.value2);
    return 1;
}

int OnMannequinCreate(const void* record, void*) {
    const auto msg = CharRecvMannequinCreateDecode(record);
    // The first field goes to the view as a separate argument, so the block starts at value2:
    // words[0] is value2 and words[16] is value18. The view gets a pointer to this local array,
    // which ends with the handler.
    const uint32_t words[17] = {msg.value2,  msg.value3,  msg.value4,  msg.value5,  msg.value6,  msg.value7,
                                msg.value8,  msg.value9,  msg.value10, msg.value11, msg.value12, msg.value13,
                                msg.value14, msg.value15, msg.value16, msg.value17, msg.value18};
    if (Calls().mannequinCreate)
        Calls().mannequinCreate(msg.value, words);
    return 1;
}

int OnMannequinDestroy(const void* record, void*) {
    const auto msg = CharRecvMannequinDestroyDecode(record);
    if (Calls().mannequinDestroy)
        Calls().mannequinDestroy(msg.value);
    return 1;
}

int OnMannequinPlace(const void* record, void*) {
    const auto msg = CharRecvMannequinPlaceDecode(record);
    // The two points differ in length: three coordinates in the first, two in the second. Each
    // count must match its array.
    SERVER_CHECK(msg.id, PointOk(msg.point, 3) && PointOk(msg.point2, 2));
    if (Calls().mannequinPlace)
        Calls().mannequinPlace(msg.value, msg.point, msg.point2);
    return 1;
}

int OnAgentReport(const void* record, void*) {
    const auto msg = CharRecvAgentReportDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && CharMsgTextOk(msg.text) && CharMsgTextOk(msg.text2));
    // An empty text is passed as null, so the receiver sees absence in one form only. Both texts
    // have passed CharMsgTextOk before their first character is read.
    CharCliAgentReport(msg.agent, msg.text[0] ? msg.text : nullptr, msg.value, msg.text2[0] ? msg.text2 : nullptr);
    return 1;
}

int OnSharedViewEffect(const void* record, void*) {
    const auto msg = CharRecvSharedViewEffectDecode(record);
    // Unlike the handlers that use AgentIdOk, this one accepts agent 0, so an effect need not
    // belong to an agent.
    SERVER_CHECK(msg.id, PointOk(msg.point, 2) && msg.agent < AGENT_ID_LIMIT);
    // The views keep at most 255 of the effect.
    if (Calls().sharedEffect)
        Calls().sharedEffect(msg.point, msg.value, msg.agent, msg.value2, std::min(msg.value3, 255u), msg.value4);
    return 1;
}

int OnAgentNotice(const void* record, void*) {
    const auto msg = CharRecvAgentNoticeDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && CharMsgTextOk(msg.text));
    // As in OnAgentReport, an empty text becomes null.
    CharCliAgentNotice(msg.agent, msg.text[0] ? msg.text : nullptr);
    return 1;
}

int OnViewProfessions(const void* record, void*) {
    const auto msg = CharRecvAgentViewProfessionsDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    CharCliAgentSetViewProfessions(msg.agent, msg.value, msg.value2);
    return 1;
}

int OnSoundAtPoint(const void* record, void*) {
    const auto msg = CharRecvSoundAtPointDecode(record);
    // A sound of 0 is refused along with a point that is not finite. Of the values, only value2 is
    // passed on.
    SERVER_CHECK(msg.id, PointOk(msg.point, 2) && msg.value2);
    CharCliAgentPlaySound(msg.point, msg.value2);
    return 1;
}

int OnVoice(const void* record, void*) {
    const auto msg = CharRecvAgentVoiceDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && msg.value);
    CharCliAgentPlayVoice(msg.agent, msg.value);
    return 1;
}

int OnRefreshAppearance(const void* record, void*) {
    const auto msg = CharRecvAgentRefreshAppearanceDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    // The message names only the agent, so the appearance the client already holds is read and
    // given back to it for the refresh.
    CharCliAgentRefreshAppearance(CharCliAgentGetAppearance(msg.agent), msg.agent);
    return 1;
}

// Ids and handlers are paired by hand here. The search takes the first row with a matching id, so
// a repeated id would leave the later row unreached.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_AGENT_TEAM_COLOUR_HIDDEN, OnTeamColourHidden},
    {CHAR_SMSG_AGENT_VISIBLE_ITEMS_2, OnVisibleItems2},
    {CHAR_SMSG_AGENT_VISIBLE_ITEMS, OnVisibleItems},
    {CHAR_SMSG_AGENT_VISIBLE_ITEM, OnVisibleItem},
    {CHAR_SMSG_MANNEQUIN_CREATE, OnMannequinCreate},
    {CHAR_SMSG_MANNEQUIN_DESTROY, OnMannequinDestroy},
    {CHAR_SMSG_MANNEQUIN_PLACE, OnMannequinPlace},
    {CHAR_SMSG_AGENT_REPORT, OnAgentReport},
    {CHAR_SMSG_SHARED_VIEW_EFFECT, OnSharedViewEffect},
    {CHAR_SMSG_AGENT_NOTICE, OnAgentNotice},
    {CHAR_SMSG_AGENT_VIEW_PROFESSIONS, OnViewProfessions},
    {CHAR_SMSG_SOUND_AT_POINT, OnSoundAtPoint},
    {CHAR_SMSG_AGENT_VOICE, OnVoice},
    {CHAR_SMSG_AGENT_REFRESH_APPEARANCE, OnRefreshAppearance},
};

}  // namespace

CharMsgHandlerRows CharMsgEventHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
