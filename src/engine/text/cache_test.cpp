/*
 * Drives the string cache through the public decode calls, with files held in memory and time
 * passed in by hand. A test puts files in place, decodes coded texts and advances the clock with
 * TextUpdate, then compares the strings the result function saw, the downloads asked for and the
 * number of opens. TextDecode itself runs an update of 0 ms, so a file that is already there is
 * loaded and delivered before it returns. The download list is global and is emptied before each
 * test.
 */
#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "engine/text/cache.h"
#include "engine/text/textcontext.h"
#include "engine/text/textstrfile_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_test_util.h"
#include "testing/zv_test.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Every Put below therefore gives four entries, one for each id that a load walks through.
constexpr uint32_t PER_FILE = 4;

// Files in memory by path; a file is missing until the test puts it there.
class CMemoryReader : public CTextFileReader {
public:
    std::map<std::u16string, std::vector<uint8_t>> files;
    // Counts successful opens only, so polls of a missing file do not show and a second read of a
    // file does.
    uint32_t opens = 0;

    void* Open(const char16_t* path) override {
        auto found = files.find(path);
        if (found == files.end())
            return nullptr;
        ++opens;
        // The handle points at the map's own vector. Map nodes do not move, so the handle stays
        // good when other files are added.
        return &found->second;
    }
    bool IsReady(void*) override { return true; }
    const uint8_t* Lock(void* file, uint32_t* bytes) override {
        auto* data = static_cast<std::vector<uint8_t>*>(file);
        *bytes = uint32_t(data->size());
        return data->data();
    }
    void Unlock(void*, const uint8_t*) override {}
    void Close(void*) override {}
};

// Global because the download function receives nothing but the file id.
std::vector<uint32_t> s_downloads;
void OnDownload(uint32_t fileId) { s_downloads.push_back(fileId); }

struct Results {
    std::vector<std::u16string> strings;
};
void OnText(void* param, const char16_t* string) { static_cast<Results*>(param)->strings.push_back(string); }

// The string is built from two units of the buffer, and c_str() supplies the terminating zero
// where the path is registered.
std::u16string ArchivePath(uint32_t fileId) {
    char16_t chars[3];
    FormatArchiveFileId(fileId, chars);
    return std::u16string(chars, chars + 2);
}

// Ids 0-3 in file 0 (archive id 100), 4-7 in file 1 (archive id 101).
class CacheTest : public TextTest {
protected:
    // The base set-up comes first because the cache installs itself in the current context when it
    // is built.
    void SetUp() override {
        TextTest::SetUp();
        s_downloads.clear();
        m_paths = {ArchivePath(100), ArchivePath(101)};
        const char16_t* paths[] = {m_paths[0].c_str(), m_paths[1].c_str()};
        TextSetDownloadFunc(OnDownload, PER_FILE);
        TextRegisterLanguageFiles(LANG_ENGLISH, 2, paths);
        m_cache = new CTextStringCache(&m_reader);
    }
    void TearDown() override {
        // The cache goes before the context and before m_reader, both of which its destructor may
        // use.
        delete m_cache;
        TextTest::TearDown();
    }
    void Put(uint32_t file, const std::vector<TextStringFileEntry>& entries) {
        m_reader.files[m_paths[file]] = TextStringFileWrite(entries);
    }
    // Entry 2 of file 1 is an empty string, and entry 3 needs its key to unpack to "secret".
    void PutStandard() {
        Put(0, {{u"zero"}, {u"one %str1%", TEXT_STRING_FORM_PACKED}, {u"two"}, {u"%num1% [s]"}});
        Put(1, {{u"four"}, {u"[an] %str1%"}, {u""}, {u"secret", TEXT_STRING_FORM_PACKED, 0x1122334455667788ull}});
    }

    CMemoryReader m_reader;
    std::vector<std::u16string> m_paths;
    CTextStringCache* m_cache = nullptr;
    Results m_results;
};

TEST_F(CacheTest, LoadedFileCallsBackInTheFirstUpdateAfterItArrives) {
    TextDecode(TextEncodeId(2), OnText, &m_results);
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{100}));   // asked for once, in the first load step
    // The sum goes 0, 100, 200, 300 over the three updates, and each of them crosses a 32 ms
    // window, so each one polls. The first two find no file, and the download is not asked for a
    // second time.
    TextUpdate(100);
    TextUpdate(100);
    EXPECT_TRUE(m_results.strings.empty());
    EXPECT_EQ(s_downloads.size(), 1u);
    PutStandard();
    TextUpdate(100);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"two"}));
    // The whole file was cached: the next decode calls back inside.
    TextDecode(TextEncodeId(0), OnText, &m_results);
    EXPECT_EQ(m_results.strings.back(), u"zero");
    EXPECT_EQ(m_reader.opens, 1u);
    // Only file 0 was read, and id 4 belongs to file 1.
    EXPECT_FALSE(m_cache->IsCached(LANG_ENGLISH, 4));
}

// The polls inside TextDecode and in the first update both run, as no time has been counted before
// them, but the file is not there yet. It is put in place before an update that stays inside a
// window, so only the next one finds it.
TEST_F(CacheTest, PollingSlowsDownAfterTheFirstQuarterSecond) {
    TextDecode(TextEncodeId(2), OnText, &m_results);
    TextUpdate(10);   // 0 -> 10: same 32-ms window, skipped
    PutStandard();
    TextUpdate(10);   // 10 -> 20: still skipped
    EXPECT_TRUE(m_results.strings.empty());
    TextUpdate(20);   // 20 -> 40: next window
    EXPECT_EQ(m_results.strings.size(), 1u);
}

TEST_F(CacheTest, NestedDecodeWaitsForALateFileInnermostFirst) {
    Put(0, {{u"zero"}, {u"one %str1%"}, {u"two"}, {u"three"}});
    // String 5 ("[an] %str1%", file 1) holds string 1 ("one %str1%") holding a literal.
    const char16_t* inner = TextEncode(1, TEXT_PARAM_LITERAL_FIRST, u"apple", 0);
    TextDecode(TextEncode(5, TEXT_PARAM_SEGMENT_FIRST, inner, 0), OnText, &m_results);
    // The inner string came from file 0 inside TextDecode; now string 5 waits for file 1.
    EXPECT_TRUE(m_results.strings.empty());
    // String 5 was requested while file 0 was being delivered, when that update had already fixed
    // its next file as none. So file 1 gets its first poll, and its download request, here.
    TextUpdate(1000);
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{100, 101}));
    EXPECT_TRUE(m_results.strings.empty());
    PutStandard();
    // 1000 to 2000 moves from 128 ms window 7 to window 15, so the file is polled.
    TextUpdate(1000);
    ASSERT_EQ(m_results.strings.size(), 1u);
    EXPECT_EQ(m_results.strings[0], u"an one apple");
}

// The coded text of a string id below the radix with a key (at least the radix).
std::u16string KeyedId(TextStringId id, uint64_t key) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(WORD_VALUE_BASE + key % WORD_NUMBER_RADIX));
        key /= WORD_NUMBER_RADIX;
    } while (key);
    for (size_t i = 0; i + 1 < digits.size(); ++i)
        digits[i] = char16_t(digits[i] | WORD_BIT_MORE);
    return std::u16string(1, char16_t(WORD_VALUE_BASE + id)) + digits;
}

// All three decodes share one cached record and differ only in the key of their text: the right
// one, one that is off by one, and none, which unpacks with key 0. Each still calls back.
TEST_F(CacheTest, EncipheredStringsUseTheKeyOfTheirCodedText) {
    PutStandard();
    std::u16string keyed = KeyedId(7, 0x1122334455667788ull);
    TextDecode(keyed.c_str(), OnText, &m_results);
    std::u16string wrong = KeyedId(7, 0x1122334455667789ull);
    TextDecode(wrong.c_str(), OnText, &m_results);
    TextDecode(TextEncodeId(7), OnText, &m_results);
    ASSERT_EQ(m_results.strings.size(), 3u);
    EXPECT_EQ(m_results.strings[0], u"secret");
    EXPECT_NE(m_results.strings[1], u"secret");
    EXPECT_NE(m_results.strings[2], u"secret");
}

TEST_F(CacheTest, ExpiryFreesStringsUnusedForMoreThanAMinute) {
    PutStandard();
    TextDecode(TextEncodeId(0), OnText, &m_results);
    EXPECT_TRUE(m_cache->IsCached(LANG_ENGLISH, 0));
    // The strings were last touched at clock 0, so their age here equals the limit, and only a
    // greater age expires.
    TextUpdate(60000);   // exactly 60000 ms behind: kept
    EXPECT_TRUE(m_cache->IsCached(LANG_ENGLISH, 0));
    TextUpdate(1);
    EXPECT_FALSE(m_cache->IsCached(LANG_ENGLISH, 0));
    // Loading stored all four strings of the file at the same clock, so they expire together.
    EXPECT_EQ(m_cache->CachedCount(), 0u);
    // Asked for again, it is read again.
    TextDecode(TextEncodeId(0), OnText, &m_results);
    EXPECT_EQ(m_reader.opens, 2u);
    EXPECT_EQ(m_results.strings.back(), u"zero");
}

TEST_F(CacheTest, CancelledDecodeDeliversNothingAndItsJobIsReused) {
    TextDecodeJob* job = TextDecode(TextEncodeId(2), OnText, &m_results);
    TextDecodeCancel(OnText, &m_results);
    PutStandard();
    // The cancelled job still waits for string 2. This delivery lets it finish without a result
    // function and return to the free list, where the next decode picks it up.
    TextUpdate(1000);
    EXPECT_TRUE(m_results.strings.empty());
    EXPECT_EQ(TextDecode(TextEncodeId(2), OnText, &m_results), job);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"two"}));
}

// The job counts three pending steps, two requests and the start itself, and calls back only when
// the last is done.
TEST_F(CacheTest, SameIdTwiceFinishesOnce) {
    PutStandard();
    const char16_t* first = TextEncodeId(2);
    TextDecode(TextAppend(first, 2, 0), OnText, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"twotwo"}));
}

TEST_F(CacheTest, BadRecordsRefuseTheFileButNoDecodeStalls) {
    struct Case {
        const char* what;
        TextStringFileEntry bad;
    };
    const Case cases[] = {
        {"bits 0", {u"", TEXT_STRING_FORM_RAW, 0, 8, 0, 0, {1, 2}}},
        {"shorter than its header", {u"", TEXT_STRING_FORM_RAW, 0, 2, 0, 16, {}}},
        {"past the end", {u"", TEXT_STRING_FORM_RAW, 0, 400, 0, 16, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context and cache for each case, so no record or download flag carries over.
        TearDown();
        SetUp();
        m_results.strings.clear();
        LogCapture log;
        Put(0, {{u"zero"}, c.bad, {u"two"}, {u"three"}});
        TextDecode(TextEncodeId(0), OnText, &m_results);
        TextDecode(TextEncodeId(2), OnText, &m_results);
        // Both finish: the string before the bad record as it is, the one after empty.
        EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"zero", u""}));
        EXPECT_TRUE(log.Saw(u"Invalid text string file data at language 0 string 1"));
        // The file is asked for again at the next request, and read again.
        Put(0, {{u"zero"}, {u"one"}, {u"two"}, {u"three"}});
        TextDecode(TextEncodeId(2), OnText, &m_results);
        EXPECT_EQ(m_results.strings.back(), u"two");
        EXPECT_EQ(s_downloads, (std::vector<uint32_t>{100, 100, 100}));
    }
}

// This record passes the check made at loading and fails only when it is unpacked. The file is
// therefore not refused, and the message is the one from Unpack.
TEST_F(CacheTest, InvalidPackedDataShowsEmpty) {
    Put(0, {{u"zero"}, {u"", TEXT_STRING_FORM_RAW, 0, 8, 0, 5, {0xFF, 0xFF}}, {u"two"}, {u"three"}});
    LogCapture log;
    TextDecode(TextEncodeId(1), OnText, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u""}));
    EXPECT_TRUE(log.Saw(u"Invalid text string data at language 0 string 1"));
}

TEST_F(CacheTest, IdBeyondTheRegisteredFilesShowsEmpty) {
    LogCapture log;
    TextDecode(TextEncodeId(TEXT_STRING_COUNT - 1), OnText, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u""}));
    EXPECT_TRUE(s_downloads.empty());
}

TEST_F(CacheTest, StringTextCannotReferToItself) {
    // A string whose own units spell a coded text of itself: the units are
    // characters of a literal, not a segment, so the decode ends (the
    // control units make it show empty).
    Put(0, {{Coded({uint16_t(WORD_VALUE_BASE + 0), CONCAT_CODED, uint16_t(WORD_VALUE_BASE + 0)})},
            {u"one"}, {u"two"}, {u"three"}});
    TextDecode(TextEncodeId(0), OnText, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u""}));
}

}  // namespace
