// Real kills: a child arctool writes a seeded workload into an archive and
// reports each change before it makes it and again once it is durable; the
// test kills it with SIGKILL at a random moment, reopens the archive and
// checks that every durable change is there, intact, and nothing else
// changed.
#include "base/file/file.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/math/crc.h"
#include "base/file/exefile_internal.h"
#include "base/file/file_test_util.h"
#include "testing/zv_test.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#ifdef ZV_ARCTOOL

namespace {

struct Content {
    uint32_t crc;
    uint32_t size;
    bool operator==(const Content& o) const { return crc == o.crc && size == o.size; }
};
using State = std::optional<Content>;   // empty: the id is absent

struct Change {
    uint32_t id = 0;
    State state;
};

uint64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}


TEST(FileKill, EveryDurableChangeSurvivesSigkill) {
    FileTestInitIo();
    std::string dir = ZvTestTempDir();
    std::string archivePath = dir + "/kill.dat";
    std::u16string programPath = FileTestProgramPath(archivePath);
    int kills = 200;
    if (const char* env = getenv("ZV_KILL_RUNS"))
        kills = atoi(env);
    std::mt19937 random(12345);
    std::map<uint32_t, State> durable;
    uint32_t changesSeen = 0;

    for (int run = 0; run < kills; ++run) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::string seed = std::to_string(run + 1);
            execl(ZV_ARCTOOL, "arctool", "workload", archivePath.c_str(), seed.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Kill at a random moment: every eighth run while the child is still
        // starting or opening, the others at a random time after its second
        // durable change, so that however slow the machine (a loaded one, a
        // sanitizer build) the kills land mid-workload.
        const uint64_t start = NowMs();
        const uint64_t startLimit = start + 30000;
        uint64_t deadline = run % 8 == 0 ? start + random() % 20 : startLimit;
        bool armed = run % 8 == 0;
        std::string lines;
        Change pending;
        bool hasPending = false;
        uint32_t runChanges = 0;
        auto consume = [&](bool final) {
            size_t at;
            while ((at = lines.find('\n')) != std::string::npos) {
                std::istringstream line(lines.substr(0, at));
                lines.erase(0, at + 1);
                char kind;
                uint32_t id;
                line >> kind >> id;
                if (kind == 'W') {
                    Content c{};
                    line >> c.crc >> c.size;
                    pending = {id, c};
                    hasPending = true;
                } else if (kind == 'R') {
                    pending = {id, std::nullopt};
                    hasPending = true;
                } else if (kind == 'C') {
                    ASSERT_TRUE(hasPending && pending.id == id);
                    durable[id] = pending.state;
                    hasPending = false;
                    ++changesSeen;
                    ++runChanges;
                }
            }
            (void)final;
        };
        for (;;) {
            int64_t left = int64_t(deadline) - int64_t(NowMs());
            if (left <= 0)
                break;
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, int(left)) > 0) {
                char chunk[4096];
                ssize_t n = read(fds[0], chunk, sizeof(chunk));
                if (n <= 0)
                    break;
                lines.append(chunk, size_t(n));
                consume(false);
                if (!armed && runChanges >= 2) {
                    armed = true;
                    deadline = NowMs() + random() % 120;
                }
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof(chunk))) > 0)
            lines.append(chunk, size_t(n));
        close(fds[0]);
        consume(true);
        if (WIFEXITED(status)) {
            // It ended by itself: only a refused open may do that.
            ASSERT_NE(WEXITSTATUS(status), 1) << "a write did not become durable, run " << run;
            ASSERT_NE(WEXITSTATUS(status), 127);
        }
        if (access(archivePath.c_str(), F_OK) != 0)
            continue;

        uint32_t error = 0;
        HArchive archive = ArchiveOpen(programPath.c_str(), FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error, nullptr);
        if (!archive) {
            // Killed while creating the archive: nothing was durable yet.
            ASSERT_TRUE(durable.empty()) << "run " << run << " error " << error;
            continue;
        }
        CExeArchive* exe = static_cast<CExeArchive*>(FileGetExeObject(archive));
        const char* reason = nullptr;
        EXPECT_TRUE(ExeArchiveVerify(exe, &reason)) << reason;
        std::map<uint32_t, State> expect = durable;
        if (hasPending)
            expect.emplace(pending.id, State());   // make sure the id is looked at
        for (auto& [id, state] : expect) {
            State found;
            if (HFile file = ArchiveFileOpen(archive, id, 0, FILE_OPEN_READ, nullptr)) {
                uint32_t bytes = 0;
                const void* data = FileLock(file, &bytes);
                found = Content{CrcCompute(0, data, bytes), bytes};
                FileUnlock(file, data);
                HandleClose(file);
            }
            bool ok = found == (durable.count(id) ? durable[id] : State());
            if (!ok && hasPending && pending.id == id && found == pending.state) {
                // The change in flight made it to disk before the kill.
                durable[id] = found;
                ok = true;
            }
            EXPECT_TRUE(ok) << "run " << run << " id " << id;
            if (!ok)
                return;
        }
        HandleClose(archive);
        for (int i = 0; i < 5000 && ExeIsPathOpen(programPath.c_str()); ++i)
            IoSleep(1);
    }
    // The kills must have landed amid real work, not only before it.
    EXPECT_GT(changesSeen, uint32_t(kills));
}

}  // namespace

#endif
