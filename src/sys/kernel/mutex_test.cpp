/*
 * Exercises the named mutexes within one thread, between threads and between processes. Each test
 * points the lock folder at a scratch folder, and forked children inherit that setting, so both
 * sides meet in the same lock files. Tests with a child step through a fixed exchange of single
 * letters over pipes, which settles who owns the mutex before the other side looks. The child is
 * forked before the test opens the mutex: a fork copies open descriptors, and an inherited one
 * would keep the flock alive after the test closed its own.
 */
#include "sys/kernel/mutex.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class NamedMutex : public ::testing::Test {
protected:
    void SetUp() override {
        // This subfolder is left for the first create to make, which lets a test check the
        // permissions it is given.
        m_folder = ZvTestTempDir() + "/locks";
        SysMutexSetFolder(m_folder.c_str());
    }
    // The folder setting is global to the process, so it must not leak into tests that run later.
    void TearDown() override { SysMutexSetFolder(nullptr); }

    std::string m_folder;
};

// A forked copy of this process that runs body and ends with _exit, talking
// to the test over two pipes: the child tells the test when it is ready, and
// waits for the test's word before it ends.
class Child {
public:
    // The body's return value becomes the exit code. In the child the constructor never returns:
    // _exit ends it there, so it neither runs on into the remaining tests nor runs the static
    // destructors copied from the test process.
    template <class Body>
    explicit Child(Body body) {
        int toParent[2], toChild[2];
        EXPECT_EQ(pipe(toParent), 0);
        EXPECT_EQ(pipe(toChild), 0);
        m_pid = fork();
        if (m_pid == 0) {
            // Each side closes the ends it does not use. A child that kept its copy of the writing
            // end of toChild would never see the end of input when the test goes away.
            close(toParent[0]);
            close(toChild[1]);
            m_out = toParent[1];
            m_in = toChild[0];
            _exit(body(*this));
        }
        // Likewise here: with this end closed, a child that dies early makes Receive return 0
        // instead of blocking for good.
        close(toParent[1]);
        close(toChild[0]);
        m_in = toParent[0];
        m_out = toChild[1];
    }
    // The pipes close before the wait. A test that stopped at a failed ASSERT may have left the
    // child blocked in Receive; the closed pipe wakes it with 0, so it can end and be collected.
    ~Child() {
        close(m_in);
        close(m_out);
        if (m_pid > 0 && !m_reaped)
            Wait();
    }

    // ASSERT_EQ returns from the enclosing function, so this one has to be void, and a failure
    // ends Send but not the test that called it.
    void Send(char c) { ASSERT_EQ(write(m_out, &c, 1), 1); }
    // 0 means end of input or a read error, so the letters sent must not be 0.
    char Receive() {
        char c = 0;
        return read(m_in, &c, 1) == 1 ? c : 0;
    }
    // Gives the exit code, or -1 when the child did not exit normally, for instance when a signal
    // killed it.
    int Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    // Named from the owning side's view: in the child and in the test these are opposite ends of
    // the two pipes.
    int m_in = -1;
    int m_out = -1;
    // Keeps the destructor from waiting again for a process that has already been collected.
    bool m_reaped = false;
};

TEST_F(NamedMutex, CreatedNewIsOwnedAndRecursive) {
    // A leftover number, so the success checked below must have been set by the create.
    SysSetLastError(12345);
    SysMutex* mutex = SysCreateMutex("Recursive", true);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SUCCESS);
    // Raises the count from 1 to 2, which is why two releases succeed and the third fails.
    EXPECT_EQ(SysWaitForMutex(mutex, 0), SYS_WAIT_OBJECT_0);   // the owner again
    EXPECT_TRUE(SysReleaseMutex(mutex));
    EXPECT_TRUE(SysReleaseMutex(mutex));
    EXPECT_FALSE(SysReleaseMutex(mutex));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_NOT_OWNER);
    EXPECT_TRUE(SysCloseMutex(mutex));
}

TEST_F(NamedMutex, SecondCreateFindsItAndDoesNotTakeIt) {
    SysMutex* first = SysCreateMutex("Twice", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SUCCESS);
    SysMutex* second = SysCreateMutex("Twice", true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(SysReleaseMutex(second)) << "the existing mutex was not taken";
    // Both handles name one mutex.
    EXPECT_EQ(SysWaitForMutex(first, 0), SYS_WAIT_OBJECT_0);
    // Ownership belongs to the thread and the shared object, not to a handle, so what was taken
    // through first can be released through second.
    EXPECT_TRUE(SysReleaseMutex(second));
    SysCloseMutex(first);
    SysCloseMutex(second);
}

TEST_F(NamedMutex, OpenFindsOnlyAnExistingMutex) {
    // Even this failed open leaves the two lock files in the folder. Whether a mutex exists is
    // decided by the flock on its ".ref" file, not by the file being there.
    EXPECT_EQ(SysOpenMutex("Nobody"), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    SysMutex* made = SysCreateMutex("Nobody", false);
    ASSERT_NE(made, nullptr);
    SysMutex* opened = SysOpenMutex("Nobody");
    ASSERT_NE(opened, nullptr);
    SysCloseMutex(opened);
    SysCloseMutex(made);
    // The last handle is gone, and with it the mutex.
    EXPECT_EQ(SysOpenMutex("Nobody"), nullptr);
}

TEST_F(NamedMutex, Names) {
    struct Case {
        std::string name;
        bool ok;
        uint32_t error;
    };
    // The name of 260 letters exceeds the 120 a stem may have, so it is shortened to 80 letters,
    // "~" and 16 hash digits: 97 in all. "../../escape" becomes "%2E%2E%2F%2E%2E%2Fescape".
    const Case cases[] = {
        {"", false, SYS_ERROR_INVALID_PARAMETER},
        {std::string(SYS_MUTEX_MAX_NAME + 1, 'x'), false, SYS_ERROR_FILENAME_EXCED_RANGE},
        {std::string(SYS_MUTEX_MAX_NAME, 'x'), true, 0},
        {"../../escape", true, 0},
        {"Local\\with/slashes", true, 0},
        {".hidden", true, 0},
        {"Zeichen \xC3\xA4\xE2\x82\xAC", true, 0},
    };
    for (const Case& c : cases) {
        SysMutex* mutex = SysCreateMutex(c.name.c_str(), false);
        EXPECT_EQ(mutex != nullptr, c.ok) << c.name;
        if (mutex)
            SysCloseMutex(mutex);
        else
            EXPECT_EQ(SysGetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(SysCreateMutex(nullptr, false), nullptr);
    // Every file stayed inside the folder, and no two names share a file.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name[0], '.') << name;
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/../../escape.lock"));
    // "a.b" is stored as "a%2Eb". The second name looks just like that, but its own "%" is encoded
    // too, giving "a%252Eb", so the two do not meet.
    SysMutex* a = SysCreateMutex("a.b", true);
    SysMutex* b = SysCreateMutex("a%2Eb", false);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SUCCESS) << "distinct names, distinct mutexes";
    SysCloseMutex(a);
    SysCloseMutex(b);
}

TEST_F(NamedMutex, FilesAreTheUsersAlone) {
    SysMutex* mutex = SysCreateMutex("Private", true);
    ASSERT_NE(mutex, nullptr);
    struct stat info;
    ASSERT_EQ(stat(m_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
        EXPECT_EQ(info.st_uid, geteuid());
        ++files;
    }
    // The count holds only while no other mutex has been made in this folder, since closing a
    // mutex does not delete its files.
    EXPECT_EQ(files, 3);   // guard, existence and owner files

    // The descriptors stay open while the handle does, none of them
    // inherited by programs this process starts.
    int lockFds = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        // Keeps the descriptors whose target starts with the lock folder. The one the iterator
        // itself uses points into /proc and drops out here.
        if (error || target.string().rfind(m_folder, 0) != 0)
            continue;
        ++lockFds;
        FILE* info = std::fopen(("/proc/self/fdinfo/" + entry.path().filename().string()).c_str(), "r");
        ASSERT_NE(info, nullptr);
        char line[128];
        // Stays 0 when no flags line is found, so the check below then fails instead of passing
        // unseen. The kernel prints the value in octal, hence %o.
        unsigned flags = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "flags: %o", &flags) == 1)
                break;
        std::fclose(info);
        EXPECT_NE(flags & 02000000, 0u) << target << " is not close-on-exec";
    }
    // The ".ref" and ".lock" files; the guard file is closed again before the create returns.
    EXPECT_EQ(lockFds, 2);
    SysCloseMutex(mutex);
}

TEST_F(NamedMutex, RefusesAFolderOthersCanWrite) {
    std::string shared = ZvTestTempDir() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The umask may take bits away from the mode given to mkdir but does not affect chmod, so this
    // makes the folder writable by others for certain.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    SysMutexSetFolder(shared.c_str());
    EXPECT_EQ(SysCreateMutex("Exposed", true), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);

    // Nor does a link in its place lead anywhere.
    std::string linked = ZvTestTempDir() + "/linked";
    std::filesystem::create_directory_symlink(m_folder, linked);
    SysMutexSetFolder(linked.c_str());
    EXPECT_EQ(SysCreateMutex("Linked", true), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);

    // A lock file that is a link is not followed either.
    SysMutexSetFolder(m_folder.c_str());
    SysCloseMutex(SysCreateMutex("Made", false));   // makes the folder
    std::string elsewhere = ZvTestTempDir() + "/elsewhere";
    // The link's target does not exist. Had the create followed the link, it would have made that
    // file, which the last check rules out.
    std::filesystem::create_symlink(elsewhere, m_folder + "/Target.lock");
    EXPECT_EQ(SysCreateMutex("Target", true), nullptr);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(NamedMutex, AnotherThreadWaitsForTheRelease) {
    SysMutex* mutex = SysCreateMutex("Threads", true);
    ASSERT_NE(mutex, nullptr);
    // The marker means no result yet; the main thread polls first until it changes.
    std::atomic<uint32_t> first{0xDEAD}, second{0xDEAD};
    std::atomic<bool> released{false};
    std::thread other([&] {
        first = SysWaitForMutex(mutex, 0);
        // Fails because this thread's try timed out and the main thread is still the owner.
        EXPECT_FALSE(SysReleaseMutex(mutex));
        second = SysWaitForMutex(mutex, SYS_INFINITE);
        EXPECT_TRUE(released.load());
        SysReleaseMutex(mutex);
    });
    // Held until the other thread has seen it held.
    while (first.load() == 0xDEAD)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set before the release. The other way round, the waiting thread could take the mutex and
    // read false.
    released = true;
    EXPECT_TRUE(SysReleaseMutex(mutex));
    other.join();
    EXPECT_EQ(first.load(), SYS_WAIT_TIMEOUT);
    EXPECT_EQ(second.load(), SYS_WAIT_OBJECT_0);
    SysCloseMutex(mutex);
}

TEST_F(NamedMutex, TimedWaitRunsOnTheInstalledClock) {
    // The owner has to be another process, so that the wait meets a held flock and not an owner
    // recorded in this process.
    Child owner([](Child& self) {
        SysMutex* mutex = SysCreateMutex("Clock", true);
        self.Send(mutex ? 'r' : 'x');
        self.Receive();
        return 0;
    });
    ASSERT_EQ(owner.Receive(), 'r');
    SysMutex* mutex = SysCreateMutex("Clock", false);
    ASSERT_NE(mutex, nullptr);
    {
        SysFakeClock clock;
        uint64_t start = clock.NowNs();
        EXPECT_EQ(SysWaitForMutex(mutex, 60000), SYS_WAIT_TIMEOUT);
        // The wait must use up exactly its limit on the fake clock: 60000 ms are 60,000,000,000
        // ns.
        EXPECT_EQ(clock.NowNs() - start, 60000ull * 1'000'000);
    }
    owner.Send('q');
    EXPECT_EQ(owner.Wait(), 0);
    SysCloseMutex(mutex);
}

// The owner process of a mutex ends: without a release the next wait reports
// the mutex abandoned, with one it is an ordinary take.
TEST_F(NamedMutex, OwnerProcessEnds) {
    for (bool release : {false, true}) {
        std::string name = release ? "Released" : "Abandoned";
        Child owner([&](Child& self) {
            SysMutex* mutex = SysCreateMutex(name.c_str(), true);
            // The last error has to be 0 as well: had the mutex existed already, the create would
            // have succeeded without taking it.
            self.Send(mutex && SysGetLastError() == 0 ? 'r' : 'x');
            self.Receive();
            if (release)
                SysReleaseMutex(mutex);
            return 0;   // ends without closing anything
        });
        ASSERT_EQ(owner.Receive(), 'r');
        // Opened while the owner still lives. This handle's shared flock keeps the mutex in
        // existence after the owner ends; without it the next create would make a new one and
        // nothing would be reported as abandoned.
        SysMutex* mutex = SysCreateMutex(name.c_str(), true);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(SysReleaseMutex(mutex)) << "not taken: it is the other process's";
        EXPECT_EQ(SysWaitForMutex(mutex, 0), SYS_WAIT_TIMEOUT);
        owner.Send('q');
        // The child needs a moment to act on the letter, so the wait has a generous limit. Both
        // ways the flock comes free; the state byte, '0' after a release and still '1' without
        // one, decides the result.
        EXPECT_EQ(SysWaitForMutex(mutex, 20000), release ? SYS_WAIT_OBJECT_0 : SYS_WAIT_ABANDONED)
            << name;
        EXPECT_EQ(owner.Wait(), 0);
        // Taken once: an ordinary wait from now on.
        EXPECT_TRUE(SysReleaseMutex(mutex));
        EXPECT_EQ(SysWaitForMutex(mutex, 0), SYS_WAIT_OBJECT_0);
        EXPECT_TRUE(SysReleaseMutex(mutex));
        SysCloseMutex(mutex);
    }
}

// When every handle went with the dead owner, the mutex is gone: a create
// makes a new one, owned and not abandoned.
TEST_F(NamedMutex, DeadOwnersMutexIsMadeAnew) {
    Child owner([](Child& self) {
        SysMutex* mutex = SysCreateMutex("Gone", true);
        self.Send(mutex ? 'r' : 'x');
        return 0;
    });
    ASSERT_EQ(owner.Receive(), 'r');
    // The child's flocks are gone only once it has ended, so the open below must come after this
    // wait.
    EXPECT_EQ(owner.Wait(), 0);
    EXPECT_EQ(SysOpenMutex("Gone"), nullptr);
    SysMutex* mutex = SysCreateMutex("Gone", true);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SUCCESS);
    EXPECT_TRUE(SysReleaseMutex(mutex));
    // The dead owner left '1' in the lock file. The create and the release have written over it
    // since, so this take is an ordinary one.
    EXPECT_EQ(SysWaitForMutex(mutex, 0), SYS_WAIT_OBJECT_0) << "not abandoned";
    SysCloseMutex(mutex);
}

TEST_F(NamedMutex, ClosingTheLastHandleWhileOwningAbandonsIt) {
    // The child sets its own copy after the fork; the one in the test stays null.
    SysMutex* keeper = nullptr;
    Child other([&](Child& self) {
        self.Receive();
        keeper = SysOpenMutex("Closed");
        self.Send(keeper ? 'r' : 'x');
        // Holds the child back until the test has closed its handle, so the wait starts with the
        // mutex already abandoned.
        self.Receive();
        uint32_t result = SysWaitForMutex(keeper, 20000);
        // The result travels as the exit code, since a failed check inside the child would not be
        // counted in the test process.
        return result == SYS_WAIT_ABANDONED ? 0 : 1;
    });
    SysMutex* mutex = SysCreateMutex("Closed", true);
    ASSERT_NE(mutex, nullptr);
    other.Send('g');
    ASSERT_EQ(other.Receive(), 'r');
    // The last handle of this process goes while its thread still owns the mutex: the flock ends
    // but the '1' stays. The child's handle keeps the mutex in existence.
    SysCloseMutex(mutex);
    other.Send('w');
    EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
