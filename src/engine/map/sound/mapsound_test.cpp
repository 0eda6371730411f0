/*
 * Tests the ambient sound layer against a recording sound table in place of a real one. The
 * fixture installs the table and builds a name list; each test writes a payload, loads it, moves
 * the listener through MapSoundUpdate and then reads the logged play, stop and volume calls. The
 * log and the start counter are file-wide and are reset before each test, while some tests also
 * clear the log midway to look at one step alone.
 */
#include "engine/map/services/mapsnd.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/sound/mapsoundwrite_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A recording sound table: each started sound gets a handle of its own,
// named by its start number; names with "broken" in them fail to start.
struct SoundEvent {
    std::string call;
    std::u16string name;
    uint32_t value = 0;   // flags or fade
    float volume = 0;
    uint32_t sound = 0;   // start number
};

class CRecordedSound : public CRefObject {
public:
    explicit CRecordedSound(uint32_t number) : number(number) {}
    uint32_t number;
};

// File-wide because the table below holds lambdas without captures, which have no other place to
// keep what they record.
std::vector<SoundEvent> s_events;
uint32_t s_started = 0;

// The tag must be the one the play entry creates its handles with.
uint32_t Number(HSound sound) {
    return static_cast<CRecordedSound*>(HandleGetObject(sound, HandleTag("tsnd")))->number;
}

// The entries go by position. The sound layer calls only the last three: play, stop and volume.
const MapSndServices RECORDING = {
    nullptr,
    nullptr,
    nullptr,
    [](const char16_t* name, uint32_t flags) -> HSound {
        const std::u16string n = name;
        // Logged before the name is checked, so a failed start also leaves a play event. Its sound
        // number stays 0, which no started sound has, as numbering begins at 1.
        s_events.push_back({"play", n, flags, 0, 0});
        if (n.find(u"broken") != std::u16string::npos)
            return nullptr;
        const uint32_t number = ++s_started;
        s_events.back().sound = number;
        return HandleCreate(new CRecordedSound(number), "HSound", HandleTag("tsnd"), nullptr, nullptr);
    },
    [](HSound sound, uint32_t fade) { s_events.push_back({"stop", u"", fade, 0, Number(sound)}); },
    [](HSound sound, float volume) { s_events.push_back({"volume", u"", 0, volume, Number(sound)}); },
};

// Lets a test's map release its names and handles on leaving scope, which the name counts below
// depend on. A refused load gives an empty pointer, for which unique_ptr does not call the
// deleter.
struct MapSoundDeleter {
    void operator()(MapSound* s) const { MapSoundDestroy(s); }
};
using MapSoundPtr = std::unique_ptr<MapSound, MapSoundDeleter>;

class MapSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_events.clear();
        s_started = 0;
        MapSndSet(&RECORDING);
        // The payloads name sounds by their place here: 0 wind, 1 night, 2 lake, 3 frogs, 4 birds,
        // 5 leaves, 6 broken, 7 brook. Index 8 is therefore the first one beyond the list.
        m_names = MapSoundWriteNames({u"wind.wav", u"night.wav", u"lake.wav", u"frogs.wav", u"birds.wav",
                                      u"leaves.wav", u"broken.wav", u"brook.wav"});
    }
    void TearDown() override { MapSndSet(nullptr); }
    MapSoundPtr Load(uint16_t first, uint16_t second, const std::vector<MapSoundWriteEmitter>& emitters) {
        const std::vector<uint8_t> bytes = MapSoundWritePayload(first, second, emitters);
        return MapSoundPtr(MapSoundLoad(uint32_t(bytes.size()), bytes.data(), m_names.c_str()));
    }
    // The volumes of the last update by the started sound's name.
    static std::map<std::u16string, float> Volumes(const std::vector<SoundEvent>& events) {
        // Volume events carry only a start number, so the names come from the play events in the
        // whole log, not just in the events passed in. A play that was cleared from the log leaves
        // its volume under an empty name.
        std::map<uint32_t, std::u16string> names;
        for (const SoundEvent& e : s_events)
            if (e.call == "play" && e.sound)
                names[e.sound] = e.name;
        std::map<std::u16string, float> volumes;
        // Later events overwrite earlier ones, which leaves the newest volume of each sound.
        for (const SoundEvent& e : events)
            if (e.call == "volume")
                volumes[names[e.sound]] = e.volume;
        return volumes;
    }
    static uint32_t Count(const std::string& call, const std::vector<SoundEvent>& events) {
        uint32_t n = 0;
        for (const SoundEvent& e : events)
            n += e.call == call;
        return n;
    }
    std::u16string m_names;
};

constexpr uint16_t NONE = MAP_SOUND_NO_INDEX;

// The weight of an emitter of radii inner/outer at distance d.
float Weight(float inner, float outer, float d) {
    const float i2 = inner * inner, o2 = outer * outer, d2 = d * d;
    return d2 <= i2 ? 1.0f : (o2 - d2) / (o2 - i2);
}

// The mixing cases, each one update from a fresh layer with the listener at
// the origin; emitters are 600 units away in turn to the east, north, west
// and south, then further out.
TEST_F(MapSoundTest, MixingTable) {
    struct Case {
        const char* name;
        uint16_t first, second;
        // Each emitter is written as first sound, second sound, x, y, inner, outer and middle
        // radius, in the payload's own order.
        std::vector<MapSoundWriteEmitter> emitters;
        std::map<std::u16string, float> volumes;
        std::map<std::u16string, uint32_t> types;   // the sound's volume type
    };
    // With an inner radius of 1 the outer radius alone sets the weight: for 671 it is (450241 -
    // 360000) / (450241 - 1), about 0.2. The three add up to about 0.4, which leaves 0.6 for the
    // default.
    const float w671 = Weight(1, 671, 600), w632 = Weight(1, 632, 600), w633 = Weight(1, 633, 600);
    const float sum = w671 + w632 + w633;
    // About 0.5, so beside a full weight of 1 the total is 1.5 and the volumes come out near 0.67
    // and 0.33.
    const float half = Weight(1, 849, 600);
    const std::vector<Case> cases = {
        {"defaults alone at volume 1", 0, 1, {}, {{u"wind.wav", 1}, {u"night.wav", 1}},
         {{u"wind.wav", 0}, {u"night.wav", 3}}},
        {"weights 0.2, 0.1, 0.1 and the default at 0.6", 0, NONE,
         {{2, NONE, 600, 0, 1, 671, 1}, {3, NONE, 0, 600, 1, 632, 1}, {4, NONE, -600, 0, 1, 633, 1}},
         {{u"lake.wav", w671}, {u"frogs.wav", w632}, {u"birds.wav", w633}, {u"wind.wav", 1 - sum}},
         {{u"lake.wav", 0}}},
        {"weights above 1: no default, each over the sum", 0, NONE,
         {{2, NONE, 600, 0, 700, 800, 700}, {3, NONE, 0, 600, 1, 849, 1}},
         {{u"lake.wav", 1 / (1 + half)}, {u"frogs.wav", half / (1 + half)}}, {}},
        {"on the inner radius: weight 1", NONE, NONE, {{2, NONE, 600, 0, 600, 900, 700}}, {{u"lake.wav", 1}}, {}},
        {"on the outer radius: a voice of weight 0", 0, NONE, {{2, NONE, 600, 0, 100, 600, 300}},
         {{u"lake.wav", 0}, {u"wind.wav", 1}}, {}},
        {"out of range: only the defaults", 0, 1, {{2, 3, 601, 0, 100, 600, 300}},
         {{u"wind.wav", 1}, {u"night.wav", 1}}, {}},
        {"full zone: the emitter's second sound, no second default", NONE, 1, {{NONE, 5, 600, 0, 700, 900, 800}},
         {{u"leaves.wav", 1}}, {{u"leaves.wav", 3}}},
        {"fading zone: (middle2 - d) / (middle2 - inner2)", NONE, 1, {{NONE, 5, 600, 0, 500, 900, 700}},
         {{u"leaves.wav", (700.0f * 700 - 360000) / (700.0f * 700 - 500 * 500)}}, {}},
        {"between middle and outer: only the second default", NONE, 1, {{NONE, 5, 600, 0, 300, 800, 500}},
         {{u"night.wav", (360000 - 500.0f * 500) / (800.0f * 800 - 500 * 500)}}, {}},
        {"two in full zones at one distance: the later drives", NONE, 1,
         {{NONE, 5, 600, 0, 700, 900, 800}, {NONE, 7, -600, 0, 700, 900, 800}}, {{u"brook.wav", 1}}, {}},
        {"a full zone beats a nearer fading one", NONE, 1,
         {{NONE, 5, 600, 0, 700, 900, 800}, {NONE, 7, 0, 100, 50, 900, 800}}, {{u"leaves.wav", 1}}, {}},
    };
    for (const Case& c : cases) {
        s_events.clear();
        MapSoundPtr sound = Load(c.first, c.second, c.emitters);
        ASSERT_TRUE(sound) << c.name;
        MapSoundUpdate(sound.get(), {0, 0, 0});
        const std::map<std::u16string, float> volumes = Volumes(s_events);
        // Equal sizes also prove that no sound beyond the expected ones was given a volume.
        ASSERT_EQ(volumes.size(), c.volumes.size()) << c.name;
        for (const auto& [name, volume] : c.volumes) {
            ASSERT_TRUE(volumes.count(name)) << c.name;
            EXPECT_NEAR(volumes.at(name), volume, 1e-5) << c.name;
        }
        // A case with an empty type list leaves the flags unchecked.
        for (const auto& [name, type] : c.types) {
            for (const SoundEvent& e : s_events) {
                if (e.call == "play" && e.name == name) {
                    EXPECT_EQ(e.value, type) << c.name;
                }
            }
        }
    }
    // The second case's weights are those the names say.
    EXPECT_NEAR(w671, 0.2f, 0.002f);
    EXPECT_NEAR(w632, 0.1f, 0.002f);
    EXPECT_NEAR(w633, 0.1f, 0.002f);
}

// All six emitters have the listener within their inner radius, so each weighs 1. The stable sort
// keeps the first four, and their total of 4 gives each a volume of 0.25.
TEST_F(MapSoundTest, AtMostFourVoicesPlay) {
    std::vector<MapSoundWriteEmitter> six;
    for (int32_t i = 0; i < 6; ++i)
        six.push_back({uint16_t(2 + i % 4), NONE, i * 10, 0, 500, 900, 700});
    // Gives the sixth emitter a sound that no other uses. The fifth still repeats the first one's
    // lake.wav, yet would have a voice of its own, since voices are keyed by emitter and not by
    // name.
    six[5].first = 7;
    MapSoundPtr sound = Load(NONE, NONE, six);
    MapSoundUpdate(sound.get(), {0, 0, 0});
    EXPECT_EQ(Count("play", s_events), 4u);
    EXPECT_EQ(sound->mixed.voices.size(), 4u);   // the fifth and sixth removed at once
    for (const auto& [name, volume] : Volumes(s_events))
        EXPECT_FLOAT_EQ(volume, 0.25f);
}

// A voice whose sound cannot start stays silent while it lives, yet counts
// in the total.
TEST_F(MapSoundTest, FailedVoicesAreNeverRetried) {
    // Both emitters weigh 1. The silent one still counts, so the total is 2 and lake.wav plays at
    // 0.5 rather than 1.
    MapSoundPtr sound = Load(NONE, NONE, {{6, NONE, 0, 0, 500, 900, 700}, {2, NONE, 10, 0, 500, 900, 700}});
    for (uint32_t i = 0; i < 5; ++i)
        MapSoundUpdate(sound.get(), {0, 0, 0});
    uint32_t brokenPlays = 0;
    for (const SoundEvent& e : s_events)
        brokenPlays += e.call == "play" && e.name == u"broken.wav";
    EXPECT_EQ(brokenPlays, 1u);
    EXPECT_FLOAT_EQ(Volumes(s_events)[u"lake.wav"], 0.5f);
    EXPECT_EQ(Count("play", s_events), 2u);
    // Gone from range and back: a new voice tries again.
    MapSoundUpdate(sound.get(), {5000, 0, 0});
    // The update at 5000 was beyond both outer radii of 900 and removed the voices together with
    // the failed mark.
    MapSoundUpdate(sound.get(), {0, 0, 0});
    // The log was not cleared, so the count of 2 covers the first attempt and the new one.
    brokenPlays = 0;
    for (const SoundEvent& e : s_events)
        brokenPlays += e.call == "play" && e.name == u"broken.wav";
    EXPECT_EQ(brokenPlays, 2u);
}

TEST_F(MapSoundTest, MovingBetweenEmittersFadesTheOldVoiceOut) {
    MapSoundPtr sound = Load(NONE, NONE, {{NONE, 5, 0, 0, 500, 900, 700}, {NONE, 7, 5000, 0, 500, 900, 700}});
    MapSoundUpdate(sound.get(), {0, 0, 0});
    ASSERT_EQ(Count("play", s_events), 1u);
    // The first event is the play, because a channel starts its sounds before it sets volumes.
    const uint32_t first = s_events[0].sound;
    s_events.clear();
    // The new voice sorts ahead of the untouched old one, so its play is logged before the stop.
    // The loop below therefore looks for the stop by its call and not by its position.
    MapSoundUpdate(sound.get(), {5000, 0, 0});
    ASSERT_EQ(Count("stop", s_events), 1u);
    for (const SoundEvent& e : s_events) {
        if (e.call == "stop") {
            EXPECT_EQ(e.sound, first);
            EXPECT_EQ(e.value, MAP_SOUND_FADE_OUT_MS);
        }
    }
    EXPECT_EQ(Count("play", s_events), 1u);
    EXPECT_EQ(Volumes(s_events)[u"brook.wav"], 1.0f);
}

TEST_F(MapSoundTest, PausingStopsTheExclusiveChannelAndResumingStartsItAgain) {
    MapSoundPtr sound = Load(0, 1, {});
    MapSoundUpdate(sound.get(), {0, 0, 0});
    s_events.clear();
    // The first flag is the exclusive channel's. The single stop event shows that the mixed
    // channel's voice was left alone.
    MapSoundEnable(sound.get(), false, true);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].call, "stop");
    EXPECT_EQ(s_events[0].value, MAP_SOUND_FADE_OFF_MS);
    // With the exclusive channel off, adds to it are ignored, so this update only sets the mixed
    // voice's volume again.
    MapSoundUpdate(sound.get(), {0, 0, 0});
    EXPECT_EQ(Count("play", s_events), 0u);   // the mixed voice plays on
    // Switching on starts nothing by itself; the play comes with the next update. Only one is
    // expected, as the mixed voice still holds its handle.
    MapSoundEnable(sound.get(), true, true);
    s_events.clear();
    MapSoundUpdate(sound.get(), {0, 0, 0});
    ASSERT_EQ(Count("play", s_events), 1u);
    for (const SoundEvent& e : s_events) {
        if (e.call == "play") {
            EXPECT_EQ(e.name, u"night.wav");
            EXPECT_EQ(e.value, MAP_SOUND_FLAGS_EXCLUSIVE);
        }
    }
}

TEST_F(MapSoundTest, LoadInternsNamesAndDropsBadEmitters) {
    // Counts are compared with this starting value, so names held elsewhere do not matter.
    const uint32_t before = MapSoundNameCount();
    {
        // Bad radii: inner 0, inner > middle, middle > outer.
        MapSoundPtr a = Load(0, NONE, {{2, 3, 0, 0, 0, 900, 700}, {2, 3, 0, 0, 800, 900, 700},
                                       {2, 3, 0, 0, 100, 600, 700}, {2, 3, 1, -2, 100, 900, 700}});
        ASSERT_TRUE(a);
        // Only the last emitter has its radii in order, as 100 <= 700 <= 900; the checks below see
        // them squared.
        ASSERT_EQ(a->emitters.size(), 1u);
        EXPECT_EQ(a->emitters[0].x, 1.0f);
        EXPECT_EQ(a->emitters[0].y, -2.0f);
        EXPECT_EQ(a->emitters[0].inner2, 10000.0f);
        EXPECT_EQ(a->emitters[0].middle2, 490000.0f);
        EXPECT_EQ(a->emitters[0].outer2, 810000.0f);
        // Another map naming the same sound in other case shares its entry.
        const std::u16string names = MapSoundWriteNames({u"WIND.wav"});
        const std::vector<uint8_t> bytes = MapSoundWritePayload(0, NONE, {});
        MapSoundPtr b(MapSoundLoad(uint32_t(bytes.size()), bytes.data(), names.c_str()));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->defaults.first, a->defaults.first);
        // The three are the shared wind.wav and the kept emitter's lake.wav and frogs.wav. The
        // dropped emitters took no names.
        EXPECT_EQ(MapSoundNameCount(), before + 3);
    }
    EXPECT_EQ(MapSoundNameCount(), before);
    // Indices beyond the list fail the load (and drop what it took).
    EXPECT_FALSE(Load(8, NONE, {}));
    // Here the emitter's first name is already taken when its second index fails, so both that
    // name and the default's must be given back.
    EXPECT_FALSE(Load(0, NONE, {{2, 8, 0, 0, 100, 900, 700}}));
    const std::vector<uint8_t> bytes = MapSoundWritePayload(0, NONE, {});
    // Without a name list even index 0 lies beyond the end.
    EXPECT_FALSE(MapSoundLoad(uint32_t(bytes.size()), bytes.data(), nullptr));
    EXPECT_EQ(MapSoundNameCount(), before);
    const std::vector<uint8_t> good = MapSoundWritePayload(0, 1, {{2, 3, 0, 0, 100, 900, 700}});
    // Every shorter length must be refused, whichever field it cuts into; the longest of them
    // lacks just the end byte. Many of these loads fail after taking names, and the count at the
    // end shows that none stayed behind.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(MapSoundLoad(uint32_t(n), good.data(), m_names.c_str())) << n;
    std::vector<uint8_t> badVersion = good;
    // Byte 4 is the first byte of the version, right after the four-byte magic.
    badVersion[4] = 1;
    EXPECT_FALSE(MapSoundLoad(uint32_t(badVersion.size()), badVersion.data(), m_names.c_str()));
    EXPECT_EQ(MapSoundNameCount(), before);
}

}  // namespace
