#include "game/chat/chatedit.h"

#include "base/rtl/str/str.h"

namespace {

const ChatEditFake* s_fake = nullptr;

template <class TMember>
TMember Fake(TMember ChatEditFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

void GetFragment(uint32_t which, TArray<char16_t>* text, uint32_t* hadFocus) {
    *hadFocus = 0;
    const char16_t* kept = u"";
    if (auto fn = Fake(&ChatEditFake::getFragment))
        if (const char16_t* fragment = fn(which, hadFocus))
            kept = fragment;
    text->SetCount(0);
    text->Append(kept, StrLen(kept) + 1);
}

}  // namespace

void ChatEditHistoryAdd(const char16_t* line) {
    if (auto fn = Fake(&ChatEditFake::historyAdd))
        fn(line);
}

const char16_t* ChatEditHistoryOlder() {
    auto fn = Fake(&ChatEditFake::historyOlder);
    return fn ? fn() : nullptr;
}

const char16_t* ChatEditHistoryNewer() {
    auto fn = Fake(&ChatEditFake::historyNewer);
    return fn ? fn() : nullptr;
}

void ChatEditHistoryReset() {
    if (auto fn = Fake(&ChatEditFake::historyReset))
        fn();
}

void ChatEditWhisperNameAdd(const char16_t* name) {
    if (auto fn = Fake(&ChatEditFake::whisperNameAdd))
        fn(name);
}

const char16_t* ChatEditGetLastWhisperName() {
    auto fn = Fake(&ChatEditFake::getLastWhisperName);
    return fn ? fn() : nullptr;
}

void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus) { GetFragment(0, text, hadFocus); }

void ChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus) {
    if (auto fn = Fake(&ChatEditFake::setFragment))
        fn(0, text, hadFocus);
}

void ChatEditGetWhisperNameFragment(TArray<char16_t>* text, uint32_t* hadFocus) { GetFragment(1, text, hadFocus); }

void ChatEditSetWhisperNameFragment(const char16_t* text, uint32_t hadFocus) {
    if (auto fn = Fake(&ChatEditFake::setFragment))
        fn(1, text, hadFocus);
}

void ChatEditSetFake(const ChatEditFake* fake) { s_fake = fake; }

void ChatEditGetNameSet(TArray<char16_t>* names) {
    names->SetCount(0);
    uint32_t units = 0;
    const char16_t* set = nullptr;
    if (auto fn = Fake(&ChatEditFake::getNameSet))
        set = fn(&units);
    if (set && units)
        names->Append(set, units);
}
