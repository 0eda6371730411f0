// The chat module's tests: a game context in the event system's manual mode
// on a fake clock, a string table, the user's data folder below the test's
// own folder, and the chat lines shown (UI_MSG_CHAT_MESSAGE) as readable
// coded text.
#pragma once

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/event/event_testing.h"
#include "engine/text/text_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/chat/chatfilter.h"
#include "game/chat/chatlog.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "sys/shell/shell.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace chattest {

struct Shown {
    uint32_t channel;
    std::u16string text;   // TextDescribe of the coded text
    bool operator==(const Shown&) const = default;
};
inline void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.channel << ":";
    for (char16_t c : shown.text)
        *out << (c < 0x80 ? char(c) : '?');
}
// A profile file as the player's editor saves it: UTF-16LE after the mark.
inline void WriteProfile(const std::string& path, const std::u16string& text) {
    std::ofstream out(path, std::ios::binary);
    for (char16_t c : u"\xFEFF" + text)
        out.put(char(c & 0xFF)).put(char(c >> 8));
}

inline std::vector<std::function<void()>>& InTurn() {
    static std::vector<std::function<void()>> s_inTurn;
    return s_inTurn;
}
inline std::vector<Shown>& ShownLines() {
    static std::vector<Shown> s_shown;
    return s_shown;
}
inline std::vector<uint32_t>& Broadcasts() {
    static std::vector<uint32_t> s_broadcasts;
    return s_broadcasts;
}

inline void OnTick(const EventInfo*, const void*) {
    auto pending = std::move(InTurn());
    InTurn().clear();
    for (auto& fn : pending)
        fn();
}
inline void OnStart(const EventInfo*, const void*) { EventAddHandler(EVENT_TICK, OnTick, 0); }

inline void Watch(uint32_t msgId, void* msg) {
    Broadcasts().push_back(msgId);
    if (msgId == UI_MSG_CHAT_MESSAGE) {
        const auto* line = static_cast<const UiMsgChatMessage*>(msg);
        ShownLines().push_back({line->channel, TextDescribe(line->codedText)});
    }
}

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShownLines().clear();
        Broadcasts().clear();
        InTurn().clear();
        m_dir = ZvTestTempDir();
        SysShellSetRoot(m_dir.c_str());
        std::filesystem::create_directories(m_dir + "/home/Documents");
        FileInstallStrFileOps();
        OpenArchiveOnce();
        PrefTestingReset();
        PrefLoad();
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        CommCliSetBroadcastWatch(Watch);
        Do([this] {
            m_strings = std::make_unique<CTextSourceFake>();
            m_strings->SetString(2, u"\n");
            m_strings->SetFallback(u"%str1%|%str2%");
            ChatFilterReset();
            ChatCreate();
        });
    }
    void TearDown() override {
        Do([this] {
            ChatDestroy();
            m_strings.reset();
        });
        CommCliSetBroadcastWatch(nullptr);
        FriendCliSetFake(nullptr);
        m_mode.reset();
        m_clock.reset();
        SysShellSetRoot(nullptr);
        PrefTestingReset();
    }
    // The I/O layer and the archive the preferences and the login data file
    // live in, once per test program.
    static void OpenArchiveOnce() {
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            IoApiInit();
            const std::string path = ZvTestTempDir() + "/client.dat";
            const std::u16string wide(path.begin(), path.end());
            HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
            ASSERT_TRUE(archive);
            ArchiveSetDefault(archive);
        });
    }
    // Runs fn in the next turn of the game context.
    void Do(std::function<void()> fn, uint32_t ms = 16) {
        InTurn().push_back(std::move(fn));
        Step(ms);
    }
    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
    }
    // A client event as the client core posts it, handled in the next turn.
    void Post(uint32_t code, const std::vector<uint8_t>& record) {
        EventPost(EventTestGameContext(), 0, code, record.data(), uint32_t(record.size()));
        Step();
    }
    // Kind 45: {word, sender (20 units), text with its terminator}.
    static std::vector<uint8_t> Whisper(const std::u16string& sender, const std::u16string& text) {
        std::vector<uint8_t> record(4 + 40 + 2 * (text.size() + 1), 0);
        std::memcpy(record.data() + 4, sender.data(), 2 * std::min<size_t>(sender.size(), 19));
        std::memcpy(record.data() + 44, text.data(), 2 * text.size());
        return record;
    }
    std::string UserFile(const std::string& name) const { return m_dir + "/home/Documents/" + name; }

    std::string m_dir;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
};

}  // namespace chattest
