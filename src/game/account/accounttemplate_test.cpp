// The template store in a scratch user folder: names sanitised (and kept
// inside the template folders), templates saved, listed recursively,
// renamed, deleted and read lazily, with the UI messages of each change.
#include "game/account/accounttemplate.h"

#include "base/rtl/context/clienttime.h"
#include "game/account/account_test_util.h"
#include "base/rtl/context/prop_testing.h"
#include "game/comm/commcli.h"
#include "game/const/skill.h"
#include "game/const/table.h"
#include "sys/shell/shell.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Store broadcasts are turned into short strings such as "added 1" and gathered in
// s_templateHeard, which the tests compare with the files on disk and with what the store
// enumerates. The fixture points the user folder at a scratch directory, installs the broadcast
// watch and resolves the folder of each template type before a test body runs. Heard() empties the
// list as it returns it, so an expectation covers only the messages since the previous call.
std::vector<std::string> s_templateHeard;

// The payload is one 32-bit word whose meaning depends on the message: a template id, except for
// UI_MSG_TEMPLATES_READY, where it is the type. "ready 0" therefore means the skill templates.
void OnTemplateBroadcast(uint32_t msgId, void* msg) {
    const uint32_t word = *static_cast<const uint32_t*>(msg);
    switch (msgId) {
    case UI_MSG_TEMPLATE_ADDED: s_templateHeard.push_back("added " + std::to_string(word)); break;
    case UI_MSG_TEMPLATE_REMOVED: s_templateHeard.push_back("removed " + std::to_string(word)); break;
    case UI_MSG_TEMPLATES_READY: s_templateHeard.push_back("ready " + std::to_string(word)); break;
    case UI_MSG_TEMPLATE_CHANGED: s_templateHeard.push_back("changed " + std::to_string(word)); break;
    default: break;
    }
}

// Each UTF-16 unit is cut down to one char, so the result is faithful only for ASCII; names used
// in these tests have to stay within it.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The failure marker cannot be mistaken for a sanitised name, because "<" and ">" are among the
// characters dropped.
std::string Sanitize(const char16_t* name) {
    char16_t out[ACCOUNT_TEMPLATE_NAME_CHARS];
    return AccountTemplateSanitizeName(name, out, ACCOUNT_TEMPLATE_NAME_CHARS) ? Narrow(out) : "<invalid>";
}

// Full stops go wherever they stand, not just in front, so "Fire.Build" becomes "FireBuild". Parts
// are judged after their characters are dropped: in "..\..\x" the first two parts end up empty and
// take their separators with them, leaving "x", while "C:\x" keeps its separator because "C"
// remains.
TEST(AccountTemplateNameTest, SanitisedNames) {
    struct Row {
        const char16_t* name;
        const char* clean;
    } rows[] = {
        {u"  ..My:Build?  ", "MyBuild"},
        {u"Fire.Build", "FireBuild"},
        {u"Mesmer\\Pressure", "Mesmer\\Pressure"},
        {u"\t\x01Tab", "Tab"},
        {u"a<b>c|d\"e*f/g", "abcdefg"},
        {u"   ", "<invalid>"},
        {u"...", "<invalid>"},
        {u"", "<invalid>"},
        // Ways out of the template folder stay inside it.
        {u"..\\..\\x", "x"},
        {u"\\\\h\\s\\x", "h\\s\\x"},
        {u"\\etc\\passwd", "etc\\passwd"},
        {u"a\\..\\..\\b", "a\\b"},
        {u"a\\\\\\b\\", "a\\b"},
        {u"C:\\x", "C\\x"},
        {u"a\\ . \\b", "a\\b"},
        {u"\\", "<invalid>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Sanitize(row.name), row.clean) << Narrow(row.name);

    // A name too long for the buffer is cut, not refused: 400 characters become 259, the 260th
    // place being the terminator.
    std::u16string longName(400, u'x');
    EXPECT_EQ(Sanitize(longName.c_str()).size(), ACCOUNT_TEMPLATE_NAME_CHARS - 1);
}

class AccountTemplateTest : public PropContextTest {
protected:
    // The scratch root has to be set before the folders are asked for, as they are derived from
    // it. The message list is a global that outlives each test, so it is emptied before the watch
    // is installed.
    void SetUp() override {
        m_root = ZvTestTempDir();
        SysShellSetRoot(m_root.c_str());
        accounttest::InitIoOnce();
        PropContextTest::SetUp();
        TimeUseRealClock();
        s_templateHeard.clear();
        CommCliSetBroadcastWatch(OnTemplateBroadcast);
        char16_t folder[SYS_MAX_PATH];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, folder, SYS_MAX_PATH);
        // An empty path means the user data folder is unknown. The fatal assertion stops here,
        // since the paths built from it later would start at "/".
        ASSERT_NE(folder[0], 0);
        m_skills = LinuxPath(folder);
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_EQUIP, folder, SYS_MAX_PATH);
        m_equip = LinuxPath(folder);
        // rfind with position 0 can match only at the start, so this is a prefix test: the skill
        // folder must lie below the scratch root before any test writes there.
        ASSERT_EQ(m_skills.rfind(m_root, 0), 0u) << m_skills;
    }
    // The watch is still installed while the base class tears down, so messages sent then are
    // appended to the list; the clear in SetUp keeps them out of the next test.
    void TearDown() override {
        PropContextTest::TearDown();
        CommCliSetBroadcastWatch(nullptr);
    }

    // The store joins paths with "\", which the Linux file functions treat as an ordinary
    // character of a name.
    static std::string LinuxPath(const char16_t* path) {
        std::string out = Narrow(path);
        std::replace(out.begin(), out.end(), '\\', '/');
        return out;
    }
    // Missing parent folders are created first. The temporary stream closes at the end of its
    // statement, so the text is written out before the store looks at the file.
    static void WriteFile(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string, so comparing the result with a non-empty
    // code also proves that the file exists.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Heard() {
        std::vector<std::string> out;
        out.swap(s_templateHeard);
        return out;
    }
    // Every template name under filter, and those of the folders.
    std::set<std::string> List(uint32_t type, const char16_t* filter) {
        // A set makes the checks independent of enumeration order, but equal names collapse into
        // one entry.
        std::set<std::string> names;
        for (uint32_t id = 0; AccountCliTemplateEnum(type, filter, &id);)
            names.insert(Narrow(AccountCliTemplateGetName(id)));
        return names;
    }
    // Folder names come back as the whole path relative to the type's folder ("Mesmer\Deep"),
    // unlike template names, which are only the last part.
    std::set<std::string> Dirs(uint32_t type, const char16_t* filter) {
        std::set<std::string> names;
        for (uint32_t id = 0; AccountCliTemplateDirEnum(type, filter, &id);)
            names.insert(Narrow(AccountCliTemplateDirGetName(id)));
        return names;
    }
    // Returns 0 when nothing matches, which is unambiguous because the store never hands out id 0.
    uint32_t Find(uint32_t type, const char16_t* filter, const std::string& name) {
        for (uint32_t id = 0; AccountCliTemplateEnum(type, filter, &id);) {
            if (Narrow(AccountCliTemplateGetName(id)) == name)
                return id;
        }
        return 0;
    }
    // Value-initialising zeroes the unused skill slots, which the byte-wise comparisons rely on.
    // The first skill belongs to profession 1, so changing the primary profession is enough to
    // make the build invalid.
    static TemplateSkillData Skills() {
        TemplateSkillData data{};
        data.profPrimary = 1;
        data.skill[0] = accounttest::SKILL_P1;
        data.skill[1] = accounttest::SKILL_COMMON;
        return data;
    }
    // Count() includes the terminating zero, which is not written to the file and is left off
    // here.
    static std::string CodeOf(const TemplateSkillData& data) {
        TArray<char16_t> code;
        TemplateCode(data, &code);
        return Narrow(std::u16string(code.Ptr(), code.Count() - 1));
    }

    accounttest::Rules m_rules;
    std::string m_root, m_skills, m_equip;
};

// The type is never loaded in this test: a save creates its own record and announces it without a
// prior scan.
TEST_F(AccountTemplateTest, SaveListReadBack) {
    const TemplateSkillData data = Skills();
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, u"  ..My:Build?  ", data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(ReadFile(m_skills + "/MyBuild.txt"), CodeOf(data));
    EXPECT_EQ(Heard(), std::vector<std::string>{"added 1"});
    // Saving again keeps the id.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, u"mybuild", data, &error));
    // "mybuild" folds to the same key as "MyBuild", so the existing record is updated and its file
    // keeps the first spelling.
    EXPECT_EQ(Heard(), std::vector<std::string>{"changed 1"});
    EXPECT_FALSE(fs::exists(m_skills + "/mybuild.txt"));

    EXPECT_FALSE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, u" ?. ", data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);

    TemplateSkillData back;
    ASSERT_TRUE(AccountCliTemplateGetSkills(1, &back, &error));
    EXPECT_EQ(std::memcmp(&back, &data, sizeof data), 0);
    // No temporary file is left beside it.
    uint32_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_skills))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(AccountTemplateTest, NamesThatLeadOutStayInside) {
    const TemplateSkillData data = Skills();
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, u"..\\..\\x", data, &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, u"\\\\h\\s\\x", data, &error));
    EXPECT_TRUE(fs::exists(m_skills + "/x.txt"));
    EXPECT_TRUE(fs::exists(m_skills + "/h/s/x.txt"));
    // The walk starts at the scratch root, not the skill folder, so a file written to a wrong
    // place beside it would be found too.
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().string().rfind(m_skills, 0), 0u) << entry.path();
        }
    }
}

TEST_F(AccountTemplateTest, LoadListsRecursivelyAndOnce) {
    const std::string code = CodeOf(Skills());
    WriteFile(m_skills + "/Top.txt", code);
    // Sanitising turns this name into "FireBuild", the key of the next file as well, so the two
    // give one record. Reading goes by the record's name and opens FireBuild.txt.
    WriteFile(m_skills + "/Fire.Build.txt", code);
    WriteFile(m_skills + "/FireBuild.txt", code + "\r\n");
    WriteFile(m_skills + "/top.txt", code);   // differs only in case
    WriteFile(m_skills + "/Mesmer/Deep/Pressure.txt", code + "==");
    WriteFile(m_skills + "/Mesmer/readme.doc", "no template");
    WriteFile(m_equip + "/Armour.txt", "x");

    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_EQUIP));
    std::vector<std::string> heard = Heard();
    // A scan sends one message for the whole type and no "added" for each template found.
    EXPECT_EQ(heard, std::vector<std::string>{"ready 0"});

    EXPECT_EQ(List(ACCOUNT_TEMPLATE_TYPE_SKILL, u"").size(), 2u);   // FireBuild and one Top
    EXPECT_TRUE(List(ACCOUNT_TEMPLATE_TYPE_SKILL, u"").count("FireBuild"));
    EXPECT_EQ(List(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Mesmer\\Deep\\"), std::set<std::string>{"Pressure"});
    EXPECT_EQ(Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, u""), std::set<std::string>{"Mesmer"});
    EXPECT_EQ(Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Mesmer\\"), std::set<std::string>{"Mesmer\\Deep"});
    EXPECT_TRUE(List(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"").empty());

    // Read lazily: trailing line break and padding are ignored.
    TemplateSkillData data;
    uint32_t error = 0;
    EXPECT_TRUE(AccountCliTemplateGetSkills(Find(0, u"", "FireBuild"), &data, &error));
    EXPECT_TRUE(AccountCliTemplateGetSkills(Find(0, u"Mesmer\\Deep\\", "Pressure"), &data, &error));

    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);   // once only
    EXPECT_TRUE(Heard().empty());
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The three are FireBuild, one Top and Pressure; dropping the two folders sends nothing.
    EXPECT_EQ(Heard().size(), 3u);
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);   // rescans with recycled ids
    uint32_t id = 0;
    ASSERT_TRUE(AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id));
    // Ids 1 to 3 were released by the unload. Without reuse the rescan would start at 4.
    EXPECT_LE(id, 3u);
}

TEST_F(AccountTemplateTest, ReadFailures) {
    WriteFile(m_skills + "/Fire.Build.txt", CodeOf(Skills()));
    WriteFile(m_skills + "/Junk.txt", "!!!");
    WriteFile(m_skills + "/Other.txt", "");
    TemplateSkillData other = Skills();
    other.profPrimary = 2;   // its profession-1 skill is then not allowed
    WriteFile(m_skills + "/Wrong.txt", CodeOf(other));
    WriteFile(m_skills + "/Big.txt", std::string(100000, 'A'));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);

    struct Row {
        const char* name;
        uint32_t error;
    } rows[] = {
        {"FireBuild", ACCOUNT_TEMPLATE_ERROR_FILE},   // only Fire.Build.txt exists
        {"Junk", ACCOUNT_TEMPLATE_ERROR_DATA},
        {"Other", ACCOUNT_TEMPLATE_ERROR_DATA},
        {"Wrong", ACCOUNT_TEMPLATE_ERROR_DATA},
        {"Big", ACCOUNT_TEMPLATE_ERROR_DATA},
    };
    for (const Row& row : rows) {
        const uint32_t id = Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", row.name);
        ASSERT_NE(id, 0u) << row.name;
        TemplateSkillData data;
        // 99 is none of the error constants, so a call that left error untouched would show. data
        // is deliberately left unset, so the zero profession below proves that a failed read
        // clears it.
        uint32_t error = 99;
        EXPECT_FALSE(AccountCliTemplateGetSkills(id, &data, &error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(data.profPrimary, 0u) << row.name;
        EXPECT_NE(Find(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", row.name), 0u) << "still listed: " << row.name;
    }
}

TEST_F(AccountTemplateTest, RenameAndDelete) {
    const TemplateSkillData data = Skills();
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveSkills(0, u"One", data, &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkills(0, u"Two", data, &error));
    // Drops the two "added" messages so that the checks below see only what the renames send.
    Heard();
    const uint32_t one = Find(0, u"", "One");

    AccountCliTemplateRename(one, u"Two", &error);   // the file exists: kept as it was
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_TRUE(fs::exists(m_skills + "/One.txt"));
    EXPECT_TRUE(Heard().empty());

    // "Sub" does not exist yet; the rename has to create it.
    AccountCliTemplateRename(one, u"Sub\\Three", &error);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_FALSE(fs::exists(m_skills + "/One.txt"));
    EXPECT_EQ(ReadFile(m_skills + "/Sub/Three.txt"), CodeOf(data));
    const std::vector<std::string> heard = Heard();
    ASSERT_EQ(heard.size(), 2u);
    // A rename retires the old id, so a caller has to find the template again under its new name.
    EXPECT_EQ(heard[1], "removed " + std::to_string(one));

    const uint32_t two = Find(0, u"", "Two");
    // With its file gone the delete fails and the record stays listed under the same id. Once a
    // file is back it succeeds, even though "x" is no valid code, because deleting does not depend
    // on the content.
    fs::remove(m_skills + "/Two.txt");
    EXPECT_FALSE(AccountCliTemplateDelete(two, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(Find(0, u"", "Two"), two);
    WriteFile(m_skills + "/Two.txt", "x");
    EXPECT_TRUE(AccountCliTemplateDelete(two, nullptr));
    EXPECT_EQ(Find(0, u"", "Two"), 0u);
}

TEST_F(AccountTemplateTest, EquipmentTemplatesAndCodeKinds) {
    TemplateEquipData equip{};
    equip.itemCount = 1;
    equip.item[0] = {2, 100, 1, {7, 0, 0}, 3};
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveEquip(0, u"Armour", equip, &error));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    const uint32_t id = Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", "Armour");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(AccountCliTemplateGetType(id), ACCOUNT_TEMPLATE_TYPE_EQUIP);
    TemplateEquipData back;
    ASSERT_TRUE(AccountCliTemplateGetEquip(id, &back, &error));
    EXPECT_EQ(std::memcmp(&back, &equip, sizeof equip), 0);

    TArray<char16_t> code;
    AccountCliTemplateEquipToCode(equip, &code);
    EXPECT_EQ(AccountCliTemplateCodeGetType(code.Ptr()), TEMPLATE_READ_EQUIPMENT);
    // The same array is filled again; the new code replaces the equipment code rather than
    // following it.
    AccountCliTemplateSkillsToCode(Skills(), &code);
    EXPECT_EQ(AccountCliTemplateCodeGetType(code.Ptr()), TEMPLATE_READ_SKILL);
    EXPECT_EQ(AccountCliTemplateCodeGetType(u"#"), TEMPLATE_READ_INVALID);
}

TEST_F(AccountTemplateTest, AnEquipmentBuildInTheSlotNoCodeNamesIsNeitherSavedNorCoded) {
    TemplateEquipData equip{};
    equip.itemCount = 2;
    equip.item[0] = {2, 100, 1, {7, 0, 0}, 3};
    equip.item[1] = {8, 101, 0, {0, 0, 0}, 0};
    uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // One item that cannot be coded refuses the whole build, although the first item alone would
    // save. Neither a file nor a record is left behind.
    EXPECT_FALSE(AccountCliTemplateSaveEquip(0, u"Last", equip, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
    EXPECT_FALSE(fs::exists(m_equip + "/Last.txt"));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(Find(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", "Last"), 0u);

    TArray<char16_t> code;
    EXPECT_FALSE(AccountCliTemplateEquipToCode(equip, &code));
    // After a failure the array still holds a terminated empty code, so its pointer can be passed
    // on and reads as invalid.
    EXPECT_EQ(AccountCliTemplateCodeGetType(code.Ptr()), TEMPLATE_READ_INVALID);

    // Only the slot changes, which shows that it alone caused the refusal.
    equip.item[1].slot = 7;
    EXPECT_TRUE(AccountCliTemplateSaveEquip(0, u"Last", equip, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_TRUE(AccountCliTemplateEquipToCode(equip, &code));
}

}  // namespace
