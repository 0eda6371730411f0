// Chinese input methods of the input method manager: which one is behind a
// layout, the mode index, the reading from a reading module or from the
// input method's private data, and the Simplified Chinese character rule.
#include "base/os/ime/imechs.h"

#include "base/os/ime/imeimm.h"
#include "base/os/ime/imelayer_fixture.h"
#include "sys/registry/registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace imetest;

// Describes a layout for the fake input method. The revision goes into version[3], the word
// ImeGetImeId reports as versionLow; version[2] keeps its default.
SysFakeLayout Layout(SysHkl layout, const char* file, uint16_t major, uint16_t minor, uint16_t revision = 0) {
    SysFakeLayout l;
    l.layout = layout;
    l.fileName = file;
    l.version[0] = major;
    l.version[1] = minor;
    l.version[3] = revision;
    return l;
}

// ---------------------------------------------------------------------------
// Identification

struct IdCase {
    // Printed with each failed expectation, since the rows share one loop and could not be told
    // apart otherwise.
    const char* what;
    SysFakeLayout layout;
    bool identified;
    // The whole identifier, for example version 4.2 on layout language 0x0404 gives 0x04020404. It
    // is 0 when the layout is not identified.
    uint32_t id;
    // Expected even when identification fails: 0xE00E0804 gives 0x00E = 14 from bits 16..28. The
    // row with layout 0xE0200804 expects 16 instead of 32, because that input method gets a number
    // of its own.
    uint32_t device;
};

// Lets the input method's file act as a reading module. The argument is a copy, so these helpers
// can be nested around Layout within a table row.
SysFakeLayout WithExport(SysFakeLayout l) {
    l.getReadingString = true;
    return l;
}
// Sets the size the version data claims to have; the table tries both sides of the limit, 8192
// accepted and 8193 refused.
SysFakeLayout WithVersionBytes(SysFakeLayout l, uint32_t bytes) {
    l.versionInfoBytes = bytes;
    return l;
}
// Takes the version data away, which must prevent identification even when the file is a reading
// module.
SysFakeLayout WithoutVersion(SysFakeLayout l) {
    l.hasVersion = false;
    return l;
}

TEST(ImeChsId, IdentificationOfLayouts) {
    // The row with minor version 0x0102 guards the packing: 4 << 24 | 0x0102 << 16 is 0x05020000,
    // which would pass for version 5.2 if the minor version were not checked before it is shifted
    // in.
    const IdCase cases[] = {
        {"readable Traditional 4.2", Layout(0xE0080404, "TINTLGNT.IME", 4, 2, 7), true, 0x04020404, 8},
        {"readable Simplified 5.3, name in any case", Layout(0xE00E0804, "mssciPya.ime", 5, 3), true, 0x05030804,
         14},
        {"unsupported version", Layout(0xE00E0804, "PINTLGNT.IME", 4, 0), false, 0, 14},
        {"Traditional version on a Simplified layout", Layout(0xE0010804, "CINTLGNT.IME", 4, 4), false, 0, 1},
        {"not readable without a module", Layout(0xE0200804, "WINABC.IME", 6, 0), false, 0, 16},
        {"a module needs neither", WithExport(Layout(0xE0220804, "unispim5.ime", 9, 9)), true, 0x09090804, 34},
        {"device 5 keeps its number", WithExport(Layout(0xE0050804, "unispim.ime", 6, 0)), true, 0x06000804, 5},
        {"a module but no version data", WithoutVersion(WithExport(Layout(0xE0210804, "pyjj4.ime", 1, 0))), false,
         0, 33},
        {"version data too large", WithVersionBytes(Layout(0xE0080404, "TINTLGNT.IME", 4, 2), 8193), false, 0, 8},
        {"version data at the limit", WithVersionBytes(Layout(0xE0080404, "TINTLGNT.IME", 4, 2), 8192), true,
         0x04020404, 8},
        {"a minor version over 255 is not another major", Layout(0xE0080404, "MSTCIPHA.IME", 4, 0x0102), false, 0,
         8},
        {"Japanese", Layout(0xE0010411, "MSIME.IME", 6, 0), false, 0, 0},
        {"a plain Chinese layout", Layout(0x00000804, nullptr, 0, 0), false, 0, 0},
    };
    // Neighbouring rows use layout 0xE0080404 with different answers, so an answer cached for one
    // row must not survive the unloading and loading before the next.
    for (const IdCase& c : cases) {
        SysFakeInputMethod ime;
        ASSERT_TRUE(ime.InstallLayout(c.layout)) << c.what;
        // ImeGetImeId answers for the thread's active layout, so the layout is activated first.
        // The reading module is loaded before the question too, because having one changes the
        // answer.
        SysImeActivateKeyboardLayout(c.layout.layout, 0);
        ASSERT_TRUE(ImeLoadImm());
        ImeLoadReadingModule(c.layout.layout);
        // Left uninitialised on purpose of the check: id, device and identified are compared after
        // a failed call as well, so ImeGetImeId has to fill them in on both paths.
        ImeIdResult result;
        EXPECT_EQ(ImeGetImeId(&result), c.identified) << c.what;
        EXPECT_EQ(result.identified, c.identified ? 1u : 0u) << c.what;
        EXPECT_EQ(result.id, c.id) << c.what;
        EXPECT_EQ(result.device, c.device) << c.what;
        // The low version word is compared only on success, for example 7 in the first row.
        if (c.identified) {
            EXPECT_EQ(result.versionLow, uint32_t(c.layout.version[3])) << c.what;
        }
        // Undone in reverse order of loading, and before the fake input method goes out of scope
        // at the end of the iteration.
        ImeUnloadReadingModule();
        ImeUnloadImm();
    }
}

// Unloads the input method manager after one successful answer, so that a later success can only
// come from the cache and a failure shows that the cache was not used.
TEST(ImeChsId, TheSameLayoutIsAnsweredFromTheCache) {
    SysFakeInputMethod ime;
    ASSERT_TRUE(ime.InstallLayout(Layout(0xE0080404, "TINTLGNT.IME", 4, 2)));
    ASSERT_TRUE(ime.InstallLayout(Layout(0xE00E0804, "PINTLGNT.IME", 4, 0)));
    SysImeActivateKeyboardLayout(0xE0080404, 0);
    ASSERT_TRUE(ImeLoadImm());
    ImeLoadReadingModule(0xE0080404);
    ImeIdResult result;
    ASSERT_TRUE(ImeGetImeId(&result));
    // Without the input method manager nothing could be identified anew.
    ImeUnloadImm();
    EXPECT_TRUE(ImeGetImeId(&result));
    EXPECT_EQ(result.id, 0x04020404u);
    // The cache holds a single layout: asking about another one replaces the answer, so going back
    // to the first layout finds nothing cached and fails as well.
    SysImeActivateKeyboardLayout(0xE00E0804, 0);
    EXPECT_FALSE(ImeGetImeId(&result));
    SysImeActivateKeyboardLayout(0xE0080404, 0);
    EXPECT_FALSE(ImeGetImeId(&result));
    ImeUnloadReadingModule();
}

// ---------------------------------------------------------------------------
// Sessions

class ImeChs : public ImeLayerSession {
protected:
    // Puts the default hive folders back only if KeyboardMapping replaced them. m_hives itself
    // stays set, which matters to tests that call TearDown and SetUp by hand and then map a
    // keyboard again.
    void TearDown() override {
        if (!m_hives.empty())
            SysRegSetHiveFolders(nullptr, nullptr);
        ImeLayerSession::TearDown();
    }

    void StartChinese(const SysFakeLayout& layout) {
        Start(layout);
        Drain();   // the layout change reaches the layer as the queue is read
    }

    // The private notification as the window procedure would filter it.
    uint32_t Notify(uint32_t value, Out* reading) {
        // The last field, data, starts at 0. ImeFilterMessage may attach a record there, which
        // ImeTranslateMessage then turns into the input record, so the two calls must keep this
        // order.
        ImeMsgRecord m = {window, SYS_WM_IME_NOTIFY, SYS_IMN_PRIVATE, value, 0};
        const uint32_t handled = ImeFilterMessage(&m);
        ImeInputRecord r = {};
        *reading = {};
        // Without an attached record the output keeps type 0, which is how the tests recognise
        // that no reading came.
        if (ImeTranslateMessage(&m, &r))
            *reading = Decode(r);
        else
            EXPECT_EQ(m.data, 0u);
        return handled;
    }

    // Stores a keyboard mapping for the current user. The first call sends both registry hives to
    // a temporary folder, so the test neither depends on the real settings nor changes them.
    void KeyboardMapping(const char16_t* key, uint32_t value) {
        if (m_hives.empty()) {
            m_hives = ZvTestTempDir();
            SysRegSetHiveFolders((m_hives + "/user").c_str(), (m_hives + "/machine").c_str());
        }
        SysKey* k = nullptr;
        ASSERT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, key, SYS_KEY_ALL_ACCESS, &k, nullptr), SYS_REG_SUCCESS);
        ASSERT_EQ(SysRegSetValueEx(k, u"keyboard mapping", SYS_REG_DWORD, &value, 4), SYS_REG_SUCCESS);
        SysRegCloseKey(k);
    }

    // Root of the temporary hives; empty means the default hive folders are in use.
    std::string m_hives;
};

// The index sits in the upper half of the status word, above the state bit: index 3 gives
// 0x00030001. The same device bits can mean different indices per language, as 0xE020 gives 4 for
// Simplified and 11 for Traditional, and an unknown input method gives 0.
TEST_F(ImeChs, TheStatusWordCarriesTheModeIndex) {
    struct Case {
        SysFakeLayout layout;
        uint32_t lang;
        uint32_t index;
    } cases[] = {
        {Layout(0xE0030804, "PINTLGNT.IME", 5, 3), IME_LANG_CHS, 3},
        {Layout(0xE00E0804, "MSSCIPYA.IME", 5, 3), IME_LANG_CHS, 6},
        {Layout(0xE0200804, "WINABC.IME", 1, 0), IME_LANG_CHS, 4},
        {Layout(0xE0210804, "PYJJ4.IME", 1, 0), IME_LANG_CHS, 7},
        {Layout(0xE0220804, "UNISPIM5.IME", 1, 0), IME_LANG_CHS, 8},
        {Layout(0xE0070804, "OTHER.IME", 1, 0), IME_LANG_CHS, 0},
        {Layout(0xE0090404, "TINTLGNT.IME", 4, 2), IME_LANG_CHT, 9},
        {Layout(0xE01F0404, "X.IME", 1, 0), IME_LANG_CHT, 10},
        {Layout(0xE0200404, "Y.IME", 1, 0), IME_LANG_CHT, 11},
        {Layout(0xE00C0404, "Z.IME", 1, 0), IME_LANG_CHT, 0},
    };
    for (const Case& c : cases) {
        StartChinese(c.layout);
        EXPECT_EQ(ImeGetLanguage(), c.lang);
        EXPECT_EQ(c.lang == IME_LANG_CHS ? ImeChsModeIndex() : ImeChtModeIndex(), c.index) << std::hex << c.layout.layout;
        ime->SetConversion(SYS_IME_CMODE_NATIVE | SYS_IME_CMODE_FULLSHAPE);
        // Only the last status record is compared, as it shows the state after the conversion
        // change.
        auto status = OfType(IME_INPUT_STATUS);
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back().code, 1 | c.index << 16) << std::hex << c.layout.layout;
        // Ends the session and opens a new one inside the same test, so each row starts afresh.
        // The framework's own TearDown then matches the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(ImeChs, TheModeIndexBelongsToItsLanguage) {
    Start(JAPANESE, "MSIME.IME");
    Drain();
    // A wrong language has to assert instead of returning 0, because 0 is a valid index for an
    // unknown Chinese input method.
    EXPECT_ASSERT(ImeChsModeIndex(), "s_imeCurLang == IME_LANG_CHS");
    EXPECT_ASSERT(ImeChtModeIndex(), "s_imeCurLang == IME_LANG_CHT");
    EXPECT_ASSERT(ImeChsCharIsImeChar(window, 'a'), "s_imeCurLang == IME_LANG_CHS");
}

// The reading comes from the module's export here, not from private data. The head holds the
// horizontal flag, the number of characters, the error position and the text size in bytes.
TEST_F(ImeChs, AReadingModuleGivesTheReading) {
    SysFakeLayout l = Layout(0xE0220804, "UNISPIM5.IME", 7, 0);
    l.getReadingString = true;
    l.showReadingWindow = true;
    StartChinese(l);
    EXPECT_FALSE(ime->Ui().readingWindowShown);   // told to leave the reading to the game
    ASSERT_TRUE(ime->SetReading(u"abc", 1, true));
    Out reading;
    Notify(16, &reading);
    EXPECT_EQ(reading.type, IME_INPUT_READING);
    // Every character is stored as one unit and a terminating zero, 4 bytes together, so three
    // characters take 12 bytes.
    EXPECT_EQ(reading.head, (std::vector<uint32_t>{0, 3, 1, 12}));   // vertical, error at the second
    EXPECT_EQ(reading.text, std::u16string(u"a\0b\0c\0", 6));
    ASSERT_TRUE(ime->SetReading(u"ab", 5, false));
    Notify(16, &reading);
    // Error position 5 lies beyond the two characters and is reported as -1, no error.
    EXPECT_EQ(reading.head, (std::vector<uint32_t>{1, 2, uint32_t(-1), 8}));
    EXPECT_EQ(ime->Ui().openContextLocks, 0);
}

// The private data of an input method: piece 0 is the context's block.
struct Private {
    std::vector<std::vector<uint8_t>> bytes;
    // Runs parallel to bytes, one list per piece. Pointers are kept as an offset and a target
    // piece, apart from the plain bytes.
    std::vector<std::vector<SysFakePointer>> pointers;

    // Returns the piece's index, which stays valid while more pieces are added. The first call
    // makes the context's block. Pieces start zeroed, so a pointer that is not set reads as null.
    uint32_t Add(uint32_t size) {
        bytes.emplace_back(size, 0);
        pointers.emplace_back();
        return uint32_t(bytes.size() - 1);
    }
    void Point(uint32_t piece, uint32_t offset, uint32_t target) { pointers[piece].push_back({offset, target, 0}); }
    // Copies instead of casting, since an offset need not be aligned. The caller must keep offset
    // + 4 within the piece, as there is no check.
    void Put32(uint32_t piece, uint32_t offset, uint32_t value) { std::memcpy(&bytes[piece][offset], &value, 4); }
    // Writes 2 bytes per unit and no terminator; a reading's end is given by its length field
    // alone.
    void PutWide(uint32_t piece, uint32_t offset, const std::u16string& text) {
        std::memcpy(&bytes[piece][offset], text.data(), 2 * text.size());
    }
    void PutBytes(uint32_t piece, uint32_t offset, const std::string& text) {
        std::memcpy(&bytes[piece][offset], text.data(), text.size());
    }
    // The pieces are handed over in the order they were added, because the targets given to Point
    // are positions in this array.
    bool Install(SysFakeInputMethod* ime) {
        std::vector<SysFakePrivatePiece> pieces(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            pieces[i] = {bytes[i].data(), uint32_t(bytes[i].size()), pointers[i].data(), uint32_t(pointers[i].size())};
        return ime->SetPrivateData(pieces.data(), uint32_t(pieces.size()));
    }
};

// A structure of size bytes with a reading at the given offsets.
uint32_t WideReading(Private* p, uint32_t size, uint32_t lengthAt, uint32_t errorAt, uint32_t textAt,
                     const std::u16string& text, uint32_t error, uint32_t length) {
    const uint32_t s = p->Add(size);
    // The length is passed separately from the text, so a case can claim more characters than it
    // stores.
    p->Put32(s, lengthAt, length);
    p->Put32(s, errorAt, error);
    p->PutWide(s, textAt, text);
    return s;
}

TEST_F(ImeChs, PrivateDataByVersion) {
    struct Case {
        const char* what;
        SysFakeLayout layout;
        // Builds the data from an empty Private; the first piece it adds must be the context's
        // block.
        std::function<void(Private*)> build;
        std::u16string reading;   // one entry per character
        // Index of the wrong character, or -1 for none.
        int32_t error;
        uint32_t horizontal;
    };
    const std::u16string nihao = u"\u4f60\u597d";
    const Case cases[] = {
        {"Simplified 4.1, version low word 2: pointer at 32", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 2),
         [&](Private* p) {
             // The pointer takes 8 bytes, so 32 + 8 = 40 is the smallest block that holds it
             // whole; the later row with 36 bytes must fail.
             p->Add(40);
             p->Point(0, 32, WideReading(p, 200, 156, 160, 56, nihao, 1, 2));
         },
         nihao, 1, 0},
        {"Simplified 4.1, version low word 1: pointer at 28", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 1),
         [&](Private* p) {
             p->Add(40);
             p->Point(0, 28, WideReading(p, 200, 156, 160, 56, nihao, 9, 2));
         },
         nihao, -1, 0},   // the error is capped at the length, which no entry reaches
        {"Simplified 4.2 on the NT family", Layout(0xE00E0804, "MSSCIPYA.IME", 4, 2),
         [&](Private* p) {
             // This version's structure is smaller, with the text at 64, the length at 96 and the
             // error at 100.
             p->Add(40);
             p->Point(0, 32, WideReading(p, 120, 96, 100, 64, nihao, 0, 2));
         },
         nihao, 0, 1},   // device 0xE00E reads horizontally
        {"Traditional 4.3", Layout(0xE0090404, "TINTLGNT.IME", 4, 3),
         [&](Private* p) {
             // The stored error is already -1 and has to come through unchanged.
             p->Add(32);
             p->Point(0, 24, WideReading(p, 200, 156, 160, 56, u"\u3105", -1, 1));
         },
         u"\u3105", -1, 1},
        {"Traditional 5.0: multi-byte through a second pointer", Layout(0xE0080404, "MSTCIPHA.IME", 5, 0),
         [&](Private* p) {
             p->Add(20);
             const uint32_t middle = p->Add(40);
             const uint32_t s = p->Add(100);
             p->Point(0, 12, middle);
             p->Point(middle, 32, s);
             // The length counts bytes: the 4 bytes are two single-byte characters and one
             // two-byte character, so the record reports 3 characters. The error position is in
             // bytes too and has to be converted to a character index.
             p->Put32(s, 80, 4);
             p->Put32(s, 84, 2);   // the third byte: the two-byte character
             p->PutBytes(s, 64, "ab\xA7\x41");
         },
         u"ab\u4f60", 2, 0},
        {"Traditional 5.1", Layout(0xE0080404, "MSTCIPHA.IME", 5, 1),
         [&](Private* p) {
             p->Add(16);
             const uint32_t middle = p->Add(32);
             p->Point(0, 4, middle);
             p->Point(middle, 24, WideReading(p, 120, 96, 100, 64, nihao, 1, 2));
         },
         nihao, 1, 0},
        {"Simplified 6.0", Layout(0xE0030804, "PINTLGNT.IME", 6, 0),
         [&](Private* p) {
             // Same chain as Traditional 5.1: the block points at 4 to a middle structure, which
             // points at 24 to the reading.
             p->Add(16);
             const uint32_t middle = p->Add(32);
             p->Point(0, 4, middle);
             p->Point(middle, 24, WideReading(p, 120, 96, 100, 64, nihao, 0, 2));
         },
         nihao, 0, 0},
        {"Traditional 6.0 keeps no reading there", Layout(0xE0080404, "MSTCIPHA.IME", 6, 0),
         [&](Private* p) { p->Add(64); }, u"", -1, 0},
        // What the input method got wrong gives an empty reading, never a
        // read past its memory.
        {"block not larger than its minimum", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 2),
         [&](Private* p) { p->Add(28); }, u"", -1, 0},
        {"block without the whole pointer", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 2),
         [&](Private* p) { p->Add(36); }, u"", -1, 0},
        {"null pointer", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 2), [&](Private* p) { p->Add(40); }, u"", -1, 0},
        {"structure smaller than its fields", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 2),
         [&](Private* p) {
             // The length field would be at 156, beyond the 100 bytes of this structure.
             p->Add(40);
             p->Point(0, 32, p->Add(100));
         },
         u"", -1, 0},
        {"length beyond the structure", Layout(0xE0010804, "CINTLGNT.IME", 4, 1, 2),
         [&](Private* p) {
             p->Add(40);
             // 60 characters from offset 56 would end at 56 + 120 = 176, past the structure's 164
             // bytes, so nothing is taken, not even the two characters that are there.
             p->Point(0, 32, WideReading(p, 164, 156, 160, 56, nihao, 0, 60));
         },
         u"", -1, 0},
        {"second pointer outside the first structure", Layout(0xE0080404, "MSTCIPHA.IME", 5, 1),
         [&](Private* p) {
             p->Add(16);
             // The second pointer would occupy bytes 24 to 31, but the middle structure ends after
             // 28.
             const uint32_t middle = p->Add(28);
             p->Point(0, 4, middle);
         },
         u"", -1, 0},
    };
    for (const Case& c : cases) {
        StartChinese(c.layout);
        Private data;
        c.build(&data);
        ASSERT_TRUE(data.Install(ime.get())) << c.what;
        Out reading;
        // The result is ignored, since whether a notification is handled and whether it carries a
        // reading are separate questions.
        Notify(16, &reading);
        EXPECT_EQ(reading.type, IME_INPUT_READING) << c.what;
        std::u16string entries;
        for (char16_t unit : c.reading)
            entries += std::u16string(1, unit) + u'\0';
        // A failed read still yields a reading record, with the head 0, 0, -1, 0 and no text.
        EXPECT_EQ(reading.head, (std::vector<uint32_t>{c.horizontal, uint32_t(c.reading.size()), uint32_t(c.error),
                                                       uint32_t(4 * c.reading.size())}))
            << c.what;
        EXPECT_EQ(reading.text, entries) << c.what;
        // The input context has to be unlocked on the failing paths as well.
        EXPECT_EQ(ime->Ui().openContextLocks, 0) << c.what;
        TearDown();
        SetUp();
    }
}

// The version, not the file name, selects the registry key: every row uses the same file, yet a
// 4.2 version ignores the second key and 5.1 obeys it. The values that mean horizontal differ per
// key as well, 0x24 being one only for the second.
TEST_F(ImeChs, TraditionalKeyboardMappingsReadHorizontally) {
    struct Case {
        // The minor version comes first here, so {2, 4} is version 4.2.
        uint16_t minor, major;
        const char16_t* key;
        uint32_t mapping;
        uint32_t horizontal;
    } cases[] = {
        {2, 4, u"software\\microsoft\\windows\\currentversion\\TINTLGNT", 0x22, 1},
        {2, 4, u"software\\microsoft\\windows\\currentversion\\TINTLGNT", 0x24, 0},
        {0, 5, u"software\\microsoft\\windows\\currentversion\\TINTLGNT", 0x23, 1},
        {2, 4, u"software\\microsoft\\windows\\currentversion\\MSTCIPH", 0x22, 0},
        {1, 5, u"software\\microsoft\\windows\\currentversion\\MSTCIPH", 0x24, 1},
        {2, 5, u"software\\microsoft\\windows\\currentversion\\MSTCIPH", 0x25, 0},
    };
    for (const Case& c : cases) {
        // Written before the session starts, so the mapping is in place whenever the layer reads
        // it.
        KeyboardMapping(c.key, c.mapping);
        StartChinese(Layout(0xE0080404, "TINTLGNT.IME", c.major, c.minor));
        Private data;
        // A zeroed block has no reading to offer; the direction must be reported all the same.
        data.Add(32);
        ASSERT_TRUE(data.Install(ime.get()));
        Out reading;
        Notify(1, &reading);
        ASSERT_EQ(reading.head.size(), 4u);
        EXPECT_EQ(reading.head[0], c.horizontal) << c.major << "." << c.minor << " " << std::hex << c.mapping;
        TearDown();
        SysRegSetHiveFolders(nullptr, nullptr);
        // Without this, the next KeyboardMapping would believe the temporary hives were still set
        // and write to the default ones.
        m_hives.clear();
        SetUp();
    }
}

// The accepted values depend on the version: 16 is handled for Traditional 5.0 but not for 4.4,
// which takes 2.
TEST_F(ImeChs, WhichPrivateNotificationsAreHandled) {
    struct Case {
        SysFakeLayout layout;
        uint32_t value;
        uint32_t handled;
    } cases[] = {
        {Layout(0xE0080404, "TINTLGNT.IME", 4, 2), 1, 1},  {Layout(0xE0080404, "TINTLGNT.IME", 4, 4), 2, 1},
        {Layout(0xE0080404, "TINTLGNT.IME", 4, 4), 16, 0}, {Layout(0xE0010804, "CINTLGNT.IME", 4, 1), 2, 1},
        {Layout(0xE0080404, "MSTCIPHA.IME", 5, 0), 16, 1}, {Layout(0xE0080404, "MSTCIPHA.IME", 6, 0), 28, 1},
        {Layout(0xE0080404, "MSTCIPHA.IME", 5, 2), 1, 0},  {Layout(0xE0030804, "PINTLGNT.IME", 5, 3), 26, 1},
        {Layout(0xE0030804, "PINTLGNT.IME", 6, 0), 18, 0}, {Layout(0xE0200804, "WINABC.IME", 6, 0), 16, 0},
    };
    for (const Case& c : cases) {
        StartChinese(c.layout);
        Out reading;
        EXPECT_EQ(Notify(c.value, &reading), c.handled) << std::hex << c.layout.layout << " " << c.value;
        // The reading goes with every notification of a known input method.
        ImeIdResult id;
        // Compared with the identification and not with the handled flag, because an unhandled
        // notification can still carry a reading.
        EXPECT_EQ(reading.type == IME_INPUT_READING, ImeGetImeId(&id));
        TearDown();
        SetUp();
    }
}

TEST_F(ImeChs, NoReadingWhileTheCandidateListIsOpen) {
    StartChinese(Layout(0xE0030804, "PINTLGNT.IME", 5, 3));
    const char16_t* strings[] = {u"\u4f60", u"\u597d"};
    SysFakeCandidates candidates;
    candidates.strings = strings;
    candidates.count = 2;
    ASSERT_TRUE(ime->OpenCandidates(0, candidates));
    // The layer learns of the open list only as the messages are read; the same holds for the
    // close further down.
    Drain();
    Out reading;
    // The notification still counts as handled; only the reading is held back.
    EXPECT_EQ(Notify(17, &reading), 1u);
    EXPECT_EQ(reading.type, 0u);
    ASSERT_TRUE(ime->CloseCandidates(0));
    Drain();
    Notify(17, &reading);
    EXPECT_EQ(reading.type, IME_INPUT_READING);
}

TEST_F(ImeChs, IdentifiedSimplifiedCandidatesArePagedByLengthAndHorizontal) {
    StartChinese(Layout(0xE0030804, "PINTLGNT.IME", 5, 3));
    const char16_t* strings[] = {u"\u4f60\u597d\u4f60\u597d", u"\u4f60\u597d\u4f60\u597d", u"\u4f60\u597d\u4f60",
                                 u"\u4f60"};
    SysFakeCandidates candidates;
    candidates.strings = strings;
    candidates.count = 4;
    // The last candidate is selected, so the page shown must be the second one, which starts at
    // candidate 2.
    candidates.selection = 3;
    ASSERT_TRUE(ime->OpenCandidates(0, candidates));
    auto all = Drain();
    // Keeps the test from passing when no candidate record arrives and the loop checks nothing.
    bool seen = false;
    for (const Out& o : all) {
        if (o.type != IME_INPUT_CANDIDATES_OPEN && o.type != IME_INPUT_CANDIDATES_CHANGE)
            continue;
        seen = true;
        EXPECT_EQ(o.head[0], 0u);   // horizontal
        EXPECT_EQ(o.head[3], 3u);   // the selection is shown
        EXPECT_EQ(o.head[4], 2u);   // 4 + 4 units fill the first page; the third starts the next
        // The page holds the two remaining candidates, with 3 + 1 units.
        EXPECT_EQ(o.head[5], 2u);
    }
    EXPECT_TRUE(seen);
}

TEST_F(ImeChs, OneInputMethodClosesItsListThroughTheDefaultProcessing) {
    StartChinese(WithExport(Layout(0xE0200804, "WINABC.IME", 6, 0)));
    ImeMsgRecord m = {window, SYS_WM_IME_NOTIFY, SYS_IMN_CLOSECANDIDATE, 1, 0};
    // 0 lets the message go on to the default processing; the other input method below gets 1 for
    // the same message.
    EXPECT_EQ(ImeFilterMessage(&m), 0u);
    TearDown();
    SetUp();
    StartChinese(Layout(0xE0030804, "PINTLGNT.IME", 5, 3));
    // SetUp made a new window, so the reused message must be pointed at it.
    m.window = window;
    EXPECT_EQ(ImeFilterMessage(&m), 1u);
}

// Presses (or releases) a key and lets the thread take the messages, which
// moves its key state.
void Key(uint32_t vk, bool down) {
    SysKeybdEvent(uint8_t(vk), 0, down ? 0 : SYS_KEYEVENTF_KEYUP, 0);
    SysMsg msg;
    // The range covers keyboard messages only, leaving everything else in the queue for the layer.
    while (SysPeekMessage(&msg, nullptr, SYS_WM_KEYDOWN, SYS_WM_SYSKEYUP, SYS_PM_REMOVE)) {
    }
}

TEST_F(ImeChs, SimplifiedCharactersOfAnUnknownInputMethod) {
    // Device 4: keypad signs are plain characters; Caps Lock makes the rest
    // input-method characters whatever the input method's state.
    StartChinese(Layout(0xE0040804, "QUANPIN.IME", 1, 0));
    EXPECT_TRUE(ImeChsCharIsImeChar(window, 'a'));
    // The rule looks at the held key, not just the character, as '*' can be typed on the main
    // keyboard too.
    Key(SYS_VK_MULTIPLY, true);
    EXPECT_FALSE(ImeChsCharIsImeChar(window, '*'));
    EXPECT_TRUE(ImeChsCharIsImeChar(window, '+'));   // its own key is not held
    Key(SYS_VK_MULTIPLY, false);
    Key(SYS_VK_SHIFT, true);
    EXPECT_FALSE(ImeChsCharIsImeChar(window, 'a'));
    Key(SYS_VK_SHIFT, false);
    ime->SetConversion(0x500);
    EXPECT_FALSE(ImeChsCharIsImeChar(window, 'a'));
    // A press and a release switch Caps Lock on; the next pair switches it off again. It has to be
    // off before the closed state is tested, since it would override that state.
    Key(SYS_VK_CAPITAL, true);
    Key(SYS_VK_CAPITAL, false);
    EXPECT_TRUE(ImeChsCharIsImeChar(window, 'a'));
    Key(SYS_VK_CAPITAL, true);
    Key(SYS_VK_CAPITAL, false);
    ime->SetOpen(false);
    EXPECT_FALSE(ImeChsCharIsImeChar(window, 'a'));

    // The filter posts the input-method character and still lets the
    // character through.
    ime->SetOpen(true);
    ime->SetConversion(SYS_IME_CMODE_NATIVE);
    // Empties the queue, so the one message counted below can only come from the filter.
    Drain();
    ImeMsgRecord m = {window, SYS_WM_CHAR, 'a', 0x4001, 0};
    EXPECT_EQ(ImeFilterMessage(&m), 0u);
    ASSERT_EQ(s_queue.size(), 1u);
    EXPECT_EQ(s_queue[0].message, IME_MSG_POSTED_CHAR);
    EXPECT_EQ(s_queue[0].wParam, uint32_t('a'));
    // The posted message repeats the original's lParam unchanged.
    EXPECT_EQ(s_queue[0].lParam, 0x4001u);
    s_queue.clear();
    TearDown();
    SetUp();

    // Device 5: keypad digits too.
    StartChinese(Layout(0xE0050804, "SHUANGPIN.IME", 1, 0));
    // Only the digit whose keypad key is held becomes a plain character, so '8' stays an
    // input-method character.
    Key(SYS_VK_NUMPAD0 + 7, true);
    EXPECT_FALSE(ImeChsCharIsImeChar(window, '7'));
    EXPECT_TRUE(ImeChsCharIsImeChar(window, '8'));
    Key(SYS_VK_NUMPAD0 + 7, false);
    TearDown();
    SetUp();

    // Known input methods and two renumbered ones are never asked.
    for (const SysFakeLayout& l :
         {Layout(0xE0030804, "PINTLGNT.IME", 5, 3), Layout(0xE0210804, "PYJJ4.IME", 1, 0),
          Layout(0xE0220804, "UNISPIM.IME", 1, 0)}) {
        StartChinese(l);
        // The answer is false for the same letter that counts as an input-method character right
        // after the start with device 4.
        EXPECT_FALSE(ImeChsCharIsImeChar(window, 'a')) << l.fileName;
        TearDown();
        SetUp();
    }
}

}  // namespace
