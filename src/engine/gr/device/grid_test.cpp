/*
 * Checks how ids are handed out, looked up and given back, and which packets the residency book
 * sends to each device. The id tests use a manager of their own or the shared one of a type. The
 * device tests make devices through the fixture, mark ids as held either directly or by flushing a
 * preload, and then look at queue sizes before a flush or at the recorded packets after it. The
 * shared managers outlive a single test, so the number of a new object is read from the object and
 * not assumed.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/device/grid.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct IdObject : CGrIdObject {
    using CGrIdObject::CGrIdObject;
};

// A texture object as the back end sees it: an id of type 10.
IdObject* NewTexture() {
    // The test owns the one reference, so its Release destroys the object, and the destructor
    // gives the id back.
    auto* texture = new IdObject(DDI_ID_TEXTURE);
    texture->AddRef();
    return texture;
}

using GrIdTest = GrDeviceTest;

TEST(GrIdMgrTest, IdsStartAtOneAndFreedIdsComeBackLastInFirstOut) {
    TIdMgr manager;
    // These objects have no id of their own. The manager only stores their addresses, and their
    // destructors have nothing to release.
    IdObject objects[10];
    // Entry 0 exists from construction and holds null, so looking it up does not assert.
    EXPECT_EQ(manager.Get(0), nullptr);
    for (uint32_t i = 1; i <= 9; ++i)
        EXPECT_EQ(manager.Add(&objects[i]), i);
    // The free stack now holds 5 with 9 on top, so the next ids are 9, then 5, and only then a new
    // entry, 10.
    manager.Remove(5);
    manager.Remove(9);
    EXPECT_FALSE(manager.IsValid(5));
    // The array has entries 0 to 9 here, so 10 is out of range, while 5 is in range but empty.
    EXPECT_FALSE(manager.IsValid(10));
    EXPECT_FALSE(manager.IsValid(0));
    EXPECT_EQ(manager.Add(&objects[0]), 9u);
    EXPECT_EQ(manager.Add(&objects[1]), 5u);
    EXPECT_EQ(manager.Add(&objects[2]), 10u) << "the id space grows only with no id free";
    EXPECT_EQ(manager.Get(5), &objects[1]);
    EXPECT_TRUE(manager.IsValid(10));

    // With ids up to 10 handed out the array has 11 entries, and 11 is the first index past the
    // end. A freed 10 is still in range, so it fails the second check instead.
    EXPECT_ASSERT(manager.Get(11), "index < m_refArray.Count()");
    manager.Remove(10);
    EXPECT_ASSERT(manager.Get(10), "!index || m_refArray[index]");
    EXPECT_ASSERT(manager.Remove(10), "m_refArray[index]");
    EXPECT_ASSERT(manager.Add(nullptr), "object");
}

TEST(GrIdObjectTest, AnObjectHoldsAnIdExactlyWhileItHasAType) {
    IdObject later;
    EXPECT_EQ(later.Id(), DDI_INVALID_ID);
    EXPECT_EQ(later.IdType(), DDI_IDS);
    EXPECT_ASSERT(later.AssignId(DDI_IDS), "type < DDI_IDS");
    later.AssignId(DDI_ID_MODEL);
    EXPECT_EQ(GrIdGet(DDI_ID_MODEL, later.Id()), &later);
    // A second id would leave the first one registered with no object to give it back.
    EXPECT_ASSERT(later.AssignId(DDI_ID_MODEL), "m_id == DDI_INVALID_ID");
    uint32_t id = later.Id();
    later.ReleaseId();
    EXPECT_EQ(later.IdType(), DDI_IDS);
    EXPECT_FALSE(GrIdMgr(DDI_ID_MODEL)->IsValid(id));
    // Releasing twice is caught by the id check, before any manager is touched.
    EXPECT_ASSERT(later.ReleaseId(), "m_id != DDI_INVALID_ID");
}

TEST(GrIdObjectTest, TypedLookupLogsAndAssertsForNothingOrTheWrongType) {
    IdObject model(DDI_ID_MODEL);
    // Depending on how many views were ever registered, the id is out of range or its entry is
    // empty. Both assertions contain the expected text.
    EXPECT_ASSERT(GrIdGet(DDI_ID_VIEW, model.Id()), "m_refArray");
    LogCapture log;
    // Id 0 passes the manager's own checks and comes back as null, so it is GrIdGet that logs and
    // asserts.
    EXPECT_ASSERT(GrIdGet(DDI_ID_MODEL, 0), "ptr");
    EXPECT_TRUE(log.Saw(u"Dereferenced id object of type 5 is null.")) << "id 0 names no object";
    EXPECT_ASSERT(GrIdGet(DDI_IDS, 1), "type < DDI_IDS");

    // An object registered under a type but claiming another.
    struct Liar : IdObject {
        using IdObject::IdObject;
        // Changes the claimed type alone; the id stays registered with the geoset manager.
        void Claim(uint32_t type) { m_type = type; }
    } liar(DDI_ID_GEOSET);
    liar.Claim(DDI_ID_MODEL);
    EXPECT_ASSERT(GrIdGet(DDI_ID_GEOSET, liar.Id()), "ptr->m_type == type");
    // The type must be put back before the destructor runs, since ReleaseId picks the manager by
    // m_type and would otherwise remove the id from the models.
    liar.Claim(DDI_ID_GEOSET);
}

TEST(GrIdMgrTest, ManagersTakeAndGiveIdsFromManyThreadsAtOnce) {
    constexpr int THREADS = 4, ROUNDS = 500;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < ROUNDS; ++i) {
                // Both ids go back at the end of each round, so the threads keep taking ids that
                // others have just freed. No test here marks this type as held, so the releases
                // find no residency to change.
                IdObject a(DDI_ID_PROGRAM_A), b(DDI_ID_PROGRAM_A);
                // While both objects live, their ids must differ and each id must lead back to its
                // own object.
                if (a.Id() == b.Id() || GrIdMgr(DDI_ID_PROGRAM_A)->Get(a.Id()) != &a ||
                    GrIdGet(DDI_ID_PROGRAM_A, b.Id()) != &b)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(GrIdTest, ReleasingAnIdNoDeviceHeldQueuesNothing) {
    CGrDeviceBase* device = MakeDevice();
    // Views are never marked held anywhere in these tests, so the type's
    // used flag stays clear and its release costs nothing.
    { IdObject view(DDI_ID_VIEW); }
    // A used type, but not this id on this device.
    IGrIdSetDirty(device->Id(), DDI_ID_TEXTURE, 1000);
    // The type has a holder now, but the mark is on id 1000 and not on this texture.
    IdObject* texture = NewTexture();
    texture->Release();
    for (uint32_t q = 0; q < GR_QUEUES; ++q)
        EXPECT_EQ(device->QueueBytes(q), 0u);
    // No object stands behind id 1000, so its mark is taken off by hand.
    GrIdInvalidate(DDI_ID_TEXTURE, 1000);
}

TEST_F(GrIdTest, EveryHoldingDeviceGetsItsOwnReleaseHighestDeviceFirst) {
    CGrDeviceBase* first = MakeDevice();
    CGrDeviceBase* second = MakeDevice();
    CGrDeviceBase* never = MakeDevice();
    IdObject* texture = NewTexture();
    uint32_t id = texture->Id();
    IGrIdSetDirty(first->Id(), DDI_ID_TEXTURE, id);
    IGrIdSetDirty(second->Id(), DDI_ID_TEXTURE, id);
    EXPECT_TRUE(GrIdIsHeld(second->Id(), DDI_ID_TEXTURE, id));
    // The last reference goes, and the destructor queues the release on each holder before the id
    // is freed.
    texture->Release();
    EXPECT_FALSE(GrIdIsHeld(first->Id(), DDI_ID_TEXTURE, id));
    EXPECT_FALSE(GrIdIsHeld(second->Id(), DDI_ID_TEXTURE, id));
    EXPECT_EQ(never->QueueBytes(GR_QUEUE_RELEASE), 0u);
    // Packets are recorded as each device flushes, so the log has the second device's release
    // first.
    second->Flush();
    first->Flush();
    never->Flush();
    auto releases = GrRecordPacketsOf(DDI_CMD_RELEASE);
    ASSERT_EQ(releases.size(), 2u) << GrRecordLog();
    EXPECT_EQ(releases[0].context, second->Id());
    EXPECT_EQ(releases[1].context, first->Id());
    for (const GrRecordPacket& release : releases) {
        EXPECT_EQ(release.queue, GR_QUEUE_RELEASE);
        EXPECT_EQ(release.As<DdiCmdRelease>().idType, DDI_ID_TEXTURE);
        EXPECT_EQ(release.As<DdiCmdRelease>().id, id);
    }

    // The bit is clear now: a second invalidation sends nothing until the
    // back end marks the id again.
    GrIdInvalidate(DDI_ID_TEXTURE, id);
    EXPECT_EQ(first->QueueBytes(GR_QUEUE_RELEASE), 0u);
    IGrIdSetDirty(first->Id(), DDI_ID_TEXTURE, id);
    GrIdInvalidate(DDI_ID_TEXTURE, id);
    // The size of exactly one packet: the invalidation before the new mark added nothing.
    EXPECT_EQ(first->QueueBytes(GR_QUEUE_RELEASE), sizeof(DdiCmdRelease));
}

TEST_F(GrIdTest, AReusedIdIsReleasedOnTheOldHolderBeforeTheNewObjectIsUsed) {
    CGrDeviceBase* device = MakeDevice();
    IdObject* old = NewTexture();
    uint32_t id = old->Id();
    // The back end builds the texture when it is preloaded.
    GrIdPreload(device->Id(), 1, &id, 1, 0);
    device->Flush();
    EXPECT_TRUE(GrIdIsHeld(device->Id(), DDI_ID_TEXTURE, id)) << GrRecordLog();
    GrRecordClearLog();

    old->Release();
    IdObject* reused = NewTexture();
    // The freed id lies on top of the manager's stack, so the next texture gets it.
    EXPECT_EQ(reused->Id(), id);
    GrIdPreload(device->Id(), 1, &id, 1, 0);
    device->Flush();
    // Queue 0 goes out before queue 1, so the old texture is dropped before the preload names its
    // id again. The preload has 12 bytes and one 4-byte word per 32 ids: id 1 needs one word and
    // 16 bytes, id 40 two words and 20 bytes. Packet numbers run on after the log is cleared.
    EXPECT_EQ(GrRecordLog(),
              "#3 ctx 1 q0 release(28) 16: type 10 id " + std::to_string(id) + "\n" +
                  "#4 ctx 1 q1 preload-textures(33) " + std::to_string(12 + 4 * (id / 32 + 1)) + ": words " +
                  std::to_string(id / 32 + 1) + " ids " + std::to_string(id) + "\n");
    reused->Release();
}

TEST_F(GrIdTest, PreloadsFollowTheMaskBelow32IdsAndAreSentAtEveryFlushOnceAsked) {
    CGrDeviceBase* device = MakeDevice();
    const uint32_t three[3] = {4, 5, 6};
    // Mask 0b101 takes ids 4 and 6 and leaves out 5; the returned count still includes the skipped
    // id.
    EXPECT_EQ(GrIdPreload(device->Id(), 3, three, 0b101, 0), 3u);
    std::vector<uint32_t> forty(40);
    // The ids run from 40 to 79, with 47 replaced by the invalid one.
    for (uint32_t i = 0; i < 40; ++i)
        forty[i] = i == 7 ? DDI_INVALID_ID : 40 + i;
    EXPECT_EQ(GrIdPreload(device->Id(), 40, forty.data(), 0, 0), 40u) << "the mask is ignored from 32 ids on";
    EXPECT_ASSERT(GrIdPreload(device->Id(), 1, three, 1, -1), "depth >= 0");
    device->Flush();
    auto preloads = GrRecordPacketsOf(DDI_CMD_PRELOAD_TEXTURES);
    ASSERT_EQ(preloads.size(), 1u) << GrRecordLog();
    const GrRecordPacket& sent = preloads[0];
    EXPECT_EQ(sent.queue, GR_QUEUE_RESOURCE);
    // The highest id is 79, so the set needs 79 / 32 + 1 = 3 words.
    EXPECT_EQ(sent.size, 12u + 4 * 3);
    EXPECT_EQ(sent.Word(12), (1u << 4) | (1u << 6));
    // This word covers ids 32 to 63: bits 8 to 31 stand for 40 to 63, and bit 15 is the missing
    // 47. The next word has ids 64 to 79 in its low 16 bits.
    EXPECT_EQ(sent.Word(16), 0xFFFFFF00u ^ (1u << 15)) << "ids 40 to 79 but the invalid one";
    EXPECT_EQ(sent.Word(20), 0xFFFFu);

    // The set keeps its length: later flushes send it with every bit clear.
    GrRecordClearLog();
    device->Flush();
    preloads = GrRecordPacketsOf(DDI_CMD_PRELOAD_TEXTURES);
    ASSERT_EQ(preloads.size(), 1u) << GrRecordLog();
    EXPECT_EQ(preloads[0].size, 24u);
    EXPECT_EQ(preloads[0].Word(12) | preloads[0].Word(16) | preloads[0].Word(20), 0u);
}

TEST_F(GrIdTest, ATextureChangeNoticeGoesToHoldersWhichKeepHoldingIt) {
    CGrDeviceBase* holder = MakeDevice();
    CGrDeviceBase* other = MakeDevice();
    IdObject* texture = NewTexture();
    IGrIdSetDirty(holder->Id(), DDI_ID_TEXTURE, texture->Id());
    const uint32_t region[4] = {1, 2, 30, 40};
    GrIdNotifyTextureModified(texture->Id(), region);
    // Unlike a release, the notice leaves the held mark in place.
    EXPECT_TRUE(GrIdIsHeld(holder->Id(), DDI_ID_TEXTURE, texture->Id()));
    EXPECT_EQ(other->QueueBytes(GR_QUEUE_RESOURCE), 0u);
    holder->Flush();
    auto notices = GrRecordPacketsOf(DDI_CMD_TEXTURE_REGION);
    ASSERT_EQ(notices.size(), 1u) << GrRecordLog();
    EXPECT_EQ(notices[0].queue, GR_QUEUE_RESOURCE);
    DdiCmdTextureRegion notice = notices[0].As<DdiCmdTextureRegion>();
    EXPECT_EQ(notice.textureId, texture->Id());
    EXPECT_EQ(notice.x0, 1u);
    EXPECT_EQ(notice.y1, 40u);
    texture->Release();
}

TEST_F(GrIdTest, ADestroyedDeviceForgetsWhatItHeld) {
    CGrDeviceBase* device = MakeDevice();
    uint32_t id = device->Id();
    IGrIdSetDirty(id, DDI_ID_GEOSET, 3);
    const uint32_t ids[1] = {9};
    // This preload is never flushed, so it is still pending when the device goes away.
    GrIdPreload(id, 1, ids, 1, 0);
    DestroyDevice(device);
    EXPECT_FALSE(GrIdIsHeld(id, DDI_ID_GEOSET, 3));
    CGrDeviceBase* next = MakeDevice();
    ASSERT_EQ(next->Id(), id) << "the device id is reused";
    next->Flush();
    // The new device has the old one's id, so a preload set left behind would be sent by this
    // flush, and a held mark left behind would queue a release below.
    EXPECT_TRUE(GrRecordPacketsOf(DDI_CMD_PRELOAD_TEXTURES).empty()) << GrRecordLog();
    GrIdInvalidate(DDI_ID_GEOSET, 3);
    EXPECT_EQ(next->QueueBytes(GR_QUEUE_RELEASE), 0u);
}

}  // namespace
