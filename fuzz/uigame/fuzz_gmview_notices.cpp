// The game view's notices with anything a server can put in them: the bytes
// choose where the player is, then a sequence of notices from the view's
// subscribed set, each with its record's fields (words, floats, agents and
// players known and unknown, texts that are coded, raw or missing), a buff
// record for the notice that points at one, and the frames run
// between them. The view runs on the scripted game world of the window
// tests; a fatal assertion, a sanitizer report, or a frame, counter or kept
// word left once the view is gone and the map changed fails the run.
//
// Input: a place byte (bit 0 outpost, bit 1 mission flag 0x40000, bit 2
// start in a cinematic, bits 3-5 the commander slot of hero 5), then per
// notice a choice byte (index into the notices; bit 7 of the next byte runs
// a frame first) and the fields' bytes as each field's kind reads them.
#include "engine/text/text.h"
#include "game/char/charuimsg.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmperson.h"
#include "ui/game/gmviewinput_fixture.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/gmviewnotice_testing.h"
#include "testing/fuzz_gtest.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr uint32_t ANN = 40;
constexpr uint32_t ANN_PLAYER = 4;
constexpr uint32_t TRADER = 41;
constexpr size_t MAX_NOTICES = 64;

// Any failure the fixture or the checks report ends the run.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word() {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word |= uint32_t(Byte()) << (8 * i);
        return word;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// What the view asks of the modules not in the tree: answers that reach
// every path (a found hero, pet and party-search entry for some ids).
const GmViewNoticeCalls CALLS = {
    .walkSetPlayer = [](uint32_t) {},
    .walkCancelAutoRun = [] {},
    .walkStop = [] {},
    .agentsShow = [](bool) {},
    .labelsShow = [] {},
    .labelsHide = [] {},
    .labelNotice = [](FrameId, int32_t, const void*) {},
    .heroCommanderCreate = [](uint32_t) {},
    .heroCommanderRemove = [](uint32_t) {},
    .heroCommanderRebuild = [] {},
    .itemUseOnAgent = [](uint32_t, uint32_t) {},
    .itemMoveToBag = [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    .itemUseConfirmAlt = [] {},
    .itemRequestUpgradeTarget = [](uint32_t, uint32_t) {},
    .itemRequestUpgradeItem = [](uint32_t, uint32_t) {},
    .iconMarkStale = [](uint32_t) {},
    .itemType = [](uint32_t item) { return item % 24; },
    .addPlayerToFriendCategory = [](uint32_t, uint32_t) {},
    .accountUnlocksAvailable = [](uint32_t type) { return type; },
    .accountUnlockTypeName = [](uint32_t type) { return 900 + type; },
    .cameraNotice = [](uint32_t, const void*) {},
    .skillListNotice = [](uint32_t, const void*) {},
    .postProcInitialized = [] { return true; },
    .postProcLevels = [](float, float) {},
    .postProcTint = [](float, uint32_t, float) {},
    .postProcPulse = [](float, float, float) {},
    .postProcFadeIn = [](float) {},
    .postProcFadeOut = [](float) {},
    .partySearchAgent = [](uint32_t index) -> uint32_t { return index < 2 ? ANN : 0; },
    .playerLinkValue = [](uint32_t player) { return player % 3; },
    .heroAgent = [](uint32_t hero) -> uint32_t { return hero == 5 ? ANN : 0; },
    .heroOfAgent = [](uint32_t agent) -> uint32_t { return agent == ANN ? 5 : 0; },
    .petOwner =
        [](uint32_t pet, uint32_t* owner) {
            *owner = pet % 2 ? ANN : gminputtest::ME;
            return pet < 60;
        },
    .firstPetOf = [](uint32_t owner) -> uint32_t { return owner == ANN ? 51 : 0; },
    .statValue = [](uint32_t stat) { return stat % 4; },
    .questName = [](uint32_t quest) { return quest % 2 ? TextEncodeId(quest % 1000) : nullptr; },
};

class NoticeFuzz : public gminputtest::GmInputTest {
public:
    void TestBody() override {}

    void Start() {
        SetUp();
        GmViewSetNoticeCalls(&CALLS);
        GmContextRemoveSubContexts();
        GmViewNoticeRegister();
        GmContextCreate();
        AddAgent(ANN, AV_TYPE_CHARACTER, 1, 0, ANN_PLAYER);
        World().Character(ANN).playerId = ANN_PLAYER;
        World().Character(ANN).name = u"Ann";
        AddAgent(TRADER, AV_TYPE_CHARACTER, 6);
        World().Character(TRADER).name = u"Tobin";
        World().items[70] = {70, 3, TextEncodeId(5000)};
    }

    void Finish() {
        GmContextDestroy();
        GmContextRemoveSubContexts();
        GmViewSetNoticeCalls(nullptr);
        TearDown();
    }

    void Run(const uint8_t* data, size_t size) {
        Bytes bytes(data, size);
        const uint8_t place = bytes.Byte();
        gminputtest::InputTestPlace() = GmViewPlace{};
        gminputtest::InputTestPlace().outpost = place & 1;
        gminputtest::InputTestPlace().gameMap = !(place & 1);
        gminputtest::InputTestPlace().missionFlags = place & 2 ? 0x40000 : 0;
        MakeView(place & 4 ? GM_VIEW_START_IN_CINEMATIC : 0);
        GmContextGet()->commanderEntries = {{5, uint32_t(place >> 3) % 9, 0}};
        const std::vector<GmViewNoticeLayout>& layouts = GmViewNoticeLayouts();
        for (size_t n = 0; n < MAX_NOTICES && !bytes.Empty(); ++n) {
            const uint8_t choice = bytes.Byte();
            const uint8_t step = bytes.Byte();
            if (step & 0x80)
                Step(step & 0x7F);
            // One choice past the layouts: the record that points at a
            // whole structure.
            const size_t index = choice % (layouts.size() + 1);
            if (index == layouts.size())
                SendBuff(bytes);
            else
                Send(layouts[index], bytes);
        }
        FrameDestroy(m_view);
        m_view = 0;
        Step();
        for (const std::string& problem : uigametest::UiGameCheckClean()) {
            std::fprintf(stderr, "fuzz_gmview_notices: left behind: %s\n", problem.c_str());
            std::abort();
        }
        // A map change forgets what the notices kept.
        GmContextClear();
        const GmViewKeptWords kept = GmViewGetKeptWords();
        if (PersonGetRecordCount() || kept.merchantAgent || kept.useSource[0] || kept.useSource[1] || kept.upgrade[0] ||
            kept.upgrade[1] || kept.upgrade[2] || kept.upgrade[3]) {
            std::fprintf(stderr, "fuzz_gmview_notices: words kept across a map change\n");
            std::abort();
        }
        m_texts.clear();
    }

private:
    uint32_t Agent(Bytes& bytes) {
        const uint32_t known[] = {0, gminputtest::ME, ANN, TRADER};
        const uint8_t pick = bytes.Byte();
        return pick < 200 ? known[pick % 4] : bytes.Word();
    }
    uint32_t Player(Bytes& bytes) {
        const uint32_t known[] = {0, gminputtest::MY_PLAYER, ANN_PLAYER};
        const uint8_t pick = bytes.Byte();
        return pick < 200 ? known[pick % 3] : bytes.Word();
    }
    const char16_t* Text(Bytes& bytes) {
        const uint8_t kind = bytes.Byte();
        std::u16string text;
        switch (kind % 4) {
        case 0:
            return nullptr;
        case 1:
            text = TextEncodeId(bytes.Word() % (TEXT_STRING_COUNT + 2));
            break;
        default:
            // Units as they come: coded or not, terminated or cut.
            for (uint32_t units = kind / 4 % 24; units; --units)
                text.push_back(char16_t(bytes.Byte() | bytes.Byte() << 8));
            break;
        }
        m_texts.push_back(text);
        return m_texts.back().c_str();
    }
    uint64_t Field(UiRandomNotices::Field field, Bytes& bytes) {
        using N = UiRandomNotices;
        switch (field) {
        case N::BOOL_WORD: {
            const uint8_t b = bytes.Byte();
            return b < 100 ? 0 : b < 200 ? 1 : b;
        }
        case N::AGENT:
            return Agent(bytes);
        case N::PLAYER:
            return Player(bytes);
        case N::TEXT:
            return reinterpret_cast<uintptr_t>(Text(bytes));
        case N::WORD_ARRAY:
            return 0;
        default:
            return bytes.Word();
        }
    }
    void Send(const GmViewNoticeLayout& layout, Bytes& bytes) {
        using N = UiRandomNotices;
        if (layout.value) {
            FrameBroadcastMsg(layout.msgId, UiMsgWord(uintptr_t(Field(layout.fields[0], bytes))), nullptr);
            return;
        }
        // Laid out as a struct of the fields: words 4 bytes, pointers 8 on 8
        // (a record such as a guild invitation is some 200 bytes).
        uint64_t record[64] = {};
        uint8_t* at = reinterpret_cast<uint8_t*>(record);
        size_t offset = 0;
        for (N::Field field : layout.fields) {
            if (offset + 16 > sizeof record) {
                std::fprintf(stderr, "fuzz_gmview_notices: the layout of 0x%08X is larger than the record\n",
                             layout.msgId);
                std::abort();
            }
            const uint64_t value = Field(field, bytes);
            if (field == N::TEXT || field == N::WORD_ARRAY) {
                offset = (offset + 7) & ~size_t(7);
                std::memcpy(at + offset, &value, 8);
                offset += 8;
            } else {
                const uint32_t word = uint32_t(value);
                std::memcpy(at + offset, &word, 4);
                offset += 4;
            }
        }
        uint32_t out = 0;
        FrameBroadcastMsg(layout.msgId, record, &out);
    }
    void SendBuff(Bytes& bytes) {
        CharCliBuffTarget buff{bytes.Word(), bytes.Word(), bytes.Word(), bytes.Word(), 0, 0};
        CharCliBuffTargetMsg msg{Agent(bytes), bytes.Byte() % 4 ? &buff : nullptr};
        FrameBroadcastMsg(UI_MSG_BUFF_ADDED, &msg, nullptr);
        FrameBroadcastMsg(UI_MSG_BUFF_REMOVED, UiMsgWord(buff.buffId), nullptr);
    }

    std::deque<std::u16string> m_texts;
};

}  // namespace

// Every input on a fixture of its own: the frame system, the world and the
// game-UI context start and end with it, and the end checks every frame,
// class and graphics object is gone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzRunFixture<NoticeFuzz>("fuzz_gmview_notices", data, size);
}
