/*
 * Turns calls about the controlled character into character messages: a function fills one record
 * and hands it to CharCliSend through Send, or passes its lists on to a CharMsgSend function.
 * Requests with a check look at the controlled agent or the kind of map first, and some then stop
 * the character's movement before the record leaves. Death, bundle and weapon are learned through
 * a table of hooks, the stack quantity of items through a separate function pointer. Both are set
 * from outside, and until then fixed answers take their place.
 */
#include "game/char/charaction.h"

#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charmsgs.h"
#include "game/char/charsend.h"

#include <algorithm>
#include <iterator>

namespace {

const CharCliActionHooks s_noHooks{};
// Never null: the setter swaps a null table for the empty one, so callers test only the single
// hook they need.
const CharCliActionHooks* s_hooks = &s_noHooks;

template <class TRecord>
void Send(const TRecord& record) {
    // The size comes from the static type, so the concrete record must be passed; through a base
    // type the tail would be cut off.
    CharCliSend(sizeof record, &record);
}

uint32_t Controlled() { return CharCliAgentGetControlled(); }
bool Present() { return Controlled() != 0; }
// Without an isDead hook any controlled agent counts as alive; agent 0, meaning none is
// controlled, never does.
bool Alive() {
    const uint32_t agent = Controlled();
    return agent && !(s_hooks->isDead && s_hooks->isDead(agent));
}
bool InGame() { return CharCliInGameInstance(); }

// The controlled character stops where it is before it goes for the target.
void Stop() {
    if (s_hooks->stopMoving)
        s_hooks->stopMoving(Controlled());
}

// The shared path of world actions 2 to 4, which differ only in their record type. A refused
// request returns before Stop, so it leaves the character's movement as it was.
template <class TRecord>
void SendWorldAction(uint32_t agentId, uint32_t call) {
    if (!Alive())
        return;
    Stop();
    TRecord msg;
    msg.agent = agentId;
    msg.value = call;
    Send(msg);
}

}  // namespace

// The table is kept by pointer and not copied, so it must outlive its use here. Null brings back
// the empty table, with which nobody is dead, nothing is held and no movement is stopped.
void CharCliSetActionHooks(const CharCliActionHooks* hooks) { s_hooks = hooks ? hooks : &s_noHooks; }

void CharCliSendTargetCall(uint32_t kind, uint32_t agentId) {
    CharSendCallTarget msg;
    msg.value = kind;
    msg.agent = agentId;
    Send(msg);
}

void CharCliWorldAction0(uint32_t agentId, uint32_t call) {
    // Tests Present and not Alive, so a dead character's request still goes out, while outside a
    // game map nothing does.
    if (!InGame() || !Present())
        return;
    Stop();
    CharSendWorldAction0 msg;
    msg.agent = agentId;
    msg.value = call;
    Send(msg);
}

void CharCliWorldAction1(uint32_t agentId) {
    if (!Alive())
        return;
    Stop();
    CharSendWorldAction1 msg;
    msg.agent = agentId;
    Send(msg);
}

void CharCliWorldAction2(uint32_t agentId, uint32_t call) { SendWorldAction<CharSendWorldAction2>(agentId, call); }
void CharCliWorldAction3(uint32_t agentId, uint32_t call) { SendWorldAction<CharSendWorldAction3>(agentId, call); }
void CharCliWorldAction4(uint32_t agentId, uint32_t call) { SendWorldAction<CharSendWorldAction4>(agentId, call); }

void CharCliActionCancel() {
    if (!Alive())
        return;
    Send(CharSendActionCancel{});
}

void CharCliGameViewAgent(uint32_t agentId) {
    CharSendGameViewAgent msg;
    msg.agent = agentId;
    Send(msg);
}

void CharCliGameViewValue(uint32_t value) {
    CharSendGameViewValue msg;
    msg.value = value;
    Send(msg);
}

void CharCliGameViewAgentValue(uint32_t agentId, uint32_t value) {
    if (!Alive())
        return;
    Stop();
    CharSendGameViewAgentValue msg;
    msg.agent = agentId;
    msg.value = value;
    Send(msg);
}

// One piece is a count of 1: value 5 goes out as 5, 1, under the same map check as other counts.
void CharCliGameViewRequest(uint32_t value) { CharCliGameViewRequest2(value, 1); }

void CharCliGameViewRequest2(uint32_t value, uint32_t count) {
    if (!InGame())
        return;
    CharSendGameViewRequest msg;
    msg.value = value;
    msg.value2 = count;
    Send(msg);
}

void CharCliGameViewConfirm(uint32_t value) {
    CharSendGameViewConfirm msg;
    msg.value = value;
    Send(msg);
}

// Agent 0 and a missing hook both answer 0, the same as an agent that holds nothing.
uint32_t CharCliAgentGetBundle(uint32_t agentId) {
    return agentId && s_hooks->bundle ? s_hooks->bundle(agentId) : 0;
}

uint32_t CharCliAgentGetWeapon(uint32_t agentId) {
    return agentId && s_hooks->weapon ? s_hooks->weapon(agentId) : 0;
}

void CharCliSendPosition() {
    if (s_hooks->reportPosition)
        s_hooks->reportPosition();
}

void CharCliGoToPoint(float x, float y, uint32_t plane) {
    if (s_hooks->walkToPoint)
        s_hooks->walkToPoint(x, y, plane);
}

void CharCliDropBundle() {
    // This also covers the case of no controlled agent: Controlled() is then 0, for which
    // CharCliAgentGetBundle answers 0, and nothing is sent.
    if (!CharCliAgentGetBundle(Controlled()))
        return;
    Send(CharSendBundleDrop{});
}

// ---- The requests that only send, each behind its guard

namespace {

// While this is null, CharCliSendTransaction treats no item as a whole stack.
CharCliItemQuantityFunc s_itemQuantity = nullptr;

// The record is filled before the guard is looked at, so callers must pass readable arguments even
// when nothing will be sent.
template <class TRecord>
void SendIf(bool guard, const TRecord& record) {
    if (guard)
        Send(record);
}

// N is taken from the field itself. At most N - 1 units are copied and a zero always follows: in a
// field of 4, "Guild" becomes "Gui" and the zero. A null text gives an empty one. Units after the
// zero keep what the record held.
template <size_t N>
void CopyText(char16_t (&field)[N], const char16_t* text) {
    size_t k = 0;
    for (; text && text[k] && k + 1 < N; ++k)
        field[k] = text[k];
    field[k] = 0;
}

}  // namespace

void CharCliSetItemQuantityCall(CharCliItemQuantityFunc quantity) { s_itemQuantity = quantity; }

void CharCliObserveFollow(uint32_t value) {
    CharSendObserveCameraFollow msg;
    msg.value = value;
    Send(msg);
}

void CharCliCallBuff(uint32_t agentId, uint32_t value) {
    CharSendCallBuff msg;
    msg.agent = agentId;
    msg.value = value;
    Send(msg);
}

void CharCliCallEffect(uint32_t agentId, uint32_t value) {
    CharSendCallEffect msg;
    msg.agent = agentId;
    msg.value = value;
    Send(msg);
}

void CharCliCallSkill(uint32_t agentId, uint32_t value) {
    CharSendCallSkill msg;
    msg.agent = agentId;
    msg.value = value;
    Send(msg);
}

void CharCliCallWeaponSet(uint32_t agentId, uint32_t value, uint32_t value2) {
    CharSendCallWeaponSet msg;
    msg.agent = agentId;
    msg.value = value;
    msg.value2 = value2;
    Send(msg);
}

void CharCliCallOwnEffect(uint32_t value) {
    CharSendCallOwnEffect msg;
    msg.value = value;
    SendIf(Present(), msg);
}

void CharCliMinimapDraw(uint32_t value, uint32_t knotCount, const CharMinimapKnot* knots) {
    CharMsgSendMinimapDraw(value, knotCount, knots);
}

void CharCliItemUse(uint32_t item) {
    CharSendItemUse msg;
    msg.value = item;
    Send(msg);
}

void CharCliItemUseOnAgent(uint32_t agentId, uint32_t item) {
    CharSendItemUseOnAgent msg;
    msg.agent = agentId;
    msg.value = item;
    Send(msg);
}

void CharCliWeaponSetSelect(uint32_t slot) {
    CharSendWeaponSetSelect msg;
    msg.value = slot;
    Send(msg);
}

void CharCliGuildServiceBuy(uint32_t service, uint32_t kind, uint32_t itemCount, const uint32_t* items) {
    if (Alive())
        CharMsgSendGuildServiceBuy(service, kind, itemCount, items);
}

void CharCliGuildFactionAdjust(uint32_t a, uint32_t b, uint32_t c) {
    CharSendGuildFactionAdjust msg;
    msg.value = a;
    msg.value2 = b;
    msg.value3 = c;
    SendIf(Alive(), msg);
}

void CharCliGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag) {
    CharSendGuildRegister msg;
    msg.value = value;
    CopyText(msg.text, name);
    CopyText(msg.text2, tag);
    SendIf(Alive(), msg);
}

// The array must hold seven words even while the character is dead, since they are read before
// SendIf checks. words[0] goes to value2 and words[6] to value8, because value carries the first
// argument.
void CharCliGuildTabardSet(uint32_t value, const uint32_t words[7]) {
    CharSendGuildTabardSet msg;
    msg.value = value;
    msg.value2 = words[0];
    msg.value3 = words[1];
    msg.value4 = words[2];
    msg.value5 = words[3];
    msg.value6 = words[4];
    msg.value7 = words[5];
    msg.value8 = words[6];
    SendIf(Alive(), msg);
}

void CharCliSkillPlace(uint32_t value) {
    CharSendSkillPlace msg;
    msg.value = value;
    SendIf(Alive(), msg);
}

void CharCliDeckSelect(uint32_t agentId, uint32_t value) {
    CharSendDeckSelect msg;
    msg.agent = agentId;
    msg.value = value;
    Send(msg);
}

void CharCliMapTravelSelect(uint32_t value) {
    CharSendMapTravelSelect msg;
    msg.value = value;
    Send(msg);
}

void CharCliPrefsUpload(uint32_t bytes, const void* data) {
    if (Present())
        CharMsgSendPrefsUpload(bytes, data);
}

void CharCliGameViewDialog(uint32_t agentId) {
    if (!Alive())
        return;
    Stop();
    CharSendGameViewDialog msg;
    msg.agent = agentId;
    Send(msg);
}

void CharCliTraderQuote(uint32_t value) {
    CharSendTraderQuote msg;
    msg.value = value;
    SendIf(Alive(), msg);
}

void CharCliTraderTransact(uint32_t trader, uint32_t kind, const CharTransactSide& give, const CharTransactSide& recv) {
    if (Alive())
        CharMsgSendTraderTransact(trader, kind, give, recv);
}

// give is taken by value, so clearing its counts pointer below leaves the caller's structure
// alone. recv passes through unchanged.
void CharCliSendTransaction(uint32_t kind, CharTransactSide give, const CharTransactSide& recv) {
    if (!Alive())
        return;
    // Whole stacks need no counts.
    if (give.counts) {
        // One item that differs settles it for the whole side: with stack quantities of 250 and
        // 20, counts of 250 and 20 are dropped, while 250 and 5 are both sent. Without a quantity
        // function no item matches, so the counts stay; a side of no items counts as whole.
        bool whole = true;
        for (uint32_t k = 0; k < give.itemCount && whole; ++k)
            whole = s_itemQuantity && s_itemQuantity(give.items[k]) == give.counts[k];
        if (whole)
            give.counts = nullptr;
    }
    CharMsgSendTransaction(kind, give, recv);
}

void CharCliAccountNameRequest(uint32_t value, const char16_t* text) {
    CharSendAccountNameRequest msg;
    msg.value = value;
    CopyText(msg.text, text);
    SendIf(Alive(), msg);
}

void CharCliItemAction(uint32_t a, uint32_t b, uint32_t c) {
    CharSendItemAction msg;
    msg.value = a;
    msg.value2 = b;
    msg.value3 = c;
    Send(msg);
}

void CharCliItemActionOnAgent(uint32_t agentId, uint32_t a, uint32_t b, uint32_t c) {
    CharSendItemActionOnAgent msg;
    msg.agent = agentId;
    msg.value = a;
    msg.value2 = b;
    msg.value3 = c;
    Send(msg);
}

void CharCliNpcDialog(uint32_t value) {
    CharSendNpcDialog msg;
    msg.value = value;
    SendIf(Alive(), msg);
}

void CharCliHairStyleSet(uint32_t value) {
    CharSendHairStyleSet msg;
    msg.value = value;
    Send(msg);
}

void CharCliEquipVisibilitySet(uint32_t a, uint32_t b) {
    CharSendEquipVisibilitySet msg;
    msg.value = a;
    msg.value2 = b;
    Send(msg);
}

void CharCliTitleSelect(uint32_t title) {
    CharSendTitleSelect msg;
    msg.value = title;
    Send(msg);
}

void CharCliTitleClear() { Send(CharSendTitleClear{}); }
void CharCliSkillCaptureCancel() { Send(CharSendSkillCaptureCancel{}); }

void CharCliSkillCapture(uint32_t value) {
    CharSendSkillCapture msg;
    msg.value = value;
    Send(msg);
}

void CharCliCreateChoice(uint32_t a, uint32_t b) {
    CharSendCreateChoice msg;
    msg.value = a;
    msg.value2 = b;
    Send(msg);
}
