// strtool as a user runs it: a separate process, its exit code and the
// string files it leaves, read back with the text system's record reader.
#include "base/rtl/mem/array.h"
#include "engine/text/textstrfile.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class StrTool : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }
    int Run(const std::string& args) { return ZvRunTool(ZV_TOOL, args, m_dir, 60, &m_out, &m_err); }
    // The string of an id in a written file: the records walked in order.
    static std::u16string StringAt(const std::string& data, uint32_t index) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
        uint32_t offset = 0;
        for (uint32_t i = 0; i < index; ++i) {
            const uint32_t size = TextStringRecordCheck(bytes, uint32_t(data.size()), offset);
            if (!size)
                return u"(none)";
            offset += size;
        }
        if (!TextStringRecordCheck(bytes, uint32_t(data.size()), offset))
            return u"(none)";
        TArray<char16_t> text;
        TArray<uint8_t> scratch;
        if (!TextStringUnpack(bytes + offset, 0, &text, &scratch))
            return u"(bad)";
        return text.Ptr();
    }
    // The file id of the English string file of an index.
    uint32_t FileOf(uint32_t index) {
        EXPECT_EQ(Run("files"), 0) << m_err;
        const std::string key = "\n" + std::to_string(index) + " ";
        const std::string out = "\n" + m_out;
        const size_t at = out.find(key);
        return at == std::string::npos ? 0 : uint32_t(std::stoul(out.substr(at + key.size())));
    }
    std::string m_dir, m_out, m_err;
};

TEST_F(StrTool, WritesTheFilesOfTheTablesIdsWithPlaceholdersForTheRest) {
    std::ofstream(m_dir + "/table.txt") << "# a comment\n"
                                           "3 Three\n"
                                           "4\n"
                                           "5 \t\n"
                                           "1 One, with \\n a break\n"
                                           "1030 Caf\xc3\xa9\n";
    ASSERT_EQ(Run("english " + m_dir + "/table.txt " + m_dir), 0) << m_err;
    const uint32_t first = FileOf(0), second = FileOf(1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    const std::string data = ZvReadFile(m_dir + "/" + std::to_string(first));
    EXPECT_EQ(StringAt(data, 0), u"#0");
    EXPECT_EQ(StringAt(data, 1), u"One, with \n a break");
    EXPECT_EQ(StringAt(data, 2), u"#2");
    EXPECT_EQ(StringAt(data, 3), u"Three");
    EXPECT_EQ(StringAt(data, 4), u"") << "an id alone is an empty text";
    EXPECT_EQ(StringAt(data, 5), u"");
    EXPECT_EQ(StringAt(data, 1023), u"#1023") << "the file holds all its strings";
    EXPECT_EQ(StringAt(data, 1024), u"(none)");
    const std::string more = ZvReadFile(m_dir + "/" + std::to_string(second));
    EXPECT_EQ(StringAt(more, 1030 - 1024), u"Caf\u00e9");
}

TEST_F(StrTool, BadTablesAreRefusedWithTheirLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x Nothing\n", ":1: no string id"},
        {"1 One\n1 Again\n", ":2: string 1 twice"},
        {"999999 Far\n", ":1: no string id"},
        {"5 \xc3\n", ":1: the wording is not UTF-8"},
    };
    for (const auto& [table, message] : cases) {
        std::ofstream(m_dir + "/bad.txt") << table;
        EXPECT_EQ(Run("english " + m_dir + "/bad.txt " + m_dir), 1) << table;
        EXPECT_NE(m_err.find(message), std::string::npos) << m_err;
    }
    EXPECT_EQ(Run("english " + m_dir + "/missing.txt " + m_dir), 1);
    EXPECT_EQ(Run("unknown"), 2);
}

TEST_F(StrTool, TheShippedTableIsWellFormed) {
    ASSERT_EQ(Run(std::string("english ") + ZV_STRTOOL_DATA + "/english.txt " + m_dir), 0) << m_err;
    const std::string data = ZvReadFile(m_dir + "/" + std::to_string(FileOf(0)));
    EXPECT_EQ(StringAt(data, 173), u"Log In");
    // Words of the chat window, the vote and the help guide, some alone in
    // their file (a file the table leaves out is not written at all, and its
    // ids show empty).
    struct Row {
        uint32_t id;
        std::u16string text;
    };
    const Row rows[] = {{722, u"All"}, {727, u"Whisper"}, {16194, u"Alliance"}, {27504, u"Alliance"},
                        {77606, u"Vote"}, {69097, u"Help"}, {83741, u"A reason not listed above."},
                        // Titles of windows the game view's keys open.
                        {706, u"Attributes"}, {1116, u"Quest Log"}, {1344, u"Guild"}, {843, u"All Bags"},
                        {52266, u"Party Search"}, {1151, u"Scores"}, {88052, u"Minions"},
                        // The languages' names in the options' language lists and
                        // their short forms in the district list.
                        {2563, u"English"}, {57795, u"Japanese"}, {58781, u"Russian"}, {58782, u"RU"},
                        {71289, u"%str1% (%str2%)"},
                        // The district selector's entries and its travel question.
                        {68159, u"%str1% - %str2%"}, {68157, u"District %num1%"}, {68165, u"More Choices..."},
                        {1144, u"Travel to the district you chose?"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string file = ZvReadFile(m_dir + "/" + std::to_string(FileOf(row.id / 1024)));
        EXPECT_EQ(StringAt(file, row.id % 1024), row.text);
    }
}

}  // namespace

namespace {

TEST_F(StrTool, DownloadedTextsAreWrittenAsUtf16WithAMark) {
    std::ofstream(m_dir + "/in.txt") << "Caf\xc3\xa9\r\nline two\n";
    ASSERT_EQ(Run("utf16 " + m_dir + "/in.txt " + m_dir + "/out.txt"), 0) << m_err;
    const std::string out = ZvReadFile(m_dir + "/out.txt");
    const std::string expected("\xFF\xFE" "C\0a\0f\0\xE9\0\r\0\n\0l\0i\0n\0e\0 \0t\0w\0o\0\r\0\n\0", 2 + 2 * 16);
    EXPECT_EQ(out, expected);
    std::ofstream(m_dir + "/bad.txt") << "\xc3";
    EXPECT_EQ(Run("utf16 " + m_dir + "/bad.txt " + m_dir + "/out2.txt"), 1);
    EXPECT_NE(m_err.find("not UTF-8"), std::string::npos) << m_err;
    EXPECT_EQ(Run("utf16 /dev/zero " + m_dir + "/out3.txt"), 1);
    // The text is never its own output, also not through a link.
    std::filesystem::create_symlink(m_dir + "/in.txt", m_dir + "/link.txt");
    for (const char* out : {"/in.txt", "/link.txt"}) {
        EXPECT_EQ(Run("utf16 " + m_dir + "/in.txt " + m_dir + out), 1) << out;
        EXPECT_NE(m_err.find("would overwrite the input"), std::string::npos) << m_err;
        EXPECT_EQ(ZvReadFile(m_dir + "/in.txt"), "Caf\xc3\xa9\r\nline two\n") << out;
    }
    // The shipped agreement and announcements convert.
    for (const char* name : {"/eula.txt", "/motd.ini"}) {
        ASSERT_EQ(Run(std::string("utf16 ") + ZV_STRTOOL_DATA + name + " " + m_dir + "/shipped"), 0) << m_err;
        const std::string shipped = ZvReadFile(m_dir + "/shipped");
        EXPECT_GT(shipped.size(), 100u) << name;
        EXPECT_EQ(shipped.size() % 2, 0u) << name;
    }
}

}  // namespace
