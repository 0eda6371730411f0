// Sound scripts written with the assembler and run by the engine on the
// recording device: every instruction's effect, the stack and register
// rules, the halts that keep damaged code from running away, waits on the
// fake clock, random picks from the engine's generator, keyed values,
// environments, stopping and the restart.
#include "engine/sound/sndscript.h"

#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log_testing.h"
#include "engine/sound/scriptasm/sndscriptasm.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndparts.h"
#include "engine/sound/sndutility.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes the bytes as a file of the folder; its path in the program's form.
std::u16string WriteScriptTestFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::u16string program;
    for (char c : path)
        program += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return program;
}

// The flags of a "Play #n 0xFLAGS ..." line.
uint32_t PlayedFlags(const std::string& line) {
    const size_t at = line.find(" 0x");
    return at == std::string::npos ? 0 : uint32_t(std::strtoul(line.c_str() + at + 3, nullptr, 16));
}

std::vector<uint8_t> AssembleScript(const std::string& text) {
    std::vector<uint8_t> file;
    std::string why;
    uint32_t line = 0;
    EXPECT_TRUE(SndScriptAssemble(text, &file, &why, &line)) << line << ": " << why << "\n" << text;
    // The fuzz target's seeds are these scripts.
    if (const char* seeds = std::getenv("ZV_SNDSCRIPT_SEEDS")) {
        uint32_t hash = 2166136261u;
        for (uint8_t b : file)
            hash = (hash ^ b) * 16777619u;
        char name[32];
        std::snprintf(name, sizeof name, "/%08x.zss", hash);
        if (FILE* f = std::fopen((std::string(seeds) + name).c_str(), "wb")) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
    }
    return file;
}

class SndScriptTest : public CSndEngineTest {
protected:
    void SetUp() override {
        CSndEngineTest::SetUp();
        m_dir = ZvTestTempDir();
    }
    void TearDown() override {
        for (HHandle h : m_handles)
            HandleClose(h);
        m_handles.clear();
        CSndEngineTest::TearDown();
    }
    // A compiled script of the text, as if read from a file in the test's
    // folder.
    HSndScriptCode Compile(const std::string& text) {
        const std::vector<uint8_t> file = AssembleScript(text);
        const std::u16string path = WriteScriptTestFile(m_dir, "compiled.zss", file);
        HSndScriptCode code = SndScriptCompile(path.c_str(), file.data(), uint32_t(file.size()));
        EXPECT_NE(code, nullptr);
        m_handles.push_back(code);
        return code;
    }
    HSndScriptContext Context(const std::string& text, uint32_t flags = 0) {
        HSndScriptContext context = SndScriptCreateContext(Compile(text), CVector3{0, 0, 0}, 1.0f, flags);
        m_handles.push_back(context);
        return context;
    }
    std::vector<int32_t> Stack(HSndScriptContext context) {
        int32_t values[SND_SCRIPT_STACK];
        const uint32_t n = SndScriptStack(context, values);
        return std::vector<int32_t>(values, values + n);
    }
    // Writes a sound file of the name next to the scripts.
    void Sound(const std::string& name, uint32_t frames = 20) {
        WriteScriptTestFile(m_dir, name, SndTestMp3(frames, false));
    }
    HSound PlayScript(const std::string& text, const std::string& name = "play.zss", uint32_t flags = 0) {
        const std::u16string path = WriteScriptTestFile(m_dir, name, AssembleScript(text));
        HSound sound = SndPlay(path.c_str(), flags);
        Settle();
        return sound;
    }
    std::vector<std::string> Plays() { return m_device.CallsStartingWith("Play "); }

    std::string m_dir;
    std::vector<HHandle> m_handles;
    LogCapture m_log;
};

TEST_F(SndScriptTest, AWaitThenTheAppendedHaltEndsTheScript) {
    HSndScriptContext c = Context("push 500\nwait\n");
    EXPECT_EQ(SndScriptRun(c), 500u);
    EXPECT_EQ(SndScriptProgramCounter(c), 6);
    EXPECT_EQ(SndScriptRun(c), 0u);
    EXPECT_EQ(SndScriptProgramCounter(c), -1);
    // A halted script executes nothing more.
    EXPECT_EQ(SndScriptRun(c), 0u);
}

// Each case runs once; the stack afterwards, bottom first.
TEST_F(SndScriptTest, ArithmeticStackAndRegisterRules) {
    struct Case {
        const char* text;
        std::vector<int32_t> stack;
    };
    const Case cases[] = {
        {"push 7\npush 5\nadd", {12}},
        {"push 7\npush 5\nsub", {2}},
        {"push 0x7FFFFFFF\npush 1\nadd", {INT32_MIN}},           // wraps
        {"push -2147483648\npush 1\nsub", {INT32_MAX}},           // wraps
        {"push -1\npush 1\nless", {1}},                           // signed
        {"push 3\npush 3\neq", {1}},
        {"push 3\npush 4\nne", {1}},
        {"push 9\npop\npop\npush 1", {1}},                        // pop of nothing leaves it empty
        {"push 9\nsetr 2\npop\npushr 2\npushr 3", {9, 0}},
        {"push 6\nsetr 32\npop\npushr 0", {6}},                   // register 32 is register 0
        {"push 6\nsetr 200\npop\npushr 40", {6}},
        {"push 0\njz skip\npush 1\nskip:\npush 2", {2}},
        {"push 5\njnz skip\npush 1\nskip:\npush 2", {2}},
        {"jmp skip\npush 1\nskip:\npush 2", {2}},
        {"push 2\nadd\nsetr 1\npushr 1", {4}},                      // a = pop, then the empty top
        {"push 11\npush 0x1234\nsetlocal\npush 0x1234\ngetlocal\npush 99\ngetlocal", {11, 0}},
        {"push 3\npush 0x55\nsetvalue\npush 0x55\ngetvalue", {3}},
        {"priority\npush 1", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HSndScriptContext context = Context(c.text);
        EXPECT_EQ(SndScriptRun(context), 0u);
        EXPECT_EQ(Stack(context), c.stack);
    }
    // Pushing onto a full stack drops the value; popping an empty one gives
    // the bottom slot's value.
    std::string full;
    for (int i = 1; i <= 33; ++i)
        full += "push " + std::to_string(i) + "\n";
    HSndScriptContext context = Context(full);
    SndScriptRun(context);
    std::vector<int32_t> expected;
    for (int i = 1; i <= 32; ++i)
        expected.push_back(i);
    EXPECT_EQ(Stack(context), expected);
    context = Context("push 42\npop\npop\npop\nsetr 1\npushr 1");
    SndScriptRun(context);
    EXPECT_EQ(Stack(context), std::vector<int32_t>{42});
}

// Code from outside never runs away: each of these halts the script where
// it stands, with the stack as it was.
TEST_F(SndScriptTest, DamagedCodeHalts) {
    struct Case {
        const char* text;
        std::vector<int32_t> stack;
    };
    const Case cases[] = {
        {"push 1\nbyte 48\npush 2", {1}},            // an opcode past the set
        {"push 1\nbyte 255", {1}},
        {"push 1\nbyte 2 7 0", {1}},                 // an i32 operand cut by the code's end
        {"push 1\nbyte 9 1", {1}},                   // a jump target cut
        {"push 1\nbyte 0", {1}},                     // a register cut
        {"push 1\njmp 60000", {1}},                  // a jump beyond the code
        {"loop:\njmp loop", {}},                     // 499 instructions, then halted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HSndScriptContext context = Context(c.text);
        EXPECT_EQ(SndScriptRun(context), 0u);
        EXPECT_EQ(SndScriptProgramCounter(context), -1);
        EXPECT_EQ(Stack(context), c.stack);
    }
    // The cap counts instructions of one run: a counter loop stops at the
    // 499th.
    HSndScriptContext context = Context("loop:\npushr 0\npush 1\nadd\nsetr 0\npop\njmp loop");
    SndScriptRun(context);
    EXPECT_EQ(SndScriptRegister(context, 0), 499 / 6);
    // A chunk file of another type, or no chunk file, is no script.
    const std::vector<uint8_t> other = SndScriptWriteFile({u"a"}, {10});
    std::vector<uint8_t> wrongType = other;
    wrongType[4] = 3;
    EXPECT_FALSE(SndScriptIsScript(wrongType.data(), uint32_t(wrongType.size())));
    EXPECT_FALSE(SndScriptIsScript("MMP", 3));
    EXPECT_EQ(SndScriptCompile(u"x", "abc", 3), nullptr);
}

TEST_F(SndScriptTest, RandomPicksComeFromTheEngineGenerator) {
    // The engine was started with seed 1 and nothing has drawn yet.
    RandomMinStd mirror{};
    RandomMinStdSeed(&mirror, 1);
    HSndScriptContext c = Context("push 10\npush 1\nrandom\npush 1\npush 10\nrandom\npush -5\npush -5\nrandom");
    SndScriptRun(c);
    const int32_t first = RandomMinStdRange(&mirror, 1, 10);
    const int32_t second = RandomMinStdRange(&mirror, 1, 10);
    EXPECT_EQ(Stack(c), (std::vector<int32_t>{first, second, -5 + 0 * RandomMinStdRange(&mirror, -5, -5)}));
    // Instruction 39 never gives x back when there is another value.
    for (int i = 0; i < 200; ++i) {
        HSndScriptContext other = Context("push 2\npush 3\npush 1\nrandomother\npush 7\npush 7\npush 7\nrandomother");
        SndScriptRun(other);
        const std::vector<int32_t> stack = Stack(other);
        ASSERT_EQ(stack.size(), 2u);
        EXPECT_TRUE(stack[0] == 1 || stack[0] == 3) << stack[0];
        EXPECT_EQ(stack[1], 7);
    }
    // Extreme ranges wrap instead of overflowing.
    HSndScriptContext wide = Context("push 0\npush 0x7FFFFFFF\npush -2147483648\nrandomother\npush 0x7FFFFFFF\n"
                                     "push -2147483648\nrandom");
    SndScriptRun(wide);
    EXPECT_EQ(Stack(wide).size(), 2u);
}

TEST_F(SndScriptTest, KeyedValuesAreSharedWithTheEngine) {
    SndSetValue(0x1111, 77);
    SndSetMusicValues(5, 0x0A);
    HSndScriptContext c = Context("push 0x1111\ngetvalue\npush 12\npush 0x2222\nsetvalue\nmusicvalue\nmusicstate\n"
                                  "push 1\nmusicstatebit\npush 2\nmusicstatebit\npush 9\nsetmusicvalues");
    SndScriptRun(c);
    EXPECT_EQ(Stack(c), (std::vector<int32_t>{77, 5, 0x0A, 2, 0}));
    EXPECT_EQ(SndGetValue(0x2222), 12u);
    EXPECT_EQ(SndGetMusicValue(), 9u);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_STATE), 0u);
    // The context's own values come from SndSetScriptParam.
    SndScriptSetValue(c, 0x33, -4);
    HSndScriptContext d = Context("push 0x33\ngetlocal");
    SndScriptRun(d);
    EXPECT_EQ(Stack(d), std::vector<int32_t>{0});
}

TEST_F(SndScriptTest, PlaysNamedSoundsWithItsSettingsAndWaitsOnTheClock) {
    Sound("drip.mp3");
    HSound script = PlayScript("name drip.mp3\n"
                               "loop:\n"
                               "push 50\nvolume\n"                     // half volume
                               "push 500\npan\n"                       // out of range: -1
                               "push 150\nfrequency\n"
                               "push @drip.mp3\nplay\n"
                               "push 1000\nwait\n"
                               "jmp loop\n");
    ASSERT_EQ(SndIsPlaying(script), 1u);
    EXPECT_EQ(SndGetStat(SND_STAT_SCRIPTS), 1u);

    std::vector<std::string> plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    // Flags volume | pan | frequency on the effects type; pan -1, ratio 1.5.
    EXPECT_NE(plays[0].find(" -1 1.5"), std::string::npos) << plays[0];
    EXPECT_EQ(PlayedFlags(plays[0]) & 0x38F, 0x381u) << plays[0];
    m_device.ClearCalls();
    Step(999);
    EXPECT_TRUE(Plays().empty());
    Step(1);
    Service();
    Step(0);
    EXPECT_EQ(Plays().size(), 1u);
    SndStop(script, 0);
    EXPECT_EQ(SndIsPlaying(script), 0u);
    EXPECT_EQ(SndGetStat(SND_STAT_SCRIPTS), 0u);
    HandleClose(script);
}

TEST_F(SndScriptTest, WaitPlayingHoldsUntilItsSoundsEnd) {
    Sound("bell.mp3");
    HSound script = PlayScript("name bell.mp3\npush @bell.mp3\nplay\nwaitplaying\npush 3\nsetr 5\n");
    ASSERT_EQ(Plays().size(), 1u);
    // The sound still plays: the script waits 500 ms at the instruction.
    Step(499);
    EXPECT_EQ(SndIsPlaying(script), 1u);
    for (uint32_t n = 1; n <= 4; ++n)
        m_device.SetPlaying(n, false);
    Step(1);
    Step(500);
    Step(500);
    // Ended: no sounds left, the script ran through and ended.
    EXPECT_EQ(SndIsPlaying(script), 0u);
    HandleClose(script);
    // With nothing playing it falls through at once.
    HSndScriptContext c = Context("waitplaying\npush 4");
    EXPECT_EQ(SndScriptRun(c), 0u);
    EXPECT_EQ(Stack(c), std::vector<int32_t>{4});
}

TEST_F(SndScriptTest, NamesStayInTheScriptsFolder) {
    Sound("ok.mp3");
    HSound script = PlayScript("name ..\\outside.mp3\nname \\abs.mp3\nname C:\\abs.mp3\nname sub\\..\\..\\x.mp3\n"
                               "name ok.mp3\n"
                               "push 0\nplay\npush 1\nplay\npush 2\nplay\npush 3\nplay\npush 9\nplay\n"
                               "push @ok.mp3\nplay\npush 1000\nwait\n");
    EXPECT_EQ(Plays().size(), 1u);
    EXPECT_TRUE(m_log.Saw(u"leaves its folder"));
    EXPECT_TRUE(m_log.Saw(u"an absolute path"));
    HandleClose(script);
    // A script of the archive names only archive files.
    const std::vector<uint8_t> file = AssembleScript("name plain.mp3\npush 0\nplay");
    char16_t archivePath[3];
    FormatArchiveFileId(4242, archivePath);
    HSndScriptCode code = SndScriptCompile(archivePath, file.data(), uint32_t(file.size()));
    m_handles.push_back(code);
    HSndScriptContext c = SndScriptCreateContext(code, CVector3{0, 0, 0}, 1.0f, 0);
    m_handles.push_back(c);
    SndScriptRun(c);
    EXPECT_TRUE(m_log.Saw(u"not in the archive"));
}

TEST_F(SndScriptTest, EnvironmentsAreRaisedForTheBlend) {
    HSound script = PlayScript("push 2\nenvironment\npush 5000\nwait\n");
    SndEnvironmentSound sounds[SND_ENVIRONMENT_BLEND_MAX];
    ASSERT_EQ(SndGetParts()->environmentSounds(sounds), 1u);
    EXPECT_EQ(sounds[0].index, 2u);
    HandleClose(script);
    EXPECT_EQ(SndGetParts()->environmentSounds(sounds), 0u);
}

TEST_F(SndScriptTest, StopFadesItsSoundsAndLoopsEndWithIt) {
    Sound("rain.mp3");
    HSound script = PlayScript("name rain.mp3\npush 0\nlifetime\npush @rain.mp3\nplay\npush 100000\nwait\n");
    const std::vector<std::string> plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(PlayedFlags(plays[0]) & SND_FLAG_LOOPING, SND_FLAG_LOOPING) << plays[0];
    m_device.ClearCalls();
    SndStop(script, 400);
    Service(1);
    EXPECT_FALSE(m_device.CallsStartingWith("SetVolume").empty());
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 0u);
    HandleClose(script);
    // A fire-and-forget script cannot loop its sounds.
    PlayScript("name rain.mp3\npush 0\nlifetime\npush @rain.mp3\nplay\npush 100000\nwait\n", "forget.zss",
               SND_FLAG_NO_HANDLE);
    const std::vector<std::string> again = Plays();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(PlayedFlags(again[0]) & SND_FLAG_LOOPING, 0u) << again[0];
}

TEST_F(SndScriptTest, RestartsFromItsStartOnReinit) {
    Sound("wind.mp3");
    HSound script = PlayScript("name wind.mp3\npush @wind.mp3\nplay\npush 100000\nwait\n");
    ASSERT_EQ(Plays().size(), 1u);
    m_device.ClearCalls();
    SndReinit();
    Settle();
    EXPECT_EQ(SndIsPlaying(script), 1u);
    EXPECT_EQ(Plays().size(), 1u);
    HandleClose(script);
}

// The info a play hands SndCreate, caught by a sound part that makes
// nothing.
std::vector<SndInfo> g_scriptCreated;
SndInstance* CatchScriptCreate(const char16_t*, SndInfo* info, void*) {
    g_scriptCreated.push_back(*info);
    return nullptr;
}

// Each setting instruction, then a play of name 0: what the sound gets.
TEST_F(SndScriptTest, EachSettingReachesThePlayedSoundAndIsResetAfter) {
    SndParts parts{};
    parts.create = CatchScriptCreate;
    SndSetParts(&parts);
    struct Case {
        std::string text;
        bool (*check)(const SndInfo& info);
    };
    const Case cases[] = {
        {"push 2\nmode3d", [](const SndInfo& i) { return (i.flags & 0x1C00) == 0x1C00; }},
        {"push 1\nmode3d", [](const SndInfo& i) { return (i.flags & 0x1C00) == 0x1400; }},
        {"push 0\npan\npush 2\nmode3d", [](const SndInfo& i) { return (i.flags & 0x1C00) == 0 && i.pan == 0.0f; }},
        {"push -300\nattenuation", [](const SndInfo& i) { return (i.flags & 0x80) && i.volume == -300; }},
        {"push 5\nattenuation", [](const SndInfo& i) { return i.volume == -10000; }},      // outside: the minimum
        {"push 10\nfrequency", [](const SndInfo& i) { return i.frequencyRatio == 0.2f; }},
        {"push 250\nlifetime", [](const SndInfo& i) { return (i.flags & 0x4000) && i.lifetime == 250; }},
        {"push 100\npush -600\nvolkey",
         [](const SndInfo& i) { return (i.flags & 0x80080) == 0x80080 && !i.volumeEnvelope.keys.empty(); }},
        {"push 100\npush 50\npankey", [](const SndInfo& i) { return (i.flags & 0x200100) == 0x200100; }},
        {"push 100\npush 150\nfreqkey", [](const SndInfo& i) { return (i.flags & 0x100200) == 0x100200; }},
        {"meter", [](const SndInfo& i) { return (i.flags & 0x10000) != 0; }},
        {"push 3\ndistance", [](const SndInfo& i) { return i.distanceFactor == 36.0f; }},
        {"push $zzzzzzz\ncategory",
         [](const SndInfo& i) { return (i.flags & 0x40000) && i.categoryId == SndPackName("zzzzzzz"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_scriptCreated.clear();
        HSndScriptContext context = Context("name x.mp3\n" + c.text + "\npush 0\nplay\npush 0\nplay");
        SndScriptRun(context);
        ASSERT_EQ(g_scriptCreated.size(), 2u);
        EXPECT_TRUE(c.check(g_scriptCreated[0])) << std::hex << g_scriptCreated[0].flags;
        // The second play has the context's initial flags again.
        EXPECT_EQ(g_scriptCreated[1].flags & ~0x1C00u, uint32_t(SND_TYPE_EFFECTS)) << std::hex
                                                                                    << g_scriptCreated[1].flags;
        EXPECT_TRUE(g_scriptCreated[1].volumeEnvelope.keys.empty());
    }
    SndSetParts(nullptr);
}

// The engine-wide instructions: callbacks, type scales, the environment
// level, and music started, tested, faded and stopped by a script.
TEST_F(SndScriptTest, EngineWideInstructions) {
    static uint32_t s_called = 0;
    SndRegisterCallback([](uintptr_t value) { s_called = uint32_t(value); }, 0x77, 5);
    HSndScriptContext c = Context("push 0x77\ncallback\npush 1000\npush 50\npush 2\ntypescale\n"
                                  "push 0\npush 50\npush 9\ntypescale\n"          // no type 9: nothing
                                  "push 1000\npush 25\nenvlevel\nimportant");
    SndScriptRun(c);
    EXPECT_EQ(s_called, 5u);
    const int32_t before = SndGetTypeAttenuation(SND_TYPE_UI);
    Step(1000);
    EXPECT_LT(SndGetTypeAttenuation(SND_TYPE_UI), before);
    EXPECT_EQ(Stack(c), std::vector<int32_t>{0});
    SndUnregisterCallback(0x77);

    // Music by file from a script of the music type, and by the plug-in's
    // values (none is loaded: the file plays).
    WriteScriptTestFile(m_dir, "song.mp3", SndTestMp3(200, false));
    SndCategoryGetOrCreate(SND_CATEGORY_MUSIC)->soundType = SND_TYPE_MUSIC;
    HSndScriptContext m = Context("name song.mp3\npush 0x300A2B5B\ncategory\npush 0\nplay\nmusicplaying\n");
    SndScriptRun(m);
    EXPECT_EQ(Stack(m), std::vector<int32_t>{1});
    EXPECT_TRUE(SndScriptHasMusic(m));
    HSndScriptContext n = Context("name song.mp3\npush 3\npush 2\npush 1\npush 0\nplaymusic\npush 3000\n"
                                  "wait\npush 10000\nfademusic\nstopmusic\n");
    EXPECT_EQ(SndScriptRun(n), 3000u);
    EXPECT_EQ(SndMusicTrackCount(), 2u);
    EXPECT_EQ(SndScriptRun(n), 100u);   // halted, waiting for its music
}

TEST_F(SndScriptTest, TheAssemblerRefusesWhatItCannotWrite) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"bogus", "unknown instruction"},   {"push", "takes an operand"},    {"add 1", "takes no operand"},
        {"jmp nowhere", "no label"},        {"push @none", "no name"},       {"pushr 256", "register"},
        {"x:\nx:", "comes twice"},          {"push 0x100000000", "32-bit"},  {"byte 300", "0 to 255"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file;
        std::string why;
        uint32_t line = 0;
        EXPECT_FALSE(SndScriptAssemble(c.text, &file, &why, &line)) << c.text;
        EXPECT_NE(why.find(c.said), std::string::npos) << c.text << ": " << why;
    }
    for (uint8_t op = 0; op < SND_OP_COUNT; ++op)
        EXPECT_NE(SndScriptMnemonic(op), nullptr);
}

}  // namespace
