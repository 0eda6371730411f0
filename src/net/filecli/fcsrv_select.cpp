// Finding the file servers and choosing the current one: the host names
// looked up by group, a few connection attempts at a time, and the switch to
// the fastest server that answered.
#include "net/filecli/fcsrv_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exesock.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/program.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/services/dnsname.h"

#include <algorithm>
#include <new>
#include <vector>

namespace IFileSrv {

namespace {

// The connection opens with byte 1 and a u32 0, then the hello.
constexpr uint8_t OPENING_BYTE = 1;
constexpr uint32_t OPENING_HELLO_AT = 5;
// Stands in dns2dc beside the group numbers 0 to 2, so a slot holds either the group a host name
// was asked for or this mark. It is no index into groups.
constexpr uint8_t DNS_RESOLVED = 3;

constexpr uint32_t MAX_ATTEMPTS = 5;
constexpr uint32_t MAX_PER_GROUP = 2;
constexpr uint32_t GROUP_ATTEMPT_GAP_MS = 5000;
constexpr uint32_t LOOKUP_GAP_MS = 30000;
constexpr uint32_t FAST_HELLO_MS = 200;
constexpr uint32_t BETTER_BY_MS = 50;
constexpr uint32_t SAVE_PORT_TICKS = 17;

// Select uses this to find a server again after a disconnection, when its old pointer can't be
// relied on.
FileSrv* FindByAddress(const SockAddr& address) {
    for (FileSrv* srv : S().servers)
        if (AddrCompare(&srv->address, &address) == 0)
            return srv;
    return nullptr;
}

}  // namespace

// Starts at most one attempt per group and call, within the total and per-group limits, and none
// while a server is current. The caller holds the lock, as OnLookup does.
void Connect(uint32_t group) {
    SrvGlobals& s = S();
    if (s.curr || s.shuttingDown)
        return;
    const uint32_t first = group == ALL_GROUPS ? 0 : group;
    const uint32_t last = group == ALL_GROUPS ? GROUPS - 1 : group;
    for (uint32_t g = first; g <= last && s.attempts < MAX_ATTEMPTS; ++g) {
        if (s.groupCount[g] >= MAX_PER_GROUP)
            continue;
        std::vector<FileSrv*>& list = s.groups[g];
        bool recent = false;
        // One recent attempt holds back the whole group, so attempts within a group start at least
        // 5 seconds apart.
        for (FileSrv* srv : list)
            recent |= Since(srv->lastAttempt) < int32_t(GROUP_ATTEMPT_GAP_MS);
        if (recent)
            continue;
        // Takes the first server with no attempt pending, no socket and 10 seconds since its last
        // attempt.
        auto it = std::find_if(list.begin(), list.end(), [](FileSrv* srv) {
            return !srv->connectId && !srv->sock && Since(srv->lastAttempt) >= int32_t(SERVER_RETRY_MS);
        });
        if (it == list.end())
            continue;
        FileSrv* srv = *it;
        // Moving the server to the back makes the next attempt in this group begin with the
        // others. The pointer was copied first because erase invalidates the iterator.
        list.erase(it);
        list.push_back(srv);
        srv->lastAttempt = Now();
        // The flag is used up here, so one setting of it changes the port once. A fixed server
        // loses the flag but keeps its port.
        if (srv->flags & SRV_FLAG_OTHER_PORT) {
            srv->flags &= ~SRV_FLAG_OTHER_PORT;
            if (!s.fixed)
                AddrSetPort(AddrGetPort(&srv->address) == FILESRV_DEFAULT_PORT ? FILESRV_ALTERNATE_PORT
                                                                             : FILESRV_DEFAULT_PORT,
                            &srv->address);
        }
        ++s.attempts;
        ++s.groupCount[g];
        // The initializer zeroes everything after the first byte, which supplies the u32 0 and the
        // zero words of the hello. The whole opening is 5 + 16 = 21 bytes.
        uint8_t opening[OPENING_HELLO_AT + sizeof(SrvMsgHello)] = {OPENING_BYTE};
        uint8_t* hello = opening + OPENING_HELLO_AT;
        PutHeader(hello, SEQ_START, MSG_HELLO, sizeof(SrvMsgHello));
        EndianStore32(SRV_MSG_AT(hello, SrvMsgHello, programId), ProgramGetId());
        IoSocketConnect(&srv->connectId, &srv->address, Notify, reinterpret_cast<uintptr_t>(srv), opening,
                        sizeof opening, 0, 0);
        // An id of 0 means no pending attempt, so 1 is put in its place to keep this server from
        // being picked again meanwhile.
        if (!srv->connectId)
            srv->connectId = 1;
    }
}

// Makes the fastest ready server current once waiting longer is not worthwhile, or replaces the
// current one by a clearly faster one. Called with the lock held; it starts over when a
// disconnection has changed the state under it.
void Select() {
    SrvGlobals& s = S();
    for (;;) {
        if (s.shuttingDown)
            return;
        FileSrv* best = nullptr;
        bool allSettled = true;
        for (uint32_t g = 0; g < GROUPS; ++g) {
            FileSrv* pick = nullptr;
            uint32_t tried = 0;
            for (FileSrv* srv : s.groups[g]) {
                if ((srv->flags & SRV_FLAG_READY) && (!pick || srv->latency < pick->latency))
                    pick = srv;
                // An attempt 3001 to 9999 ms old has had its time to answer. One of 1000 ms is
                // still open, and a server fresh from a lookup, dated 10001 ms back, does not
                // count as tried.
                const int32_t age = Since(srv->lastAttempt);
                if (age >= 3001 && age <= 9999)
                    ++tried;
            }
            const uint32_t count = uint32_t(s.groups[g].size());
            // A group is settled when it is empty, has a ready server, or has had two servers
            // tried, or its single one.
            if (!(count == 0 || pick || tried >= std::min(count, 2u)))
                allSettled = false;
            if (pick && (!best || pick->latency < best->latency))
                best = pick;
        }
        if (!best || best == s.curr)
            return;
        // A server at 150 ms is taken at once; one at 350 ms waits until all groups are settled.
        if (!(best->latency < FAST_HELLO_MS || allSettled))
            return;
        if (s.curr) {
            // With the best at 80 ms, a current server at 120 ms stays and one at 130 ms is
            // replaced. The margin prevents switching back and forth between near equals.
            if (s.curr->latency < best->latency + BETTER_BY_MS)
                return;
            // The address is copied because best may not outlive the disconnection. If the server
            // is then gone or not ready, or another has become current, the choice begins anew.
            const SockAddr address = best->address;
            Disconnect(s.curr);
            best = FindByAddress(address);
            if (!best || !(best->flags & SRV_FLAG_READY) || s.curr)
                continue;
        }
        for (FileSrv* srv : s.servers)
            if (srv != best)
                CloseSocket(srv);
        s.curr = best;
        if (s.saidUnreachable) {
            s.saidUnreachable = false;
            char16_t text[32];
            AddrToString(&best->address, text, 32, ADDR_FORMAT_ADDRESS_PORT);
            LogMsg(LOG_SEVERITY_INFO, u"File server %s reached", text);
        }
        best->lastReceive = best->lastKeepAlive = Now();
        // In class 0 the window starts equal to the 16384 already counted as sent, so nothing goes
        // out. Class 1 starts at 512 and does send.
        if (best->window[s.speedClass] != best->windowSent)
            SendWindow(best, best->window[s.speedClass]);
        const uint32_t port = AddrGetPort(&best->address);
        // Later lookups ask with this port. A save countdown already running is not restarted, so
        // a further change does not postpone it.
        if (port != s.clientPort && !s.fixed) {
            s.clientPort = port;
            if (!s.saveCountdown)
                s.saveCountdown = SAVE_PORT_TICKS;
        }
        // Copied while the lock is still held, since best may change once OutsideLock lets go of
        // it. Nothing read before is used after the call.
        const uint32_t programFileId = best->programFileId, depListFileId = best->depListFileId;
        OutsideLock([=] { FileCliSetServer(programFileId, depListFileId); });
        return;
    }
}

void LookupHosts(bool force) {
    SrvGlobals& s = S();
    if (!force && s.lookedUp && Since(s.lastLookup) < int32_t(LOOKUP_GAP_MS))
        return;
    s.lookedUp = true;
    s.lastLookup = Now();
    if (s.fixed) {
        // Known at once, as a lookup of the first name would have found it.
        if (s.dns2dc[0] != DNS_RESOLVED) {
            const SockAddr address = s.fixedAddress;
            OnLookup(0, nullptr, 1, &address);
        }
        return;
    }
    uint32_t candidates[FILESRV_HOST_NAMES];
    uint32_t count = 0;
    for (uint32_t i = 0; i < FILESRV_HOST_NAMES; ++i)
        if (s.dns2dc[i] != DNS_RESOLVED)
            candidates[count++] = i;
    if (!count)
        return;
    // Random swaps, two for each candidate, seeded from the clock, vary the order in which the
    // names are asked for.
    RandomMinStd random;
    RandomMinStdSeed(&random, Now());
    for (uint32_t k = 0; k < 2 * count; ++k) {
        uint32_t a = RandomMinStdNext(&random) % count;
        uint32_t b = RandomMinStdNext(&random) % count;
        if (a != b)
            std::swap(candidates[a], candidates[b]);
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index = candidates[k];
        if (s.lookupPending & (1u << index))
            continue;
        // Set before the lookup starts, because OnLookup clears the bit and must find it set. The
        // index travels as the argument, while the names count from 1.
        s.lookupPending |= 1u << index;
        char16_t name[ADDR_LOOKUP_NAME_CHARS];
        DnsBuildName(0, u"File", index + 1, int(ProgramGetId()), ADDR_LOOKUP_NAME_CHARS, name, s.hostNameFlags);
        uint32_t cancelId;
        AddrLookup(&cancelId, OnLookup, name, s.clientPort, index);
    }
}

// Takes the lock itself; the direct call from LookupHosts for a fixed address relies on the lock
// being re-enterable.
void OnLookup(uintptr_t argument, const char16_t*, uint32_t count, const SockAddr* addrs) {
    SrvLock hold;
    SrvGlobals& s = S();
    const uint32_t index = uint32_t(argument);
    ASSERT_MSG(index < FILESRV_HOST_NAMES, "dnsIndex < arrsize(s_dns2dc)");
    // Once a name is resolved its slot no longer holds the group, so the table supplies it.
    const uint32_t group = s.dns2dc[index] == DNS_RESOLVED ? DNS_TO_GROUP[index] : s.dns2dc[index];
    for (uint32_t i = 0; i < count; ++i) {
        bool known = false;
        // Compared with the servers of all groups, including those just added from this reply, so
        // an address found under two names stays in the group that came first.
        for (FileSrv* srv : s.servers)
            known |= AddrEqual(&srv->address, &addrs[i]);
        if (known || s.shuttingDown)
            continue;
        FileSrv* srv = new (MEM_ALLOC(sizeof(FileSrv))) FileSrv;
        srv->address = addrs[i];
        srv->group = group;
        // Dated 10001 ms back, the server passes both the retry time and the group gap and can be
        // tried at once.
        srv->lastAttempt = Now() - (SERVER_RETRY_MS + 1);
        s.servers.push_back(srv);
        s.groups[group].push_back(srv);
    }
    // Cleared on failure too, so that a later LookupHosts can ask for the name again.
    s.lookupPending &= ~(1u << index);
    if (count) {
        s.dns2dc[index] = DNS_RESOLVED;
        Connect(group);
    } else if (!s.lookupPending && s.servers.empty() && !s.saidUnreachable && !s.shuttingDown) {
        // Every name was asked for and none is known: without a word the
        // player would only see a screen that waits.
        s.saidUnreachable = true;
        char16_t name[ADDR_LOOKUP_NAME_CHARS];
        DnsBuildName(0, u"File", 1, int(ProgramGetId()), ADDR_LOOKUP_NAME_CHARS, name, s.hostNameFlags);
        LogMsg(LOG_SEVERITY_WARNING,
               u"Waiting for a file server: none of the file servers' host names (%s to File%u) can be found. "
               u"Content is neither checked nor fetched until one answers; -filesrv ADDRESS[:PORT] names a file "
               u"server by address",
               name, FILESRV_HOST_NAMES);
    }
}

}  // namespace IFileSrv
