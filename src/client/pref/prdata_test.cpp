#include "client/pref/pref.h"

#include "client/pref/pref_test_util.h"

#include <map>

namespace preftest {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rec {
    Bytes b;
    Rec& U8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Rec& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Rec& Raw(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // A section of the current form: tag, u16 length, body.
    Rec& Section(char tag, const Bytes& body) { return U8(uint8_t(tag)).U16(uint32_t(body.size())).Raw(body); }
};

// The sections of a current record by tag.
std::map<char, Bytes> Sections(const Bytes& record) {
    std::map<char, Bytes> out;
    size_t pos = 2;
    while (pos + 3 <= record.size()) {
        char tag = char(record[pos]);
        size_t length = record[pos + 1] | record[pos + 2] << 8;
        out[tag] = Bytes(record.begin() + pos + 3, record.begin() + pos + 3 + length);
        pos += 3 + length;
    }
    EXPECT_EQ(pos, record.size());
    return out;
}

// Presence or value bits: n bytes with the keys set.
Bytes BitSetOf(uint32_t n, std::initializer_list<uint32_t> keys) {
    Bytes set(n, 0);
    for (uint32_t key : keys)
        set[key / 8] |= uint8_t(1u << (key % 8));
    return set;
}

void Window(uint32_t pref, uint32_t flags, float m1, float m2, float m3, float m4) {
    PrefWindow window = {flags, m1, m2, m3, m4};
    PrefSetWindow(pref, &window);
}

PrefWindow GetWindow(uint32_t pref) {
    PrefWindow window;
    PrefGetWindow(pref, &window);
    return window;
}

// The entry of a window key in a 'w' section body.
Bytes EntryOf(const Bytes& w, uint32_t wanted) {
    uint32_t n = w[0];
    size_t pos = 1 + n;
    for (uint32_t key = 0; key < 8 * n; ++key) {
        if (!(w[1 + key / 8] & (1u << (key % 8))))
            continue;
        uint8_t form = w[pos];
        size_t size = 1 + (form & 0x20 ? 2 : 4) + (form & 0x40 ? 2 : 4);
        if (key == wanted)
            return Bytes(w.begin() + pos, w.begin() + pos + size);
        pos += size;
    }
    return {};
}

// Everything of a location that a record carries, to compare.
struct Snapshot {
    std::vector<uint32_t> flags, values, keys;
    std::vector<std::u16string> strings;
    std::vector<std::vector<float>> windows;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(uint32_t location) {
    Snapshot s;
    const PrefFlagInfo* flag;
    for (uint32_t pref = 0; PrefNextFlag(location, &pref, &flag); ++pref)
        s.flags.push_back(PrefGetFlag(pref) != 0);
    const PrefValueInfo* value;
    for (uint32_t pref = 0; PrefNextValue(location, &pref, &value); ++pref)
        s.values.push_back(PrefGetValue(pref));
    const PrefStringInfo* string;
    for (uint32_t pref = 0; PrefNextString(location, &pref, &string); ++pref)
        s.strings.push_back(PrefGetString(pref));
    const PrefWindowInfo* window;
    for (uint32_t pref = 0; PrefNextWindow(location, &pref, &window); ++pref) {
        // Record bit 1 is never stored.
        PrefWindow w = GetWindow(pref);
        s.windows.push_back({float(w.flags & ~2u), w.m1, w.m2, w.m3, w.m4});
    }
    if (location == PREF_LOCATION_ACCT)
        s.keys.assign(PrefGetKeyMap(), PrefGetKeyMap() + PREF_KEYS);
    return s;
}

class PrefRecord : public PrefTest {
protected:
    Bytes SendNow(uint32_t location) {
        Do([location] { PrefSendServerRecord(location); });
        auto& sent = location == PREF_LOCATION_ACCT ? W().account : W().character;
        EXPECT_FALSE(sent.empty());
        return sent.empty() ? Bytes() : sent.back();
    }
    void Receive(uint32_t location, const Bytes& record) {
        Do([&] {
            if (location == PREF_LOCATION_ACCT)
                PrefReceiveAccount(uint32_t(record.size()), record.data());
            else
                PrefReceiveCharacter(uint32_t(record.size()), record.data());
        });
    }
    void LogOut() {
        Do([] { PrefResetServerPrefs(); });
    }
};

// --- Round trips -------------------------------------------------------------

// Every section, with the window anchors in each combination and both
// window forms; the record bit 1 is never stored, so the windows here keep
// it clear.
TEST_F(PrefRecord, AccountRoundTripOfEverySection) {
    Load();
    Do([] {
        for (uint32_t pref : {0u, 4u, 17u, 25u, 92u})
            PrefSetFlag(pref, 1);
        PrefSetFlag(23, 0);
        uint32_t keys[PREF_KEYS];
        for (uint32_t i = 0; i < PREF_KEYS; ++i)
            keys[i] = PrefGetKeyMap()[i];
        keys[0] = 150;
        keys[116] = 297;
        PrefSetKeyMap(PREF_KEYS, keys);
        PrefSetString(PREF_STRING_SLOT_ORDER, u"3,1,2");
        PrefSetValue(0, 0);          // mapped: code 1
        PrefSetValue(17, 3);         // mapped: code 7
        PrefSetValue(16, 1);
        PrefSetValue(3, 7);          // 4 bits
        PrefSetValue(4, 8);          // 8 bits
        PrefSetValue(5, 300);        // 16 bits
        PrefSetValue(29, 0xFFFFFFFF);   // 32 bits
        PrefSetValue(40, 2);
        Window(0, 0x01 | 0x04 | 0x08, -126, 10, 128, 264);    // short forms
        Window(1, 0x10 | 0x20, 127, 400, 0, 300);            // long forms
        Window(2, 0x01, 5, 6, 300, 9);                      // no anchor bits
        Window(60, 0x04 | 0x20, -4000, 20000, 1000, 10);
    });
    Snapshot before = Take(PREF_LOCATION_ACCT);
    Bytes record = SendNow(PREF_LOCATION_ACCT);
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[0] | record[1] << 8, 8);
    auto sections = Sections(record);
    EXPECT_EQ(sections.size(), 5u);
    // Only the two changed key actions are written.
    EXPECT_EQ(sections['K'], (Bytes{2, 0, 0, 0, 150, 0, 116, 0, 0x29, 0x01}));

    LogOut();
    EXPECT_NE(Take(PREF_LOCATION_ACCT), before);
    Receive(PREF_LOCATION_ACCT, record);
    EXPECT_EQ(Take(PREF_LOCATION_ACCT), before);
    EXPECT_EQ(PrefGetValue(0), 0u);
    EXPECT_EQ(PrefGetValue(17), 3u);
    // Decoding marks nothing dirty: nothing goes back to the server.
    size_t sent = W().account.size();
    Turn(60000);
    EXPECT_EQ(W().account.size(), sent);
}

TEST_F(PrefRecord, CharacterRoundTripOfEverySection) {
    Load();
    Do([] {
        PrefSetFlag(11, 0);
        PrefSetFlag(49, 1);
        Window(PREF_WINDOW_CHARACTER, 0x08, 3, 4, 5, 6);
    });
    Snapshot before = Take(PREF_LOCATION_CHAR);
    Bytes record = SendNow(PREF_LOCATION_CHAR);
    EXPECT_EQ(record[0] | record[1] << 8, 5);
    auto sections = Sections(record);
    EXPECT_EQ(sections.count('K'), 0u);
    EXPECT_EQ(sections['s'], Bytes{});
    EXPECT_EQ(sections['v'], Bytes{0});
    LogOut();
    Receive(PREF_LOCATION_CHAR, record);
    EXPECT_EQ(Take(PREF_LOCATION_CHAR), before);

    // The character window arrives hidden, whatever it was before.
    Do([] { Window(PREF_WINDOW_CHARACTER, 0x09, 3, 4, 5, 6); });
    record = SendNow(PREF_LOCATION_CHAR);
    W().msgs.clear();
    Receive(PREF_LOCATION_CHAR, record);
    EXPECT_TRUE(PrefIsWindowVisible(PREF_WINDOW_CHARACTER));
    ASSERT_EQ(W().msgs.size(), 2u);
    EXPECT_EQ(W().msgs[0].value, 0x08u);
}

TEST_F(PrefRecord, WindowFormsAndValueSizes) {
    Load();
    const struct {
        float m1, m3;
        uint8_t form;
        size_t entryBytes;
    } cases[] = {
        {-126, 128, 0x20 | 0x40 | 0x02, 5},   // x -126, width 254: short
        {127, 128, 0x40 | 0x02, 7},            // x 127: long
        {0, 255, 0x40 | 0x02, 7},              // width 255: long
    };
    for (const auto& c : cases) {
        Do([&] { Window(0, 0x04, c.m1, 0, c.m3, 0); });
        Bytes entry = EntryOf(Sections(SendNow(PREF_LOCATION_ACCT))['w'], 0x31);
        ASSERT_EQ(entry.size(), c.entryBytes);
        EXPECT_EQ(entry[0], c.form);
    }
    // A value of 8 takes size code 1, 7 code 0; the stream starts with the
    // lowest key present (0x18, SkillListFilterRarity, code 2).
    Do([] { PrefSetValue(16, 1); });
    Bytes v = Sections(SendNow(PREF_LOCATION_ACCT))['v'];
    ASSERT_GE(v.size(), 10u);
    EXPECT_EQ(v[9] & 0x3F, 0x04);   // code 0, then 1 in 4 bits
    Do([] { PrefSetValue(16, 0); });
    v = Sections(SendNow(PREF_LOCATION_ACCT))['v'];
    EXPECT_EQ(v[9] & 0x3F, 0x00);
}

// --- Decoding rules ----------------------------------------------------------

TEST_F(PrefRecord, OnlyFlagsLeaveTheRestAlone) {
    Load();
    Rec r;
    // Flag 0 (key 0x48) on; key 0x24 is a character flag: skipped.
    r.U16(8).Section('f', [] {
        Bytes body{16};
        Bytes p = BitSetOf(16, {0x48, 0x24});
        body.insert(body.end(), p.begin(), p.end());
        body.insert(body.end(), p.begin(), p.end());
        return body;
    }());
    Do([] { PrefSetFlag(11, 0); });
    Snapshot before = Take(PREF_LOCATION_ACCT);
    Receive(PREF_LOCATION_ACCT, r.b);
    Snapshot after = Take(PREF_LOCATION_ACCT);
    EXPECT_EQ(PrefGetFlag(0), 1u);
    EXPECT_EQ(PrefGetFlag(11), 0u);
    after.flags = before.flags;
    EXPECT_EQ(after, before);
}

TEST_F(PrefRecord, RecordsThatAreIgnored) {
    Load();
    Snapshot before = Take(PREF_LOCATION_ACCT);
    Bytes flagsOn = Rec().U16(8).Section('f', {2, 0xFF, 0xFF, 0xFF, 0xFF}).b;
    for (uint32_t version : {9u, 0u}) {
        Bytes record = flagsOn;
        record[0] = uint8_t(version);
        Receive(PREF_LOCATION_ACCT, record);
        EXPECT_EQ(Take(PREF_LOCATION_ACCT), before) << version;
    }
    Receive(PREF_LOCATION_ACCT, Bytes{8});
    Do([] { PrefReceiveAccount(0, nullptr); });
    EXPECT_EQ(Take(PREF_LOCATION_ACCT), before);
    Do([] { EXPECT_ASSERT(PrefReceiveAccount(0, ""), "bytes || !data"); });
    Snapshot character = Take(PREF_LOCATION_CHAR);
    for (uint32_t version : {0u, 1u, 6u})
        Receive(PREF_LOCATION_CHAR, Rec().U16(version).U8(7).b);
    EXPECT_EQ(Take(PREF_LOCATION_CHAR), character);
}

TEST_F(PrefRecord, ADamagedRecordKeepsWhatCameBefore) {
    Load();
    Bytes v = {8};
    Bytes p = BitSetOf(8, {0x21});   // Vote
    v.insert(v.end(), p.begin(), p.end());
    v.push_back(0x3);                // size code 3 and no 32 bits after it
    Rec r;
    // The stream runs over the rest of the record: the 'v' section is last.
    r.U16(8).Section('f', {2, 0, 0, 0, 0}).Section('s', {2, 'a', 0, 0, 0}).Section('v', v);
    Receive(PREF_LOCATION_ACCT, r.b);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"a");
    EXPECT_EQ(PrefGetValue(29), 0u);
    // An unknown section is skipped by its length; a truncated header stops.
    Rec unknown;
    unknown.U16(8).Section('z', {1, 2, 3}).Section('s', {3, 'x', 0, 'y', 0, 'z', 0}).U8('s').U8(4);
    Receive(PREF_LOCATION_ACCT, unknown.b);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"xyz");   // no terminator: cut at L
}

TEST_F(PrefRecord, KeyMapEntriesAddToTheDefaults) {
    Load();
    Receive(PREF_LOCATION_ACCT, Rec().U16(8).Section('K', {1, 0, 3, 0, 150, 0}).b);
    EXPECT_EQ(PrefGetKeyMap()[3], 150u);
    LogOut();
    EXPECT_EQ(PrefGetKeyMap()[3], 1003u);
    // Pairs past an action beyond the map stop the record.
    Receive(PREF_LOCATION_ACCT, Rec().U16(8).Section('K', {2, 0, 200, 0, 9, 0, 4, 0, 9, 0})
                                    .Section('s', {2, 'a', 0, 0, 0}).b);
    EXPECT_EQ(PrefGetKeyMap()[4], 1004u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"");
    // Character data carries no key map.
    Receive(PREF_LOCATION_CHAR, Rec().U16(5).Section('K', {1, 0, 3, 0, 9, 0}).b);
    EXPECT_EQ(PrefGetKeyMap()[3], 1003u);
}

// A stored entry no key may hold does nothing; a list that does not match
// its count gives the default map.
TEST_F(PrefRecord, KeyMapEntriesOutsideTheActionsAndListsOfTheWrongLengthAreNotTaken) {
    Load();
    const struct {
        uint32_t key, code, expected;
    } entries[] = {
        {3, 3, 3}, {4, 116, 116}, {5, 128, 128}, {6, 297, 297}, {7, 298, 7}, {8, 127, 8}, {9, 12, 9}, {10, 0xFFFF, 10},
    };
    std::vector<uint8_t> pairs;
    for (const auto& e : entries)
        for (uint32_t v : {e.key, e.code})
            pairs.insert(pairs.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
    std::vector<uint8_t> section{uint8_t(std::size(entries)), 0};
    section.insert(section.end(), pairs.begin(), pairs.end());
    Receive(PREF_LOCATION_ACCT, Rec().U16(8).Section('K', section).b);
    for (const auto& e : entries)
        EXPECT_EQ(PrefGetKeyMap()[e.key], e.expected) << e.key << " -> " << e.code;
    // More entries than keys, or fewer than the count says: the defaults.
    Receive(PREF_LOCATION_ACCT, Rec().U16(8).Section('K', {200, 0, 3, 0, 150, 0}).b);
    EXPECT_EQ(PrefGetKeyMap()[3], 1003u);
    EXPECT_EQ(PrefGetKeyMap()[5], 1005u);
    Receive(PREF_LOCATION_ACCT, Rec().U16(8).Section('K', {1, 0, 3, 0, 150, 0}).b);
    Receive(PREF_LOCATION_ACCT, Rec().U16(8).Section('K', {3, 0, 4, 0, 150, 0}).b);
    EXPECT_EQ(PrefGetKeyMap()[3], 1003u);
    EXPECT_EQ(PrefGetKeyMap()[4], 1004u);
}

// --- Sizes -------------------------------------------------------------------

TEST_F(PrefRecord, TheLargestAccountRecordFitsTheAccountData) {
    Load();
    std::u16string longest(255, u'\x4E2D');
    Do([&] {
        const PrefFlagInfo* flag;
        for (uint32_t pref = 0; PrefNextFlag(PREF_LOCATION_ACCT, &pref, &flag); ++pref)
            PrefSetFlag(pref, 1);
        uint32_t keys[PREF_KEYS];
        // Every key bound to an action, so that every entry is written.
        for (uint32_t i = 0; i < PREF_KEYS; ++i)
            keys[i] = PREF_KEY_ACTION_FIRST + i;
        PrefSetKeyMap(PREF_KEYS, keys);
        PrefSetString(PREF_STRING_SLOT_ORDER, longest.c_str());
        for (uint32_t pref : {3u, 4u, 5u, 6u, 29u})
            PrefSetValue(pref, 0xFFFFFFFF);
        PrefSetValue(17, 3);
        PrefSetValue(40, 2);
        const PrefWindowInfo* row;
        for (uint32_t pref = 0; PrefNextWindow(PREF_LOCATION_ACCT, &pref, &row); ++pref)
            Window(pref, 0x01, -30000, -30000, 30000, 30000);   // long forms
    });
    Snapshot before = Take(PREF_LOCATION_ACCT);
    Bytes record = SendNow(PREF_LOCATION_ACCT);
    EXPECT_LE(record.size(), 2048u);
    EXPECT_GT(record.size(), 1900u);
    // The string is stored with 254 characters, L = 255 fitting its byte.
    EXPECT_EQ(Sections(record)['s'][0], 255);
    LogOut();
    Receive(PREF_LOCATION_ACCT, record);
    before.strings[0].resize(254);
    EXPECT_EQ(Take(PREF_LOCATION_ACCT), before);
}

// --- Upgrades ----------------------------------------------------------------

TEST_F(PrefRecord, AccountUpgradesFromEachOlderVersion) {
    Load();
    // Version 1: 'f' one u16 of flag bits (bit 6 inverted), 'k' byte pairs.
    // Keys 3 (flag 23), 4 (flag 47), 5 (flag 22), 6 (flag 48, a character
    // flag: skipped).
    Receive(PREF_LOCATION_ACCT, Rec().U16(1).U8('f').U16(0x28).U8('k').U8(1).U8(2).U8(177).b);
    EXPECT_EQ(PrefGetFlag(23), 1u);
    EXPECT_EQ(PrefGetFlag(47), 0u);
    EXPECT_EQ(PrefGetFlag(22), 1u);
    EXPECT_EQ(PrefGetKeyMap()[2], 177u);
    LogOut();

    // Version 2: 'f' {u16 presence, u16 values}.
    Receive(PREF_LOCATION_ACCT, Rec().U16(2).U8('f').U16(0x0220).U16(0x0220).U8('k').U8(0).b);
    EXPECT_EQ(PrefGetFlag(21), 1u);   // key 9
    EXPECT_EQ(PrefGetFlag(22), 1u);   // key 5
    LogOut();

    // Version 3: no lengths; the windows 44 to 72 lose their visible bit.
    // Window 46 has key 0x18, window 0 key 0x31.
    Bytes presence = BitSetOf(16, {0x18, 0x31});
    Rec v3;
    v3.U16(3).U8('f').U8(2).U16(0x0008).U16(0x0008).U8('s').U8(2).U16('q').U16(0).U8('w').U8(16).Raw(presence);
    v3.U8(0x01 | 0x02 | 0x60).U8(5).U8(10).U8(6).U8(20);   // window 46: visible, bit 2, short
    v3.U8(0x01 | 0x60).U8(1).U8(2).U8(3).U8(4);            // window 0
    v3.U8('k').U8(0);
    Receive(PREF_LOCATION_ACCT, v3.b);
    EXPECT_EQ(PrefGetFlag(23), 1u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"q");
    EXPECT_EQ(GetWindow(46).flags, 0x04u);
    EXPECT_EQ(GetWindow(46).m3, 15.0f);
    EXPECT_EQ(GetWindow(0).flags, 0x01u);
    LogOut();

    // Versions 4 to 7 are the current form; each returns its own windows to
    // their defaults once the whole record was read.
    const struct {
        uint32_t version;
        uint32_t window;
    } resets[] = {{4, 18}, {4, 56}, {5, 7}, {6, 73}, {7, 55}};
    for (const auto& c : resets) {
        Do([&] { Window(c.window, 0x04, 1, 2, 3, 4); });
        Bytes record = Rec().U16(c.version).Section('f', {2, 0, 0, 0, 0}).b;
        Receive(PREF_LOCATION_ACCT, record);
        EXPECT_TRUE(PrefIsWindowDefault(c.window)) << c.version;
        // A record that stops early resets nothing.
        Do([&] { Window(c.window, 0x04, 1, 2, 3, 4); });
        record.push_back('s');
        Receive(PREF_LOCATION_ACCT, record);
        EXPECT_FALSE(PrefIsWindowDefault(c.window)) << c.version;
        LogOut();
    }
    // An unknown section in an old record drops the whole record.
    Receive(PREF_LOCATION_ACCT, Rec().U16(2).U8('k').U8(1).U8(2).U8(77).U8('x').b);
    EXPECT_EQ(PrefGetKeyMap()[2], 1002u);
}

TEST_F(PrefRecord, CharacterUpgradesFromEachOlderVersion) {
    Load();
    // Version 2: option bits (bit 0 -> key 3 ... ) and key pairs.
    Do([] {
        PrefSetFlag(13, 0);   // key 0x0A
    });
    Receive(PREF_LOCATION_CHAR, Rec().U16(2).U8(0x07).U8(1).U8(2).b);
    // Keys 3, 4 and 5 are no character flags: nothing changes, but the
    // record is read.
    EXPECT_EQ(PrefGetFlag(13), 0u);
    // Version 3: 'f' u16 bits. Key 0x0A is flag 13, 0x0B flag 14.
    Receive(PREF_LOCATION_CHAR, Rec().U16(3).U8('f').U16(0x0400).U8('k').U8(0).b);
    EXPECT_EQ(PrefGetFlag(13), 1u);
    // Version 4: 'f' {presence, values}; 'k' and 'w' dropped.
    Rec v4;
    v4.U16(4).U8('f').U16(0x0C00).U16(0x0400).U8('k').U8(1).U8(1).U8(2);
    v4.U8('w').U8(1).U8(0x5E).U8(0x61).U8(1).U8(2).U8(3).U8(4);
    Receive(PREF_LOCATION_CHAR, v4.b);
    EXPECT_EQ(PrefGetFlag(13), 1u);
    EXPECT_EQ(PrefGetFlag(14), 0u);
    EXPECT_FALSE(PrefIsWindowVisible(PREF_WINDOW_CHARACTER));
    // A truncated window entry drops the whole version-4 record.
    Rec bad;
    bad.U16(4).U8('f').U16(0x0C00).U16(0x0C00).U8('w').U8(1).U8(0x5E).U8(0x01);
    Receive(PREF_LOCATION_CHAR, bad.b);
    EXPECT_EQ(PrefGetFlag(14), 0u);
}

}  // namespace
}  // namespace preftest
