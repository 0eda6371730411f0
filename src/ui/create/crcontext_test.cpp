// The creation context: seeded random looks kept per chapter, sex and
// profession; the appearance word held to its fields; the chapter and
// profession rules; the 50 ms and 500 ms throttles on the fake clock with
// one request in flight; the PvP slot rule; the create condition.
#include "ui/create/crcontext.h"

#include "game/char/charcli.h"
#include "ui/create/crcreate_fixture.h"

namespace crtest {
namespace {

// Drives CCharCreateContext directly, without the creation frame. MakeContext seeds the generator,
// builds a PvE or PvP context and empties the recorders; In then runs calls on it in the game
// context, while the recording services append would-be server requests to s_sent and the listener
// puts notices in s_notices. Nothing answers a request by itself, so a test that needs the answer
// plays it with OnProfessionConfirmed or OnItemAdded. Deferred requests need two steps in order:
// Wait moves the fake clock, then Tick lets the context send what has come due.
class CrContextTest : public CrCreateFixture {
protected:
    void Wait(uint32_t ms) { Step(ms); }
    // Adds no time of its own, so a tick lands exactly on the moment the waits add up to, such as
    // 49 + 1 = 50 ms.
    void Tick() { In([](CCharCreateContext& c) { c.Tick(); }, 0); }
};

// Gives the raw stored bits with no sign: a height of -8 reads back as 8 here, while GetHeight
// returns it signed.
uint32_t Field(uint32_t property, uint32_t word) { return CharCliAppearanceDecode(property, word); }

TEST_F(CrContextTest, SeededLooksRepeatAndEachCombinationKeepsItsOwn) {
    MakeContext(11);
    std::vector<uint32_t> first;
    In([&](CCharCreateContext& c) {
        for (uint32_t chapter = 1; chapter <= CHAR_CREATE_CHAPTERS; ++chapter)
            for (uint32_t sex = 0; sex < 2; ++sex) {
                c.SetChapter(chapter);
                c.SetSex(sex);
                first.push_back(c.GetCurrentAppearance());
            }
    });
    // Three chapters by two sexes, pushed sex by sex within a chapter. Index 3 is therefore
    // chapter 2, sex 1, which the checks below read as race 3 / 2 = 1 and sex 3 % 2 = 1; the race
    // field is the chapter less one.
    ASSERT_EQ(first.size(), 6u);
    for (uint32_t i = 0; i < first.size(); ++i) {
        const uint32_t word = first[i];
        EXPECT_NE(word, 0u) << i;
        EXPECT_EQ(Field(CHAR_APPEARANCE_RACE, word), i / 2) << i;
        EXPECT_EQ(Field(CHAR_APPEARANCE_SEX, word), i % 2) << i;
        EXPECT_EQ(Field(CHAR_APPEARANCE_PROFESSION, word), 1u) << i;
        // The face field holds a value, not a position in the list of choices, so it is mapped
        // back to a choice before it is held against the count, which the recording services give
        // as four faces.
        EXPECT_LT(CCharCreateContext::ValueToChoice(CHAR_APPEARANCE_FACE, Field(CHAR_APPEARANCE_FACE, word), i / 2,
                                                    i % 2, 1),
                  CCharCreateContext::ChoiceCount(i / 2, i % 2, 1, CHAR_APPEARANCE_FACE))
            << i;
    }
    // The same seed gives the same looks; another seed other looks.
    MakeContext(11);
    // All three walks visit the combinations in the same order, so equal positions in the vectors
    // stand for the same chapter and sex.
    std::vector<uint32_t> again;
    std::vector<uint32_t> other;
    In([&](CCharCreateContext& c) {
        for (uint32_t chapter = 1; chapter <= CHAR_CREATE_CHAPTERS; ++chapter)
            for (uint32_t sex = 0; sex < 2; ++sex) {
                c.SetChapter(chapter);
                c.SetSex(sex);
                again.push_back(c.GetCurrentAppearance());
            }
    });
    EXPECT_EQ(again, first);
    MakeContext(12);
    In([&](CCharCreateContext& c) {
        for (uint32_t chapter = 1; chapter <= CHAR_CREATE_CHAPTERS; ++chapter)
            for (uint32_t sex = 0; sex < 2; ++sex) {
                c.SetChapter(chapter);
                c.SetSex(sex);
                other.push_back(c.GetCurrentAppearance());
            }
    });
    EXPECT_NE(other, first);
}

TEST_F(CrContextTest, SwitchingSexAndBackRestoresEachSexsOwnLooks) {
    MakeContext();
    In([](CCharCreateContext& c) {
        c.SetChapter(1);
        c.SetSex(0);
        // The setter takes an unsigned value, so a negative height travels as its two's complement
        // and comes back as -5 from GetHeight.
        c.SetAppearanceValue(CHAR_APPEARANCE_HEIGHT, uint32_t(-5));
        c.SetAppearanceValue(CHAR_APPEARANCE_FACE, 2);
        const uint32_t male = c.GetCurrentAppearance();
        c.SetSex(1);
        c.SetAppearanceValue(CHAR_APPEARANCE_HEIGHT, 6);
        const uint32_t female = c.GetCurrentAppearance();
        EXPECT_NE(female, male);
        c.SetSex(0);
        EXPECT_EQ(c.GetCurrentAppearance(), male);
        EXPECT_EQ(c.GetHeight(), -5);
        // Reads the other sex's word while sex 0 is still the current one, without switching.
        EXPECT_EQ(c.GetAppearance(1), female);
        c.SetSex(1);
        EXPECT_EQ(c.GetHeight(), 6);
    });
    // Three switches are certain: 0 to 1, back to 0, and to 1 again. Whether the opening SetSex(0)
    // is a change depends on the starting sex, hence at least three.
    EXPECT_GE(Heard(CHAR_CREATE_MSG_SEX), 3u);
}

TEST_F(CrContextTest, TheWordHoldsEachValueToItsField) {
    struct Case {
        uint32_t property;
        uint32_t value;
        uint32_t field;
    };
    // Values too large are clamped, not masked: face 40 must give 31, where keeping the low five
    // bits would give 8. Height is a signed four-bit field from -8 to 7, so -9 clamps to -8,
    // stored as 8, and 30 clamps to 7.
    const Case cases[] = {
        {CHAR_APPEARANCE_HEIGHT, uint32_t(-8), 8},  {CHAR_APPEARANCE_HEIGHT, 7, 7},
        {CHAR_APPEARANCE_HEIGHT, uint32_t(-9), 8},  {CHAR_APPEARANCE_HEIGHT, 30, 7},
        {CHAR_APPEARANCE_FACE, 31, 31},             {CHAR_APPEARANCE_FACE, 40, 31},
        {CHAR_APPEARANCE_HAIR_STYLE, 99, 63},       {CHAR_APPEARANCE_PROFESSION, 10, 10},
        {CHAR_APPEARANCE_PROFESSION, 17, 15},       {CHAR_APPEARANCE_RACE, 5, 3},
        {CHAR_APPEARANCE_SEX, 2, 1},                {CHAR_APPEARANCE_SKIN_COLOR, 1000, 31},
    };
    for (const Case& c : cases) {
        // All other properties start at zero, so any non-zero field found below can only have come
        // from the value under test.
        uint32_t values[CHAR_APPEARANCES] = {};
        values[c.property] = c.value;
        const uint32_t word = CCharCreateContext::EncodeAppearance(values);
        EXPECT_EQ(Field(c.property, word), c.field) << c.property << " " << c.value;
        // Nothing spills into the other fields.
        for (uint32_t p = 0; p < CHAR_APPEARANCES; ++p) {
            if (p != c.property) {
                EXPECT_EQ(Field(p, word), 0u) << c.property << " " << c.value << " into " << p;
            }
        }
    }
}

TEST_F(CrContextTest, TheHeightIsStoredAndReadAcrossItsRange) {
    MakeContext();
    for (int32_t height = CHAR_APPEARANCE_HEIGHT_MIN; height <= CHAR_APPEARANCE_HEIGHT_MAX; ++height) {
        In([=](CCharCreateContext& c) {
            c.SetAppearanceValue(CHAR_APPEARANCE_HEIGHT, uint32_t(height));
            EXPECT_EQ(c.GetHeight(), height);
            // The generic getter extends the sign as well, unlike the raw field: -8 comes back as
            // -8, not as 8.
            EXPECT_EQ(int32_t(c.GetAppearanceValue(CHAR_APPEARANCE_HEIGHT)), height);
        });
    }
    // Setting the value the word holds already is no change.
    s_notices.clear();
    // The loop above ended on CHAR_APPEARANCE_HEIGHT_MAX, so this 7 has to equal that constant for
    // the call to be no change.
    In([](CCharCreateContext& c) { c.SetAppearanceValue(CHAR_APPEARANCE_HEIGHT, 7); });
    EXPECT_EQ(Heard(CHAR_CREATE_MSG_APPEARANCE), 0u);
}

TEST_F(CrContextTest, ChapterChoicesKeepOrResetTheProfession) {
    MakeContext();
    // Profession 7 belongs to chapter 2: it stays there, and chapter 3 asks
    // for profession 1; a profession of every chapter becomes 1 as well.
    In([](CCharCreateContext& c) {
        c.SetChapter(2);
        c.OnProfessionConfirmed(7);
        c.SetChapter(2);
    });
    ASSERT_GE(s_sent.size(), 2u);
    EXPECT_EQ(s_sent.front(), (Sent{'p', 2, 1}));
    // Choosing a chapter sends colours along with the profession, so the profession requests are
    // picked out before they are counted.
    std::vector<Sent> professions;
    for (const Sent& s : s_sent)
        if (s.kind == 'p')
            professions.push_back(s);
    ASSERT_EQ(professions.size(), 2u);
    EXPECT_EQ(professions[1], (Sent{'p', 2, 7}));
    In([](CCharCreateContext& c) {
        c.OnProfessionConfirmed(7);
        c.SetChapter(3);
        c.OnProfessionConfirmed(1);
    });
    EXPECT_EQ(s_sent.back().kind, 'c');
    professions.clear();
    for (const Sent& s : s_sent)
        if (s.kind == 'p')
            professions.push_back(s);
    EXPECT_EQ(professions.back(), (Sent{'p', 3, 1}));
    In([](CCharCreateContext& c) {
        c.OnProfessionConfirmed(4);
        c.SetChapter(1);
        // Being allowed is not enough to be kept: 4 is allowed in chapter 1, yet the request
        // checked below asks for 1.
        EXPECT_TRUE(c.IsProfessionAllowed(4));
        EXPECT_FALSE(c.IsProfessionAllowed(9));
    });
    // The profession goes first and seven more requests follow it, which puts it eighth from the
    // end. A change in how many requests accompany a chapter moves this index.
    EXPECT_EQ(s_sent[s_sent.size() - 8], (Sent{'p', 1, 1}));
    // A PvP character's profession goes with chapter 0.
    MakeContext(7, true);
    In([](CCharCreateContext& c) { c.SetChapter(2); });
    EXPECT_EQ(s_sent.front(), (Sent{'p', 0, 1}));
}

TEST_F(CrContextTest, ProfessionsWaitFiftyMillisecondsAndForTheAnswer) {
    MakeContext();
    In([](CCharCreateContext& c) { c.SetChapter(1); });
    ASSERT_FALSE(s_sent.empty());
    s_sent.clear();
    // In flight: the next choice waits for the answer.
    In([](CCharCreateContext& c) {
        c.RequestProfession(3);
        EXPECT_TRUE(c.IsRequestPending());
    });
    EXPECT_TRUE(s_sent.empty());
    In([](CCharCreateContext& c) { c.OnProfessionConfirmed(1); });
    // The deferral was made now: 49 ms later it still waits, at 50 it goes,
    // and nothing else goes in that tick.
    Wait(49);
    Tick();
    EXPECT_TRUE(s_sent.empty());
    Wait(1);
    Tick();
    ASSERT_FALSE(s_sent.empty());
    EXPECT_EQ(s_sent.front(), (Sent{'p', 1, 3}));
    In([](CCharCreateContext& c) { c.OnProfessionConfirmed(3); });
    // Two choices within 50 ms of the last request: the second waits.
    s_sent.clear();
    // Longer than the 50 ms spacing, so the request for 5 goes at once and starts a fresh
    // interval.
    Wait(100);
    In([](CCharCreateContext& c) { c.RequestProfession(5); });
    In([](CCharCreateContext& c) { c.OnProfessionConfirmed(5); });
    Wait(10);
    In([](CCharCreateContext& c) { c.RequestProfession(6); });
    const size_t afterFirst = s_sent.size();
    // Counted from the request for 5, profession 6 was chosen at 10 ms. This tick falls at 49 ms
    // and must send nothing; the next falls at 60 ms, which is also 50 ms after the choice was
    // deferred.
    Wait(39);
    Tick();
    EXPECT_EQ(s_sent.size(), afterFirst);
    Wait(11);
    Tick();
    EXPECT_GT(s_sent.size(), afterFirst);
    EXPECT_EQ(s_sent[afterFirst], (Sent{'p', 1, 6}));
}

TEST_F(CrContextTest, FiveColourChangesWithinHalfASecondSendOneRequestAfterTheLast) {
    MakeContext();
    Wait(1000);
    In([](CCharCreateContext& c) {
        c.SetSlotColor(1, 20);   // nothing in flight for long: goes at once
        EXPECT_TRUE(c.IsSlotBusy(1));
    });
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (Sent{'c', 2, 20}));
    // Item 40 is placed in equip slot 2, the one behind colour slot 1, so its arrival counts as
    // the answer to the request just sent.
    s_itemSlot[40] = 2;
    In([](CCharCreateContext& c) { c.OnItemAdded(40); });
    EXPECT_EQ(Heard(CHAR_CREATE_MSG_SLOT_ITEM), 1u);
    s_sent.clear();
    // The changes fall 90, 180, 270, 360 and 450 ms after the first request, and each one restarts
    // the wait. The tick 498 ms after the last is 948 ms after that request and still sends
    // nothing; at 500 ms only the final colour, 25, goes.
    for (uint32_t color : {21u, 22u, 23u, 24u, 25u}) {
        Wait(90);
        In([=](CCharCreateContext& c) {
            c.SetSlotColor(1, color);
            c.Tick();
        });
    }
    EXPECT_TRUE(s_sent.empty());
    Wait(498);
    Tick();
    EXPECT_TRUE(s_sent.empty());
    Wait(2);
    Tick();
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (Sent{'c', 2, 25}));
    // One slot per tick, and only once the answer came.
    In([](CCharCreateContext& c) { c.OnItemAdded(40); });
    Wait(600);
    In([](CCharCreateContext& c) {
        c.SetSlotColor(2, 26);   // goes
        c.SetSlotColor(0, 26);   // waits for its answer
    });
    const size_t before = s_sent.size();
    // Colour slot 2 maps to equip slot 3 and colour slot 0 to equip slot 4. Item 42 therefore
    // answers the request in flight, and the waiting one goes out as {4, 26}.
    s_itemSlot[42] = 3;
    In([](CCharCreateContext& c) { c.OnItemAdded(42); });
    Wait(600);
    Tick();
    Tick();
    ASSERT_EQ(s_sent.size(), before + 1);
    EXPECT_EQ(s_sent.back(), (Sent{'c', 4, 26}));
}

TEST_F(CrContextTest, APvpCharacterSendsNoColourForAnEmptySlot) {
    MakeContext(7, true);
    Wait(1000);
    In([](CCharCreateContext& c) {
        // The colour is remembered but not queued: the slot is not busy, and a tick a full second
        // later still sends nothing.
        c.SetSlotColor(3, 30);
        EXPECT_FALSE(c.IsSlotBusy(3));
        EXPECT_EQ(c.GetSlotColor(3), 30u);
    });
    Wait(1000);
    Tick();
    EXPECT_TRUE(s_sent.empty());
    // With an item shown in the slot it goes.
    s_itemSlot[41] = 6;
    In([](CCharCreateContext& c) {
        c.OnItemAdded(41);
        c.SetSlotColor(3, 31);
    });
    // Exactly one request: the item's arrival does not send the remembered 30, only the new choice
    // of 31 goes.
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (Sent{'c', 6, 31}));
}

TEST_F(CrContextTest, CreatingNeedsAValidNameAndNothingWaiting) {
    MakeContext();
    In([](CCharCreateContext& c) {
        EXPECT_FALSE(c.CanCreate());
        c.SetNameValid(true);
        EXPECT_TRUE(c.CanCreate());
        c.SetChapter(1);   // a request in flight
        EXPECT_FALSE(c.CanCreate());
        c.OnProfessionConfirmed(1);
        EXPECT_TRUE(c.CanCreate());
        c.SetCreating();
        c.RequestProfession(2);   // waits for ever once the character exists
        EXPECT_FALSE(c.CanCreate());
    });
    // One notice for each change of the answer: true with the valid name, false with the request
    // in flight, true once confirmed, false when creating starts.
    EXPECT_EQ(Heard(CHAR_CREATE_MSG_CAN_CREATE), 4u);
    s_sent.clear();
    // Longer than both the 50 ms and the 500 ms throttle, so elapsed time cannot be what holds the
    // request back.
    Wait(1000);
    Tick();
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CrContextTest, StatesBroadcastOnceEachAndPvpIsAPreference) {
    MakeContext();
    In([](CCharCreateContext& c) {
        EXPECT_EQ(c.GetState(), CREATE_STATE_CHAPTER);
        c.SetState(CREATE_STATE_NAME);
        c.SetState(CREATE_STATE_NAME);
        c.SetState(CREATE_STATE_PROFESSION);
        c.SetPvp();
        EXPECT_TRUE(c.IsPvp());
        EXPECT_EQ(c.GetState(), CREATE_STATE_CHAPTER);
    });
    // The repeated NAME is silent, so the three are NAME, PROFESSION and the return to CHAPTER
    // that SetPvp makes. MakeContext clears the notices of its own setup, which keeps them out of
    // both counts.
    EXPECT_EQ(Heard(CHAR_CREATE_MSG_STATE), 3u);
    EXPECT_EQ(Heard(CHAR_CREATE_MSG_FLAGS), 1u);
}

}  // namespace
}  // namespace crtest
