// Crash simulation: a seeded workload runs over the in-memory disk, which
// logs every write, flush and barrier and when each completion reached the
// store. For every prefix of that log the test builds the file a killed
// process leaves (every write so far) and files a power loss leaves (the
// writes before the last completed flush, a random part of the later ones,
// one of them torn), and opens each read-only, then writable, then once
// more. Every file must hold its last committed state, or a later committed
// one, and all files the same one; nothing may assert; the last open must
// find nothing to repair.
//
// ZV_ARCHIVE_CRASH_SEEDS sets how many workloads of each kind run (the CI
// run keeps to a few; a longer sweep sets hundreds).
#include "base/rtl/archive/arc_test_util.h"
#include "testing/zv_test.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <unordered_set>

using namespace arctest;

namespace {

enum class Start {
    EMPTY,      // an empty file: the workload creates the archive
    EXISTING,   // a committed archive with files
    RECREATE,   // an old archive whose header was destroyed: created anew over it
};

const char* StartName(Start start) {
    switch (start) {
    case Start::EMPTY:
        return "empty";
    case Start::EXISTING:
        return "existing";
    case Start::RECREATE:
        return "recreate";
    }
    return "?";
}

// One workload's record: the log, what each generation held, and when each
// generation's commit began and became durable.
struct Run {
    Start start;
    uint64_t seed;
    CArcMemDisk disk;
    std::map<uint32_t, ArchiveModel> snapshots;   // generation -> content
    uint32_t baseGeneration = 0;                   // the base file's table, if any
    std::vector<std::pair<size_t, uint32_t>> started;   // (log size before, generation)
    std::vector<std::pair<size_t, uint32_t>> durable;   // (log size after, generation)
};

struct Counts {
    uint64_t killImages = 0;
    uint64_t powerImages = 0;
    uint64_t duplicates = 0;
    uint64_t opens = 0;
};

Bytes BaseArchive(uint64_t seed, uint32_t commits, ArchiveModel* model, uint32_t* generation) {
    std::mt19937_64 random(seed);
    CArcMemDisk disk;
    EXPECT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    for (uint32_t i = 0; i < commits; ++i) {
        uint32_t id = 1 + random() % 10;
        Bytes data = Pattern(uint32_t(seed * 1000 + i), uint32_t(random() % 1500));
        WriteStream(disk.Archive(), id, 0, data);
        model->Write(id, 0, data, 0);
        disk.DeliverAll();
    }
    *generation = Status(disk.Archive()).committedGeneration;
    disk.Close();
    return disk.Image();
}

class Workload {
public:
    explicit Workload(Run* run) : m_run(*run), m_random(run->seed) {}

    void Go(uint32_t steps) {
        CArcMemDisk& disk = m_run.disk;
        size_t before = disk.Log().size();
        ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
        if (m_run.start == Start::EXISTING)
            m_model = m_run.snapshots.at(m_run.baseGeneration);
        m_generation = m_run.baseGeneration;
        After(before);
        if (m_random() % 4 == 0)
            disk.FailFlush(disk.Flushes() + 1 + uint32_t(m_random() % 12));
        for (uint32_t step = 0; step < steps; ++step) {
            Step();
            if (HasFatalFailure())
                return;
        }
        ArchiveMgrSetAutoCommit(disk.Archive(), true);
        After(disk.Log().size());
        while (disk.PendingNotices())
            Deliver();
    }

private:
    static bool HasFatalFailure() { return ::testing::Test::HasFatalFailure(); }

    // After a call into the store: a commit that began takes the model as
    // it stands.
    void After(size_t logBefore) {
        ArchiveMgrStatus status = Status(m_run.disk.Archive());
        if (status.generation != m_generation) {
            m_generation = status.generation;
            m_run.snapshots[m_generation] = m_model;
            m_run.started.push_back({logBefore, m_generation});
        }
    }

    void Deliver() {
        CArcMemDisk& disk = m_run.disk;
        size_t before = disk.Log().size();
        uint32_t state = Status(disk.Archive()).writeState;
        if (!disk.DeliverOne())
            return;
        const CArcMemDisk::Event& last = disk.Log().back();
        // The second flush of a commit made its table durable.
        if (disk.Log().size() > before && last.op == CArcMemDisk::Op::FLUSH_DONE && last.ok &&
            state == ARCHIVE_STATE_WAIT_BARRIER)
            m_run.durable.push_back({disk.Log().size(), Status(disk.Archive()).generation});
        After(before);
    }

    void Step() {
        CArcMemDisk& disk = m_run.disk;
        CArchiveMgr* archive = disk.Archive();
        size_t before = disk.Log().size();
        uint32_t id = 1 + m_random() % 12;
        switch (m_random() % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            uint32_t stream = m_random() % 3;
            uint32_t size;
            switch (m_random() % 6) {
            case 0:
                size = 0;
                break;
            case 1:
                size = 4000 + m_random() % 9000;
                break;
            default:
                size = m_random() % 1600;
                break;
            }
            uint32_t trailer = size >= 8 && m_random() % 4 == 0 ? 8 : 0;
            Bytes data = Pattern(uint32_t(m_run.seed * 7919 + ++m_tag), size);
            m_model.Write(id, stream, data, trailer);
            WriteStream(archive, id, stream, data, trailer);
            break;
        }
        case 5:
        case 6: {
            bool had = m_model.Has(id);
            m_model.Remove(id);
            EXPECT_EQ(ArchiveMgrDelete(archive, id), had);
            break;
        }
        case 7: {
            uint32_t existing = 1 + m_random() % 12;
            bool ok = m_model.Link(id, existing);
            EXPECT_EQ(ArchiveMgrLink(archive, id, existing), ok);
            break;
        }
        case 8:
            ArchiveMgrSetAutoCommit(archive, m_random() % 3 != 0);
            break;
        case 9:
            if (m_random() % 6 == 0)
                ArchiveMgrRequestRepair(archive);
            break;
        case 10:
            while (disk.PendingNotices())
                Deliver();
            return;
        default:
            for (uint32_t n = 1 + m_random() % 5; n-- && disk.PendingNotices();)
                Deliver();
            return;
        }
        After(before);
    }

    Run& m_run;
    std::mt19937_64 m_random;
    ArchiveModel m_model;
    uint32_t m_generation = 0;
    uint32_t m_tag = 0;
};

class Checker {
public:
    Checker(Run* run, Counts* counts) : m_run(*run), m_counts(*counts) {}

    void CheckAllPrefixes(uint32_t powerImagesPerPrefix) {
        CArcCrashImages images(m_run.disk);
        do {
            size_t prefix = images.Prefix();
            Check(images.Kill(), prefix, "kill", 0);
            ++m_counts.killImages;
            if (HasFailure())
                return;
            for (uint32_t j = 0; j < powerImagesPerPrefix; ++j) {
                uint64_t seed = m_run.seed * 1000003 + prefix * 31 + j;
                Check(images.PowerLoss(seed), prefix, "power loss", seed);
                ++m_counts.powerImages;
                if (HasFailure())
                    return;
            }
        } while (images.Next());
    }

private:
    static bool HasFailure() { return ::testing::Test::HasFailure(); }

    void Check(const Bytes& image, size_t prefix, const char* kind, uint64_t imageSeed) {
        uint32_t durable = 0;
        for (const auto& [at, generation] : m_run.durable)
            if (at <= prefix)
                durable = generation;
        uint32_t newest = 0;
        uint32_t firstNew = 0;
        for (const auto& [at, generation] : m_run.started) {
            if (at < prefix)
                newest = generation;
            if (!firstNew)
                firstNew = generation;
        }
        // Identical images with identical bounds need one check.
        size_t key = std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
        key ^= (uint64_t(durable) << 32 | newest) * 0x9E3779B97F4A7C15ull;
        if (!m_seen.insert(key).second) {
            ++m_counts.duplicates;
            return;
        }

        std::string where = std::string(StartName(m_run.start)) + " workload " + std::to_string(m_run.seed) +
                            ", " + kind + " image " + std::to_string(imageSeed) + " after " +
                            std::to_string(prefix) + " of " + std::to_string(m_run.disk.Log().size()) +
                            " events (durable " + std::to_string(durable) + ", newest " +
                            std::to_string(newest) + ")";
        SCOPED_TRACE(where);

        // Which generations the file may hold now.
        auto acceptable = [&](uint32_t g) {
            if (!m_run.snapshots.count(g))
                return false;
            if (durable)
                return g >= durable && g <= newest;
            if (m_run.start != Start::EMPTY && g == m_run.baseGeneration)
                return true;   // nothing newer durable yet: the old table may stand
            return firstNew && g >= firstNew && g <= newest;
        };
        // A file that no open accepts is allowed only before anything of
        // this run is durable, over a file that held no valid archive.
        bool mayFail = !durable && m_run.start != Start::EXISTING;

        const ArchiveModel* expected = nullptr;
        static const ArchiveModel s_empty;
        {
            CArcMemDisk disk(image);
            uint32_t result = disk.Open(false);
            ++m_counts.opens;
            if (result != ARCHIVE_OPEN_OK) {
                ASSERT_TRUE(mayFail) << "read-only open failed";
                expected = &s_empty;
            } else {
                uint32_t g = Status(disk.Archive()).generation;
                ASSERT_TRUE(acceptable(g)) << "generation " << g;
                expected = &m_run.snapshots.at(g);
                ASSERT_EQ(Verify(disk.Archive()), "");
                ASSERT_EQ(CompareWithModel(disk, *expected), "") << "generation " << g;
            }
        }
        Bytes repaired;
        {
            CArcMemDisk disk(image);
            ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
            ++m_counts.opens;
            if (expected == &s_empty) {
                ASSERT_TRUE(Status(disk.Archive()).created);
            }
            ASSERT_EQ(Verify(disk.Archive()), "");
            ASSERT_EQ(CompareWithModel(disk, *expected), "") << "writable open";
            disk.DeliverAll();
            ASSERT_FALSE(Status(disk.Archive()).ioFailed);
            ASSERT_FALSE(Status(disk.Archive()).dirty);
            ASSERT_EQ(Verify(disk.Archive()), "");
            disk.Close();
            repaired = std::move(disk.MutableImage());
        }
        {
            CArcMemDisk disk(std::move(repaired));
            ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK) << "after the writable open";
            ++m_counts.opens;
            ArchiveMgrStatus status = Status(disk.Archive());
            ASSERT_FALSE(status.scanned) << "second open searched for tables";
            ASSERT_FALSE(status.fileChecked) << "second open checked files";
            ASSERT_EQ(status.corrections, 0u) << "second open mended the tables";
            ASSERT_EQ(Verify(disk.Archive()), "");
            ASSERT_EQ(CompareWithModel(disk, *expected), "") << "second open";
        }
    }

    Run& m_run;
    Counts& m_counts;
    std::unordered_set<size_t> m_seen;
};

uint32_t SeedsFromEnvironment(uint32_t fallback) {
    const char* text = std::getenv("ZV_ARCHIVE_CRASH_SEEDS");
    if (!text || !*text)
        return fallback;
    return uint32_t(std::strtoul(text, nullptr, 10));
}

void RunCrashSimulation(Start start, uint32_t seeds, uint32_t steps, uint32_t powerImages) {
    Counts counts;
    for (uint64_t seed = 1; seed <= seeds; ++seed) {
        Run run;
        run.start = start;
        run.seed = seed * 17 + uint64_t(start);
        Bytes base;
        if (start != Start::EMPTY) {
            ArchiveModel model;
            base = BaseArchive(run.seed, start == Start::RECREATE ? 30 : 8, &model, &run.baseGeneration);
            run.snapshots[run.baseGeneration] = model;
            if (start == Start::RECREATE)
                base[1] ^= 0x20;   // the magic: the header is no longer valid
        }
        run.disk.MutableImage() = base;
        run.disk.ClearLog();
        Workload(&run).Go(steps);
        if (::testing::Test::HasFatalFailure())
            return;
        Checker(&run, &counts).CheckAllPrefixes(powerImages);
        if (::testing::Test::HasFailure())
            return;
    }
    std::printf("crash simulation (%s start): %u workloads, %llu kill images, %llu power-loss images "
                "(%llu repeats skipped), %llu opens\n",
                StartName(start), seeds, (unsigned long long)counts.killImages,
                (unsigned long long)counts.powerImages, (unsigned long long)counts.duplicates,
                (unsigned long long)counts.opens);
    ::testing::Test::RecordProperty("images", std::to_string(counts.killImages + counts.powerImages));
}

}  // namespace

TEST(ArcCrash, FromAnEmptyFile) { RunCrashSimulation(Start::EMPTY, SeedsFromEnvironment(12), 150, 3); }

TEST(ArcCrash, OnAnExistingArchive) { RunCrashSimulation(Start::EXISTING, SeedsFromEnvironment(12), 150, 3); }

TEST(ArcCrash, OverAnArchiveWithADestroyedHeader) {
    RunCrashSimulation(Start::RECREATE, SeedsFromEnvironment(8), 80, 3);
}
