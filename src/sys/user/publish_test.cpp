/*
 * Exercises the window records and request sockets from both ends inside a single process. For the
 * owner's end, the tests create real windows, read back the files that appear, and send datagrams
 * to this thread's own socket. For the other end, they write record files under the parent's pid
 * and bind that owner's socket themselves, because the listing code skips records carrying its own
 * pid and drops those of dead processes. The fixture supplies the private folder and the naming
 * that both directions share. The last test needs no folder and runs the record encoder and parser
 * directly on bytes.
 */
#include "sys/user/user_test_util.h"
#include "sys/user/window_record.h"

#include "sys/kernel/process.h"
#include "sys/kernel/thread.h"

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace usertest;
using ISysUser::WindowRecord;

namespace {

// File and socket names are built here by hand rather than through the production helpers, so a
// change to the naming scheme has to be made in both places.
class Published : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        // The mode matters: OpenFolder refuses group and other permissions through its 077 mask,
        // and with a looser folder nothing would be published or listed.
        ASSERT_EQ(mkdir(m_windowFolder.c_str(), 0700), 0);
    }
    std::string Path(const std::string& name) { return m_windowFolder + "/" + name; }
    std::string RecordName(uint32_t pid, uint64_t id) {
        return "w-" + std::to_string(pid) + "-" + std::to_string(id) + ".win";
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream out(Path(name), std::ios::binary);
        out << bytes;
    }
    // A window of another live process: the parent of this test program.
    WindowRecord Foreign(const char* className, const char* title, uint64_t id = 0x10000) {
        WindowRecord record;
        // The parent serves because kill(pid, 0) finds it, and EPERM would count as alive too.
        // startTime is not filled in here; a test that cares sets it, and Alive then compares a
        // nonzero value with /proc.
        record.pid = uint32_t(getppid());
        // No reader checks that such a thread exists. The tid is only reported back and used to
        // form the socket's name, so reusing the pid is enough.
        record.tid = record.pid;
        record.id = id;
        record.visible = true;
        record.className = className;
        record.title = title;
        return record;
    }
    void Publish(const WindowRecord& record) {
        WriteFile(RecordName(record.pid, record.id), ISysUser::EncodeWindowRecord(record));
    }
    std::vector<SysHwnd> Enum() {
        std::vector<SysHwnd> all;
        // The lambda captures nothing, so that it can be passed as a plain callback; the vector
        // travels through the integer argument instead.
        SysEnumWindows(
            [](SysHwnd window, intptr_t argument) {
                reinterpret_cast<std::vector<SysHwnd>*>(argument)->push_back(window);
                return true;
            },
            reinterpret_cast<intptr_t>(&all));
        return all;
    }
    void TearDown() override {
        if (m_dirFd >= 0)
            close(m_dirFd);
        UserTest::TearDown();
    }
    // The address of a socket in the folder, however long its path.
    sockaddr_un Address(const std::string& name) {
        // Opened on first use and kept until TearDown, since an address made here resolves through
        // this descriptor and stops working once it is closed.
        if (m_dirFd < 0)
            m_dirFd = open(m_windowFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path holds only about a hundred bytes, which a test folder's path may exceed. Going
        // through /proc/self/fd keeps the length independent of the folder, as MakeAddress does
        // for long paths.
        std::snprintf(address.sun_path, sizeof(address.sun_path), "/proc/self/fd/%d/%s", m_dirFd, name.c_str());
        return address;
    }
    // Binds the request socket of a foreign record's thread.
    int BindOwnerSocket(uint32_t pid, uint32_t tid) {
        std::string name = "s-" + std::to_string(pid) + "-" + std::to_string(tid) + ".sock";
        // The caller closes the descriptor. Datagrams queue in the kernel from the moment of the
        // bind, so a test can send first and receive afterwards on the same thread.
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = Address(name);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    }
    int m_dirFd = -1;
};

TEST_F(Published, ShownTopLevelWindowsAreRecordedUntilDestroyed) {
    // Without SYS_WS_VISIBLE, PublishLocked returns before writing, as the window has no record
    // yet and is not visible.
    SysHwnd hidden = MakeWindow(nullptr, SYS_WS_OVERLAPPEDWINDOW, {0, 0, 100, 100});
    SysHwnd window = MakeWindow(nullptr, SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, {0, 0, 100, 100});
    ASSERT_TRUE(hidden && window);
    std::string own = Path(RecordName(uint32_t(getpid()), reinterpret_cast<uintptr_t>(window)));
    std::string never = Path(RecordName(uint32_t(getpid()), reinterpret_cast<uintptr_t>(hidden)));
    struct stat info;
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(stat(never.c_str(), &info), 0) << "never shown: private";
    ASSERT_EQ(stat(m_windowFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Opens the path afresh each time, because an update renames a new file into place and an open
    // stream would keep showing the old one. No Pump() runs between a change and its read, so the
    // record must be on disk when the changing call returns.
    auto read = [&] {
        std::ifstream in(own, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WindowRecord record;
        EXPECT_TRUE(ISysUser::ParseWindowRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &record));
        return record;
    };
    WindowRecord record = read();
    EXPECT_EQ(record.pid, uint32_t(getpid()));
    EXPECT_EQ(record.tid, SysGetCurrentThreadId());
    EXPECT_EQ(record.className, "Recording");
    EXPECT_EQ(record.title, "test");
    EXPECT_TRUE(record.visible);
    SysSetWindowText(window, u"Caption \u00e9");
    EXPECT_EQ(read().title, "Caption \xc3\xa9");
    SysShowWindow(window, SYS_SW_HIDE);
    // Hiding does not withdraw a record: once a window has one, it is rewritten with visible
    // cleared and stays until the window is destroyed.
    EXPECT_FALSE(read().visible);
    SysSetWindowPos(window, SYS_HWND_TOPMOST, 0, 0, 0, 0, SYS_SWP_NOMOVE | SYS_SWP_NOSIZE);
    EXPECT_TRUE(read().topmost);

    // This process's own records are not listed twice.
    EXPECT_EQ(Enum(), (std::vector<SysHwnd>{window, hidden}));
    SysDestroyWindow(window);
    SysDestroyWindow(hidden);
    EXPECT_NE(stat(own.c_str(), &info), 0);
}

TEST_F(Published, AnotherProcesssWindowAnswersQueries) {
    WindowRecord record = Foreign("Morwick_Dx_Window_Class", "Zavrenne \xc3\xa9");
    Publish(record);
    SysHwnd mine = MakeWindow(nullptr, SYS_WS_OVERLAPPEDWINDOW, {0, 0, 100, 100});
    std::vector<SysHwnd> all = Enum();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], mine) << "this process's windows first";
    SysHwnd foreign = all[1];
    // The class name is matched without regard to case. The title must match whole, so the shorter
    // "Zavrenne" below finds nothing.
    EXPECT_EQ(SysFindWindow("morwick_dx_window_class", "Zavrenne \xc3\xa9"), foreign);
    EXPECT_EQ(SysFindWindow(nullptr, "Zavrenne"), nullptr);
    EXPECT_TRUE(SysIsWindow(foreign));
    EXPECT_TRUE(SysIsWindowVisible(foreign));
    char text[64];
    EXPECT_EQ(SysGetClassName(foreign, text, sizeof(text)), 23);
    EXPECT_STREQ(text, "Morwick_Dx_Window_Class");
    // A buffer of 5 takes 4 characters and the terminator.
    EXPECT_EQ(SysGetWindowText(foreign, text, 5), 4);
    EXPECT_STREQ(text, "Zavr");
    char16_t wide[64];
    SysGetWindowText(foreign, wide, 64);
    EXPECT_EQ(std::u16string(wide), u"Zavrenne \u00e9");
    // Eight letters, a space and the accented letter make 10, although the title in the record is
    // 11 bytes of UTF-8: the length is not a byte count.
    EXPECT_EQ(SysGetWindowTextLength(foreign), 10);
    uint32_t pid = 0;
    EXPECT_EQ(SysGetWindowThreadProcessId(foreign, &pid), record.tid);
    EXPECT_EQ(pid, record.pid);
    // The record names no pop-up, so the window itself is the answer.
    EXPECT_EQ(SysGetLastActivePopup(foreign), foreign);
    // What only the owner can do fails here, as for a window that is gone.
    SysSetLastError(0);
    EXPECT_EQ(SysGetWindowLongPtr(foreign, SYS_GWL_STYLE), 0);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SysDestroyWindow(foreign));

    // Requests reach the owner's socket as datagrams.
    int owner = BindOwnerSocket(record.pid, record.tid);
    EXPECT_TRUE(SysSetForegroundWindow(foreign));
    EXPECT_TRUE(SysShowWindow(foreign, SYS_SW_MINIMIZE)) << "it was visible";
    uint8_t bytes[64];
    ISysUser::WindowRequest request;
    // Datagrams on a Unix socket arrive in the order sent, so the foreground request is read
    // before the show request.
    ASSERT_TRUE(ISysUser::ParseWindowRequest(bytes, size_t(recv(owner, bytes, sizeof(bytes), MSG_DONTWAIT)), &request));
    EXPECT_EQ(request.op, ISysUser::kRequestForeground);
    EXPECT_EQ(request.id, record.id);
    ASSERT_TRUE(ISysUser::ParseWindowRequest(bytes, size_t(recv(owner, bytes, sizeof(bytes), MSG_DONTWAIT)), &request));
    EXPECT_EQ(request.op, ISysUser::kRequestShow);
    EXPECT_EQ(request.command, SYS_SW_MINIMIZE);
    close(owner);

    // The record goes: the handle is stale.
    unlink(Path(RecordName(record.pid, record.id)).c_str());
    // A foreign handle holds just a pid and an id, and ReadForeign opens the record again for each
    // query. Removing the file therefore invalidates the handle at once, with no cached state to
    // clear.
    EXPECT_FALSE(SysIsWindow(foreign));
    EXPECT_FALSE(SysSetForegroundWindow(foreign));
    EXPECT_EQ(SysGetClassName(foreign, text, sizeof(text)), 0);
    // The buffer still held "Zavr" from before, so this shows that a failed call empties it.
    EXPECT_STREQ(text, "");
    SysDestroyWindow(mine);
}

TEST_F(Published, StaleAndDamagedRecordsAreIgnored) {
    // Gone: no such process; the parent's pid with another start time (a
    // reused pid).
    WindowRecord dead = Foreign("Morwick", "Zavrenne");
    // This is 2^22 - 1, the largest pid below kPidLimit. It passes the range check, so it is the
    // kill probe that has to find the process gone.
    dead.pid = 4194303;
    Publish(dead);
    WindowRecord reused = Foreign("Morwick", "Zavrenne", 0x10004);
    // One clock tick after boot, which will not match the parent's start time in /proc, so Alive
    // takes the pid as reused.
    reused.startTime = 1;
    Publish(reused);

    WindowRecord good = Foreign("Morwick", "Zavrenne", 0x10008);
    std::string bytes = ISysUser::EncodeWindowRecord(good);
    // Damaged ones under names that look right.
    WriteFile(RecordName(good.pid, 1), bytes.substr(0, bytes.size() - 1));             // cut short
    WriteFile(RecordName(good.pid, 2), bytes + "x");                                  // trailing bytes
    WriteFile(RecordName(good.pid, 3), "XXXX" + bytes.substr(4));                     // bad magic
    WriteFile(RecordName(good.pid, 4), bytes);                                        // id differs from its name
    WriteFile(RecordName(good.pid, 5), std::string(1 << 16, 'Z'));                   // huge
    // pread returns 0 here, and ReadRecord requires more than that before it parses.
    WriteFile(RecordName(good.pid, 6), "");
    std::string lengths = bytes;
    lengths[40] = char(0xFF);
    lengths[41] = char(0xFF);
    WriteFile(RecordName(good.pid, 7), lengths);
    ASSERT_EQ(mkdir(Path(RecordName(good.pid, 8)).c_str(), 0700), 0);                 // a folder
    // O_NONBLOCK lets the open return without a writer, and the S_ISREG check then turns the pipe
    // away, as it does the folder above.
    ASSERT_EQ(mkfifo(Path(RecordName(good.pid, 9)).c_str(), 0600), 0);                // would block a reader
    // The link leads to a good record, but O_NOFOLLOW makes the open itself fail.
    ASSERT_EQ(symlink(Path(RecordName(good.pid, good.id)).c_str(), Path(RecordName(good.pid, 10)).c_str()), 0);
    WriteFile("w-x-1.win", bytes);
    // 23 digits exceed 64 bits; ParseNumber gives up before its multiplication could wrap round to
    // a plausible pid.
    WriteFile("w-99999999999999999999999-1.win", bytes);
    Publish(good);

    std::vector<SysHwnd> all = Enum();
    ASSERT_EQ(all.size(), 1u);
    char title[16];
    SysGetWindowText(all[0], title, sizeof(title));
    EXPECT_STREQ(title, "Zavrenne");
    uint32_t pid = 0;
    SysGetWindowThreadProcessId(all[0], &pid);
    EXPECT_EQ(pid, good.pid);
    // Records of processes that are gone are cleared away by the reader.
    struct stat info;
    // Only records that parse and match their names are removed when their process is gone.
    // Damaged files are skipped and left in place.
    EXPECT_NE(stat(Path(RecordName(dead.pid, dead.id)).c_str(), &info), 0);
    EXPECT_NE(stat(Path(RecordName(reused.pid, reused.id)).c_str(), &info), 0);
    // Handles forged for them are stale too.
    EXPECT_EQ(SysFindWindow("Morwick", "Zavrenne"), all[0]);
}

TEST_F(Published, TheOwnerAppliesRequestsOnItsThread) {
    SysHwnd first = MakeWindow(nullptr, SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd second = MakeWindow(nullptr, SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, {0, 0, 100, 100});
    ASSERT_EQ(SysGetForegroundWindow(), second);
    // The socket already exists, as publishing a thread's first visible window binds it.
    std::string name = "s-" + std::to_string(getpid()) + "-" + std::to_string(SysGetCurrentThreadId()) + ".sock";
    int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = Address(name);
    // ASSERT_EQ needs a function returning void and leaves only this lambda on failure, not the
    // test. These sends may block on a full queue, and this same thread drains it, so keep the
    // number sent before each Pump() small.
    auto send = [&](const void* data, size_t size) {
        ASSERT_EQ(sendto(sender, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
                  ssize_t(size));
    };
    uint8_t request[ISysUser::kRequestSize];
    // Junk first: short, wrong, and a window that is not a window.
    send("junk", 4);
    // Well formed, but FindLocked knows no such window, so ApplyRequest drops it.
    ISysUser::EncodeWindowRequest({ISysUser::kRequestForeground, 0x7777, 0}, request);
    send(request, sizeof(request));
    ISysUser::EncodeWindowRequest({ISysUser::kRequestForeground, reinterpret_cast<uintptr_t>(first), 0}, request);
    request[4] = 9;
    send(request, sizeof(request));
    ISysUser::EncodeWindowRequest({ISysUser::kRequestForeground, reinterpret_cast<uintptr_t>(first), 0}, request);
    send(request, sizeof(request));
    // OnRequest reads up to 64 datagrams per wake, skipping those that do not parse, so the junk
    // does not hold up the valid request queued behind it.
    Pump();
    EXPECT_EQ(SysGetForegroundWindow(), first);
    ISysUser::EncodeWindowRequest({ISysUser::kRequestShow, reinterpret_cast<uintptr_t>(second), SYS_SW_HIDE}, request);
    send(request, sizeof(request));
    Pump();
    EXPECT_FALSE(SysIsWindowVisible(second));
    close(sender);
    SysDestroyWindow(first);
    SysDestroyWindow(second);
    struct stat info;
    // Destroying a window removes just its record; UnpublishThread is what closes and unlinks the
    // socket.
    EXPECT_EQ(stat((m_windowFolder + "/" + name).c_str(), &info), 0) << "the socket lives with the thread's queue";
}

// The record parser against what the writer makes and cut texts.
TEST(WindowRecord, RoundTripAndLimits) {
    WindowRecord record;
    record.pid = 42;
    record.tid = 43;
    // Wider than 32 bits, so an id cut to 32 on the way through would be noticed, yet within the
    // 40 bits a foreign handle can carry.
    record.id = 0x123456789Aull;
    record.startTime = 777;
    record.visible = true;
    record.className = std::string(300, 'c');
    // 1023 bytes and a two-byte character make 1025. The title comes back as 1023 bytes, because
    // keeping half the character would leave invalid UTF-8.
    record.title = std::string(1023, 't') + "\xc3\xa9";   // the last character does not fit whole
    std::string bytes = ISysUser::EncodeWindowRecord(record);
    WindowRecord back;
    ASSERT_TRUE(ISysUser::ParseWindowRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back));
    EXPECT_EQ(back.pid, 42u);
    EXPECT_EQ(back.tid, 43u);
    EXPECT_EQ(back.id, 0x123456789Aull);
    EXPECT_EQ(back.startTime, 777u);
    EXPECT_TRUE(back.visible);
    EXPECT_FALSE(back.topmost);
    EXPECT_EQ(back.className, std::string(256, 'c'));
    EXPECT_EQ(back.title, std::string(1023, 't'));
    // An unknown bit makes the parser refuse the whole record rather than ignore the bit, so a
    // newly added flag hides such records from programs built before it.
    bytes[36] = 4;   // an unknown flag
    EXPECT_FALSE(ISysUser::ParseWindowRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back));
    EXPECT_FALSE(ISysUser::ParseWindowRecord(nullptr, 0, &back));
}

}  // namespace
