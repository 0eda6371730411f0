/*
 * Tests dependency lists by writing and reading them back, by reading hand-built chunks, and by
 * trying names at the length limits. PathBytes composes chunks without MapPathWrite, so it can
 * form headers and names the writer would not produce. ReadList runs the reader on an array that
 * already holds a character and returns only what was added after it, which lets the failure cases
 * show that nothing is left behind.
 */
#include "engine/map/services/mappath.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// A list in memory: names with their zeros and the empty name.
std::u16string NameList(const std::vector<std::u16string>& names) {
    // An empty vector gives a single zero character, which is the empty list.
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    return list + u'\0';
}

// The units go in as given, low byte first, with no zero character added; a case that wants its
// names ended must supply the zeros.
std::vector<uint8_t> PathBytes(uint32_t signature, uint8_t version, const std::u16string& units) {
    std::vector<uint8_t> bytes(5);
    EndianStore32(bytes.data(), signature);
    bytes[4] = version;
    for (char16_t unit : units) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

std::u16string ReadList(const std::vector<uint8_t>& bytes, bool* ok) {
    TArray<char16_t> names;
    names.Add(u'x');   // what the caller had stays
    *ok = MapPathRead(uint32_t(bytes.size()), bytes.data(), &names);
    return std::u16string(names.Ptr() + 1, names.Count() - 1);
}

TEST(MapPath, ListsRoundTrip) {
    char16_t archivePath[3];
    FormatArchiveFileId(0x12345, archivePath);
    // Covers the empty list, the longest valid name and characters beyond ASCII. U+0100 is stored
    // as bytes 00 01, so a reader that looked for a zero byte rather than a zero unit would end
    // the name there.
    const std::vector<std::vector<std::u16string>> lists = {
        {},
        {u"a"},
        {u"Textures\\Ground.dds", std::u16string(archivePath, 2), std::u16string(259, u'n')},
        {u"\u00E9t\u00E9", u"\uFFFF\u0100"},
    };
    for (const auto& list : lists) {
        std::u16string memory = NameList(list);
        TArray<uint8_t> buffer;
        MapPathWrite(memory.c_str(), &buffer);
        bool ok = false;
        std::vector<uint8_t> bytes(buffer.Ptr(), buffer.Term());
        std::u16string read = ReadList(bytes, &ok);
        EXPECT_TRUE(ok);
        // The reader leaves out the empty name that ends the list.
        EXPECT_EQ(read, memory.substr(0, memory.size() - 1));
    }
}

TEST(MapPath, ReadCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::u16string names;
        const char16_t* log;
    };
    // The explicit length 3 keeps the zero character, which a plain literal conversion would drop.
    // With the extra byte, 7 bytes follow the header, and 7 / 2 gives the 3 whole units.
    std::vector<uint8_t> odd = PathBytes(MAP_PATH_SIGNATURE, 1, std::u16string(u"ab\0", 3));
    odd.push_back(0x41);   // half a character after the last name
    // The log field is a piece of the line expected, or null when the read must log nothing. In
    // the last case the valid name "ok" comes before the bad one, so an empty result shows that it
    // was taken back.
    const Case cases[] = {
        {"one byte", {0x30}, false, u"", u"MapPath: Invalid size"},
        {"four bytes", {0x30, 0x98, 0x93, 0x29}, false, u"", u"MapPath: Invalid size"},
        {"exactly the header", PathBytes(MAP_PATH_SIGNATURE, 1, u""), true, u"", nullptr},
        {"old signature", PathBytes(MAP_PATH_SIGNATURE_OLD, 1, std::u16string(u"a\0", 2)), true,
         std::u16string(u"a\0", 2), nullptr},
        {"wrong signature", PathBytes(0x29939831, 1, u""), false, u"",
         u"MapPath: Invalid signature (expected 29939830, found 29939831)"},
        {"wrong version", PathBytes(MAP_PATH_SIGNATURE, 2, u""), false, u"",
         u"MapPath: Invalid version (found 2, expected 1)"},
        {"last name without its zero", PathBytes(MAP_PATH_SIGNATURE, 1, std::u16string(u"ab\0cd", 5)), true,
         std::u16string(u"ab\0", 3), nullptr},
        {"odd byte at the end", odd, true, std::u16string(u"ab\0", 3), nullptr},
        {"empty name", PathBytes(MAP_PATH_SIGNATURE, 1, std::u16string(u"ab\0\0", 4)), false, u"",
         u"MapPath: Invalid filename ''"},
        {"name of 260 characters", PathBytes(MAP_PATH_SIGNATURE, 1, u"ok" + std::u16string(1, 0) +
                                                                          std::u16string(260, u'n') +
                                                                          std::u16string(1, 0)),
         false, u"", u"MapPath: Invalid filename 'nnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Starts as the opposite of the expected result, so a value that was never set fails the
        // check.
        bool ok = !c.ok;
        std::u16string names = ReadList(c.bytes, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(names, c.names);
        if (c.log) {
            EXPECT_TRUE(log.Saw(c.log));
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

TEST(MapPath, ValidNames) {
    uint32_t chars = 0;
    EXPECT_TRUE(MapPathValidName(u"x", &chars));
    EXPECT_EQ(chars, 1u);
    std::u16string longest(259, u'z');
    EXPECT_TRUE(MapPathValidName(longest.c_str(), &chars));
    EXPECT_EQ(chars, 259u);
    LogCapture log;
    char16_t archivePath[3];
    FormatArchiveFileId(0x2A, archivePath);
    // An archive name of two characters with 300 more behind it is refused for its length. The
    // text looked for ends at the quote, which both forms of the message share.
    std::u16string tooLong = std::u16string(archivePath, 2) + std::u16string(300, u'z');
    EXPECT_FALSE(MapPathValidName(tooLong.c_str(), &chars));
    EXPECT_TRUE(log.Saw(u"MapPath: Invalid filename '"));
    EXPECT_FALSE(MapPathValidName(u"", &chars));
    // The length is stored for a refused name as well.
    EXPECT_EQ(chars, 0u);
    TArray<uint8_t> buffer;
    std::u16string badList = NameList({std::u16string(260, u'q')});
    // 260 characters is one over the limit; the writer asserts here where the reader would return
    // false.
    EXPECT_ASSERT(MapPathWrite(badList.c_str(), &buffer), "pathValid");
}

}  // namespace
