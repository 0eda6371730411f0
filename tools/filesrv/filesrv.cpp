// filesrv: a file server on loopback for the file client's tests and
// benchmark. It serves the files of a folder by file id (a file named by the
// id in hexadecimal, "1a2b"), whole or as a delta against the older version
// the client names, compressed with the system's codec, under the client's
// flow-control window. Every message in and out is logged as a JSON line.
//
//   filesrv --folder DIR --listen ADDR:PORT [--listen ...] [options]
//     --deplist ID, --program ID   the file ids the hello reply names
//     --ports FILE                 write "ADDR:PORT" of each listener (port 0
//                                  takes a free one), one a line, when ready
//     --log FILE                   the JSON lines (default: none)
//     --stop FILE                  end once this file exists
//     --chunk N                    file-data bytes per message (default 1456)
//     --fault NAME[:N]             see below; fires once unless --always
//     --always                     every fault fires at every chance
//     --split                      every message leaves in 1-byte writes
//     --rate N                     at most N file-data bytes a second on
//                                  each connection (a slow line, so that a
//                                  client's progress can be watched)
//     --preload                    compress every file once at start (for
//                                  measurements: whole files then cost no
//                                  compression per request)
//
// Faults: bad-seq (a file header with a sequence the client never sent),
// oversize (a message announcing 40000 bytes), bad-crc (a wrong check
// value), past-size (one data message more than the header announced),
// unasked (a file the client did not ask for), unknown-type (a message of
// type 11), close-mid (the connection closes halfway through a file),
// slow-hello:MS (the hello reply waits MS ms), silence (nothing after the
// hello reply), high-bit (a file header whose id has bit 31 set).
#include "base/compress/compress.h"
#include "base/rtl/math/crc.h"
#include "toolargs.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t MSG_HELLO = 0, MSG_HELLO_REPLY = 2, MSG_REQUEST = 3, MSG_FILE_HEADER = 5, MSG_FILE_DATA = 6,
                  MSG_ACK = 7, MSG_KEEP_ALIVE = 8, MSG_IGNORED = 9, MSG_CANCEL = 15, MSG_WINDOW = 16;
constexpr uint32_t OPENING_BYTES = 21;
// The largest file served: its size travels in 32 bits, and the server
// holds it whole.
constexpr uint64_t MAX_FILE_BYTES = 0x7FFFFFF0u;
const char* const kFaults[] = {"bad-seq",    "oversize",   "bad-crc", "past-size", "unasked", "unknown-type",
                               "close-mid", "slow-hello", "silence", "high-bit"};

struct Options {
    std::string folder;
    std::vector<std::string> listen;
    uint32_t depListId = 0;
    uint32_t programId = 0;
    std::string portsFile, logFile, stopFile;
    uint32_t chunk = 1456;
    uint32_t rate = 0;   // file-data bytes a second per connection, 0 for no limit
    std::map<std::string, uint32_t> faults;   // name -> argument
    bool always = false;
    bool split = false;
    bool preload = false;
};

Options g_opt;
// Whole files compressed at start with --preload: id -> (output bytes, crc, packed).
struct Packed {
    uint32_t outputBytes;
    uint32_t crc;
    std::vector<uint8_t> bytes;
};
std::map<uint32_t, Packed> g_preloaded;
FILE* g_log = nullptr;
std::map<std::string, bool> g_fired;

// Whether the fault is switched on and may fire now; marks it fired.
bool Fault(const char* name) {
    if (!g_opt.faults.count(name))
        return false;
    if (!g_opt.always && g_fired[name])
        return false;
    g_fired[name] = true;
    return true;
}

void Log(const char* format, ...) {
    if (!g_log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(g_log, format, args);
    va_end(args);
    fputc('\n', g_log);
    fflush(g_log);
}

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void PutWord(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(w >> (8 * i)));
}

// A file of the folder by id; a name that is no regular file (a folder, a
// device) is no file to serve.
bool ReadFile(uint32_t fileId, std::vector<uint8_t>* data) {
    char name[16];
    snprintf(name, sizeof name, "%x", fileId);
    if (const char* why = ToolReadRegularFile(g_opt.folder + "/" + name, MAX_FILE_BYTES, data)) {
        if (std::strcmp(why, std::strerror(ENOENT)) != 0)
            Log("{\"event\":\"unreadable\",\"file\":%u,\"why\":\"%s\"}", fileId, why);
        return false;
    }
    return true;
}

struct Outgoing {
    uint32_t fileId;
    uint32_t crc;
    uint32_t outputBytes;
    std::vector<uint8_t> packed;
    size_t sent = 0;
    bool headerSent = false;
    bool unasked = false;
};

struct Conn {
    int id;
    int fd;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    bool opened = false;
    uint8_t seq = 0xF1;          // the latest client sequence
    uint32_t window = 16384;
    uint64_t unacked = 0;
    std::deque<std::pair<uint32_t, uint32_t>> queue;   // (fileId, deltaBaseId)
    std::unique_ptr<Outgoing> current;
    Clock::time_point helloDue{};
    bool helloPending = false;
    bool silent = false;
    bool closing = false;
    Clock::time_point rateStart{};   // the first file data under --rate
    uint64_t rateSent = 0;
};

// The file-data bytes --rate lets the connection send now: one chunk at
// once, then the rate's share of the time since the first.
size_t RateAllows(Conn& c) {
    if (!g_opt.rate)
        return SIZE_MAX;
    const Clock::time_point now = Clock::now();
    if (!c.rateSent)
        c.rateStart = now;
    const double seconds = std::chrono::duration<double>(now - c.rateStart).count();
    const uint64_t allowed = g_opt.chunk + uint64_t(seconds * g_opt.rate);
    return allowed > c.rateSent ? size_t(allowed - c.rateSent) : 0;
}

// Whether the connection waits for --rate with file data left to send.
bool RateHolds(const Conn& c) {
    return g_opt.rate && c.opened && !c.silent && !c.closing && (c.current || !c.queue.empty());
}

void Send(Conn& c, uint8_t type, const std::vector<uint8_t>& body, int seqDelta = 0, uint32_t lengthOverride = 0) {
    uint32_t length = lengthOverride ? lengthOverride : uint32_t(4 + body.size());
    uint8_t seq = uint8_t(c.seq + seqDelta);
    c.out.push_back(seq);
    c.out.push_back(type);
    c.out.push_back(uint8_t(length));
    c.out.push_back(uint8_t(length >> 8));
    c.out.insert(c.out.end(), body.begin(), body.end());
    Log("{\"conn\":%d,\"dir\":\"out\",\"seq\":%u,\"type\":%u,\"len\":%u%s}", c.id, seq, type, length,
        type == MSG_FILE_HEADER ? (",\"file\":" + std::to_string(Word(body.data()))).c_str() : "");
}

bool Prepare(Conn& c, uint32_t fileId, uint32_t deltaBaseId, Outgoing* o) {
    if (auto it = g_preloaded.find(fileId); it != g_preloaded.end() && !deltaBaseId) {
        o->fileId = fileId;
        o->outputBytes = it->second.outputBytes;
        o->crc = it->second.crc;
        o->packed = it->second.bytes;
        return true;
    }
    std::vector<uint8_t> data, old;
    if (!ReadFile(fileId, &data) || data.empty())
        return false;
    bool delta = deltaBaseId && ReadFile(deltaBaseId, &old) && !old.empty();
    o->fileId = fileId;
    o->outputBytes = uint32_t(data.size());
    o->packed.resize(data.size());
    unsigned packed = 0;
    CmpCompress(o->packed.data(), &packed, data.data(), unsigned(data.size()), delta ? old.data() : nullptr,
                delta ? unsigned(old.size()) : 0, 0);
    o->packed.resize(packed);
    uint8_t id[4] = {uint8_t(fileId), uint8_t(fileId >> 8), uint8_t(fileId >> 16), uint8_t(fileId >> 24)};
    o->crc = CrcCompute(CrcCompute(0, data.data(), data.size()), id, 4);
    Log("{\"conn\":%d,\"event\":\"prepare\",\"file\":%u,\"delta\":%u,\"output\":%u,\"packed\":%u}", c.id, fileId,
        delta ? deltaBaseId : 0, o->outputBytes, packed);
    return true;
}

// Queues what the window allows of the file now being sent, starting the
// next queued one when there is none.
void Pump(Conn& c) {
    if (c.silent || c.closing || c.helloPending || !c.opened)
        return;
    while (c.out.size() < 256 * 1024) {
        if (!c.current) {
            if (c.queue.empty())
                return;
            auto [fileId, delta] = c.queue.front();
            c.queue.pop_front();
            auto o = std::make_unique<Outgoing>();
            if (Fault("unasked")) {
                // Another file than the one asked for.
                if (!Prepare(c, fileId, 0, o.get()))
                    continue;
                o->fileId = fileId ^ 0x40000000u;
                o->unasked = true;
                c.queue.push_front({fileId, delta});
            } else if (!Prepare(c, fileId, delta, o.get())) {
                Log("{\"conn\":%d,\"event\":\"missing\",\"file\":%u}", c.id, fileId);
                continue;
            }
            c.current = std::move(o);
        }
        Outgoing& o = *c.current;
        if (!o.headerSent) {
            std::vector<uint8_t> body;
            uint32_t fileId = o.fileId;
            if (Fault("high-bit"))
                fileId |= 0x80000000u;
            PutWord(body, fileId);
            PutWord(body, o.outputBytes);
            PutWord(body, uint32_t(o.packed.size()));
            PutWord(body, Fault("bad-crc") ? ~o.crc : o.crc);
            int seqDelta = Fault("bad-seq") ? 77 : 0;
            Send(c, MSG_FILE_HEADER, body, seqDelta);
            o.headerSent = true;
            if (Fault("oversize")) {
                Send(c, MSG_FILE_DATA, std::vector<uint8_t>(100, 0), 0, 40000);
                return;
            }
            if (Fault("unknown-type")) {
                Send(c, 11, {});
                return;
            }
        }
        if (o.sent == o.packed.size()) {
            if (Fault("past-size"))
                Send(c, MSG_FILE_DATA, std::vector<uint8_t>(8, 0x55));
            c.current.reset();
            continue;
        }
        if (c.unacked >= c.window)
            return;
        if (o.sent * 2 >= o.packed.size() && o.packed.size() > 1 && Fault("close-mid")) {
            Log("{\"conn\":%d,\"event\":\"close-mid\",\"file\":%u}", c.id, o.fileId);
            c.closing = true;
            return;
        }
        size_t n = std::min<size_t>({g_opt.chunk, o.packed.size() - o.sent, size_t(c.window - c.unacked), RateAllows(c)});
        if (n == 0)
            return;
        Send(c, MSG_FILE_DATA, std::vector<uint8_t>(o.packed.begin() + o.sent, o.packed.begin() + o.sent + n));
        o.sent += n;
        c.unacked += n;
        c.rateSent += n;
    }
}

// Handles whole messages in c.in; false ends the connection.
bool Receive(Conn& c) {
    size_t pos = 0;
    if (!c.opened) {
        if (c.in.size() < OPENING_BYTES)
            return true;
        if (c.in[0] != 1 || Word(&c.in[1]) != 0 || c.in[6] != MSG_HELLO || c.in[7] != 16 || c.in[8] != 0) {
            Log("{\"conn\":%d,\"event\":\"bad-opening\"}", c.id);
            return false;
        }
        Log("{\"conn\":%d,\"dir\":\"in\",\"seq\":%u,\"type\":0,\"len\":16,\"program\":%u}", c.id, c.in[5],
            Word(&c.in[9]));
        c.seq = c.in[5];
        c.opened = true;
        pos = OPENING_BYTES;
        auto slow = g_opt.faults.find("slow-hello");
        c.helloDue = Clock::now();
        if (slow != g_opt.faults.end() && Fault("slow-hello"))
            c.helloDue += std::chrono::milliseconds(slow->second);
        c.helloPending = true;
    }
    while (c.in.size() - pos >= 4) {
        const uint8_t* m = &c.in[pos];
        uint32_t length = m[2] | m[3] << 8;
        if (length < 4) {
            Log("{\"conn\":%d,\"event\":\"bad-length\",\"len\":%u}", c.id, length);
            return false;
        }
        if (c.in.size() - pos < length)
            break;
        uint8_t type = m[1];
        c.seq = m[0];
        std::string extra;
        switch (type) {
        case MSG_REQUEST:
            // One object per requested file: a key repeated within one
            // object would keep only its last value in a JSON reader.
            for (uint32_t i = 4; i + 8 <= length; i += 8) {
                c.queue.push_back({Word(m + i), Word(m + i + 4)});
                extra += std::string(i > 4 ? "," : "") + "{\"file\":" + std::to_string(Word(m + i)) +
                         ",\"delta\":" + std::to_string(Word(m + i + 4)) + "}";
            }
            extra = ",\"count\":" + std::to_string((length - 4) / 8) + ",\"files\":[" + extra + "]";
            break;
        case MSG_ACK:
            if (length >= 8) {
                uint32_t n = Word(m + 4);
                c.unacked = n > c.unacked ? 0 : c.unacked - n;
                extra = ",\"bytes\":" + std::to_string(n);
            }
            break;
        case MSG_WINDOW:
            if (length >= 12) {
                c.window = Word(m + 8);
                extra = ",\"window\":" + std::to_string(c.window);
            }
            break;
        case MSG_CANCEL: {
            c.queue.clear();
            uint32_t sending = c.current ? c.current->fileId : 0;
            Log("{\"conn\":%d,\"dir\":\"in\",\"seq\":%u,\"type\":%u,\"len\":%u}", c.id, m[0], type, length);
            std::vector<uint8_t> body;
            PutWord(body, sending);
            if (!c.silent)
                Send(c, MSG_CANCEL, body);
            pos += length;
            continue;
        }
        case MSG_KEEP_ALIVE:
            Log("{\"conn\":%d,\"dir\":\"in\",\"seq\":%u,\"type\":%u,\"len\":%u}", c.id, m[0], type, length);
            if (!c.silent)
                Send(c, MSG_IGNORED, {});
            pos += length;
            continue;
        default:
            break;
        }
        Log("{\"conn\":%d,\"dir\":\"in\",\"seq\":%u,\"type\":%u,\"len\":%u%s}", c.id, m[0], type, length,
            extra.c_str());
        pos += length;
    }
    c.in.erase(c.in.begin(), c.in.begin() + pos);
    return true;
}

const char kUsage[] =
    "usage: filesrv --folder DIR --listen ADDR:PORT [--listen ...] [--deplist ID] [--program ID]\n"
    "               [--ports FILE] [--log FILE] [--stop FILE] [--chunk N] [--fault NAME[:N]]...\n"
    "               [--always] [--split] [--preload] [--rate N]\n"
    "faults: bad-seq oversize bad-crc past-size unasked unknown-type close-mid slow-hello:MS silence high-bit\n";

int Usage(const std::string& why) {
    fprintf(stderr, "filesrv: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        uint32_t number = 0;
        if (ToolWantsHelp(argv[i])) {
            fputs(kUsage, stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        if (a == "--always")
            g_opt.always = true;
        else if (a == "--split")
            g_opt.split = true;
        else if (a == "--preload")
            g_opt.preload = true;
        else if (a != "--folder" && a != "--listen" && a != "--deplist" && a != "--program" && a != "--ports" &&
                 a != "--log" && a != "--stop" && a != "--chunk" && a != "--fault" && a != "--rate")
            return Usage(ToolUnknown("argument", argv[i]));
        else if (!(v = next()))
            return Usage("no value for " + a);
        else if (a == "--folder")
            g_opt.folder = v;
        else if (a == "--listen")
            g_opt.listen.push_back(v);
        else if (a == "--deplist" || a == "--program") {
            if (!ToolParseNumber(v, 0xFFFFFFFFu, &number))
                return Usage(a + " takes a file id (decimal or 0x hexadecimal), not " + v);
            (a == "--deplist" ? g_opt.depListId : g_opt.programId) = number;
        } else if (a == "--ports")
            g_opt.portsFile = v;
        else if (a == "--log")
            g_opt.logFile = v;
        else if (a == "--stop")
            g_opt.stopFile = v;
        else if (a == "--chunk") {
            if (!ToolParseNumber(v, 32768, &number) || !number)
                return Usage(std::string("--chunk takes a number of bytes from 1 to 32768, not ") + v);
            g_opt.chunk = number;
        } else if (a == "--rate") {
            if (!ToolParseNumber(v, 0x7FFFFFFF, &number) || !number)
                return Usage(std::string("--rate takes a number of bytes a second from 1, not ") + v);
            g_opt.rate = number;
        } else if (a == "--fault") {
            std::string f = v;
            size_t colon = f.find(':');
            const std::string name = f.substr(0, colon);
            bool known = false;
            for (const char* k : kFaults)
                known = known || name == k;
            if (!known)
                return Usage("unknown fault " + name);
            if (colon != std::string::npos && !ToolParseNumber(f.c_str() + colon + 1, 0x7FFFFFFF, &number))
                return Usage("the fault " + name + " takes a number, not " + f.substr(colon + 1));
            g_opt.faults[name] = colon == std::string::npos ? 0 : number;
        }
    }
    if (g_opt.folder.empty() || g_opt.listen.empty())
        return Usage("--folder and --listen are needed");
    if (!ToolIsFolder(g_opt.folder)) {
        fprintf(stderr, "filesrv: %s: no such folder\n", g_opt.folder.c_str());
        return 2;
    }
    std::vector<sockaddr_in> addresses;
    for (const std::string& text : g_opt.listen) {
        sockaddr_in a;
        if (const char* why = ToolParseAddress(text, &a))
            return Usage("--listen " + text + ": " + why);
        addresses.push_back(a);
    }
    if (!g_opt.logFile.empty()) {
        g_log = fopen(g_opt.logFile.c_str(), "w");
        // A first line shows at once whether the log can be written.
        if (g_log) {
            fprintf(g_log, "{\"event\":\"start\",\"folder\":\"%s\"}\n", g_opt.folder.c_str());
            if (fflush(g_log) != 0) {
                fclose(g_log);
                g_log = nullptr;
            }
        }
        if (!g_log) {
            fprintf(stderr, "filesrv: %s: the log cannot be written: %s\n", g_opt.logFile.c_str(), strerror(errno));
            return 1;
        }
    }

    if (g_opt.preload) {
        DIR* dir = opendir(g_opt.folder.c_str());
        while (dirent* entry = dir ? readdir(dir) : nullptr) {
            char* end;
            uint32_t id = uint32_t(strtoul(entry->d_name, &end, 16));
            if (!id || *end)
                continue;
            Conn none{};
            Outgoing o;
            if (Prepare(none, id, 0, &o))
                g_preloaded[id] = {o.outputBytes, o.crc, std::move(o.packed)};
        }
        if (dir)
            closedir(dir);
    }
    std::vector<int> listeners;
    std::string ports;
    for (size_t k = 0; k < addresses.size(); ++k) {
        const std::string& text = g_opt.listen[k];
        sockaddr_in a = addresses[k];
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
            fprintf(stderr, "filesrv: cannot listen on %s: %s\n", text.c_str(), strerror(errno));
            return 1;
        }
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        char host[32];
        inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
        ports += std::string(host) + ":" + std::to_string(ntohs(a.sin_port)) + "\n";
        listeners.push_back(fd);
    }
    if (!g_opt.portsFile.empty()) {
        if (const char* why = ToolWriteWholeFile(g_opt.portsFile, ports)) {
            fprintf(stderr, "filesrv: %s: the ports cannot be written: %s\n", g_opt.portsFile.c_str(), why);
            return 1;
        }
    } else if (fputs(ports.c_str(), stdout) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "filesrv: the ports cannot be written\n");
        return 1;
    }

    std::vector<std::unique_ptr<Conn>> conns;
    int nextId = 1;
    // A test that dies leaves no server behind holding its output open.
    const pid_t parent = getppid();
    for (;;) {
        struct stat st;
        if (!g_opt.stopFile.empty() && stat(g_opt.stopFile.c_str(), &st) == 0)
            break;
        if (getppid() != parent)
            break;
        std::vector<pollfd> fds;
        for (int fd : listeners)
            fds.push_back({fd, POLLIN, 0});
        int timeout = 50;
        for (auto& c : conns) {
            short events = POLLIN;
            if (!c->out.empty())
                events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            if (c->helloPending || RateHolds(*c))
                timeout = 5;
        }
        poll(fds.data(), fds.size(), timeout);
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            int fd = accept4(listeners[i], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->id = nextId++;
            c->fd = fd;
            Log("{\"conn\":%d,\"event\":\"accept\",\"listener\":%zu}", c->id, i);
            conns.push_back(std::move(c));
        }
        for (size_t k = 0; k < conns.size(); ++k) {
            Conn& c = *conns[k];
            bool alive = true;
            short revents = 0;
            for (size_t j = listeners.size(); j < fds.size(); ++j)
                if (fds[j].fd == c.fd)
                    revents = fds[j].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                uint8_t buffer[65536];
                ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    c.in.insert(c.in.end(), buffer, buffer + n);
                    alive = Receive(c);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    alive = false;
                }
            }
            if (alive && c.helloPending && Clock::now() >= c.helloDue) {
                c.helloPending = false;
                std::vector<uint8_t> body;
                PutWord(body, 0);
                PutWord(body, g_opt.depListId);
                PutWord(body, g_opt.programId);
                for (int w = 0; w < 4; ++w)
                    PutWord(body, 0);
                Send(c, MSG_HELLO_REPLY, body);
                c.silent = Fault("silence");
            }
            if (alive)
                Pump(c);
            size_t done = 0;
            while (alive && done < c.out.size()) {
                size_t n = g_opt.split ? 1 : c.out.size() - done;
                ssize_t sent = send(c.fd, c.out.data() + done, n, MSG_NOSIGNAL);
                if (sent > 0) {
                    done += size_t(sent);
                    continue;
                }
                if (sent < 0 && errno != EAGAIN && errno != EINTR)
                    alive = false;
                break;
            }
            c.out.erase(c.out.begin(), c.out.begin() + done);
            if (c.closing && c.out.empty())
                alive = false;
            if (!alive) {
                Log("{\"conn\":%d,\"event\":\"close\"}", c.id);
                close(c.fd);
                conns.erase(conns.begin() + k);
                --k;
            }
        }
    }
    for (auto& c : conns)
        close(c->fd);
    return 0;
}
