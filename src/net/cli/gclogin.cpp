/*
 * Runs the login connections from socket event to closed record and keeps what outlives them:
 * language, server status, data file CRC and machine identifier. A connection is created on
 * connect, introduces itself once keyed, and becomes s_current at its first server hello, which is
 * when the public send functions start to work. Several connections can be in set-up at once, and
 * the first hello decides between them. Account data then marks the current login as logged in and
 * is passed to the transaction waiting for it. Closing undoes these steps through OnClosed, which
 * may run more than once for the same record.
 */
#include "net/cli/gclogin.h"

#include "base/file/file.h"
#include "base/os/exe/exesock.h"
#include "base/os/oslocale.h"
#include "base/os/osservice.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gclogindata.h"
#include "net/cli/gcloginrecv.h"
#include "net/cli/gcmsgdefs.h"
#include "net/cli/gctrans.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgchannel.h"
#include "net/msgconn/msgconn.h"
#include "net/services/gcdigest.h"

#include <cstddef>
#include <cstring>

namespace {

// One per accepted socket. It is allocated on connect, reached through the socket's user value,
// and freed when the socket is released.
struct GcLoginConn {
    uint32_t attemptId;
    IoSocket* socket;
    MsgConn* conn;
    uint32_t challenge;
    uint32_t flags;
    GcLoginDataBuffer dataFile;
};

// Game context only.
GcLoginConn* s_current = nullptr;
// Counts the records that carry GC_LOGIN_SETTING_UP. Flag and count must change together, or
// GcLoginGetStatus would report pending forever or too briefly.
uint32_t s_settingUp = 0;
uint32_t s_language = GC_LANGUAGE_NONE;
// Outlives a single connection: computed from the cached file at the first hello, passed to
// GcLoginDataEnd when a new file ends, and reported again after a reconnect.
uint32_t s_dataFileCrc = 0;
HFile s_dataFileHandle = nullptr;
bool s_dataFileReceived = false;
bool s_registered = false;
uint32_t s_loginVariant = 0;
uint32_t s_serverStatus = 0;
bool s_serverStatusReceived = false;
MsgQueue* s_queue = nullptr;
bool s_machineIdReady = false;
uint8_t s_machineId[GC_MACHINE_ID_BYTES];

template <class TMsg>
void Send(GcLoginConn* login, const TMsg& msg) {
    MsgConnSend(login->conn, sizeof msg, &msg);
}

// A message of one word after its id.
template <class TMsg>
void SendWord(GcLoginConn* login, uint32_t TMsg::*field, uint32_t value) {
    TMsg msg{};
    msg.*field = value;
    Send(login, msg);
}

void SendHeartbeat(GcLoginConn* login) {
    MsgLoginSendHeartbeat msg{};
    // Setting the lowest bit keeps the clock from ever being 0: 0 becomes 1, 1000 becomes 1001,
    // and odd values stay as they are.
    msg.clock = TimeGetRealMs() | 1;
    Send(login, msg);
}

void OnHeartbeatTimer(const EventInfo*, const void*) {
    if (!s_current)
        return;
    SendHeartbeat(s_current);
    // The timer is added anew after each beat, so the chain ends by itself once there is no
    // current connection.
    EventAddTimer(float(GC_HEARTBEAT_SECONDS), OnHeartbeatTimer, 0);
}

void StopHeartbeat() { EventRemoveTimer(OnHeartbeatTimer, 0); }

// The clean-up of a closed connection (codes 2 and 4 with a failed receive,
// and 3 first).
void OnClosed(GcLoginConn* login) {
    // Each block clears its own flag or pointer, so a second call, as when a release follows a
    // close, neither counts down nor reports again.
    if (login->flags & GC_LOGIN_SETTING_UP) {
        login->flags &= ~GC_LOGIN_SETTING_UP;
        --s_settingUp;
    }
    if (s_current == login) {
        s_current = nullptr;
        StopHeartbeat();
    }
    // Still set here means that no logout came first. The flag and s_current are dropped before
    // GcIsLoggedIn is asked, so the posted state no longer counts this connection.
    if (login->flags & GC_LOGIN_LOGGED_IN) {
        login->flags &= ~GC_LOGIN_LOGGED_IN;
        LogMsg(LOG_SEVERITY_WARNING, "Login server connection lost");
        const uint32_t state = GcIsLoggedIn() ? 1 : 0;
        GcClientEventPost(GC_CLIENT_EVENT_LOGIN_STATE, &state, sizeof state);
    }
}

// Sends the client's introduction as soon as the channel is keyed: names, then build and machine
// identifier, then the language if one was chosen. A non-zero code refuses the connection before
// anything is sent.
int OnKeyed(void* context, uint32_t code) {
    if (code)
        return 0;
    auto* login = static_cast<GcLoginConn*>(context);
    char16_t user[GC_USER_NAME_CHARS], computer[GC_USER_NAME_CHARS];
    OsGetUserName(GC_USER_NAME_CHARS, user);
    OsGetComputerName(GC_USER_NAME_CHARS, computer);
    uint8_t machineId[GC_MACHINE_ID_BYTES];
    GcGetMachineId(machineId);
    MsgLoginSendUser names{};
    StrCopy(names.userName, user, GC_USER_NAME_CHARS);
    StrCopy(names.computerName, computer, GC_USER_NAME_CHARS);
    Send(login, names);
    MsgLoginSendBuild build{};
    build.build = ProgramGetBuild();
    std::memcpy(build.machineId, machineId, sizeof build.machineId);
    Send(login, build);
    if (s_language != GC_LANGUAGE_NONE) {
        MsgLoginSendLanguage language{};
        language.language = s_language;
        Send(login, language);
    }
    // The introduction is flushed before the send queue is attached, so it does not wait there
    // with later output.
    MsgConnFlush(login->conn);
    MsgConnSetNagle(login->conn, 0);
    MsgConnSetQueue(login->conn, s_queue);
    return 1;
}

int OnServerHello(const void* record, void* context) {
    auto* login = static_cast<GcLoginConn*>(context);
    const MsgLoginRecvHello hello = MsgLoginRecvHelloDecode(record);
    login->challenge = hello.a;
    s_loginVariant = hello.c;   // the client always logs in with message 56
    // Just the first hello makes a connection current and starts its heartbeat. A repeated one
    // refreshes the challenge and the server status.
    if (!s_current) {
        s_current = login;
        SendHeartbeat(login);
        // Removing the timer before adding it leaves one heartbeat chain running, not two.
        StopHeartbeat();
        EventAddTimer(float(GC_HEARTBEAT_SECONDS), OnHeartbeatTimer, 0);
        // The handle is open just until the first hello after GcLoginRegister, so the file is read
        // once. A file that cannot be locked counts as CRC 0.
        if (s_dataFileHandle) {
            uint32_t bytes = 0;
            const void* data = FileLock(s_dataFileHandle, &bytes);
            s_dataFileCrc = data ? CrcCompute(0, data, bytes) : 0;
            if (data)
                FileUnlock(s_dataFileHandle, data);
            HandleClose(s_dataFileHandle);
            s_dataFileHandle = nullptr;
        }
        MsgLoginSendDataFileCrc crc{};
        crc.crc = s_dataFileCrc;
        Send(login, crc);
        // Set-up ends after s_current is set, so GcLoginGetStatus goes from pending straight to
        // connected with no gap between.
        if (login->flags & GC_LOGIN_SETTING_UP) {
            login->flags &= ~GC_LOGIN_SETTING_UP;
            --s_settingUp;
        }
    }
    s_serverStatus = hello.b;
    s_serverStatusReceived = true;
    GcClientEventPost(GC_CLIENT_EVENT_SERVER_STATUS, &s_serverStatus, 4);
    return 1;
}

int OnAccountData(const void* record, void* context) {
    auto* login = static_cast<GcLoginConn*>(context);
    // System information goes out once per connection, with the first account data. Later account
    // data skips this block.
    if (!(login->flags & GC_LOGIN_SYSINFO_SENT)) {
        OsSystemInfo info;
        OsGetSystemInfo(&info);
        MsgLoginSendSystemInfo msg{};
        static_assert(sizeof msg.systemInfo == OS_SYSTEM_INFO_BYTES);
        OsSystemInfoToBytes(info, msg.systemInfo);
        msg.systemInfoCount = OS_SYSTEM_INFO_BYTES;
        GcGetMachineId(msg.machineId);
        Send(login, msg);
        login->flags |= GC_LOGIN_SYSINFO_SENT;
    }
    // Set before the transaction sees the message, so code it calls already finds
    // GcLoginIsLoggedIn true. The login counts even when no transaction is waiting for this id.
    login->flags |= GC_LOGIN_LOGGED_IN;
    if (CGcTransaction* trans = GcTransFindWaiting(MsgLoginRecvAccountDataDecode(record).transId))
        trans->OnMessage(MSG_LOGIN_RECV_ACCOUNT_DATA, record);
    return 1;
}

// A piece of the login data file.
int OnDataFile(const void* record, void* context) {
    auto* login = static_cast<GcLoginConn*>(context);
    // The piece is read in place: a copy of its whole room would be 4 KB.
    const auto* piece = static_cast<const MsgLoginRecvDataFilePiece*>(record);
    // The count at the front of the piece decides its role: pieces of 3000, 200 and 0 bytes are
    // two appends and then the end of the file.
    uint32_t bytes;
    std::memcpy(&bytes, &piece->dataCount, 4);
    if (bytes) {
        GcLoginDataAppend(&login->dataFile, static_cast<const uint8_t*>(record) + offsetof(MsgLoginRecvDataFilePiece, data),
                          bytes);
        return 1;
    }
    if (!GcLoginDataEnd(&login->dataFile, &s_dataFileCrc))
        LogMsg(LOG_SEVERITY_WARNING, "Login data file dropped");
    // A dropped file counts as received too, so GcGetDataFileStatus does not stay pending when
    // GcLoginDataEnd fails.
    s_dataFileReceived = true;
    GcClientEventPost(GC_CLIENT_EVENT_DATA_FILE, nullptr, 0);
    return 1;
}

}  // namespace

// Read by OnKeyed, so it takes effect for connections keyed after this call.
void GcLoginSetSendQueue(MsgQueue* queue) { s_queue = queue; }

// Turns socket events into the life of a GcLoginConn, which travels in *user between calls.
// Returning 0 refuses a new connection or reports that its data could not be handled.
int GcLoginProtocolHandler(uint32_t code, IoSocket* socket, uint32_t bytes, const void* data, uintptr_t* user) {
    auto* login = reinterpret_cast<GcLoginConn*>(*user);
    switch (code) {
        case GC_CONN_CONNECT_FAILED: {
            // Replaces the remembered server address with an all-zero one, so the address that
            // just failed is not kept.
            const SockAddr none{};
            GcRememberLoginServer(&none);
            return 1;
        }
        case GC_CONN_CONNECTED: {
            // Once one connection is current, further ones are refused. Before that, several may
            // be accepted and wait for their hello.
            if (s_current)
                return 0;
            auto* record = static_cast<const GcConnectRecord*>(data);
            login = new GcLoginConn{record->attemptId, socket, nullptr, 0, GC_LOGIN_SETTING_UP, {}};
            ++s_settingUp;
            *user = reinterpret_cast<uintptr_t>(login);
            uint32_t blockBytes;
            const void* block = MsgGetKeyExchangeParams(&blockBytes);
            // The record is already in *user at this point, so the release can free it even when
            // this call fails. OnKeyed gets its login context later, through the receive call.
            login->conn = MsgConnCreate(socket, GC_LOGIN_CHANNEL, OnKeyed, blockBytes, block, sizeof record->seed,
                                        record->seed);
            GcRememberLoginServer(&record->address);
            return login->conn != nullptr;
        }
        case GC_CONN_CLOSED:
            if (login)
                OnClosed(login);
            return 0;
        case GC_CONN_RELEASED:
            if (login) {
                // Needed even after a close event, since a socket may be released without one. The
                // record is deleted last because OnClosed and the destroy still read it.
                OnClosed(login);
                if (login->conn)
                    MsgConnDestroy(login->conn, 0, 0);
                delete login;
                *user = 0;
            }
            return 1;
        case GC_CONN_DATA:
            if (!login || !login->conn)
                return 0;
            if (!MsgConnReceive(login->conn, data, bytes, login)) {
                // The clean-up does not wait for the close event, so a connection with a failed
                // receive stops being current at once.
                OnClosed(login);
                return 0;
            }
            return 1;
        default:
            return 0;
    }
}

void GcLoginRegister() {
    if (s_registered)
        return;
    // A fresh start of the client interface.
    s_dataFileReceived = false;
    s_serverStatusReceived = false;
    s_serverStatus = 0;
    GcLoginRecvRegister(OnServerHello, OnAccountData, OnDataFile);
    // Left open on purpose: OnServerHello reads and closes it, and GcLoginUnregister closes it if
    // no hello ever came.
    s_dataFileHandle = ArchiveFileOpen(nullptr, GC_LOGIN_DATA_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    s_registered = true;
}

void GcLoginUnregister() {
    if (!s_registered)
        return;
    MsgChannelUnregister(GC_LOGIN_CHANNEL, 0);
    if (s_dataFileHandle)
        HandleClose(s_dataFileHandle);
    s_dataFileHandle = nullptr;
    s_registered = false;
}

int32_t GcLoginGetStatus(uint32_t* connId) {
    if (s_current) {
        *connId = s_current->attemptId;
        return 0;
    }
    *connId = 0;
    // A current connection outranks one in set-up, and only when there is neither does the general
    // status of the server connections count.
    if (s_settingUp)
        return GC_STATUS_PENDING;
    return GcConnLoginStatus();
}

bool GcLoginIsLoggedIn() { return s_current && (s_current->flags & GC_LOGIN_LOGGED_IN); }

void GcLoginClearLoggedIn() {
    if (s_current)
        s_current->flags &= ~GC_LOGIN_LOGGED_IN;
}

uint32_t GcLoginGetChallenge() { return s_current ? s_current->challenge : 0; }

// The value is written on every path: -1 while the connection is not ready, otherwise the last
// status a hello brought.
int32_t GcGetServerStatus(int32_t* value) {
    uint32_t connId;
    const int32_t status = GcLoginGetStatus(&connId);
    if (status) {
        *value = -1;
        return status;
    }
    *value = int32_t(s_serverStatus);
    return s_serverStatusReceived ? 0 : GC_STATUS_PENDING;
}

int32_t GcGetDataFileStatus() { return s_dataFileReceived ? 0 : GC_STATUS_PENDING; }

uint32_t GcGetDataFileCrc() { return s_dataFileCrc; }

void GcSetLanguage(uint32_t index) {
    // Accepts 0 to 10, so GC_LANGUAGE_NONE cannot be set again. A choice made with no current
    // connection is kept for OnKeyed to send.
    if (index >= GC_LANGUAGES || index == s_language)
        return;
    s_language = index;
    if (s_current)
        SendWord(s_current, &MsgLoginSendLanguage::language, index);
}

uint32_t GcGetLanguage() { return s_language; }

namespace {

// The machine identifier's stored record.
struct MachineIdRecord {
    uint8_t id[GC_MACHINE_ID_BYTES];
    uint32_t made;   // the times it was made
    uint32_t hash;   // of the computer name it was made on
};
// The record is stored as raw bytes: 16 for the identifier and 4 for each of the two words, 24 in
// all.
static_assert(sizeof(MachineIdRecord) == GC_MACHINE_ID_RECORD_BYTES);

}  // namespace

void GcMachineIdMake(const char16_t* computerName, uint8_t out[GC_MACHINE_ID_BYTES]) {
    const uint32_t hash = StrHashI(computerName);
    MachineIdRecord record{};
    if (HFile file = ArchiveFileOpen(nullptr, GC_MACHINE_ID_FILE_ID, GC_MACHINE_ID_STREAM, FILE_OPEN_READ, nullptr)) {
        uint32_t bytes = 0;
        if (const void* data = FileLock(file, &bytes)) {
            // A stored record of another size is ignored. The local one then stays zero, and made
            // == 0 leads to a new identifier.
            if (bytes == sizeof record)
                std::memcpy(&record, data, sizeof record);
            FileUnlock(file, data);
        }
        HandleClose(file);
    }
    // Example: made once on A, the identifier is kept while the name is A. Moving to B makes a
    // second and moving to C a third; with made now 3, it stays whatever the name.
    if (record.made && (record.hash == hash || record.made > 2)) {
        std::memcpy(out, record.id, GC_MACHINE_ID_BYTES);
        return;
    }
    SysGuid guid;
    if (!OsCreateGuid(&guid)) {
        // Nothing is stored in this case, so the next run tries again.
        std::memset(out, 0, GC_MACHINE_ID_BYTES);
        return;
    }
    static_assert(sizeof guid == sizeof record.id);
    std::memcpy(record.id, &guid, sizeof record.id);
    record.made += 1;
    record.hash = hash;
    // If the file cannot be opened for writing, the new identifier is still returned but not
    // remembered for the next run.
    if (HFile file = ArchiveFileOpen(nullptr, GC_MACHINE_ID_FILE_ID, GC_MACHINE_ID_STREAM, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, &record, sizeof record);
        HandleClose(file);
    }
    std::memcpy(out, record.id, GC_MACHINE_ID_BYTES);
}

void GcGetMachineId(uint8_t out[GC_MACHINE_ID_BYTES]) {
    // The first result is kept for the whole run, zeros included, so the messages that carry the
    // identifier agree with each other.
    if (!s_machineIdReady) {
        char16_t computer[GC_USER_NAME_CHARS];
        OsGetComputerName(GC_USER_NAME_CHARS, computer);
        GcMachineIdMake(computer, s_machineId);
        s_machineIdReady = true;
    }
    std::memcpy(out, s_machineId, GC_MACHINE_ID_BYTES);
}

void GcLogoutServer(uint32_t value) {
    if (!s_current)
        return;
    SendWord(s_current, &MsgLoginSendLogout::value, value);
    // Cleared without waiting for an answer, so the close that follows a logout is not logged as a
    // lost connection.
    s_current->flags &= ~GC_LOGIN_LOGGED_IN;
}

void GcSetPlayerStatus(uint32_t status) {
    if (s_current)
        SendWord(s_current, &MsgLoginSendPlayerStatus::status, status);
}

void GcSendAgreement(uint32_t value) {
    // Just the low byte is sent: 0x101 goes out as 1.
    if (s_current)
        SendWord(s_current, &MsgLoginSendAgreement::answer, value & 0xFF);
}

void GcSendClientText(const char16_t* text) {
    if (s_current)
    {
        MsgLoginSendClientText msg{};
        // The room is counted in characters, not bytes, and a null text is sent as an empty one.
        StrCopy(msg.text, text ? text : u"", sizeof msg.text / sizeof msg.text[0]);
        Send(s_current, msg);
    }
}

void GcLoginSend(uint32_t bytes, const void* record) {
    if (s_current)
        MsgConnSend(s_current->conn, bytes, record);
}

// The wipe also happens when no connection is current and nothing was sent, so the caller cannot
// use the record again for a retry.
void GcLoginSendSecret(uint32_t bytes, void* record) {
    GcLoginSend(bytes, record);
    GcWipe(record, bytes);
}
