// The pregame character model on the real model engine: references,
// appearance in place or through a new composite, the controlled player,
// the placeholder after a failed composite, the idle animation player, the
// fade, the heights and the clamped appearance words.
#include "ui/pregame/pgcharmodel.h"

#include "game/const/character.h"
#include "ui/pregame/pgmodel_fixture.h"

namespace {

using pgtest::PgModelFixture;

// Packs four properties into an appearance word; chapter goes into the race property. A negative
// height passes through the unsigned cast, and its low four bits carry it: -8 becomes 0xFFFFFFF8,
// whose low bits are 1000.
uint32_t Word(uint32_t profession, uint32_t sex, uint32_t chapter, int32_t height) {
    uint32_t word = PgAppearanceSet(0, CHAR_APPEARANCE_PROFESSION, profession);
    word = PgAppearanceSet(word, CHAR_APPEARANCE_SEX, sex);
    word = PgAppearanceSet(word, CHAR_APPEARANCE_RACE, chapter);
    return PgAppearanceSet(word, 5, uint32_t(height));
}

class PgCharModelTest : public PgModelFixture {
protected:
    // Returns the model holding one reference, which the test must drop with Release.
    // SetAppearance has already built the composite and body, so the model can be used at once.
    CCharModel* Made(uint32_t appearance) {
        auto* model = new CCharModel;
        model->AddRef();
        model->SetAppearance(appearance);
        return model;
    }
};

TEST_F(PgCharModelTest, TheLastReferenceDestroysTheModelAndItsComposite) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    model->AddRef();
    EXPECT_EQ(model->RefCount(), 2u);
    // This drops one of two references, so the composite must survive it. After the second Release
    // the model is gone, and only the fixture's counters can show what happened.
    model->Release();
    EXPECT_EQ(m_composites.deleted, 0u);
    EXPECT_EQ(model->RefCount(), 1u);
    model->Release();
    EXPECT_EQ(m_composites.created, 1u);
    EXPECT_EQ(m_composites.deleted, 1u);
}

TEST_F(PgCharModelTest, AnAppearanceTheCompositeTakesKeepsTheBodyElseANewCompositeBuildsOne) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    ASSERT_NE(model->GetBody(), nullptr);
    EXPECT_EQ(ModelIsReady(model->GetBody()), 1u);
    HModel body = model->GetBody();
    CPgComposite* composite = model->GetComposite();
    // The same word again, taken in place: the body and its animation stay.
    model->Update(0.25f, nullptr);
    // The update has moved the clock off zero, so a restarted animation would show up as a changed
    // time.
    const float time = model->GetAnimationTime();
    model->SetAppearance(Word(1, 0, 0, 0));
    EXPECT_EQ(model->GetBody(), body);
    EXPECT_EQ(model->GetComposite(), composite);
    EXPECT_EQ(model->GetAnimationTime(), time);
    EXPECT_EQ(m_composites.created, 1u);
    // One the composite cannot take: a new composite and body, the idle
    // animation from its start.
    m_composites.acceptInPlace = false;
    model->SetAppearance(Word(2, 1, 0, 0));
    EXPECT_EQ(m_composites.created, 2u);
    EXPECT_EQ(m_composites.deleted, 1u);
    EXPECT_NE(model->GetBody(), nullptr);
    // The rebuild plays the idle sequence through PlaySequence, which sets the clock back to 0.
    EXPECT_EQ(model->GetAnimationTime(), 0.0f);
    EXPECT_EQ(model->GetAppearance(), Word(2, 1, 0, 0));
    model->Release();
}

TEST_F(PgCharModelTest, TheControlledModelFollowsItsNewCompositeAndGoesWithIt) {
    CCharModel* model = Made(Word(3, 0, 1, 0));
    CCharModel* other = Made(Word(4, 1, 1, 0));
    model->MakeControlled();
    EXPECT_EQ(CCharModel::GetControlled(), model);
    EXPECT_EQ(PgCompositeGetControlled(), model->GetComposite());
    // Forces a rebuild while the model is controlled. The old composite is deleted on the way, so
    // the controlled pointer must end up on the new one.
    m_composites.acceptInPlace = false;
    model->SetAppearance(Word(5, 0, 1, 0));
    EXPECT_EQ(PgCompositeGetControlled(), model->GetComposite());
    // Destroying a model that is not the controlled one must leave the pointers alone; the
    // destructor clears them only for the model they refer to.
    other->Release();
    EXPECT_EQ(CCharModel::GetControlled(), model);
    model->Release();
    EXPECT_EQ(CCharModel::GetControlled(), nullptr);
    EXPECT_EQ(PgCompositeGetControlled(), nullptr);
}

// The looks come from the server: a figure the composites cannot build is
// logged and shown as the placeholder body instead of stopping the client.
TEST_F(PgCharModelTest, AFailedCompositeGivesTheLoggedPlaceholderFigure) {
    // The failure is set before Made, because the first SetAppearance already creates the
    // composite.
    m_composites.fail = true;
    CCharModel* model = Made(Word(1, 0, 0, 2));
    ASSERT_NE(model->GetComposite(), nullptr);
    ASSERT_NE(model->GetBody(), nullptr);
    EXPECT_EQ(ModelIsReady(model->GetBody()), 1u);
    EXPECT_TRUE(m_log->Saw(u"CharModel: no figure for appearance 0x00100004; showing the placeholder"));
    // The placeholder takes the parts' calls as a composite does.
    model->ClearParts();
    model->AddPart(7, 2, 0);
    model->Release();
}

TEST_F(PgCharModelTest, SequencesFallBackToTheIdleOneAndAnIdWithoutSequencesPlaysTheFirst) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    uint32_t count = 0, idleIndex = 0;
    ModelSeqFind(model->GetBody(), CHAR_MODEL_IDLE_ANIMATION, &count, &idleIndex);
    // Exactly one sequence must match, since PlaySequence picks randomly among several and the
    // index expected below would then not be certain.
    ASSERT_EQ(count, 1u);
    // List 0 is empty: the first id of list 1.
    model->PlaySequence(0, 0);
    EXPECT_EQ(model->GetSequenceIndex(), idleIndex);
    // An id the body has no sequence for: the search counts zero and PlaySequence takes index 0.
    // The list itself is not empty, so the idle fallback plays no part.
    const uint32_t unknown = 0x12345678;
    model->SetSequenceList(3, 1, &unknown);
    model->PlaySequence(3, 0);
    EXPECT_EQ(model->GetSequenceIndex(), 0u);
    // The valid lists are 0 to 6, so 7 is the first index past the end.
    EXPECT_ASSERT(model->SetSequenceList(7, 1, &unknown), "sequence < arrsize(m_sequence)");
    model->Release();
}

TEST_F(PgCharModelTest, AFadedOutCharacterAnimatesInTimeButDrawsNothing) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    TArray<HGrModel> list;
    model->Update(0.1f, &list);
    EXPECT_GT(model->ModelCount(), 0u);
    EXPECT_EQ(list.Count(), model->ModelCount());
    model->SetFadeTarget(0.0f);
    // At 4 per second, 0.125 seconds takes 0.5 off the full fade of 1, and the half-faded figure
    // still gathers models.
    model->Update(0.125f, nullptr);
    EXPECT_FLOAT_EQ(model->GetFade(), 0.5f);
    EXPECT_GT(model->ModelCount(), 0u);
    const float before = model->GetAnimationTime();
    // Half a second allows a step of 2, more than the 0.5 left, so the fade lands on 0 and does
    // not go below it.
    model->Update(0.5f, nullptr);
    EXPECT_EQ(model->GetFade(), 0.0f);
    EXPECT_EQ(model->ModelCount(), 0u);
    // The clock advances before the fully faded return, so it goes from 0.225 to 0.725 although
    // nothing is drawn.
    EXPECT_FLOAT_EQ(model->GetAnimationTime(), before + 0.5f);
    model->Release();
}

TEST_F(PgCharModelTest, HeightsAreZeroUntilDrawnThenScaledByTheSmallestAndTallestBodies) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    // Starting from -1 shows that the zeros are written by MeasureHeights and are not left over.
    float hmin = -1, hmax = -1, h = -1;
    model->MeasureHeights(&hmin, &hmax, &h);
    EXPECT_EQ(hmin, 0.0f);
    EXPECT_EQ(hmax, 0.0f);
    EXPECT_EQ(h, 0.0f);
    // A step of zero time is enough: the update still gathers the models that the measurement
    // needs.
    model->Update(0.0f, nullptr);
    model->MeasureHeights(&hmin, &hmax, &h);
    EXPECT_GT(h, 60.0f);
    // The test bodies change scale by 0.05 for each height step, so -8 gives 0.6 and 7 gives 1.35
    // of the height at scale 1. The measured body has height 0 and scale 1, so h needs no
    // correction.
    EXPECT_FLOAT_EQ(hmin, (1.0f - 0.05f * 8) * h);
    EXPECT_FLOAT_EQ(hmax, (1.0f + 0.05f * 7) * h);
    EXPECT_EQ(model->GetScale(), 1.0f);
    model->Release();
}

TEST_F(PgCharModelTest, ASecondLinkedItemIsRefused) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    // The body file serves as the item. It must load and be linked here, because m_linked is set
    // only for a ready item and the second call asserts on it.
    model->AttachItemModel(PG_BODY_FILE_ID);
    EXPECT_ASSERT(model->AttachItemModel(PG_BODY_FILE_ID), "!m_linked");
    model->Release();
}

TEST_F(PgCharModelTest, TheIdleOutfitDressesInTheStarterItemsWithADye) {
    CCharModel* model = Made(Word(1, 0, 0, 0));
    // Drops the calls recorded while the model was made, so that the clear from ChooseIdleOutfit
    // comes first.
    m_composites.calls.clear();
    model->ChooseIdleOutfit(1, 4);
    ASSERT_FALSE(m_composites.calls.empty());
    // The old parts must go before new ones are added. The loop starts at 1 to skip this entry,
    // and the spaces around the dye keep 4 from matching inside a longer number.
    EXPECT_EQ(m_composites.calls[0], "clear");
    for (size_t i = 1; i < m_composites.calls.size(); i++)
        EXPECT_NE(m_composites.calls[i].find(" 4 "), std::string::npos) << m_composites.calls[i];
    m_composites.calls.clear();
    model->ChooseIdleOutfit(1, 14);   // none of the eight: a random one of them
    // The replacement dye is random, so the test can only check that 14 itself never reaches the
    // composite.
    for (size_t i = 1; i < m_composites.calls.size(); i++)
        EXPECT_EQ(m_composites.calls[i].find(" 14 "), std::string::npos) << m_composites.calls[i];
    model->Release();
}

TEST(PgAppearance, OutOfRangeValuesAreClampedBeforeTheComposite) {
    struct Case {
        uint32_t property, value, expected;
    };
    const uint32_t base = Word(1, 0, 0, 0);
    // The limit for property 0 comes from the game data, so the expected value is computed from
    // it. The check below matters because faces - 1 would wrap around if the count were 0.
    const uint32_t faces = ConstCharGetAppearanceCount(0, 0, 1, 0);
    ASSERT_GT(faces, 0u);
    // Values past the end drop to the highest allowed one, such as profession 15 to 10, while
    // values within range come back unchanged.
    const Case cases[] = {
        {CHAR_APPEARANCE_PROFESSION, 15, 10},
        {CHAR_APPEARANCE_PROFESSION, 10, 10},
        {CHAR_APPEARANCE_RACE, 3, 2},
        {CHAR_APPEARANCE_RACE, 1, 1},
        {0, 31, faces - 1},
        {0, faces - 1, faces - 1},
    };
    for (const Case& c : cases) {
        // Each case changes one property of the same base word, so a wrong result points to that
        // property alone.
        uint32_t word = PgAppearanceClamp(PgAppearanceSet(base, c.property, c.value));
        EXPECT_EQ(PgAppearanceGet(word, c.property), c.expected) << c.property << " " << c.value;
    }
    // The height is a signed field of four bits.
    EXPECT_EQ(PgAppearanceHeight(Word(1, 0, 0, -8)), -8);
    EXPECT_EQ(PgAppearanceHeight(Word(1, 0, 0, 7)), 7);
    EXPECT_EQ(PgAppearanceGet(Word(2, 1, 2, 0), CHAR_APPEARANCE_SEX), 1u);
}

}  // namespace
