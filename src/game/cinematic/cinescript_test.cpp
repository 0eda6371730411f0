// The script parser on the writer's scripts: every defined kind with its
// header, tags present or not, position tokens, strings, angles, groups,
// and scripts that break off (truncations, kinds without a definition,
// scripts past the size bound) keeping what was read before.
#include "game/cinematic/cinescript.h"

#include "game/cinematic/cinescript_testing.h"
#include "testing/zv_test.h"

#include <cmath>

namespace {

// A slope of x + y instead of flat ground, so that a height taken from here can be told from 0 and
// from either coordinate alone.
float Ground(float x, float y) { return x + y; }

// Returns the data whether or not the parse succeeded, so a test can look at what was kept before
// a break; ok may stay null.
CineScriptData Parse(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
    CineScriptData data;
    const bool parsed = CinematicScriptParse(bytes.data(), uint32_t(bytes.size()), Ground, &data);
    if (ok)
        *ok = parsed;
    return data;
}

TEST(CineScript, EveryDefinedKindReadsBackItsHeaderWithAndWithoutTags) {
    for (bool tags : {true, false}) {
        SCOPED_TRACE(tags ? "tags" : "no tags");
        CineScriptWriter writer(tags);
        std::vector<uint32_t> kinds;
        for (uint32_t kind = 0; kind < CINE_STATEMENT_KINDS; ++kind) {
            // The two position kinds fill data.positions and not data.events, so writing them here
            // would break the one-to-one match between kinds and events below.
            if (!CinematicStatementGetDef(kind) || kind == CINE_KIND_POSITION_XY || kind == CINE_KIND_POSITION_XYZ)
                continue;
            kinds.push_back(kind);
            // Group, time and tag follow from the kind, so a misplaced read shows up: kind 10 gets
            // group 1, 1510 ms and tag 11. An empty string argument suits either sort of field,
            // since its number is 0 and its text writes just a terminator.
            writer.Event(kind, kind % 3, 1500 + kind, {u"", u"", u""}, kind + 1);
        }
        bool ok = false;
        const CineScriptData data = Parse(writer.Bytes(), &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(data.events.size(), kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) {
            const CineEvent& e = data.events[i];
            EXPECT_EQ(e.kind, kinds[i]);
            EXPECT_EQ(e.group, kinds[i] % 3);
            EXPECT_FLOAT_EQ(e.time, float(1500 + kinds[i]) / 1000.0f);
            EXPECT_EQ(e.tag, tags ? kinds[i] + 1 : 0u);
        }
        // Groups 0 to 2 interleave: each spans from its first event to its last.
        ASSERT_EQ(data.groups.size(), 3u);
        EXPECT_EQ(data.groups[0].first, 3u);   // kind 12, after kinds 1, 10 and 11
        EXPECT_EQ(data.groups[1].first, 0u);
    }
    EXPECT_EQ(CinematicStatementGetDef(95), nullptr);
    EXPECT_EQ(CinematicStatementGetDef(0), nullptr);
}

TEST(CineScript, WithoutTagsKind28IsSixBytesAndTheHeaderReadsNoTag) {
    const CineScriptWriter writer(false);
    CineScriptWriter w = writer;
    w.Event(28, 4, 250);
    // One leading byte says whether the script has tags; the statement itself is 1 byte of kind, 1
    // of group and 4 of time, and a tag adds a seventh.
    ASSERT_EQ(w.Bytes().size(), 1u + 6u);
    const CineScriptData data = Parse(w.Bytes());
    ASSERT_EQ(data.events.size(), 1u);
    EXPECT_EQ(data.events[0].group, 4u);
    EXPECT_FLOAT_EQ(data.events[0].time, 0.25f);
    // The groups are indexed by their number, so a lone event in group 4 makes entries 0 to 4.
    EXPECT_EQ(data.groups.size(), 5u);
    CineScriptWriter tagged(true);
    tagged.Event(28, 4, 250, {}, 9);
    EXPECT_EQ(tagged.Bytes().size(), 1u + 7u);
}

TEST(CineScript, FieldsLandInTheirTargetsAsIntegersFloatsAndAngles) {
    CineScriptWriter w;
    // The yaw is expected wrapped by a full turn, -190 + 360 = 170 degrees, while the pitch of -30
    // stays as it is.
    w.Event(23, 1, 0, {300, -190, -30, 0x25})   // distance, yaw, pitch (degrees), mode word
        .Event(25, 1, 0, {60, 0x28})
        .Event(25, 1, 0, {-20, 0})
        .Event(15, 1, 0, {7, 0xDEADBEEF, 80})
        .Event(57, 1, 0, {3, 4, 50})
        .Position(5, -10, 20, -30)
        .GroundPosition(6, 100, 23);
    const CineScriptData data = Parse(w.Bytes());
    ASSERT_EQ(data.events.size(), 5u);
    const CineEvent& angle = data.events[0];
    EXPECT_FLOAT_EQ(CineFloat(angle.a), 300.0f);
    EXPECT_NEAR(CineFloat(angle.b), 170.0f * 3.14159265f / 180.0f, 1e-5);
    EXPECT_NEAR(CineFloat(angle.c), -30.0f * 3.14159265f / 180.0f, 1e-5);
    EXPECT_EQ(angle.d, 0x25u);
    EXPECT_NEAR(CineFloat(data.events[1].a), 3.14159265f / 3.0f, 1e-5);
    EXPECT_EQ(data.events[1].b, 0x28u);
    EXPECT_NEAR(CineFloat(data.events[2].a), -20.0f * 3.14159265f / 180.0f, 1e-5);
    EXPECT_EQ(data.events[3].a, 7u);
    // All 32 bits have to survive, so this field may not pass through a float or a narrower type.
    EXPECT_EQ(data.events[3].b, 0xDEADBEEFu);
    EXPECT_EQ(data.events[3].c, 80u);
    EXPECT_EQ(data.events[4].c, 50u);
    ASSERT_EQ(data.positions.size(), 2u);
    const CinePosition p = data.positions.at(5);
    EXPECT_EQ(p.x, -10.0f);
    EXPECT_EQ(p.y, 20.0f);
    EXPECT_EQ(p.z, -30.0f);
    EXPECT_EQ(data.positions.at(6).z, 123.0f);   // the ground under it
}

TEST(CineScript, StringsJoinTheTableAndAreNamedByTheirFirstUnit) {
    CineScriptWriter w;
    w.Event(34, 1, 0, {u"first", 3}).Event(41, 1, 0, {2, u"", u"third"}).Position(1, 0, 0, 0).Position(1, 5, 5, 5);
    const CineScriptData data = Parse(w.Bytes());
    ASSERT_EQ(data.events.size(), 2u);
    EXPECT_EQ(std::u16string(CinematicScriptString(data, data.events[0].a)), u"first");
    EXPECT_EQ(data.events[0].b, 3u);
    EXPECT_EQ(std::u16string(CinematicScriptString(data, data.events[1].b)), u"");
    EXPECT_EQ(std::u16string(CinematicScriptString(data, data.events[1].c)), u"third");
    EXPECT_EQ(std::u16string(CinematicScriptString(data, 100000)), u"");
    // A token defined again replaces the first.
    EXPECT_EQ(data.positions.at(1).x, 5.0f);
}

TEST(CineScript, EveryTruncationKeepsTheStatementsBeforeTheCut) {
    CineScriptWriter w;
    w.Event(10, 1, 100, {500}).Event(34, 1, 200, {u"words", 2}).Position(3, 1, 2, 3).Event(90, 2, 300, {2}, 7);
    const std::vector<uint8_t>& full = w.Bytes();
    size_t lastEvents = 0;
    // Cuts the script at every length from 0 to 52. The parse succeeds only where a cut falls
    // between statements; at 0 even the tag byte is absent. The 20-byte statement, for example, is
    // 7 of header, 12 for five letters and a terminator, and 1 for the number.
    for (size_t n = 0; n <= full.size(); ++n) {
        bool ok = false;
        const CineScriptData data = Parse(std::vector<uint8_t>(full.begin(), full.begin() + n), &ok);
        // Whole statements: the tag byte, 9, 20, 14 and 8 bytes.
        EXPECT_EQ(ok, n == 1 || n == 10 || n == 30 || n == 44 || n == full.size()) << n;
        EXPECT_GE(data.events.size(), lastEvents) << n;
        lastEvents = data.events.size();
    }
    EXPECT_EQ(lastEvents, 3u);
}

TEST(CineScript, KindsWithoutADefinitionEndTheParseAndEmptyOrOversizedScriptsFail) {
    for (uint8_t kind : {0, 2, 7, 35, 59, 94, 95, 200, 255}) {
        CineScriptWriter w;
        // Without a definition the length of the middle statement is unknown, so the valid event
        // behind it can't be found and only the first is kept.
        w.Event(10, 0, 0, {1}).Raw({kind, 1, 2, 3, 4, 5, 6}).Event(11, 0, 0, {2});
        bool ok = true;
        const CineScriptData data = Parse(w.Bytes(), &ok);
        EXPECT_FALSE(ok) << int(kind);
        EXPECT_EQ(data.events.size(), 1u) << int(kind);
    }
    bool ok = true;
    Parse({}, &ok);
    EXPECT_FALSE(ok);
    // With byte 0 cleared for no tags, any six bytes of 28 make a well-formed kind 28 event, so
    // the empty result below shows that the size is refused before a statement is read.
    std::vector<uint8_t> big(CINE_SCRIPT_MAX_BYTES + 1, 28);
    big[0] = 0;
    const CineScriptData data = Parse(big, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(data.events.empty());
}

TEST(CineScript, AStringWithoutItsTerminatorBreaksOffAndTheTableIsBounded) {
    CineScriptWriter w;
    // The raw statement has its whole seven-byte header, then the unit 'a' and half of another, so
    // it ends inside the string and leaves no event.
    w.Event(34, 1, 0, {u"ok", 1}).Raw({34, 0, 1, 0, 0, 0, 0, 'a', 0, 'b'});
    bool ok = true;
    const CineScriptData data = Parse(w.Bytes(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(data.events.size(), 1u);

    CineScriptData table;
    // With its terminator each copy takes CINE_STRINGS_MAX / 2 + 1 units: the first fits, two
    // together exceed the bound, and the refused one leaves the table's size unchanged.
    std::u16string half(CINE_STRINGS_MAX / 2, u'x');
    uint32_t index = 0;
    EXPECT_TRUE(CinematicScriptAddString(&table, half.c_str(), &index));
    EXPECT_FALSE(CinematicScriptAddString(&table, half.c_str(), &index));
    EXPECT_EQ(table.strings.size(), half.size() + 1);
}

}  // namespace
