// The login connection: one record per open login socket, the messages the
// client sends by itself when the connection opens and while it lives
// (hello, heartbeat, system information), the cached login data file, the
// machine identifier and every message the login server sends.
//
// Game context only.
#pragma once

#include <cstdint>
#include <type_traits>

struct IoSocket;
struct MsgQueue;

constexpr uint32_t GC_HEARTBEAT_SECONDS = 120;
constexpr uint32_t GC_LANGUAGES = 11;
constexpr uint32_t GC_LANGUAGE_NONE = ~0u;
constexpr uint32_t GC_MACHINE_ID_BYTES = 16;
// The machine identifier in the default archive: file 2, stream 1.
constexpr uint32_t GC_MACHINE_ID_FILE_ID = 2;
constexpr uint32_t GC_MACHINE_ID_STREAM = 1;
constexpr uint32_t GC_MACHINE_ID_RECORD_BYTES = 24;
constexpr uint32_t GC_USER_NAME_CHARS = 32;

// Flags of a login connection.
constexpr uint32_t GC_LOGIN_SETTING_UP = 1;
constexpr uint32_t GC_LOGIN_SYSINFO_SENT = 2;
constexpr uint32_t GC_LOGIN_LOGGED_IN = 4;

// The protocol handler of the login sockets (server connections, protocol 3).
int GcLoginProtocolHandler(uint32_t code, IoSocket* socket, uint32_t bytes, const void* data, uintptr_t* user);

// Registers the two tables on the login channel and opens archive file 10
// for its CRC; the unregister undoes both and is safe without a register.
void GcLoginRegister();
void GcLoginUnregister();
// Where every login connection's output waits (null: written at flush).
void GcLoginSetSendQueue(MsgQueue* queue);

// 0 and the current connection's attempt id when one is current; -1 while
// one is being set up; else the server connections' login status.
int32_t GcLoginGetStatus(uint32_t* connId);
bool GcLoginIsLoggedIn();
void GcLoginClearLoggedIn();
// The current connection's server challenge (0 when none).
uint32_t GcLoginGetChallenge();
// -1 (value -1) while the connection is not ready, -1 until the first
// server hello, then 0 with the server's status value.
int32_t GcGetServerStatus(int32_t* value);
// -1 until the login data file arrived, then 0.
int32_t GcGetDataFileStatus();
// The CRC of the cached login data file as reported to the server.
uint32_t GcGetDataFileCrc();

void GcSetLanguage(uint32_t index);
uint32_t GcGetLanguage();

// The machine identifier of this run (made or read at the first call).
void GcGetMachineId(uint8_t out[GC_MACHINE_ID_BYTES]);
// The rule behind it, for one computer name: reads archive file 2 stream 1,
// keeps the stored identifier when it was made for this name or made more
// than twice, else makes and stores a new one. Zeros when none can be made.
void GcMachineIdMake(const char16_t* computerName, uint8_t out[GC_MACHINE_ID_BYTES]);

void GcLogoutServer(uint32_t value);
void GcSetPlayerStatus(uint32_t status);
void GcSendAgreement(uint32_t value);
void GcSendClientText(const char16_t* text);

// A message's record (net/msg/msgloginmsgs.h) on the current login
// connection; dropped when none is current.
void GcLoginSend(uint32_t bytes, const void* record);
// The same, then the record is wiped: for records that carry a digest, a
// challenge response or payment data, which must not linger in memory.
void GcLoginSendSecret(uint32_t bytes, void* record);

// A record is its bytes: a pointer or an owning object would send its own
// address instead.
template <class TRecord>
concept GcLoginRecordBytes = std::is_trivially_copyable_v<TRecord> && !std::is_pointer_v<TRecord>;

template <GcLoginRecordBytes TRecord>
void GcLoginSendRecord(const TRecord& record) {
    GcLoginSend(uint32_t(sizeof record), &record);
}

template <GcLoginRecordBytes TRecord>
void GcLoginSendSecret(TRecord& record) {
    GcLoginSendSecret(uint32_t(sizeof record), &record);
}
