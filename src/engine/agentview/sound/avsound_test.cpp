// The sound tables and rules of the agent views: footstep keys, the impact
// hash and its choices, the battle din's ring, the scripted sounds and the
// armour of steps, recorded on their way to the sound engine.
#include "engine/agentview/sound/avsound.h"

#include "engine/agentview/sound/avsound_fixture.h"

namespace {

class AvSoundTest : public AvSoundFixture {};

const CVector3 HERE{10, 20, 30};

TEST_F(AvSoundTest, FootstepKeysFollowTileProfessionAndFoot) {
    struct Case {
        uint32_t tile, profession, foot, key;
    };
    const Case cases[] = {
        {1, 1, 0, 0xD5197425},
        {1, 1, 1, 0xD5197425 + 138},
        {3, 3, 0, 0x9F2F07C6 - 529},
        {2, 10, 1, 0x3634EAA8 + 3312},
        {7, 5, 0, 0x4FB099FD - 4761},
        {12, 10, 1, 0x3634EAA8 + 3312},   // index 239, the last
        {11, 7, 0, 0xE5AC3288 - 5819},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvSoundFootstepKeyAt(c.foot + 20 * c.tile + 2 * c.profession - 22), c.key)
            << c.tile << " " << c.profession << " " << c.foot;
    EXPECT_EQ(AvSoundFootstepKeyAt(240), 0u);
}

TEST_F(AvSoundTest, FootstepsPickTheModelsSoundOfTheKey) {
    const uint32_t keyP2 = AvSoundFootstepKeyAt(0 + 20 * 2 + 2 * 2 - 22);
    const uint32_t keyP5 = AvSoundFootstepKeyAt(1 + 20 * 2 + 2 * 5 - 22);
    HModel model = SoundModel({{keyP2, {u"grass-p2.wav"}}, {keyP5, {u"grass-p5a.wav", u"grass-p5b.wav"}}});
    // Profession 0 takes profession 2's keys.
    AvSoundPlayFootstep(model, 0, 0, 2, HERE, false);
    // Of two, the random one.
    s_random = {7};
    AvSoundPlayFootstep(model, 1, 5, 2, HERE, true);
    // Tile 13 is past the table for every profession and foot; a key
    // without sounds plays nothing.
    AvSoundPlayFootstep(model, 0, 1, 13, HERE, false);
    AvSoundPlayFootstep(model, 0, 3, 2, HERE, false);
    // No tile (a caller's slip) is logged, not fatal.
    AvSoundPlayFootstep(model, 0, 3, 0, HERE, false);
    ASSERT_EQ(m_played.size(), 2u);
    EXPECT_EQ(m_played[0].path, u"grass-p2.wav");
    EXPECT_EQ(m_played[0].flags, AV_SOUND_FLAGS);
    EXPECT_EQ(m_played[0].at.x, HERE.x);
    EXPECT_EQ(m_played[1].path, u"grass-p5b.wav");
    EXPECT_EQ(m_played[1].flags, AV_SOUND_FLAGS_FOCUS);
    // A null model has no sounds.
    AvSoundPlayFootstep(nullptr, 0, 0, 2, HERE, false);
    EXPECT_EQ(m_played.size(), 2u);
}

TEST_F(AvSoundTest, TheImpactHashHoldsSeventyFiles) {
    EXPECT_EQ(AvSoundImpactFile(1, 0x1), 79815u);
    EXPECT_EQ(AvSoundImpactFile(1, 0x200), 79839u);
    EXPECT_EQ(AvSoundImpactFile(2, 0x20), 111855u);
    EXPECT_EQ(AvSoundImpactFile(4, 0x10), 175272u);
    EXPECT_EQ(AvSoundImpactFile(6, 0x100), 205723u);
    EXPECT_EQ(AvSoundImpactFile(7, 0x1), 80405u);
    uint32_t found = 0;
    for (uint32_t c = 0; c <= 15; ++c)
        for (uint32_t m = 0; m < 12; ++m)
            found += AvSoundImpactFile(c, 1u << m) != 0;
    EXPECT_EQ(found, AV_IMPACT_CLASSES * AV_IMPACT_MATERIALS);
    // Two bits at once are no key.
    EXPECT_EQ(AvSoundImpactFile(1, 0x3), 0u);
    const uint32_t defaults[15] = {0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860};
    const uint32_t dins[15] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t c = 0; c < 15; ++c) {
        EXPECT_EQ(AvSoundDefaultImpact(c), defaults[c]) << c;
        EXPECT_EQ(AvSoundBattleDin(c), dins[c]) << c;
    }
    EXPECT_EQ(AvSoundDefaultImpact(99), 0u);
}

TEST_F(AvSoundTest, ImpactsChooseTheirFileAndScriptValues) {
    struct Case {
        uint32_t weaponClass, materials;
        std::vector<uint32_t> random;
        uint32_t file;
    };
    const Case cases[] = {
        {2, 0x1, {}, 78310},
        {2, 0x6, {1}, 78332},    // of bits 0x2 and 0x4, the second
        {2, 0x6, {0}, 111855},   // the first
        {9, 0x40, {}, 107746},   // class 9 has only its default
        {3, 0x400, {}, 0},       // a material beyond the table, no default
        {0, 0x2, {}, 78970},     // no weapon and no model sounds: class 3's
    };
    for (const Case& c : cases) {
        m_played.clear();
        s_random = c.random;
        AvSoundPlayImpact(nullptr, c.weaponClass, c.materials, HERE, 1.0f, true, false, false);
        if (!c.file) {
            EXPECT_TRUE(m_played.empty()) << c.weaponClass;
            continue;
        }
        ASSERT_EQ(m_played.size(), 1u) << c.weaponClass;
        EXPECT_EQ(m_played[0].file, c.file) << c.weaponClass;
        EXPECT_EQ(m_played[0].flags, AV_SOUND_FLAGS_SCRIPTED);
        const std::vector<std::pair<uint32_t, int32_t>> critical = {{AV_SOUND_KEY_CRITICAL, 1}};
        EXPECT_EQ(m_played[0].params, critical);
    }
    // No material at all (a body without armour data) is logged, not fatal.
    m_played.clear();
    AvSoundPlayImpact(nullptr, 2, 0, HERE, 1.0f, false, false, false);
    EXPECT_TRUE(m_played.empty());
}

TEST_F(AvSoundTest, ImpactsWithoutAWeaponTryTheAttackersOwnSounds) {
    // Bit 0x4 (index 2): its first key 0x3002959E, then 0x314AC299, then
    // the common key.
    HModel second = SoundModel({{0x314AC299, {u"own-second.wav"}}, {0x371374D6, {u"own-common.wav"}}});
    HModel common = SoundModel({{0x371374D6, {u"own-common.wav"}}});
    s_random = {1};   // of 0x2 and 0x4: 0x4
    AvSoundPlayImpact(second, 0, 0x6, HERE, 1.0f, false, true, true);
    AvSoundPlayImpact(common, 0, 0x4, HERE, 1.0f, false, false, false);
    ASSERT_EQ(m_played.size(), 2u);
    EXPECT_EQ(m_played[0].path, u"own-second.wav");
    EXPECT_EQ(m_played[0].flags, AV_SOUND_FLAGS_SCRIPTED_FOCUS);
    const std::vector<std::pair<uint32_t, int32_t>> final = {{AV_SOUND_KEY_FINAL, 1}};
    EXPECT_EQ(m_played[0].params, final);
    EXPECT_EQ(m_played[1].path, u"own-common.wav");
}

TEST_F(AvSoundTest, TheBattleDinCountsSixSecondsOfImpacts) {
    // Seventeen impacts within 6 s: from the 16th on each may add the din
    // (random 0 of 6); the din comes before the impact.
    for (int i = 0; i < 17; ++i) {
        TriggersSetClock(100.0 + i * 0.35);
        s_random = {i >= 15 ? 0u : 1u, 0};
        AvSoundPlayImpact(nullptr, 2, 0x1, HERE, 1.5f, false, false, false);
    }
    EXPECT_EQ(AvSoundBattleDinTotal(), 17u);
    std::vector<uint32_t> dins;
    for (const AvSoundPlayed& p : m_played)
        if (p.file == 78952) {
            dins.push_back(p.file);
            EXPECT_EQ(p.flags, AV_SOUND_FLAGS);
            EXPECT_EQ(p.factor, 1.5f);
        }
    EXPECT_EQ(dins.size(), 2u);

    // Older buckets leave the ring as it turns: 4 buckets of 1.5 s.
    TriggersSetClock(100.0 + 6.9);
    AvSoundPlayImpact(nullptr, 2, 0x1, HERE, 1.0f, false, false, false);
    EXPECT_LT(AvSoundBattleDinTotal(), 18u);
    EXPECT_GT(AvSoundBattleDinTotal(), 1u);
    // A gap of 12 s empties it.
    TriggersSetClock(100.0 + 6.9 + 12.0);
    AvSoundPlayImpact(nullptr, 2, 0x1, HERE, 1.0f, false, false, false);
    EXPECT_EQ(AvSoundBattleDinTotal(), 1u);
}

TEST_F(AvSoundTest, TheRingKeepsExactlyTheLastFourBuckets) {
    TriggersSetClock(0);
    AvSoundInit();
    // One impact per bucket for 6 buckets: the ring holds the last four.
    for (int b = 0; b < 6; ++b) {
        TriggersSetClock(b * 1.5 + 0.1);
        AvSoundPlayImpact(nullptr, 1, 0x1, HERE, 1.0f, false, false, false);
        EXPECT_EQ(AvSoundBattleDinTotal(), uint32_t(std::min(b + 1, 4))) << b;
    }
}

TEST_F(AvSoundTest, ScriptedSoundsCarryTheirValues) {
    AvSoundPlayHitScript(4, 0x24, 2, HERE, true);
    const CVector3 from{0, 0, 0}, to{100, 200, -50};
    AvSoundPlayProjectile(1.0f, from, to, false);
    AvSoundPlayProjectile(0.25f, from, to, false);   // at least 100 ms
    ASSERT_EQ(m_played.size(), 3u);
    EXPECT_EQ(m_played[0].file, AV_SOUND_FILE_HIT_SCRIPT);
    EXPECT_EQ(m_played[0].flags, AV_SOUND_FLAGS_SCRIPTED_FOCUS);
    const std::vector<std::pair<uint32_t, int32_t>> hit = {
        {AV_SOUND_KEY_WEAPON_CLASS, 4}, {AV_SOUND_KEY_OUTCOME, 2}, {AV_SOUND_KEY_MATERIAL, 5}};
    EXPECT_EQ(m_played[0].params, hit);
    EXPECT_EQ(m_played[1].file, AV_SOUND_FILE_PROJECTILE);
    EXPECT_FLOAT_EQ(m_played[1].at.x, 90.0f);
    EXPECT_FLOAT_EQ(m_played[1].at.y, 180.0f);
    EXPECT_FLOAT_EQ(m_played[1].at.z, -45.0f);
    ASSERT_EQ(m_played[1].params.size(), 1u);
    EXPECT_EQ(m_played[1].params[0].first, AV_SOUND_KEY_FLIGHT_MS);
    EXPECT_NEAR(m_played[1].params[0].second, 780, 1);
    EXPECT_EQ(m_played[2].params[0].second, 100);
    // A flight time that is no number plays nothing.
    AvSoundPlayProjectile(std::numeric_limits<float>::quiet_NaN(), from, to, false);
    EXPECT_EQ(m_played.size(), 3u);
}

TEST_F(AvSoundTest, ArmourStepsDependOnQualityAndTheFirstFlag) {
    struct Case {
        uint32_t quality, flags;
        bool focus;
        uint32_t file;
    };
    const Case cases[] = {
        {2, 0x22, false, 230139}, {2, 0x2 | 0x200, false, 230040}, {2, 0x240, false, 230106},
        {2, 0x40, true, 230073},  {2, 0x1, true, 0},               {1, 0x20, false, 0},
        {1, 0x20, true, 230139},  {0, 0x20, true, 0},
    };
    for (const Case& c : cases) {
        m_played.clear();
        SndSetQualityLevel(c.quality);
        AvSoundPlayArmourStep(c.flags, HERE, c.focus);
        if (!c.file) {
            EXPECT_TRUE(m_played.empty()) << c.quality << " " << c.flags;
            continue;
        }
        ASSERT_EQ(m_played.size(), 1u) << c.quality << " " << c.flags;
        EXPECT_EQ(m_played[0].file, c.file);
        EXPECT_EQ(m_played[0].flags, c.focus ? AV_SOUND_FLAGS_FOCUS : AV_SOUND_FLAGS);
    }
}

TEST_F(AvSoundTest, ModelSoundsAndEffects) {
    HModel model = SoundModel({{0x3282286F, {u"swing.wav"}}, {0x300F0AA8, {u"impact.wav"}}});
    EXPECT_EQ(AvSoundPlayModelSound(model, AV_MODEL_SOUND_SWING, HERE, false), nullptr);
    EXPECT_EQ(AvSoundPlayModelSound(model, 0, HERE, true), nullptr);
    EXPECT_EQ(AvSoundPlayModelSound(model, 1, HERE, false), nullptr);   // no sound of that key
    EXPECT_EQ(AvSoundPlayModelSound(nullptr, 0, HERE, false), nullptr);
    AvSoundPlayEffect(0, HERE, false);
    ASSERT_EQ(m_played.size(), 3u);
    EXPECT_EQ(m_played[0].path, u"swing.wav");
    EXPECT_EQ(m_played[1].path, u"impact.wav");
    EXPECT_EQ(m_played[1].flags, AV_SOUND_FLAGS_FOCUS);
    EXPECT_EQ(m_played[2].file, 230194u);
}

}  // namespace
