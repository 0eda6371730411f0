// Host-name lookups: blocking ones on the caller's thread, asynchronous ones
// on the library's lookup thread, which answers them one after the other
// and posts each result to the window that asked.
//
// A lookup's buffer belongs to the caller again once its message is posted
// or a cancel succeeded: the thread resolves into its own memory and copies
// the entry into the buffer under the lock, only when the lookup was not
// cancelled meanwhile.
#include "sys/winsock/winsock.h"

#include "sys/kernel/lasterror.h"
#include "sys/user/user.h"
#include "sys/winsock/winsock_internal.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// Turns host names into IPv4 addresses and packs them into a host entry, for a blocking caller or
// for a window waiting on a message. Both ways share Resolve, which calls the installed resolver,
// and BuildHostEnt, which lays the entry out in one buffer. An asynchronous request goes into a
// queue and a table of live handles under one lock, and a single thread, started by the first
// request, takes it from there. Cancelling removes the handle from the table, and the thread posts
// only for a request it still finds there.
uint32_t SystemResolver(const char* name, uint32_t* addresses, uint32_t maxAddresses, uint32_t* count) {
    *count = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // The stream hint gives one result per address instead of one for each socket type.
    int r = getaddrinfo(name, nullptr, &hints, &list);
    switch (r) {
    case 0: break;
    case EAI_NONAME: return SYS_WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return SYS_WSANO_DATA;
    case EAI_AGAIN: return SYS_WSATRY_AGAIN;
    default: return SYS_WSANO_RECOVERY;
    }
    for (addrinfo* a = list; a && *count < maxAddresses; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t i = 0; i < *count; ++i)
            seen = seen || addresses[i] == address;
        if (!seen)
            addresses[(*count)++] = address;
    }
    freeaddrinfo(list);
    return *count ? 0 : SYS_WSANO_DATA;
}

// Atomic because the resolver may be swapped while the lookup thread loads it; it never holds
// null.
std::atomic<SysWsaResolver> s_resolver{SystemResolver};

// Whoever takes a request off the queue deletes it: a cancel, or the lookup thread once it has
// resolved it. name is a copy, buffer is the caller's memory.
struct Request {
    SysWsaAsyncHandle handle;
    SysHwnd window;
    uint32_t message;
    std::string name;
    char* buffer;
    uint32_t bufferBytes;
};

// lock guards everything here. A queued request is also in live; the one being resolved is in live
// only, and in neither after a cancel.
struct LookupState {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Request*> queue;                              // waiting, oldest first
    std::unordered_map<SysWsaAsyncHandle, Request*> live;    // waiting or being resolved
    SysWsaAsyncHandle lastHandle = 0;
    bool threadStarted = false;
};

LookupState& L() {
    static LookupState* s_state = new LookupState;   // never destroyed: the thread outlives exit
    return *s_state;
}

void LookupThread() {
    LookupState& l = L();
    std::unique_lock<std::mutex> hold(l.lock);
    for (;;) {
        l.wake.wait(hold, [&] { return !l.queue.empty(); });
        Request* request = l.queue.front();
        l.queue.pop_front();
        const std::string name = request->name;
        const uint32_t bufferBytes = request->bufferBytes;
        // The resolver may block for long, so the lock is let go. The request cannot vanish
        // meanwhile, as a cancel deletes only what is still queued.
        hold.unlock();

        uint32_t addresses[ISysWinsock::MAX_HOST_ADDRESSES];
        uint32_t count = 0;
        uint32_t error = ISysWinsock::Resolve(name.c_str(), addresses, &count);

        hold.lock();
        auto it = l.live.find(request->handle);
        // The pointer is compared too, since handles can wrap round and a cancelled one might have
        // been given out again.
        if (it != l.live.end() && it->second == request) {
            l.live.erase(it);
            uint32_t needed = 0;
            if (!error)
                error = ISysWinsock::BuildHostEnt(name.c_str(), addresses, count, request->buffer, bufferBytes, &needed);
            // The low word: the entry's size, or the size a too small buffer lacked.
            const uint32_t low = !error || error == SYS_WSAENOBUFS ? needed : 0;
            // Posting under the lock leaves a cancel two outcomes: it comes first and nothing is
            // posted, or it finds the lookup ended. An entry of 70 bytes posts 0x00000046; if it
            // did not fit, error 10055 makes that 0x27470046.
            SysPostMessage(request->window, request->message, request->handle,
                           intptr_t((low & 0xFFFF) | (error & 0xFFFF) << 16));
        }
        // else cancelled while it was resolved: nothing is posted.
        delete request;
    }
}

}  // namespace

namespace ISysWinsock {

uint32_t Resolve(const char* name, uint32_t* addresses, uint32_t* count) {
    *count = 0;
    uint32_t error = s_resolver.load()(name, addresses, MAX_HOST_ADDRESSES, count);
    // BuildHostEnt reads count addresses from an array of this size, so a larger count from a
    // resolver must not get through.
    if (*count > MAX_HOST_ADDRESSES)
        *count = MAX_HOST_ADDRESSES;
    if (!error && !*count)
        error = SYS_WSANO_DATA;
    return error;
}

uint32_t BuildHostEnt(const char* name, const uint32_t* addresses, uint32_t count, char* buffer,
                      uint32_t bufferBytes, uint32_t* needed) {
    // Entry, alias list (empty), address list, addresses, name; the pointers
    // are kept aligned within the buffer, wherever it starts.
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    // With 8-byte pointers, one address for "localhost" takes 32 bytes of entry, 8 of alias list,
    // 16 of address list, 4 of address and 10 of name: 70. A buffer starting 3 bytes past an
    // 8-byte boundary loses 5 more here, so needed is 75.
    const uintptr_t base = (start + alignof(SysHostEnt) - 1) & ~uintptr_t(alignof(SysHostEnt) - 1);
    const size_t nameBytes = std::strlen(name) + 1;
    const uintptr_t aliasesAt = base + sizeof(SysHostEnt);
    const uintptr_t listAt = aliasesAt + sizeof(char*);
    const uintptr_t addressesAt = listAt + (count + 1) * sizeof(char*);
    const uintptr_t nameAt = addressesAt + count * 4;
    const uintptr_t end = nameAt + nameBytes;
    *needed = uint32_t(end - start);
    if (end - start > bufferBytes)
        return SYS_WSAENOBUFS;
    auto* entry = reinterpret_cast<SysHostEnt*>(base);
    auto* aliases = reinterpret_cast<char**>(aliasesAt);
    auto* list = reinterpret_cast<char**>(listAt);
    aliases[0] = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        char* at = reinterpret_cast<char*>(addressesAt + i * 4);
        std::memcpy(at, &addresses[i], 4);
        list[i] = at;
    }
    list[count] = nullptr;
    std::memcpy(reinterpret_cast<char*>(nameAt), name, nameBytes);
    entry->h_name = reinterpret_cast<char*>(nameAt);
    entry->h_aliases = aliases;
    entry->h_addrtype = int16_t(SYS_AF_INET);
    entry->h_length = 4;
    entry->h_addr_list = list;
    return 0;
}

// Deletes the queued requests only; the lookup thread owns the one it took and deletes it itself.
void CancelAllLookups() {
    LookupState& l = L();
    std::lock_guard<std::mutex> hold(l.lock);
    for (Request* request : l.queue)
        delete request;
    l.queue.clear();
    l.live.clear();   // the one being resolved sees that it is gone
}

}  // namespace ISysWinsock

// Null becomes the system's resolver, so Resolve can call the pointer without a test. A lookup
// that already loaded the old one finishes with it.
SysWsaResolver SysWsaSetResolver(SysWsaResolver resolver) {
    return s_resolver.exchange(resolver ? resolver : SystemResolver);
}

SysHostEnt* SysGetHostByName(const char* name) {
    if (!ISysWinsock::CheckStarted())
        return nullptr;
    if (!name) {
        SysSetLastError(SYS_WSAEFAULT);
        return nullptr;
    }
    alignas(SysHostEnt) thread_local char t_entry[SYS_MAXGETHOSTSTRUCT];
    uint32_t addresses[ISysWinsock::MAX_HOST_ADDRESSES];
    uint32_t count = 0, needed = 0;
    uint32_t error = ISysWinsock::Resolve(name, addresses, &count);
    if (!error)
        error = ISysWinsock::BuildHostEnt(name, addresses, count, t_entry, sizeof t_entry, &needed);
    if (error) {
        SysSetLastError(error);
        return nullptr;
    }
    return reinterpret_cast<SysHostEnt*>(t_entry);
}

int SysGetHostName(char* name, int nameBytes) {
    if (!ISysWinsock::CheckStarted())
        return SYS_SOCKET_ERROR;
    if (!name || nameBytes <= 0)
        return ISysWinsock::Fail(SYS_WSAEFAULT);
    // Zero-filled with one byte kept back, so the name is terminated even if gethostname cuts it.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return ISysWinsock::Fail(SYS_WSAENETDOWN);
    if (std::strlen(host) + 1 > size_t(nameBytes))
        return ISysWinsock::Fail(SYS_WSAEFAULT);
    std::memcpy(name, host, std::strlen(host) + 1);
    return 0;
}

SysWsaAsyncHandle SysWsaAsyncGetHostByName(SysHwnd window, uint32_t message, const char* name, char* buffer,
                                           int bufferBytes) {
    if (!ISysWinsock::CheckStarted())
        return 0;
    if (!name || !buffer || bufferBytes <= 0) {
        SysSetLastError(SYS_WSAEFAULT);
        return 0;
    }
    if (!SysIsWindow(window)) {
        SysSetLastError(SYS_WSAEINVAL);
        return 0;
    }
    LookupState& l = L();
    auto* request = new Request{0, window, message, name, buffer, uint32_t(bufferBytes)};
    std::lock_guard<std::mutex> hold(l.lock);
    // Handle 0 means failure to the caller, so a wrap skips it.
    if (!++l.lastHandle)
        ++l.lastHandle;
    request->handle = l.lastHandle;
    l.queue.push_back(request);
    l.live[request->handle] = request;
    if (!l.threadStarted) {
        std::thread(LookupThread).detach();
        l.threadStarted = true;
    }
    l.wake.notify_one();
    // Read while the lock is still held: once it is released, the thread may finish and delete the
    // request.
    return request->handle;
}

int SysWsaCancelAsyncRequest(SysWsaAsyncHandle handle) {
    if (!ISysWinsock::CheckStarted())
        return SYS_SOCKET_ERROR;
    LookupState& l = L();
    std::lock_guard<std::mutex> hold(l.lock);
    auto it = l.live.find(handle);
    // Handles are given out in rising order: with lastHandle 5, a handle 3 that is no longer live
    // gives SYS_WSAEALREADY, while 9 and 0 give SYS_WSAEINVAL.
    if (it == l.live.end())
        return ISysWinsock::Fail(handle && handle <= l.lastHandle ? SYS_WSAEALREADY : SYS_WSAEINVAL);
    Request* request = it->second;
    l.live.erase(it);
    // Not in the queue means the thread is resolving it; the thread then finds the handle gone,
    // posts nothing and deletes the request.
    for (auto q = l.queue.begin(); q != l.queue.end(); ++q) {
        if (*q == request) {
            l.queue.erase(q);
            delete request;
            break;
        }
    }
    return 0;
}
