// The keyboard: the focus frame, key and character registrations, the modal
// stack and the key remap table, and which frame each key event reaches.
//
// A key's up goes to the frame its down went to, with the same key code,
// whatever changed meanwhile: the held-key records remember both.
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/event/evtos.h"
#include "engine/frame/frame_record.h"

#include <cstring>

namespace {

// The nodes of one key: its registrations, or the frames holding it down.
struct KeyRecord {
    // In s_held this is the code the event carried; the code the frame was told sits in the node.
    // With 65 remapped to 200 and a registration of 200 winning, the record says 65 and its node
    // 200.
    uint32_t key;
    // Each node is also in a list of its frame through m_frameLink, so it has to leave both lists
    // before it is deleted.
    TList<FrameKeyNode> nodes{&FrameKeyNode::m_keyLink};
    bool toFocus = false;   // held: the press went to the focus frame of its time
};

// An id, not a pointer, and 0 for none: the frame may be gone, so users look it up each time.
FrameId s_focus = 0;
// Runs in step with s_modalSaved: same count, same index, the newest modal frame last. Whatever
// adds to or removes from one must do so to the other.
TArray<FrameId> s_modalStack;
TArray<FrameId> s_modalSaved;   // the focus when each modal frame came
// A record stays here when its last registration goes and serves the key again later; the last
// frame's end frees them.
TArray<KeyRecord*> s_registrations;
// One record for each key that is down, also when no frame took the press. That is how a second
// press without a release is told from a new one.
TArray<KeyRecord*> s_held;
// These nodes carry the key ~0u and lack FRAME_KEY_REGISTERED, which tells them from key
// registrations in a frame's m_registerList.
TList<FrameKeyNode> s_charRegistrations{&FrameKeyNode::m_keyLink};
// Indexed by the pressed key code, giving the code it stands for. It starts as the identity, set
// up on first use.
uint32_t s_remap[FRAME_KEY_REMAP_COUNT];
bool s_remapSet = false;
// The frame that takes every key ahead of the registrations, and its flags.
FrameId s_captureAll = 0;
// Has a meaning only while s_captureAll is not 0; releasing the capture leaves the old value here.
uint32_t s_captureFlags = 0;
// The input method's language as its last status said.
uint32_t s_imeLanguage = 0;

// Both ends count: the range 32 to 43 covers twelve codes, and F5 is 36.
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;

// Fills the identity table once. A table given to FrameSetKeyRemap also sets the flag, so a later
// call here does not overwrite it.
void InitRemap() {
    if (s_remapSet)
        return;
    for (uint32_t i = 0; i < FRAME_KEY_REMAP_COUNT; ++i)
        s_remap[i] = i;
    s_remapSet = true;
}

Frame* Lookup(FrameId id) { return id ? FrameIdLookup(id) : nullptr; }

// A plain search. The callers that add a record look here first, which keeps the table at one
// record a key.
KeyRecord* FindRecord(TArray<KeyRecord*>& table, uint32_t key) {
    for (KeyRecord* record : table)
        if (record->key == key)
            return record;
    return nullptr;
}

// The last entry moves into the gap, so the order of the table is not kept. The record is deleted
// in any case, and the caller must have emptied its nodes first.
void FreeRecord(TArray<KeyRecord*>& table, KeyRecord* record) {
    for (uint32_t i = 0; i < table.Count(); ++i)
        if (table[i] == record) {
            table[i] = table[table.Count() - 1];
            table.SetCount(table.Count() - 1);
            break;
        }
    delete record;
}

// Serves registrations and held keys alike, since both kinds of node are linked once by frame and
// once by key.
void FreeNode(FrameKeyNode* node) {
    node->m_frameLink.Unlink();
    node->m_keyLink.Unlink();
    delete node;
}

// A frame counts as hidden when it or any parent up the chain is; null counts as not hidden.
bool Hidden(const Frame* frame) {
    for (; frame; frame = FrameGetParentRecord(frame))
        if (frame->state & FRAME_STATE_HIDE_MASK)
            return true;
    return false;
}

// The eligibility test behind every choice of a receiver: the frame exists, is visible and enabled
// through its parents, and is not shut out by a modal frame. Id 0 fails at the lookup.
bool CanTakeKeys(FrameId id) {
    Frame* frame = Lookup(id);
    if (!frame || Hidden(frame) || !FrameIsEnabledInTree(id))
        return false;
    // The focus frame passes even when it is outside the top modal frame; the others must be
    // inside it or be it.
    if (id == s_focus || !s_modalStack.Count())
        return true;
    FrameId top = s_modalStack[s_modalStack.Count() - 1];
    return Lookup(top) && FrameContains(top, id);
}

// Decides whether a candidate with flags fc takes the key from the current choice with flags fk.
// The rules run from strongest to weakest, and the first one that tells the two apart ends the
// matter. The key is the one pressed, before the remap.
bool Beats(FrameId candidate, uint32_t fc, FrameId current, uint32_t fk, uint32_t key) {
    if (!CanTakeKeys(candidate))
        return false;
    if (!current || !CanTakeKeys(current))
        return true;
    // The bits in which the two differ: a flag both have, or both lack, decides nothing and leaves
    // it to the next rule.
    uint32_t d = fk ^ fc;
    // For F1 to F12 a registration beats the bare focus frame, whose flags are 0 in KeyDown. So F5
    // (36) goes to its hot key while A (65) falls through to the focus rules below.
    if (key >= KEY_F1 && key <= KEY_F12 && (d & FRAME_KEY_REGISTERED))
        return fc & FRAME_KEY_REGISTERED;
    if (d & FRAME_KEY_PRIORITY)
        return fc & FRAME_KEY_PRIORITY;
    // From here on the focus frame wins, whichever side it is on; a registration gets past it by
    // the function key or priority rule above.
    if (current == s_focus)
        return false;
    if (candidate == s_focus)
        return true;
    // When just one of them accepts any modifiers, the candidate wins if that is the current one:
    // the registration that names its modifiers goes first.
    if (d & FRAME_KEY_ANY_MODIFIERS)
        return fk & FRAME_KEY_ANY_MODIFIERS;
    // The higher draw level wins. On a tie the current one stays, so the earlier node in the list
    // is kept.
    return FrameRenderGetDrawLevel(Lookup(candidate)) > FrameRenderGetDrawLevel(Lookup(current));
}

// The modifiers that must be down, compared for equality: a Ctrl registration does not fire on
// Ctrl+Shift. Keys 0, 1 and 2 add the Alt, Ctrl or Shift bit by themselves, so key 2 registered
// without flags needs Shift alone.
uint32_t RequiredMask(uint32_t key, uint32_t flags) {
    uint32_t mask = 0;
    if ((flags & FRAME_KEY_ALT) || key == 0)
        mask |= EVENT_MODIFIER_ALT;
    if ((flags & FRAME_KEY_CTRL) || key == 1)
        mask |= EVENT_MODIFIER_CTRL;
    if ((flags & FRAME_KEY_SHIFT) || key == 2)
        mask |= EVENT_MODIFIER_SHIFT;
    return mask;
}

// The registration that beats all earlier eligible ones. The list is moved
// aside and each node put back before it is looked at, so that the list
// stays whole whatever the beat test does.
FrameKeyNode* BestOf(TList<FrameKeyNode>* list, uint32_t lookupKey, uint32_t modifiers, uint32_t pressed,
                     bool testModifiers) {
    TList<FrameKeyNode> pending{&FrameKeyNode::m_keyLink};
    pending.MoveRange(list, nullptr, nullptr, LIST_LINK_BEFORE);
    FrameKeyNode* best = nullptr;
    while (FrameKeyNode* node = pending.Head()) {
        list->Link(node, LIST_LINK_BEFORE);
        // The mask is worked out from the code looked up, while the function key rule in Beats
        // goes by the code pressed. The two differ when the remap is in play.
        if (testModifiers && !(node->flags & FRAME_KEY_ANY_MODIFIERS) &&
            modifiers != RequiredMask(lookupKey, node->flags))
            continue;
        // With no best yet the id is 0, and Beats then accepts the first node whose frame can take
        // keys. The result is null when there is no such node.
        FrameId bestId = best ? best->frame->msg.m_id : 0;
        if (Beats(node->frame->msg.m_id, node->flags, bestId, best ? best->flags : 0, pressed))
            best = node;
    }
    return best;
}

// The message has no record: the pointer itself is the value, 1 for gained and null for lost.
// Handlers test it for null and must not read through it.
void SendFocus(Frame* frame, uint32_t gained, uint32_t* result) {
    uint32_t answer =
        uint32_t(FrameSendInternal(frame, FRAME_MSG_FOCUS, reinterpret_cast<void*>(uintptr_t(gained)), nullptr));
    if (result)
        *result = answer;
}

// Clears the focus and ends with none, even when the old focus frame's
// handler set a focus of its own meanwhile: that frame is told it lost it.
void ClearFocus() {
    // The focus is set to 0 before the loser is told, so its handler sees none. If it sets another
    // frame, the next pass takes the focus from that one too, up to 16 times.
    for (int guard = 0; s_focus && guard < 16; ++guard) {
        FrameId old = s_focus;
        s_focus = 0;
        if (Frame* frame = Lookup(old)) {
            FrameStateChange(frame, 0, FRAME_STATE_FOCUS, 0);
            SendFocus(frame, 0, nullptr);
        }
    }
    // A handler that keeps taking the focus back is stopped here; only the
    // state bit of the frame that has it is left to clear.
    if (Frame* frame = Lookup(s_focus))
        FrameStateChange(frame, 0, FRAME_STATE_FOCUS, 0);
    s_focus = 0;
}

// Ends the presses a frame is holding by sending it their ups now, with repeat and modifiers 0.
// The frame is looked up again on each pass because the handler of an up may destroy it.
void ReleaseKeys(FrameId id) {
    while (Frame* frame = Lookup(id)) {
        FrameKeyNode* node = frame->key.m_dispatchList.Head();
        if (!node)
            break;
        ASSERT_MSG(node->frame == frame, "node->frame == frame");
        // The key is copied before the node is freed. It is the code the down carried, so the
        // frame can pair the two.
        FrameMsgKey msg{node->key, 0, 0};
        // The held record stays while the key is down, so its up is still
        // recognised as one (and a new down of it is not taken twice).
        FreeNode(node);
        FrameSendInternal(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
    }
}

void SendToFocus(uint32_t msgId, void* msg) {
    if (CanTakeKeys(s_focus))
        FrameSendInternal(Lookup(s_focus), msgId, msg, nullptr);
}

// Picks one receiver. The focus frame starts as the choice, then the best registration of the
// pressed code and the best of the remapped code each have to beat it, and a capture overrides the
// result. The winner is noted in s_held before it is told.
void KeyDown(EventKeyPayload evt) {
    InitRemap();
    uint32_t k = evt.key;
    // A key that FrameMouseCancelKey claims goes no further: no frame gets the down and no held
    // record is made.
    if (FrameMouseCancelKey(k))
        return;
    KeyRecord* created = nullptr;
    // A repeat belongs to a press already on record, so it makes no record or node; its receiver
    // is chosen afresh.
    if (!evt.repeat) {
        if (FindRecord(s_held, k))
            return;   // a second press without a release
        created = new KeyRecord{k};
        s_held.Add(created);
    }
    FrameId target = s_focus;
    uint32_t flags = 0;
    uint32_t delivered = k;
    // BestOf ranks the registrations among themselves; the second test sets the winner against the
    // focus frame.
    if (KeyRecord* record = FindRecord(s_registrations, k))
        if (FrameKeyNode* best = BestOf(&record->nodes, k, evt.modifiers, k, true))
            if (Beats(best->frame->msg.m_id, best->flags, target, flags, k)) {
                target = best->frame->msg.m_id;
                flags = best->flags;
            }
    // Codes past the end of the table stand for themselves.
    uint32_t k2 = k < FRAME_KEY_REMAP_COUNT ? s_remap[k] : k;
    // The remapped code changes what is delivered only if one of its registrations wins. With 65
    // remapped to 200 and no such winner, the receiver is told 65.
    if (k2 != k)
        if (KeyRecord* record = FindRecord(s_registrations, k2))
            if (FrameKeyNode* best = BestOf(&record->nodes, k2, evt.modifiers, k, true))
                if (Beats(best->frame->msg.m_id, best->flags, target, flags, k)) {
                    target = best->frame->msg.m_id;
                    flags = best->flags;
                    delivered = k2;
                }
    // The capture is still subject to the eligibility test, so one that is hidden, disabled or
    // outside the top modal frame is passed over and the choice above stands.
    if (s_captureAll && CanTakeKeys(s_captureAll)) {
        target = s_captureAll;
        flags = s_captureFlags | FRAME_KEY_REGISTERED;
        delivered = k;
    }
    // With nobody to tell, the empty record stays in s_held until the up, which then sends nothing
    // and frees it.
    Frame* frame = Lookup(target);
    if (!frame)
        return;
    // Repeats reach the focus frame without asking; any other receiver needs FRAME_KEY_REPEAT.
    if (evt.repeat && !(flags & FRAME_KEY_REPEAT) && target != s_focus)
        return;
    // Linked before the message goes out: a handler that disables or destroys the frame then finds
    // the press in m_dispatchList and can release it.
    if (created) {
        created->toFocus = target == s_focus;
        FrameKeyNode* node = new FrameKeyNode{delivered, flags, frame, {}, {}};
        created->nodes.Link(node, LIST_LINK_BEFORE);
        frame->key.m_dispatchList.Link(node, LIST_LINK_BEFORE);
    }
    FrameMsgKey msg{delivered, evt.repeat, evt.modifiers};
    uint32_t consumed = 0;
    FrameSendInternal(frame, FRAME_MSG_KEY_DOWN, &msg, &consumed);
}

// The receiver comes from the held record alone; focus, registrations, remap and capture are not
// consulted. An up without a recorded down is dropped.
void KeyUp(EventKeyPayload evt) {
    KeyRecord* record = FindRecord(s_held, evt.key);
    if (!record)
        return;
    while (FrameKeyNode* node = record->nodes.Head()) {
        Frame* frame = node->frame;
        FrameMsgKey msg{node->key, evt.repeat, evt.modifiers};
        // Freed before the send, so a handler that releases the frame's keys does not send the
        // same up twice.
        FreeNode(node);
        FrameSendInternal(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        // The handler may have changed the held table, so the record is found again before it is
        // used.
        record = FindRecord(s_held, evt.key);
        if (!record)
            return;
    }
    FreeRecord(s_held, record);
}

// Copies no more than the event brought and no more than the struct holds; fields a short payload
// does not reach stay 0.
EventKeyPayload ReadKey(const EventInfo* info, const void* payload) {
    EventKeyPayload evt{};
    std::memcpy(&evt, payload, info->bytes < sizeof(evt) ? info->bytes : sizeof(evt));
    return evt;
}

void OnKeyDown(const EventInfo* info, const void* payload) { KeyDown(ReadKey(info, payload)); }
void OnKeyUp(const EventInfo* info, const void* payload) { KeyUp(ReadKey(info, payload)); }

void OnChar(const EventInfo* info, const void* payload) {
    EventCharPayload evt{};
    std::memcpy(&evt, payload, info->bytes < sizeof(evt) ? info->bytes : sizeof(evt));
    FrameMsgChar msg{evt.character, evt.repeat, evt.modifiers};
    // A character has no key code and its modifiers are not tested. The pressed code ~0u also lies
    // outside the function key range, so that rule never applies.
    if (FrameKeyNode* best = BestOf(&s_charRegistrations, ~0u, evt.modifiers, ~0u, false)) {
        if (!evt.repeat || (best->flags & FRAME_KEY_REPEAT))
            FrameSendInternal(best->frame, FRAME_MSG_CHAR, &msg, nullptr);
        // An eligible registration takes the character from the focus frame even when it is a
        // repeat it did not ask for.
        return;
    }
    Frame* focus = Lookup(s_focus);
    // The focus frame gets the character only while it holds a key down. If a priority hot key
    // took the press, the focus frame's list is empty and the letter is not typed there.
    if (focus && CanTakeKeys(s_focus) && focus->key.m_dispatchList.Head())
        FrameSendInternal(focus, FRAME_MSG_CHAR, &msg, nullptr);
}

// Goes to the focus frame past both tests in OnChar: no character registration is asked, and no
// key need be down.
void OnPostedChar(const EventInfo* info, const void* payload) {
    EventCharPayload evt{};
    std::memcpy(&evt, payload, info->bytes < sizeof(evt) ? info->bytes : sizeof(evt));
    FrameMsgChar msg{evt.character, evt.repeat, evt.modifiers};
    SendToFocus(FRAME_MSG_CHAR, &msg);
}

void RemoveRegistration(FrameKeyNode* node) { FreeNode(node); }

// The input-method events: to the focus frame, each as its message. The
// records come from the program's own input-method layer; one whose sizes
// do not add up is dropped.
template <class T>
bool ReadHead(const EventInfo* info, const void* payload, T* head) {
    // A payload shorter than the head is refused; a longer one is fine, as what follows is read by
    // the caller.
    if (info->bytes < sizeof(*head))
        return false;
    std::memcpy(head, payload, sizeof(*head));
    return true;
}

void OnImeCandidates(const EventInfo* info, const void* payload) {
    FrameMsgImeCandidates msg{};
    if (!ReadHead(info, payload, &msg.record))
        return;
    // Points into the event's payload, behind the fixed record; nothing is copied.
    msg.strings = static_cast<const uint8_t*>(payload) + sizeof(msg.record);
    SendToFocus(info->id == EVENT_IME_CANDIDATES_OPEN ? FRAME_MSG_IME_CANDIDATES : FRAME_MSG_IME_CANDIDATES_CHANGE,
                &msg);
}

void OnImeCandidatesClose(const EventInfo*, const void*) { SendToFocus(FRAME_MSG_IME_CANDIDATES_CLOSE, nullptr); }

void OnImeReading(const EventInfo* info, const void* payload) {
    FrameMsgImeReading msg{};
    if (!ReadHead(info, payload, &msg.record))
        return;
    // A reading whose second word is 0 is passed on as a close.
    if (!msg.record[1]) {
        SendToFocus(FRAME_MSG_IME_READING_CLOSE, nullptr);
        return;
    }
    msg.characters = static_cast<const uint8_t*>(payload) + sizeof(msg.record);
    SendToFocus(FRAME_MSG_IME_READING, &msg);
}

void OnImeReadingClose(const EventInfo*, const void*) { SendToFocus(FRAME_MSG_IME_READING_CLOSE, nullptr); }

void OnImeSelection(const EventInfo* info, const void* payload) {
    FrameMsgImeSelection msg{};
    if (ReadHead(info, payload, &msg))
        SendToFocus(FRAME_MSG_IME_SELECTION, &msg);
}

void OnImeComposition(const EventInfo* info, const void* payload) {
    // {start, end, cursor, composing, interim, clause count, text bytes,
    // clause bytes, data bytes}, then the text, then the clauses.
    uint32_t head[9];
    if (!ReadHead(info, payload, &head))
        return;
    // Widened to 64 bits so that large sizes cannot wrap round and pass the test below.
    uint64_t textBytes = head[6];
    uint64_t clauseBytes = head[7];
    // A clause takes 12 bytes. For a 36-byte head, 8 bytes of text and one clause, 36 + 8 + 12 =
    // 56 must fit in the event, and 1 * 12 in the 12 clause bytes.
    if (sizeof(head) + textBytes + clauseBytes > info->bytes || uint64_t(head[5]) * 12 > clauseBytes)
        return;
    const uint8_t* data = static_cast<const uint8_t*>(payload) + sizeof(head);
    FrameMsgImeComposition msg{head[0], head[1], head[2], head[3], head[4], reinterpret_cast<const char16_t*>(data),
                               uint32_t(textBytes / 2), nullptr, head[5]};
    // Without clauses the pointer stays null, so a handler can test it as well as the count.
    if (head[5])
        msg.clauses = reinterpret_cast<const uint32_t*>(data + textBytes);
    SendToFocus(FRAME_MSG_IME_COMPOSITION, &msg);
}

// The input method's status, for the frame system as a whole: a Simplified
// Chinese input method of the input method manager needs the device's
// mode 0 metric 2 on (and 5 off); the focus frame hears the status, and a
// new language is broadcast.
void OnImeStatus(const EventInfo* info, const void* payload) {
    uint32_t record[3];
    if (!ReadHead(info, payload, &record))
        return;
    uint32_t source = record[0];
    uint32_t language = record[2];
    // Both metrics are touched only when metric 2 is off; if it is on already, metric 5 keeps its
    // value.
    if (language == 3 && source == 0 && !GrDeviceGetModeMetric(nullptr, 0, 2)) {
        GrDeviceSetModeMetric(nullptr, 0, 2, 1);
        GrDeviceSetModeMetric(nullptr, 0, 5, 0);
    }
    // The new language is stored before anyone is told, so a status that arrives from within a
    // handler compares with the right one.
    uint32_t previous = s_imeLanguage;
    s_imeLanguage = language;
    FrameMsgImeStatus status{record[1], language};
    SendToFocus(FRAME_MSG_IME_STATUS, &status);
    if (language != previous) {
        FrameMsgImeLanguageChanged changed{previous, language};
        FrameBusDispatch(FRAME_MSG_IME_LANGUAGE_CHANGED, &changed, nullptr);
    }
}

struct Handler {
    uint32_t id;
    void (*fn)(const EventInfo*, const void*);
};
// One table for adding and removing, so the two cannot get out of step.
constexpr Handler s_handlers[] = {
    {EVENT_CHAR, OnChar},
    {EVENT_POSTED_CHAR, OnPostedChar},
    {EVENT_KEY_DOWN, OnKeyDown},
    {EVENT_KEY_UP, OnKeyUp},
    {EVENT_IME_CANDIDATES_OPEN, OnImeCandidates},
    {EVENT_IME_CANDIDATES_CLOSE, OnImeCandidatesClose},
    {EVENT_IME_CANDIDATES_CHANGE, OnImeCandidates},
    {EVENT_IME_STATUS, OnImeStatus},
    {EVENT_IME_READING, OnImeReading},
    {EVENT_IME_READING_CLOSE, OnImeReadingClose},
    {EVENT_IME_SELECTION, OnImeSelection},
    {EVENT_IME_COMPOSITION, OnImeComposition},
};

}  // namespace

void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers) { KeyDown({key, repeat, modifiers}); }
// The second word travels in the repeat field of the message.
void FrameKeyUp(uint32_t key, uint32_t word, uint32_t modifiers) { KeyUp({key, word, modifiers}); }

void FrameKeyRegisterHandlers(bool add) {
    InitRemap();
    // Back to 0, so the first status with another language counts as a change and is broadcast.
    s_imeLanguage = 0;
    for (const Handler& handler : s_handlers) {
        if (add)
            EventAddHandler(handler.id, handler.fn, 0);
        else
            EventRemoveHandler(handler.id, handler.fn);
    }
}

void FrameKeyInit(Frame*) {}

// A modal frame is put on the stack together with the focus it displaces. The focus must be saved
// before ClearFocus wipes it, and as the stack is already up, handlers told of the loss find the
// modal frame on top.
void FrameKeyStyleInit(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    s_modalStack.Add(frame->msg.m_id);
    s_modalSaved.Add(s_focus);
    ClearFocus();
}

void FrameKeyOnState(Frame* frame, uint32_t state, uint32_t changed) {
    // The focus frame's whole parent chain is tested, because the frame whose state changed may be
    // an ancestor of it.
    if ((changed & FRAME_STATE_HIDE_MASK) && s_focus && Hidden(Lookup(s_focus)))
        ClearFocus();
    // Acts when the frame becomes disabled, not when it is enabled again; a frame being destroyed
    // has its keys released in FrameKeyDestroyFirst.
    if ((changed & state & FRAME_STATE_DISABLED) && !(state & FRAME_STATE_DESTROYING))
        ReleaseKeys(frame->msg.m_id);
}

// From the frame's final phase on, the focus, registrations and the key
// capture refuse it: handlers that run while its parts go (its tooltip frame
// closing, say) cannot hand it keys again after they were taken here.
void FrameKeyDestroyFirst(Frame* frame) {
    FrameId id = frame->msg.m_id;
    if (frame->styles & FRAME_STYLE_MODAL) {
        ASSERT_MSG(s_modalStack.Count(), "s_modalStack.Count()");
        uint32_t index = ~0u;
        // The search runs from the top, yet the frame may be anywhere in the stack, since modal
        // frames need not end in the order they came.
        for (uint32_t i = s_modalStack.Count(); i--;)
            if (s_modalStack[i] == id) {
                index = i;
                break;
            }
        ASSERT_MSG(index != ~0u, "index != (unsigned)-1");
        FrameId saved = s_modalSaved[index];
        // The saved frame may be gone by now; then the focus is cleared instead.
        FrameSetFocus(Lookup(saved) ? saved : 0);
        // Searched again rather than using the index: the focus handlers just ran and may have
        // added or removed modal frames.
        for (uint32_t i = s_modalStack.Count(); i--;)
            if (s_modalStack[i] == id) {
                for (uint32_t j = i + 1; j < s_modalStack.Count(); ++j) {
                    s_modalStack[j - 1] = s_modalStack[j];
                    s_modalSaved[j - 1] = s_modalSaved[j];
                }
                s_modalStack.SetCount(s_modalStack.Count() - 1);
                s_modalSaved.SetCount(s_modalSaved.Count() - 1);
                break;
            }
    }
    if (s_focus == id)
        ClearFocus();
    if (s_captureAll == id)
        s_captureAll = 0;
    // Otherwise a modal frame that ends later would try to give the focus back to this one.
    for (FrameId& saved : s_modalSaved)
        if (saved == id)
            saved = 0;
    while (FrameKeyNode* node = frame->key.m_registerList.Head())
        RemoveRegistration(node);
    // Last, because it runs handlers; by now the frame has no focus, capture or registration left.
    ReleaseKeys(id);
}

void FrameKeyDestroySecond(Frame* frame) {
    ASSERT_MSG(frame->msg.m_id != s_focus, "Frame::FromKey(this)!= s_focus");
    ASSERT_MSG(!frame->key.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_MSG(!frame->key.m_registerList.Head(), "!m_registerList.Head()");
    // The last frame gone: the tables go back to the heap.
    if (!FrameGetRoot() || FrameGetRoot() == frame) {
        for (KeyRecord* record : s_registrations)
            delete record;
        s_registrations.Free();
        for (KeyRecord* record : s_held) {
            // These nodes are in a frame's list as well, so they are unlinked from both before
            // their record goes.
            while (FrameKeyNode* node = record->nodes.Head())
                FreeNode(node);
            delete record;
        }
        s_held.Free();
        s_modalStack.Free();
        s_modalSaved.Free();
    }
}

// Moves the focus, telling the loser first and the new frame second. Returns 1 if the loser's
// handler set a focus of its own, the new frame's answer if the move went through, and 0
// otherwise, also when the focus was cleared or already there.
uint32_t FrameSetFocus(FrameId frameId) {
    if (frameId == s_focus)
        return 0;
    Frame* next = frameId ? FrameResolve(frameId) : nullptr;
    if (next && (Hidden(next) || next->m_finalPhase))
        return 0;
    if (!frameId) {
        ClearFocus();
        return 0;
    }
    FrameId old = s_focus;
    s_focus = 0;
    if (Frame* frame = Lookup(old)) {
        FrameStateChange(frame, 0, FRAME_STATE_FOCUS, 0);
        SendFocus(frame, 0, nullptr);
        if (s_focus)
            return 1;   // the old frame's handler chose the focus itself
        // The loser's handler may have destroyed the frame that was to get the focus; nobody has
        // it then.
        if (!FrameIdLookup(frameId))
            return 0;
    }
    // Looked up anew, since the pointer from above may not have outlived the handler.
    next = FrameIdLookup(frameId);
    if (!next)
        return 0;
    s_focus = frameId;
    FrameStateChange(next, FRAME_STATE_FOCUS, 0, 0);
    uint32_t result = 0;
    SendFocus(next, 1, &result);
    return result;
}

FrameId FrameGetFocus() { return Lookup(s_focus) ? s_focus : 0; }

// Takes the pressed code, not the remapped one. The answer was settled at the press, so moving the
// focus while the key is down does not change it.
uint32_t FrameKeyGetPress(uint32_t osKey) {
    const KeyRecord* record = FindRecord(s_held, osKey);
    if (!record)
        return FRAME_KEY_PRESS_NONE;
    return record->toFocus ? FRAME_KEY_PRESS_TO_FOCUS : FRAME_KEY_PRESS_DELIVERED;
}

void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameResolve(frameId);
    if (frame->m_finalPhase)
        return;
    KeyRecord* record = FindRecord(s_registrations, key);
    if (!record) {
        record = new KeyRecord{key};
        s_registrations.Add(record);
    }
    // Keeps a frame's registrations of one key free of overlap. An equal one, or one for any
    // modifiers, makes the new one needless; a new one for any modifiers replaces the rest, so
    // Ctrl and Shift registrations shrink to a single node.
    for (FrameKeyNode* node = record->nodes.Head(); node;) {
        FrameKeyNode* next = record->nodes.Next(node);
        if (node->frame == frame) {
            if (node->flags == (flags | FRAME_KEY_REGISTERED) || (node->flags & FRAME_KEY_ANY_MODIFIERS))
                return;
            if (flags & FRAME_KEY_ANY_MODIFIERS)
                RemoveRegistration(node);
        }
        node = next;
    }
    FrameKeyNode* node = new FrameKeyNode{key, flags | FRAME_KEY_REGISTERED, frame, {}, {}};
    record->nodes.Link(node, LIST_LINK_BEFORE);
    frame->key.m_registerList.Link(node, LIST_LINK_BEFORE);
}

// The flags must match those given at registration: a key registered with FRAME_KEY_CTRL stays
// when flags 0 are passed.
void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameResolve(frameId);
    TList<FrameKeyNode>& list = frame->key.m_registerList;
    for (FrameKeyNode* node = list.Head(); node;) {
        FrameKeyNode* next = list.Next(node);
        if (node->key == key && (node->flags & FRAME_KEY_REGISTERED) &&
            (node->flags & ~FRAME_KEY_REGISTERED) == flags)
            RemoveRegistration(node);
        node = next;
    }
}

// Drops the character registration too, as it sits in the same list.
void FrameUnregisterKeys(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    while (FrameKeyNode* node = frame->key.m_registerList.Head())
        RemoveRegistration(node);
}

void FrameRegisterChars(FrameId frameId, uint32_t flags) {
    Frame* frame = FrameResolve(frameId);
    if (frame->m_finalPhase)
        return;
    // Removes an earlier one first, so a frame has at most one character registration and new
    // flags replace the old.
    FrameUnregisterChars(frameId);
    FrameKeyNode* node = new FrameKeyNode{~0u, flags & ~FRAME_KEY_REGISTERED, frame, {}, {}};
    s_charRegistrations.Link(node, LIST_LINK_BEFORE);
    frame->key.m_registerList.Link(node, LIST_LINK_BEFORE);
}

void FrameUnregisterChars(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    TList<FrameKeyNode>& list = frame->key.m_registerList;
    for (FrameKeyNode* node = list.Head(); node;) {
        FrameKeyNode* next = list.Next(node);
        if (!(node->flags & FRAME_KEY_REGISTERED)) {
            ASSERT_MSG(node->key == ~0u, "regNode->key == (unsigned)-1");
            RemoveRegistration(node);
        }
        node = next;
    }
}

// The new table is in place before the broadcast, so listeners that read it back get the new one.
// Keys already down keep the code their down was delivered with.
void FrameSetKeyRemap(uint32_t count, const uint32_t* table) {
    ASSERT_MSG(count == FRAME_KEY_REMAP_COUNT, "count == arrsize(s_remapTable)");
    std::memcpy(s_remap, table, sizeof(s_remap));
    s_remapSet = true;
    FrameBusDispatch(FRAME_MSG_KEYMAP_CHANGED, nullptr, nullptr);
}

void FrameGetKeyRemap(uint32_t count, uint32_t* table) {
    ASSERT_MSG(count == FRAME_KEY_REMAP_COUNT, "count == arrsize(s_remapTable)");
    InitRemap();
    std::memcpy(table, s_remap, sizeof(s_remap));
}

// The caller starts *enumIndex at 0 and calls until the result is 0. If entry 65 alone holds 200,
// the first call gives osKey 65 and leaves the index at 66, and the second finds nothing. *osKey
// means something only when 1 is returned.
uint32_t FrameEnumKeys(uint32_t key, uint32_t* enumIndex, uint32_t* osKey) {
    ASSERT_MSG(enumIndex, "enumIndex");
    ASSERT_MSG(osKey, "osKey");
    InitRemap();
    for (uint32_t i = *enumIndex; i < FRAME_KEY_REMAP_COUNT; ++i) {
        *osKey = i;
        *enumIndex = i + 1;
        if (s_remap[i] == key)
            return 1;
    }
    return 0;
}

// There is one capture at a time, and a new one replaces the last. KeyDown adds
// FRAME_KEY_REGISTERED itself when it uses the flags.
void FrameCaptureAllKeys(FrameId frameId, uint32_t flags) {
    if (FrameResolve(frameId)->m_finalPhase)
        return;
    s_captureAll = frameId;
    s_captureFlags = flags & ~FRAME_KEY_REGISTERED;
}

void FrameReleaseAllKeys(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    // A frame can end only its own capture; a late call from an earlier holder leaves the present
    // one alone.
    if (s_captureAll == frameId)
        s_captureAll = 0;
}

uint32_t FrameIsKeyToggled(uint32_t key) { return EventIsKeyDownAsync(key); }
