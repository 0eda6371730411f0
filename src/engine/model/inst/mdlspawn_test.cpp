// Spawn events: the models a sequence makes as it crosses its events, and
// the one a model makes when it is built, each linked below the model that
// made it; names resolved inside the model's own folder only; a model that
// spawns itself at build stops at the build depth limit.
#include "engine/model/inst/mdlspawn.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/anim/mdlseq.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t SPARK_KEY = 0xAB10;
constexpr uint32_t OTHER_KIND = 1;

struct Event {
    int32_t time;
    uint32_t type, name;
};

class MdlSpawnTest : public MdlModelFixture {
protected:
    // A skeleton of one geo anim carrying action points of the keys, with
    // sequences 10 (a 1 s loop) and 20 (from 1 s to 2 s), the link key, the
    // names and the events.
    static CModelSkeleton Skeleton(std::vector<uint32_t> keys, uint32_t linkKey, std::vector<std::u16string> names,
                                   const std::vector<Event>& events) {
        CModelSkeleton skel = MinimalSkeleton();
        skel.sequences.clear();
        MdlTestAddSequence(&skel, 10, 0, 100000);
        MdlTestAddSequence(&skel, 20, 100000, 200000);
        MdlTestSetGeoAnims(&skel, std::vector<MdlTestGeoAnim>(1));
        SetActionPoints(&skel, keys);
        skel.value36 = linkKey;
        skel.strings.strings = std::move(names);
        SetEvents(&skel, events);
        return skel;
    }
    static void SetEvents(CModelSkeleton* skel, const std::vector<Event>& events) {
        skel->pairedKeys.clear();
        skel->pairedValues.assign(events.size() * MDL_SPAWN_EVENT_BYTES, 0);
        for (size_t i = 0; i < events.size(); ++i) {
            skel->pairedKeys.push_back(uint32_t(events[i].time));
            EndianStore32(skel->pairedValues.data() + MDL_SPAWN_EVENT_BYTES * i, events[i].type);
            EndianStore32(skel->pairedValues.data() + MDL_SPAWN_EVENT_BYTES * i + 4, events[i].name);
        }
    }
    // A model that is spawned: linked by the key, with sequences of its own.
    static void CacheSpark(const char16_t* name) { Cache(name, Skeleton({}, SPARK_KEY, {}, {})); }

    static uint32_t Linked(const CModel* model, uint32_t point = 0) {
        const TArray<CModel*>* children = model->m_actionPoints[point].children;
        return children ? children->Count() : 0;
    }
    static CModel* Child(const CModel* model, uint32_t i) { return (*model->m_actionPoints[0].children)[i]; }
};

TEST_F(MdlSpawnTest, ASequenceSpawnsTheModelsOfTheEventsItCrosses) {
    CacheSpark(u"Art\\fx\\spark.mdl");
    HModel torch = Create(u"Art\\fx\\torch.mdl",
                          Skeleton({SPARK_KEY}, 0, {u"spark.mdl"},
                                   {{0, MDL_SPAWN_TYPE_MODEL, 0},
                                    {20000, MDL_SPAWN_TYPE_MODEL, 0},
                                    {30000, OTHER_KIND, 0},
                                    {150000, MDL_SPAWN_TYPE_MODEL, 7}}));
    CModel* m = Of(torch);
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    EXPECT_EQ(Linked(m), 0u) << "nothing fires before time passes";

    // [0, 0.25 s): the events at 0 and 0.2 s.
    EXPECT_EQ(SeqAdvance(m, &m->m_seq, 25000), 1u);
    ASSERT_EQ(Linked(m), 2u);
    EXPECT_EQ(m->m_linkCount, 2);
    CModel* spark = Child(m, 0);
    EXPECT_EQ(std::u16string(spark->m_skel->Name()), u"Art\\fx\\spark.mdl");
    // A temporary link that holds the only reference, playing the torch's
    // sequence once, cut.
    EXPECT_EQ(spark->RefCount(), 1u);
    EXPECT_TRUE(spark->m_flags & MODEL_FLAG_TEMPORARY);
    EXPECT_EQ(spark->m_seq.seq->animationId, 10u);
    EXPECT_EQ(spark->m_seq.flags, MDL_SEQ_CUT | MDL_SEQ_ONCE);
    EXPECT_EQ(MdlLiveModelCount(), 3u);

    // To exactly the end: the loop wraps to its start, and [start, start)
    // holds no event; the other kind of event fires nothing.
    SeqAdvance(m, &m->m_seq, 75000);
    EXPECT_EQ(m->m_seq.time, 0);
    EXPECT_EQ(Linked(m), 2u);
    // Round again: both fire again.
    SeqAdvance(m, &m->m_seq, 25000);
    EXPECT_EQ(Linked(m), 4u);

    // An event whose name the skeleton lacks is logged and makes nothing.
    MdlSeqPlayId(m, 20, MDL_SEQ_CUT);
    LogCapture log;
    SeqAdvance(m, &m->m_seq, 60000);
    EXPECT_TRUE(log.Saw(u"Model: 'Art\\fx\\torch.mdl' spawns a model it does not name (7)"));
    EXPECT_EQ(Linked(m), 4u);

    // The sparks go with the torch.
    HandleClose(torch);
    EXPECT_EQ(MdlLiveModelCount(), 0u);
}

TEST_F(MdlSpawnTest, BlendsAndDeformersFireTheirEventsToo) {
    CacheSpark(u"Art\\fx\\spark.mdl");
    HModel torch = Create(u"Art\\fx\\torch.mdl",
                          Skeleton({SPARK_KEY}, 0, {u"spark.mdl"}, {{110000, MDL_SPAWN_TYPE_MODEL, 0}}));
    CModel* m = Of(torch);
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    ModelSeqBlend(torch, 1, 0, 1.0f, 0.25f, 0.25f, 1.0f);
    SeqBlendAdvance(m, 20000);
    EXPECT_EQ(Linked(m), 1u) << "the blend sequence crossed 1.1 s";
    HandleClose(torch);
}

TEST_F(MdlSpawnTest, NamesResolveInsideTheModelsFolder) {
    const std::u16string archiveTorch = MdlArchiveName(0x300), archiveSpark = MdlArchiveName(0x301);
    struct Case {
        const char* what;
        std::u16string torch, spark;
        const char16_t* refusal;   // null: linked
    };
    const Case cases[] = {
        {"beside it", u"Art\\fx\\torch.mdl", u"spark.mdl", nullptr},
        {"an archive model of an archive model", archiveTorch, archiveSpark, nullptr},
        {"an archive name of a disk model", u"Art\\fx\\torch.mdl", archiveSpark, nullptr},
        {"above its folder", u"Art\\fx\\torch.mdl", u"..\\fx\\spark.mdl",
         u"Model: spawn '..\\fx\\spark.mdl' of 'Art\\fx\\torch.mdl' refused"},
        {"a full path", u"Art\\fx\\torch.mdl", u"C:\\spark.mdl",
         u"Model: spawn 'C:\\spark.mdl' of 'Art\\fx\\torch.mdl' refused"},
        {"a disk name of an archive model", archiveTorch, u"spark.mdl",
         u"Model: spawn 'spark.mdl' of '0x000300' refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The records go with the last model of each case.
        CacheSpark(u"Art\\fx\\spark.mdl");
        CacheSpark(archiveSpark.c_str());
        HModel torch =
            Create(c.torch.c_str(), Skeleton({SPARK_KEY}, 0, {c.spark}, {{0, MDL_SPAWN_TYPE_MODEL, 0}}));
        CModel* m = Of(torch);
        LogCapture log;
        SeqAdvance(m, &m->m_seq, 1000);
        EXPECT_EQ(Linked(m), c.refusal ? 0u : 1u);
        if (c.refusal) {
            EXPECT_TRUE(log.Saw(c.refusal));
        }
        HandleClose(torch);
    }
}

TEST_F(MdlSpawnTest, TheBuildFiresTheEventAtTheEndOfTime) {
    // A model without the spark's link key takes the spawned model and
    // lets it go at once.
    for (const uint32_t key : {SPARK_KEY, SPARK_KEY + 1}) {
        CacheSpark(u"Art\\fx\\spark.mdl");
        Cache(u"Art\\fx\\lamp.mdl", Skeleton({key}, 0, {u"spark.mdl"},
                                             {{5000, MDL_SPAWN_TYPE_MODEL, 0}, {MDL_SPAWN_AT_BUILD, OTHER_KIND, 0}}));
        const GrVector3 at{0, 0, 0};
        LogCapture log;
        HModel lamp = ModelCreate(u"Art\\fx\\lamp.mdl", &at, 0, nullptr);
        CModel* m = Of(lamp);
        if (key == SPARK_KEY) {
            ASSERT_EQ(Linked(m), 1u) << "the last event, of whatever kind";
            EXPECT_FALSE(Child(m, 0)->m_flags & MODEL_FLAG_TEMPORARY) << "linked for good";
            EXPECT_EQ(MdlLiveModelCount(), 2u);
        } else {
            EXPECT_EQ(Linked(m), 0u);
            EXPECT_TRUE(log.Saw(u"missing link location 0xab10"));
            EXPECT_EQ(MdlLiveModelCount(), 1u);
        }
        HandleClose(lamp);
        ModelShutdown();
    }
}

TEST_F(MdlSpawnTest, AModelThatSpawnsItselfStopsAtTheBuildDepth) {
    Cache(u"Art\\fx\\echo.mdl",
          Skeleton({SPARK_KEY}, SPARK_KEY, {u"echo.mdl"}, {{MDL_SPAWN_AT_BUILD, MDL_SPAWN_TYPE_MODEL, 0}}));
    const GrVector3 at{0, 0, 0};
    LogCapture log;
    HModel echo = ModelCreate(u"Art\\fx\\echo.mdl", &at, 0, nullptr);
    EXPECT_EQ(ModelBuildDepth(), 0u);
    EXPECT_EQ(MdlLiveModelCount(), MDL_MAX_BUILD_DEPTH);
    EXPECT_TRUE(log.Saw(u"Model: 'Art\\fx\\echo.mdl' spawns models without end"));
    // One chain, each below the one that spawned it.
    uint32_t depth = 1;
    for (const CModel* m = Of(echo); Linked(m); m = Child(m, 0))
        ++depth;
    EXPECT_EQ(depth, MDL_MAX_BUILD_DEPTH);
    HandleClose(echo);
    EXPECT_EQ(MdlLiveModelCount(), 0u);
}

}  // namespace
