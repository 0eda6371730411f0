// The character views' animation control on the model engine: which
// sequence the model is given (its id read back from the model at the index
// the view started), the follow-ups on the trigger clock, the movement
// octants and tables, idle fidgets, the combat stance, the weapons' sets,
// the seated start, knock-downs and the direct sequences of scripts.
#include "engine/agentview/avdevice_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avtrigger.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float kAnimInf = std::numeric_limits<float>::infinity();

// The set-0 sequence id of an animation's first own code.
uint32_t AnimKey(uint32_t animation) {
    const CharAnimRow& row = g_charAnims[animation];
    for (uint32_t code : {row.code1, row.code2})
        if (code < 0xFFFFFFFC)
            return AnimSequenceKey(code, g_charAnimSets[0].letter);
    return 0;
}

struct AnimWorld {
    std::map<uint32_t, AvCharClass> classes;
    std::map<uint32_t, uint32_t> itemTypes;
    std::map<uint32_t, std::u16string> modelFiles;   // by class
    bool cinematic = false;
};
AnimWorld* s_aw = nullptr;

bool AwClass(uint32_t id, AvCharClass* out) {
    auto it = s_aw->classes.find(id);
    if (it == s_aw->classes.end())
        return false;
    *out = it->second;
    return true;
}
HModel AwModel(AgentId, uint32_t classId, uint32_t, bool, float* scale) {
    *scale = 1.0f;
    const GrVector3 at{0, 0, 0};
    return ModelCreatePlain(s_aw->modelFiles[classId].c_str(), &at);
}
uint32_t AwItemType(uint32_t item) {
    auto it = s_aw->itemTypes.find(item);
    return it == s_aw->itemTypes.end() ? 46 : it->second;
}
bool AwCinematic() { return s_aw->cinematic; }

// A character view whose motion the test sets.
class CAnimTestView : public CCharView {
public:
    using CCharView::CCharView;
    void SetMotion(CVector2 velocity, CVector2 facing) {
        m_vel = {velocity.x, velocity.y, 0};
        m_dir = facing;
    }
    void SetTurning(uint32_t flags) { m_flags = (m_flags & ~(AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT)) | flags; }
    void SetVisibleStatus(uint32_t status) { SetStatus(status); }
};

class AvCharAnimTest : public AvDeviceFixture {
protected:
    void SetUp() override {
        AvDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        s_aw = &m_world;
        AvCharClient client{};
        client.classData = AwClass;
        client.createModel = AwModel;
        client.itemType = AwItemType;
        client.cinematicRunning = AwCinematic;
        AvSetCharClient(&client);
        m_world.classes[1] = {0, 0, 7, 0};
        m_world.classes[2] = {0x200, 0, 7, 0};   // a class with special idles
        // The animation data of a file is shared: the class with special
        // idles has a file of its own.
        m_world.modelFiles[1] = Figure("anim.mdl");
        m_world.modelFiles[2] = Figure("special.mdl");
        AvShutdown();
        AvInit();
        AvSetCamera({0, -1000, -500}, {0, 0, 0});
    }
    void TearDown() override {
        AvShutdown();
        AvSetCharClient(nullptr);
        s_aw = nullptr;
        AvDeviceFixture::TearDown();
    }

    // The figure with a sequence for each of these animations in set 0 (a
    // second each, but 56 and 58 a second and a half), the seats' first
    // three sequences, two sequences of one direct id and a special idle.
    std::u16string Figure(const std::string& name) {
        std::vector<uint32_t> ids = {kDirect, g_charSeatSequences[0], g_charSeatSequences[1],
                                     g_charSeatSequences[2], g_specialIdles[0]};
        for (uint32_t a : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                           27, 28, 29, 30, 31, 32, 35, 41, 56, 57, 58, 61})
            if (AnimKey(a))
                ids.push_back(AnimKey(a));
        CModelFile file;
        MdlBuildCharacter(&file, u"figure.tga", ids, {});
        std::vector<CModelSequence>& seqs = file.skel.sequences;
        for (CModelSequence& seq : seqs)
            if (seq.animationId == AnimKey(56) || seq.animationId == AnimKey(58))
                seq.word9 = seq.word9 * 3 / 2;
        for (size_t i = 0; i < seqs.size(); ++i)
            if (seqs[i].animationId == kDirect) {
                seqs.insert(seqs.begin() + long(i), seqs[i]);
                break;
            }
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        return m_archive.PutLoose(name, bytes);
    }

    CAnimTestView* AddChar(AgentId id, uint32_t classId = 1, uint32_t player = 0) {
        MakeAgent(id, 0, 0);
        auto* view = new CAnimTestView(id, classId, 1, player);
        return ManagerAddView(view) ? view : nullptr;
    }
    // The frame's drawing: the views' sequence starts reach the model.
    void Draw() {
        TArray<HGrModel> drawn;
        AvRender(0.016f, &drawn);
        for (HGrModel model : drawn)
            HandleClose(model);
    }
    // The clock moves on; every due trigger fires, then the frame draws.
    void Advance(float seconds) {
        TriggersAdvance(seconds);
        Draw();
    }
    // The id of the sequence the view started on its model.
    static uint32_t ModelSeqOf(const CCharView* view) {
        if (view->m_seqIndex == CHAR_SEQ_INDEX_NONE)
            return 0;
        uint32_t data[3] = {};
        ModelSeqQuery(view->Model(), uint32_t(view->m_seqIndex), data);
        return data[0];
    }
    // Past the view's next trigger of the kind (which must be pending).
    void AdvancePast(const CCharView* view, uint32_t kind) {
        const float left = Remaining(view, kind);
        ASSERT_GE(left, 0) << kind;
        Advance(left + 0.001f);
    }
    static float Remaining(const CCharView* view, uint32_t kind) {
        const CTrigger* trigger = view->FindUnfiredTrigger(kind);
        return trigger ? float(trigger->FireTime() - TriggersClock()) : -1.0f;
    }

    static constexpr uint32_t kDirect = 0x12345678;
    AnimWorld m_world;
};

TEST(AvCharAnimOctant, TheOctantOfTheVelocitySeenFromTheFacing) {
    const struct {
        float degrees;   // the velocity's angle from the facing, counterclockwise
        uint32_t octant;
    } rows[] = {{0, 0}, {20, 0}, {30, 7}, {-30, 1}, {80, 6}, {-80, 2}, {120, 5}, {-120, 3}, {180, 4}, {-170, 4}};
    for (const CVector2 facing : {CVector2{1, 0}, CVector2{0, 1}, CVector2{-0.6f, 0.8f}}) {
        const float base = std::atan2(facing.y, facing.x);
        for (const auto& row : rows) {
            const float a = base + row.degrees * 3.14159265f / 180;
            uint32_t octant = 99;
            ASSERT_TRUE(CharMoveOctant({150 * std::cos(a), 150 * std::sin(a)}, facing, &octant));
            EXPECT_EQ(octant, row.octant) << row.degrees;
        }
    }
    uint32_t octant = 99;
    EXPECT_FALSE(CharMoveOctant({0, 0}, {1, 0}, &octant));
}

TEST_F(AvCharAnimTest, TheMovementTablesBySpeedStanceStatusAndPlayer) {
    CAnimTestView* npc = AddChar(10);
    CAnimTestView* player = AddChar(11, 1, 4);
    ASSERT_TRUE(npc && player);
    const CVector2 ahead{0, 1};
    const struct {
        CAnimTestView* view;
        CVector2 velocity;
        uint32_t status;
        bool combat;
        uint32_t expected;
    } rows[] = {
        {npc, {0, 150}, 0, false, 24},      // exactly the walking speed: not the slow table
        {npc, {0, 149.9f}, 0, false, 17},
        {npc, {0, 150}, 0, true, 21},
        {npc, {0, -150}, 0, true, 18},
        {npc, {0, 400}, 0, false, 24},      // no other table for a fast non-player
        {player, {0, 315}, 0, false, 30},   // s^2 = 99225
        {player, {0, 314.9f}, 0, false, 24},
        {player, {-315, 0}, 0, false, 25},
        {npc, {0, 150}, 0x8, false, 29},
        {npc, {0, -150}, 0x8, true, 18},
        {npc, {150, 0}, 0, false, 26},
    };
    for (const auto& row : rows) {
        row.view->SetVisibleStatus(row.status);
        if (row.combat)
            row.view->EnterCombat();
        else
            row.view->LeaveCombat(false);
        row.view->SetMotion(row.velocity, ahead);
        EXPECT_EQ(row.view->ChooseMoveAnimation(), row.expected) << row.velocity.x << " " << row.velocity.y;
    }
    npc->SetVisibleStatus(0);
    npc->LeaveCombat(false);
    npc->SetMotion({0, 0}, ahead);
    EXPECT_EQ(npc->ChooseMoveAnimation(), CHAR_ANIMATIONS);
    npc->SetTurning(AV_FLAG_TURN_LEFT);
    EXPECT_EQ(npc->ChooseMoveAnimation(), 31u);
    npc->SetTurning(AV_FLAG_TURN_RIGHT);
    EXPECT_EQ(npc->ChooseMoveAnimation(), 32u);
}

TEST_F(AvCharAnimTest, TheModelPlaysTheChosenSequenceAndEachEndChoosesTheNext) {
    CAnimTestView* view = AddChar(10);
    ASSERT_TRUE(view && view->Model());
    // A new character stands idle: the idle's sequence goes to the model
    // at the next drawing, with one end trigger a sequence long.
    EXPECT_EQ(view->m_animation, 2u);
    Draw();
    EXPECT_EQ(ModelSeqOf(view), AnimKey(2));
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_FLAG_END_PENDING);
    const float second = SeqLength(view->Model(), uint32_t(view->m_seqIndex));
    EXPECT_NEAR(Remaining(view, CHAR_TRIGGER_ANIM_END), second, 1e-4);

    const struct {
        uint32_t played;
        uint32_t next;   // CHAR_ANIMATIONS: it stays
        uint32_t seq;    // the model's sequence after the end
    } rows[] = {
        {2, 2, AnimKey(2)},   {4, 0, AnimKey(0)},   {5, 1, AnimKey(1)},
        {6, 2, AnimKey(2)},   {7, 3, AnimKey(3)},   {12, 2, AnimKey(2)},
        {8, 2, AnimKey(2)},   {17, 17, AnimKey(17)},
        {35, 35, AnimKey(35)}, {41, 3, 0},          {57, 57, AnimKey(57)},
        {21, 21, AnimKey(21)},
        {56, 56, AnimKey(56)},   // the fall outranks what would follow it: it lies until it gets up
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.played);
        view->CancelTriggers(CHAR_TRIGGER_IDLE_FIDGET);
        view->LeaveCombat(false);
        view->PlayAnimation(row.played);
        Draw();
        if (AnimKey(row.played)) {   // 12 has no sequence of its own
            EXPECT_EQ(ModelSeqOf(view), AnimKey(row.played));
        }
        AdvancePast(view, CHAR_TRIGGER_ANIM_END);
        if (row.played == 41) {
            // An attack ends in the combat stance's idle.
            EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_COMBAT);
            EXPECT_TRUE(view->m_animation == 3 || view->m_animation == 7) << view->m_animation;
            EXPECT_EQ(ModelSeqOf(view), AnimKey(view->m_animation));
            continue;
        }
        EXPECT_EQ(view->m_animation, row.next);
        EXPECT_EQ(ModelSeqOf(view), row.seq);
    }
}

TEST_F(AvCharAnimTest, StoppingStartsTheIdleAndMovingReplacesOnlyWhatItOutranks) {
    CAnimTestView* view = AddChar(10, 1, 4);
    ASSERT_TRUE(view);
    view->SetMotion({0, 200}, {0, 1});
    view->UpdateMovementAnimation();
    EXPECT_EQ(view->m_animation, 24u);
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_FLAG_MOVING);
    Draw();
    EXPECT_EQ(ModelSeqOf(view), AnimKey(24));
    // The same walk asked for again each frame is not restarted.
    const int32_t index = view->m_seqIndex;
    view->UpdateMovementAnimation();
    EXPECT_FALSE(view->ViewFlags() & (CHAR_VIEW_SEQ_RESTART | CHAR_VIEW_SEQ_STARTED));
    EXPECT_EQ(view->m_seqIndex, index);
    // The player stops: the idle, and its fidget rescheduled.
    view->CancelTriggers(CHAR_TRIGGER_IDLE_FIDGET);
    view->SetMotion({0, 0}, {0, 1});
    view->UpdateMovementAnimation();
    EXPECT_EQ(view->m_animation, 2u);
    EXPECT_GE(Remaining(view, CHAR_TRIGGER_IDLE_FIDGET), 5.0f);
    // A knock-down outranks walking.
    view->PlayAnimation(56);
    view->SetMotion({0, 200}, {0, 1});
    view->UpdateMovementAnimation();
    EXPECT_EQ(view->m_animation, 56u);
}

TEST_F(AvCharAnimTest, IdleFidgetsComeOnTheClockByKindOfCharacter) {
    CAnimTestView* npc = AddChar(10);
    CAnimTestView* player = AddChar(11, 1, 4);
    CAnimTestView* special = AddChar(12, 2);
    ASSERT_TRUE(npc && player && special);
    for (int i = 0; i < 20; ++i) {
        npc->ScheduleIdleFidget();
        player->ScheduleIdleFidget();
        special->ScheduleIdleFidget();
        EXPECT_LE(Remaining(npc, CHAR_TRIGGER_IDLE_FIDGET), 15.0f);
        EXPECT_GE(Remaining(npc, CHAR_TRIGGER_IDLE_FIDGET), 5.0f);
        EXPECT_LE(Remaining(player, CHAR_TRIGGER_IDLE_FIDGET), 20.0f);
        EXPECT_GE(Remaining(player, CHAR_TRIGGER_IDLE_FIDGET), 5.0f);
        EXPECT_LE(Remaining(special, CHAR_TRIGGER_IDLE_FIDGET), 400.0f);
        EXPECT_GE(Remaining(special, CHAR_TRIGGER_IDLE_FIDGET), 60.0f);
    }
    // Idle 2 fidgets with 6 (a special idle for the class that has them),
    // then goes back to 2 when that ends; the next fidget is scheduled.
    npc->ScheduleIdleFidget();
    AdvancePast(npc, CHAR_TRIGGER_IDLE_FIDGET);
    EXPECT_EQ(npc->m_animation, 6u);
    EXPECT_EQ(ModelSeqOf(npc), AnimKey(6));
    EXPECT_GT(Remaining(npc, CHAR_TRIGGER_IDLE_FIDGET), 0);
    AdvancePast(npc, CHAR_TRIGGER_ANIM_END);
    EXPECT_EQ(npc->m_animation, 2u);
    special->PlayAnimation(2);
    special->ScheduleIdleFidget();
    AdvancePast(special, CHAR_TRIGGER_IDLE_FIDGET);
    EXPECT_EQ(special->m_animation, 12u);
    EXPECT_EQ(ModelSeqOf(special), g_specialIdles[0]);
    // A moving player's fidget only reschedules.
    player->PlayAnimation(17);
    Draw();
    player->ScheduleIdleFidget();
    AdvancePast(player, CHAR_TRIGGER_IDLE_FIDGET);
    EXPECT_EQ(player->m_animation, 17u);
    EXPECT_GT(Remaining(player, CHAR_TRIGGER_IDLE_FIDGET), 0);
    // While a cinematic runs there are none.
    m_world.cinematic = true;
    player->ScheduleIdleFidget();
    EXPECT_EQ(player->FindUnfiredTrigger(CHAR_TRIGGER_IDLE_FIDGET), nullptr);
}

TEST_F(AvCharAnimTest, TheCombatStanceLastsFourSecondsAfterTheLastBlowAndKeepsTheAttackFlag) {
    CAnimTestView* view = AddChar(10);
    ASSERT_TRUE(view);
    Draw();
    view->CancelTriggers(CHAR_TRIGGER_IDLE_FIDGET);
    view->EnterCombat();
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_COMBAT);
    EXPECT_EQ(view->m_animation, 3u) << "idle 2 turns into the combat idle";
    TriggersAdvance(3.0f);
    view->EnterCombat();   // another blow renews the stance
    EXPECT_NEAR(Remaining(view, CHAR_TRIGGER_COMBAT_END), 4.0f, 1e-4);
    // An attack sets the attack stance; the combat idle keeps it, idle 2
    // clears it.
    view->PlayAnimation(41);
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_FLAG_ATTACK_STANCE);
    view->PlayAnimation(3);
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_FLAG_ATTACK_STANCE);
    view->CancelTriggers(CHAR_TRIGGER_ANIM_END);
    TriggersAdvance(4.001f);
    EXPECT_FALSE(view->ViewFlags() & CHAR_VIEW_COMBAT);
    EXPECT_EQ(view->m_animation, 2u) << "the combat idle turns back";
    EXPECT_FALSE(view->m_animFlags & CHAR_ANIM_FLAG_ATTACK_STANCE);
}

TEST(AvCharAnimWeapons, TheSetAndSoundOfTheHandsItems) {
    const struct {
        uint32_t main, off, set, sound;
    } rows[] = {{2, 46, 2, 2},  {5, 46, 4, 1},  {6, 46, 6, 0},   {15, 46, 3, 3},  {22, 46, 7, 3},  {26, 46, 8, 3},
                {27, 46, 2, 7}, {28, 46, 5, 0}, {42, 46, 5, 0},  {32, 46, 9, 4},  {35, 46, 10, 5}, {36, 46, 11, 6},
                {46, 46, 0, 0}, {99, 46, 0, 0}, {2, 24, 1, 2},   {22, 24, 7, 3}, {36, 24, 11, 6}, {46, 24, 1, 0}};
    for (const auto& row : rows) {
        const CharWeaponSet set = CharWeaponSetOf(1, row.main, row.off);
        EXPECT_EQ(set.set, row.set) << row.main << "/" << row.off;
        EXPECT_EQ(set.sound, row.sound) << row.main << "/" << row.off;
    }
    const uint32_t damage[][2] = {{3, 9}, {4, 12}, {5, 13}, {6, 8}, {7, 10}, {13, 10}, {8, 14}, {11, 11}, {14, 3}, {0, 3}};
    for (const auto& d : damage)
        EXPECT_EQ(AvSoundClassOfDamage(d[0]), d[1]) << d[0];
}

TEST_F(AvCharAnimTest, NewWeaponsRestartTheIdleInTheirSet) {
    CAnimTestView* view = AddChar(10);
    ASSERT_TRUE(view);
    m_world.itemTypes[7] = 2;
    Draw();
    EXPECT_EQ(view->m_animSet, 0u);
    view->SetWeapons(7, 0);
    EXPECT_EQ(view->m_animSet, 2u);
    EXPECT_EQ(view->m_mainType, 2u);
    EXPECT_EQ(view->m_offType, 46u);
    EXPECT_EQ(view->m_weaponSound, 2u);
    EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_SEQ_STARTED) << "the idle starts again in the new set";
    EXPECT_EQ(view->m_animation, 2u);
    // Through the interface, by agent.
    AvCharSetWeapons(10, 0, 0);
    EXPECT_EQ(view->m_animSet, 0u);
}

TEST_F(AvCharAnimTest, AKnockDownFitsItsTwoSequencesIntoItsTime) {
    CAnimTestView* view = AddChar(10);
    ASSERT_TRUE(view);
    Draw();
    // Both sequences last 1.5 s; two seconds make each last one.
    view->Knockdown(2.0f);
    EXPECT_EQ(view->m_animation, 56u);
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_FLAG_KNOCKED_DOWN);
    EXPECT_NEAR(view->m_animScale, 1.5f, 1e-4);
    Draw();
    EXPECT_EQ(ModelSeqOf(view), AnimKey(56));
    EXPECT_NEAR(Remaining(view, CHAR_TRIGGER_KNOCKDOWN_END), 1.0f, 1e-4);
    EXPECT_NEAR(Remaining(view, CHAR_TRIGGER_ANIM_END), 1.0f, 1e-4);
    Advance(1.0001f);
    EXPECT_EQ(view->m_animation, 58u);
    EXPECT_EQ(ModelSeqOf(view), AnimKey(58));
    EXPECT_NEAR(view->m_animScale, 1.5f, 1e-4);
    AdvancePast(view, CHAR_TRIGGER_ANIM_END);
    EXPECT_EQ(view->m_animation, 2u);
    // Times the server should not send.
    LogCapture log;
    for (float bad : {0.0f, -1.0f, std::nanf(""), kAnimInf})
        view->Knockdown(bad);
    EXPECT_EQ(view->m_animation, 2u);
    EXPECT_TRUE(log.Saw(u"knock-down"));
}

TEST_F(AvCharAnimTest, ScriptsPlaySequencesDirectlyByIdAndVariant) {
    CAnimTestView* view = AddChar(10);
    ASSERT_TRUE(view);
    Draw();
    uint32_t count = 0, first = 0;
    ModelSeqFind(view->Model(), kDirect, &count, &first);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(AvCharPlaySpecial(10, kDirect, 1, 2), int32_t(kDirect));
    EXPECT_EQ(view->m_animation, 60u);
    EXPECT_EQ(view->m_seqIndex, int32_t(first + 1));
    Draw();
    EXPECT_EQ(ModelSeqOf(view), kDirect);
    // A looping direct sequence plays again until the script ends it.
    AdvancePast(view, CHAR_TRIGGER_ANIM_END);
    EXPECT_EQ(view->m_animation, 60u);
    AvCharEndSpecial(10);
    EXPECT_EQ(view->m_animation, 2u);
    // An id the model lacks plays nothing for a second.
    EXPECT_EQ(AvCharPlaySpecial(10, 0x0BADF00D, 0, 0), -1);
    EXPECT_EQ(view->m_animation, 59u);
    EXPECT_EQ(view->m_seqIndex, CHAR_SEQ_INDEX_NONE);
    Draw();
    EXPECT_NEAR(Remaining(view, CHAR_TRIGGER_ANIM_END), 1.0f, 1e-4);
    Advance(1.001f);
    EXPECT_EQ(view->m_animation, 2u);
    // Above priority 768 (dead) nothing direct plays.
    view->PlayAnimation(61);
    EXPECT_EQ(AvCharPlaySpecial(10, kDirect, 1, 0), int32_t(g_charAnims[61].priority));
    EXPECT_EQ(view->m_animation, 61u);
    EXPECT_EQ(AvCharPlaySpecial(99, kDirect, 1, 0), -1) << "no view";
}

TEST_F(AvCharAnimTest, ASeatedCharacterStartsOnItsSeatsSequence) {
    const struct {
        uint8_t seat;
        uint32_t seq;
    } rows[] = {{1, g_charSeatSequences[0]}, {3, g_charSeatSequences[2]}, {0, AnimKey(16)},
                {5, AnimKey(16)},             // the model lacks the fifth seat
                {9, AnimKey(16)}};            // no such seat: refused
    AgentId id = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seat);
        CCharData* data = CharDataGet(id, true);
        data->status = CHAR_STATUS_SEATED;
        data->seat = row.seat;
        LogCapture log;
        CAnimTestView* view = AddChar(id);
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->ViewFlags() & CHAR_VIEW_SEATED);
        EXPECT_EQ(view->m_animation, 16u);
        Draw();
        EXPECT_EQ(ModelSeqOf(view), row.seq);
        EXPECT_EQ(log.Saw(u"seat 9 refused"), row.seat == 9);
        // Getting up later starts nothing: the seated state stays.
        view->SetVisibleStatus(0);
        EXPECT_EQ(view->m_animation, 16u);
        ++id;
    }
    // Sitting down later and standing up.
    CAnimTestView* view = AddChar(40);
    view->SetVisibleStatus(CHAR_STATUS_SEATED);
    EXPECT_EQ(view->m_animation, 14u);
    view->SetVisibleStatus(0);
    EXPECT_EQ(view->m_animation, 16u);
    view->SetVisibleStatus(0x2000);
    EXPECT_EQ(view->m_animation, 10u);
    view->SetVisibleStatus(0x4000);
    EXPECT_EQ(view->m_animation, 8u);   // 0x2000 cleared (11), then 0x4000 set (8)
}

TEST_F(AvCharAnimTest, TimeScalesAndAttackSpeedsOutsideTheirRangeAreRefused) {
    CAnimTestView* view = AddChar(10);
    ASSERT_TRUE(view);
    LogCapture log;
    view->PlayAnimationTimed(4, 0.01f);   // a second squeezed into 0.01 s
    EXPECT_EQ(view->m_animScale, 1.0f);
    EXPECT_TRUE(log.Saw(u"Animation scale limit exceeded"));
    for (float bad : {0.0f, -2.0f, std::nanf("")}) {
        view->PlayAnimationTimed(4, bad);
        EXPECT_EQ(view->m_animScale, 1.0f) << bad;
    }
    view->PlayAnimationTimed(4, 0.5f);
    EXPECT_NEAR(view->m_animScale, SeqLength(view->Model(), uint32_t(view->m_seqIndex)) / 0.5f, 1e-4);
    view->SetAnimation(63, 0, 0, kAnimInf);
    EXPECT_EQ(view->m_animation, 4u) << "no animation past the table";
    EXPECT_TRUE(log.Saw(u"animation 63 refused"));
    EXPECT_TRUE(view->SetAttackSpeed(1.5f, 1.25f));
    EXPECT_EQ(view->m_attackInterval, 1.5f);
    for (const auto& [interval, modifier] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}, std::pair{-1.0f, 1.0f}})
        EXPECT_FALSE(view->SetAttackSpeed(interval, modifier));
    EXPECT_EQ(view->m_attackInterval, 1.5f);
    EXPECT_EQ(view->m_attackModifier, 1.25f);
}

}  // namespace
