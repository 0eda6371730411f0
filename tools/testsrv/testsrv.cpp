// testsrv: a login and game server on loopback for the client's tests. It
// speaks the client's own wire with the client's own code (message tables,
// key exchange, cipher), holds the test keys' server secret, and tells a
// login connection from a game connection by the first word of the plain
// header (one port serves both: the client puts its own server port into the
// game address). Every message in and out is logged as a JSON line.
//
//   testsrv --listen ADDR:PORT [options]
//     --ports FILE       write "ADDR:PORT" of the listener (port 0 takes a
//                        free one) when ready
//     --log FILE         the JSON lines (default: none)
//     --stop FILE        end once this file exists
//     --scenario FILE    accounts, characters, what each request answers
//     --fault NAME[:N]   misbehave on every connection, see below
//     --game-listen ADDR[:PORT]
//                        the game server on an address of its own, at the
//                        login listener's port unless PORT is given (the
//                        client puts its own server port into every game
//                        address); its line follows the login listener's
//                        in the ports file.
//                        Only game connections whose hello names this
//                        build and program are served there.
//     --game-tables login
//                        the game channel speaks the login channel's
//                        tables (for tests of the connections alone)
//     --help             the usage
//
// Each connection is served on its own: what it is sent waits in its own
// queue until it reads, so a client that never reads holds up no other (and
// is closed once its queue passes QUEUE_LIMIT bytes).
//
// The game channel speaks the client core's game messages and those of the
// game modules (the mission client's, the agent model's, the character,
// item, communication, guild, trade, party, account, cinematic and gadget
// clients'), from the same descriptions the client is built from.
//
// Scenario lines ('#' starts a comment; message ids as numbers or as the
// names of their id constants, fields as net/msg/msgtext_testing.h reads them):
//   account NAME PASSWORD             a portal account: the log-in (login
//                                     message 56) is checked against its
//                                     user id and game token
//   character ACCOUNT NAME            a character of an account
//   greet login|game ID FIELDS...     sent right after the key exchange
//   greet game mission N ID FIELDS... the same, only on game connections
//                                     whose hello names map N (the map of
//                                     the map transfer's answer)
//   on login|game ID reply ID FIELDS... [delay MS]
//                                     what a received message answers
//   on login|game ID field K VALUE reply ID FIELDS... [delay MS]
//                                     the same, only when the received
//                                     message's field K (0: the first after
//                                     the id) is the number VALUE
//   on login|game ID close [delay MS] the connection ends when ID arrives
//   districts LANGUAGE:PLAYERS...     every district-counts request (login
//                                     message 11, whatever map and
//                                     territory it names) is answered as a
//                                     login server answers it: the players
//                                     in the districts of each language
//                                     (0 to 10; at most 255 each), which
//                                     ends the request
//   game-listener off MS after K      once the K-th game connection has
//                                     ended, the game listener stops
//                                     listening for MS ms (connects to it
//                                     are refused), then listens again
//   ... connection K                  at the end of any greet or on line of
//                                     the game channel: only on the K-th
//                                     game connection of the run (1 the
//                                     first), e.g. to drop a client in the
//                                     world once and answer it when it
//                                     comes back
// In a reply, $trans stands for the first word of the message it answers
// (the transaction id), $auth for the check of the last log-in (0 when
// its user id and token belong to an account, else 6), $game for the
// 24-byte address of the game listener and $in1, $in2... for the fields of
// the message it answers, in order.
//
// Faults: refuse[:CODE] (the key exchange is refused with CODE, default 5),
// split-handshake (the key record leaves in two writes), oversize (a string
// longer than its field allows), truncated (a message cut inside a field,
// then the close), unknown-id (a message id without a definition), garbage
// (bytes that are no stream at all, then the close), close-mid (the connection closes in the
// middle of a long message), silence (no answer to the key exchange); and
// the world's (testsrv_world.h): stall:MS (no tick for MS from 1000 ms of
// the world clock), jitter:MS (each tick up to MS late), drift (the first
// agent walks off unannounced), bad-agent (agent messages with fields no
// agent may have).
//
// World lines (testsrv_world.h): world, agent, walk, drift, tick, stall,
// at MS game ID FIELDS..., every MS game ID FIELDS... [times N].
#include "testsrv_world.h"
#include "toolargs.h"

#include "base/crypt/crypt.h"
#include "base/rtl/program/program.h"
#include "engine/agent/msg/agentmsgs.h"
#include "game/char/charmsgs.h"
#include "game/cinematic/cinematicmsgs.h"
#include "game/gadget/gadgetmsgs.h"
#include "game/comm/commmsgs.h"
#include "game/guild/guildmsgs.h"
#include "game/trade/trademsgs.h"
#include "game/account/accountmsgs.h"
#include "game/party/partymsgs.h"
#include "game/item/itemmsgs.h"
#include "game/mission/missionmsgs.h"
#include "net/cli/gcmsgdefs.h"
#include "net/keys/netkeys_testing.h"
#include "net/cli/gcgamemsgs.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgtext_testing.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgloginmsgs.h"
#include "sys/portal/portal.h"
#include "net/msgconn/msgconn.h"
#include "net/msgconn/msgkx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t SERVER_OWNER_KEY = 0x5EE;
constexpr uint32_t LOGIN_CHANNEL = GC_LOGIN_CHANNEL;
constexpr uint32_t GAME_CHANNEL = GC_GAME_CHANNEL;
// A log-in that does not check out.
constexpr uint32_t AUTH_REFUSED = 6;
// A rule's send id that closes the connection instead.
constexpr uint32_t RULE_CLOSE = ~0u;
constexpr uint32_t LOGIN_HEADER_WORD = 0x000C0400;
constexpr uint32_t GAME_HEADER_WORD = 0x000C0500;
constexpr uint32_t LOGIN_HEADER_BYTES = 16;
constexpr uint32_t GAME_HEADER_BYTES = 64;
// What waits to be sent to a client that does not read, at most.
constexpr size_t QUEUE_LIMIT = 64u << 20;
// A scenario is a short text.
constexpr uint64_t MAX_SCENARIO_BYTES = 16u << 20;
// How long one round sends replies that fell due before it listens again:
// thousands of replies due at once to one client must not keep the others
// from being served.
constexpr auto SEND_SLICE = std::chrono::milliseconds(5);

struct Rule {
    uint32_t channel;
    uint32_t onId;   // ~0: a greeting
    uint32_t sendId;
    std::vector<std::string> fields;
    uint32_t delayMs;
    uint32_t helloMission = ~0u;   // a greeting only for the game hello naming this map
    uint32_t matchField = ~0u;     // a reply only when this field of the received message
    std::string matchValue = {};   // reads so (as the log's JSON writes it)
    uint32_t gameConnection = 0;   // only on this game connection (1 the first), 0 any
};

// Whether the rule is for this connection's place among the game ones.
bool ForConnection(const Rule& rule, uint32_t gameOrdinal) {
    return rule.gameConnection == 0 || rule.gameConnection == gameOrdinal;
}

struct Options {
    std::string listen, gameListen, portsFile, logFile, stopFile, scenario;
    std::map<std::string, uint32_t> faults;
    bool gameSpeaksLogin = false;
};

Options g_opt;
std::vector<Rule> g_rules;
std::FILE* g_log = nullptr;
Clock::time_point g_start = Clock::now();
Bytes g_secret;
volatile std::sig_atomic_t g_stop = 0;
std::vector<std::string> g_accounts;
uint32_t g_auth = AUTH_REFUSED;
std::string g_gameAddressHex;   // $game
// districts: the players per district language, as the login server's
// items {language, players}; empty when the scenario has no such line.
constexpr uint32_t DISTRICT_LANGUAGES = 11;
struct DistrictPlayers {
    uint32_t language;
    uint32_t players;
};
std::vector<DistrictPlayers> g_districtPlayers;

uint32_t NowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start).count());
}

void Log(uint32_t conn, const char* format, ...) {
    if (!g_log)
        return;
    char body[16384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(body, sizeof body, format, args);
    va_end(args);
    std::fprintf(g_log, "{\"t\":%u,\"conn\":%u,%s}\n", NowMs(), conn, body);
    std::fflush(g_log);
}

bool Fault(const char* name, uint32_t* argument = nullptr) {
    auto it = g_opt.faults.find(name);
    if (it == g_opt.faults.end())
        return false;
    if (argument)
        *argument = it->second;
    return true;
}

// The game channel's tables: the client core's rows and every game
// module's, one direction each.
struct GameTables {
    std::vector<MsgSendRow> server, client;
    std::vector<MsgRecordName> serverNames, clientNames;
};

template <size_t N>
void AddNames(std::vector<MsgRecordName>* out, const MsgRecordName (&names)[N]) {
    out->insert(out->end(), names, names + N);
}

const GameTables& Game() {
    static const GameTables tables = [] {
        GameTables t;
        for (MsgTable table : {GcGameCoreServerMsgs(), MissionCliServerMsgs(), AgentMsgRecvTable(), CharMsgRecvTable(),
                               ItemMsgRecvTable(), CommMsgRecvTable(), GuildMsgRecvTable(),
                               TradeMsgRecvTable(), PartyMsgRecvTable(), AccountMsgRecvTable(),
                               CinematicMsgRecvTable(), GadgetMsgRecvTable()})
            t.server.insert(t.server.end(), table.rows, table.rows + table.count);
        for (MsgTable table : {GcGameCoreClientMsgs(), MissionCliClientMsgs(), AgentMsgSendTable(), CharMsgSendTable(),
                               ItemMsgSendTable(), CommMsgSendTable(), GuildMsgSendTable(),
                               TradeMsgSendTable(), PartyMsgSendTable(), CinematicMsgSendTable()})
            t.client.insert(t.client.end(), table.rows, table.rows + table.count);
        AddNames(&t.serverNames, GcGameCoreServerMsgsNames);
        AddNames(&t.serverNames, MissionCliServerMsgsNames);
        AddNames(&t.serverNames, AgentMsgRecvTableNames);
        AddNames(&t.serverNames, CharMsgRecvTableNames);
        AddNames(&t.serverNames, ItemMsgRecvTableNames);
        AddNames(&t.serverNames, CommMsgRecvTableNames);
        AddNames(&t.serverNames, GuildMsgRecvTableNames);
        AddNames(&t.serverNames, TradeMsgRecvTableNames);
        AddNames(&t.serverNames, PartyMsgRecvTableNames);
        AddNames(&t.serverNames, AccountMsgRecvTableNames);
        AddNames(&t.serverNames, CinematicMsgRecvTableNames);
        AddNames(&t.serverNames, GadgetMsgRecvTableNames);
        AddNames(&t.clientNames, GcGameCoreClientMsgsNames);
        AddNames(&t.clientNames, MissionCliClientMsgsNames);
        AddNames(&t.clientNames, AgentMsgSendTableNames);
        AddNames(&t.clientNames, CharMsgSendTableNames);
        AddNames(&t.clientNames, ItemMsgSendTableNames);
        AddNames(&t.clientNames, CommMsgSendTableNames);
        AddNames(&t.clientNames, GuildMsgSendTableNames);
        AddNames(&t.clientNames, TradeMsgSendTableNames);
        AddNames(&t.clientNames, PartyMsgSendTableNames);
        AddNames(&t.clientNames, CinematicMsgSendTableNames);
        return t;
    }();
    return tables;
}

bool SpeaksGame(uint32_t channel) { return channel == GAME_CHANNEL && !g_opt.gameSpeaksLogin; }

// What the server sends on a channel, and what it receives.
MsgTable ServerTable(uint32_t channel) {
    return SpeaksGame(channel) ? MsgTable{Game().server.data(), uint32_t(Game().server.size())}
                               : MsgLoginServerTable();
}
MsgTable ClientTable(uint32_t channel) {
    return SpeaksGame(channel) ? MsgTable{Game().client.data(), uint32_t(Game().client.size())}
                               : MsgLoginClientTable();
}

// A scenario's message id: a number, or the name of the id constant of a
// message the server sends (server) or receives.
bool MessageId(const std::string& text, uint32_t channel, bool server, uint32_t* id) {
    if (ToolParseNumber(text.c_str(), 0xFFFFFFFFu, id))
        return true;
    std::vector<MsgRecordName> login;
    if (!SpeaksGame(channel)) {
        if (server)
            login.assign(std::begin(MsgLoginServerTableNames), std::end(MsgLoginServerTableNames));
        else
            login.assign(std::begin(MsgLoginClientTableNames), std::end(MsgLoginClientTableNames));
    }
    const std::vector<MsgRecordName>& names =
        !SpeaksGame(channel) ? login : server ? Game().serverNames : Game().clientNames;
    for (const MsgRecordName& n : names)
        if (text == n.name) {
            *id = n.id;
            return true;
        }
    return false;
}

void Register(uint32_t channel, MsgHandler handler) {
    const MsgTable send = ServerTable(channel), recv = ClientTable(channel);
    MsgTestingRegister(channel, SERVER_OWNER_KEY, send, recv, handler);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A log-in: the user id must be an account's and the token the one the
// portal issued for it.
void CheckLogIn(const void* record) {
    const MsgLoginSendLogIn msg = MsgLoginSendLogInDecode(record);
    static_assert(sizeof msg.portalUserId == PORTAL_ID_BYTES && sizeof msg.gameToken == PORTAL_ID_BYTES);
    g_auth = AUTH_REFUSED;
    for (const std::string& account : g_accounts) {
        uint8_t expectedId[PORTAL_ID_BYTES], expectedToken[PORTAL_ID_BYTES];
        PortalMakeUserId(Wide(account).c_str(), expectedId);
        PortalMakeToken(expectedId, u"zv1", expectedToken);
        if (!std::memcmp(msg.portalUserId, expectedId, PORTAL_ID_BYTES) &&
            !std::memcmp(msg.gameToken, expectedToken, PORTAL_ID_BYTES))
            g_auth = 0;
    }
}

// An account the scenario lets the client create (it answers the request
// with result 0) logs in from then on.
bool CreationSucceeds() {
    for (const Rule& rule : g_rules)
        if (rule.channel == LOGIN_CHANNEL && rule.onId == MSG_LOGIN_SEND_CREATE_ACCOUNT &&
            rule.sendId == MSG_LOGIN_RECV_RESULT && rule.fields.size() >= 2 && rule.fields[1] == "0")
            return true;
    return false;
}

// --- Connections --------------------------------------------------------------

// Account data on its way in: the account, the size the upload announced
// and what came so far.
struct AccountDataUpload {
    std::string account;
    uint32_t total = 0;
    Bytes bytes;
};

struct Conn {
    int fd = -1;
    uint32_t number = 0;
    enum State { HEADER, HANDSHAKE, STREAM, SILENT, CLOSING } state = HEADER;
    Bytes pending;             // header and handshake bytes until whole
    std::string account;       // the account logged in on it (login channel)
    AccountDataUpload upload;  // account data on its way in
    uint32_t channel = LOGIN_CHANNEL;
    MsgConn* msg = nullptr;
    bool gameListener = false; // accepted by the game listener
    uint32_t helloMission = ~0u; // the map the game hello names
    uint32_t gameOrdinal = 0;  // game connections: 1 the run's first, 2 the next...
    Bytes out;                 // to be sent as the client reads
    Bytes later;               // to be sent after out, from laterDue on
    Clock::time_point laterDue{};
    bool shutAfterOut = false; // the write side ends once out and later are sent
    bool overflow = false;     // the client read too little for too long
};

struct Delayed {
    Clock::time_point due;
    uint32_t conn;
    const Rule* rule;
    uint32_t trans;
    std::vector<std::string> in;
};

std::map<uint32_t, std::unique_ptr<Conn>> g_conns;
std::vector<Delayed> g_delayed;
uint32_t g_nextConn = 1;
uint32_t g_gameConnections = 0;   // game connections the run has had
// game-listener off: after which game connection, for how long (0: never).
uint32_t g_listenerOffAfter = 0;
uint32_t g_listenerOffMs = 0;

// Queues bytes for the client; false once it has read too little for too
// long (the connection then ends).
bool WriteAll(Conn* c, const void* data, size_t bytes) {
    if (c->overflow || c->out.size() + c->later.size() + bytes > QUEUE_LIMIT) {
        c->overflow = true;
        return false;
    }
    auto* p = static_cast<const uint8_t*>(data);
    (c->later.empty() ? c->out : c->later).insert(c->later.empty() ? c->out.end() : c->later.end(), p, p + bytes);
    return true;
}

// Sends what the client takes now without waiting; false when the
// connection has failed.
bool Flush(Conn* c) {
    if (!c->later.empty() && Clock::now() >= c->laterDue) {
        c->out.insert(c->out.end(), c->later.begin(), c->later.end());
        c->later.clear();
    }
    size_t done = 0;
    while (done < c->out.size()) {
        const ssize_t n = ::send(c->fd, c->out.data() + done, c->out.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    c->out.erase(c->out.begin(), c->out.begin() + long(done));
    if (c->shutAfterOut && c->out.empty() && c->later.empty()) {
        ::shutdown(c->fd, SHUT_WR);
        c->shutAfterOut = false;
    }
    return true;
}

const MsgSocketOps s_ops = {
    [](void* socket, const void* data, uint32_t bytes) -> uint32_t {
        return WriteAll(static_cast<Conn*>(socket), data, bytes) ? 1 : 0;
    },
    [](void*) {},
    [](void* socket, uint32_t enable) {
        int v = enable ? 0 : 1;
        ::setsockopt(static_cast<Conn*>(socket)->fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
    },
};

const char* ChannelName(uint32_t channel) { return channel == GAME_CHANNEL ? "game" : "login"; }

// The write side ends once what is queued has gone.
void CloseWrite(Conn* c) {
    c->shutAfterOut = true;
    c->state = Conn::CLOSING;
}

// The top-level items of a JSON array of fields, as scenario fields: a
// quoted hex: field loses its quotes.
std::vector<std::string> FieldsOfJson(const std::string& json) {
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    bool quoted = false;
    for (size_t k = 0; k < json.size(); ++k) {
        const char ch = json[k];
        if (quoted) {
            item += ch;
            if (ch == '\\' && k + 1 < json.size())
                item += json[++k];
            else if (ch == '"')
                quoted = false;
            continue;
        }
        if (ch == '"') {
            quoted = true;
            item += ch;
        } else if (ch == '[' || ch == '{') {
            if (depth++ > 0)
                item += ch;
        } else if (ch == ']' || ch == '}') {
            if (--depth > 0)
                item += ch;
        } else if (ch == ',' && depth == 1) {
            items.push_back(item);
            item.clear();
        } else if (depth > 0) {
            item += ch;
        }
    }
    if (!item.empty())
        items.push_back(item);
    for (std::string& f : items)
        if (f.size() > 6 && f.compare(0, 5, "\"hex:") == 0 && f.back() == '"')
            f = f.substr(1, f.size() - 2);
    return items;
}

void Send(Conn* c, const Rule& rule, uint32_t trans, const std::vector<std::string>& in = {}) {
    if (rule.sendId == RULE_CLOSE) {
        Log(c->number, "\"dir\":\"out\",\"kind\":\"close\"");
        CloseWrite(c);
        return;
    }
    const MsgSendRow* row = MsgTableFind(ServerTable(c->channel), rule.sendId);
    Bytes record;
    std::string error;
    std::vector<std::string> fields = rule.fields;
    for (std::string& f : fields) {
        if (f == "$trans")
            f = std::to_string(trans);
        else if (f == "$auth")
            f = std::to_string(g_auth);
        else if (f == "$game")
            f = g_gameAddressHex;
        else if (f.size() > 3 && f.compare(0, 3, "$in") == 0) {
            const size_t n = std::strtoul(f.c_str() + 3, nullptr, 10);
            f = n >= 1 && n <= in.size() ? in[n - 1] : "0";
        }
    }
    if (!row || !MsgTestingRecordFromText(*row, fields, &record, &error)) {
        Log(c->number, "\"dir\":\"error\",\"text\":\"cannot send %u: %s\"", rule.sendId, error.c_str());
        return;
    }
    MsgConnSend(c->msg, uint32_t(record.size()), record.data());
    MsgConnFlush(c->msg);
    Log(c->number, "\"dir\":\"out\",\"channel\":\"%s\",\"id\":%u,\"fields\":%s", ChannelName(c->channel),
        rule.sendId, MsgTestingRecordJson(row->def, row->count, record.data()).c_str());
}

// A record the world made, on a game connection.
void SendRecord(Conn* c, const void* record, uint32_t bytes) {
    uint32_t id;
    std::memcpy(&id, record, sizeof id);
    const MsgSendRow* row = MsgTableFind(ServerTable(c->channel), id);
    if (!row)
        return;
    MsgConnSend(c->msg, bytes, record);
    MsgConnFlush(c->msg);
    Log(c->number, "\"dir\":\"out\",\"channel\":\"%s\",\"id\":%u,\"fields\":%s", ChannelName(c->channel), id,
        MsgTestingRecordJson(row->def, row->count, static_cast<const uint8_t*>(record)).c_str());
}

// The connection the world runs on (0: none).
uint32_t g_worldConn = 0;

void StartWorld(Conn* c) {
    if (g_worldConn)
        return;
    g_worldConn = c->number;
    const uint32_t number = c->number;
    TestSrvWorldStart(
        [number](const void* record, uint32_t bytes) {
            auto it = g_conns.find(number);
            if (it != g_conns.end() && it->second->msg && !it->second->overflow)
                SendRecord(it->second.get(), record, bytes);
        },
        [number](const std::string& body) { Log(number, "%s", body.c_str()); });
}

void Answer(Conn* c, uint32_t id, uint32_t trans, const std::vector<std::string>& in) {
    for (const Rule& rule : g_rules) {
        if (rule.channel != c->channel || rule.onId != id || !ForConnection(rule, c->gameOrdinal))
            continue;
        if (rule.matchField != ~0u && (rule.matchField >= in.size() || in[rule.matchField] != rule.matchValue))
            continue;
        if (rule.delayMs)
            g_delayed.push_back({Clock::now() + std::chrono::milliseconds(rule.delayMs), c->number, &rule, trans, in});
        else
            Send(c, rule, trans, in);
    }
}

// Sends the delayed replies that are due, in the order they were queued,
// for one slice of time; true when some due ones are left for the next
// round.
bool SendDueReplies() {
    const auto now = Clock::now();
    const auto sliceEnd = now + SEND_SLICE;
    bool left = false;
    size_t kept = 0;
    for (size_t k = 0; k < g_delayed.size(); ++k) {
        const Delayed d = g_delayed[k];
        if (d.due > now || left || Clock::now() >= sliceEnd) {
            left = left || d.due <= now;
            g_delayed[kept++] = d;
            continue;
        }
        auto it = g_conns.find(d.conn);
        if (it != g_conns.end() && it->second->msg && !it->second->overflow)
            Send(it->second.get(), *d.rule, d.trans, d.in);
    }
    g_delayed.resize(kept);
    return left;
}

void CreateAccount(const Conn* c, const void* record) {
    if (!CreationSucceeds())
        return;
    const MsgLoginSendCreateAccount msg = MsgLoginSendCreateAccountDecode(record);
    std::string email;
    for (char16_t ch : msg.email) {
        if (!ch)
            break;
        // Account names are plain text in the scenarios: anything else is
        // not an address the test peer keeps.
        if (ch < 0x21 || ch > 0x7E)
            return;
        email.push_back(char(ch));
    }
    if (email.empty() || std::find(g_accounts.begin(), g_accounts.end(), email) != g_accounts.end())
        return;
    g_accounts.push_back(email);
    Log(c->number, "\"dir\":\"setup\",\"created\":\"%s\"", email.c_str());
}

// The account data each account stored (the client keeps its account
// preferences there), by the portal's user id of the log-in, as a login
// server keeps it: sent again at every log-in, empty until stored.
std::map<std::string, Bytes> g_accountData;

std::string LogInAccount(const void* record) {
    const MsgLoginSendLogIn msg = MsgLoginSendLogInDecode(record);
    return std::string(reinterpret_cast<const char*>(msg.portalUserId), sizeof msg.portalUserId);
}

void SendAccountData(Conn* c, uint32_t trans, const std::string& account) {
    MsgLoginRecvAccountBlob blob{};
    blob.transId = trans;
    const Bytes& kept = g_accountData[account];
    blob.dataCount = uint32_t(std::min(kept.size(), sizeof blob.data));
    if (blob.dataCount)
        std::memcpy(blob.data, kept.data(), blob.dataCount);
    SendRecord(c, &blob, sizeof blob);
}

// A whole upload is answered with its result (0: kept), which ends the
// client's request; the next upload waits for it.
void AnswerAccountData(Conn* c, uint32_t trans) {
    MsgLoginRecvResult result{};
    result.transId = trans;
    result.result = 0;
    SendRecord(c, &result, sizeof result);
}

// Message 33 starts an upload of the given size, messages 32 carry it; a
// whole upload replaces what the account kept (a piece past the size, or
// an upload larger than the message can carry back, is dropped).
void ReceiveAccountData(Conn* c, uint32_t id, const void* record) {
    if (id == MSG_LOGIN_SEND_ACCOUNT_DATA_START) {
        const MsgLoginSendAccountDataStart msg = MsgLoginSendAccountDataStartDecode(record);
        c->upload.bytes.clear();
        c->upload.total = msg.totalBytes <= sizeof(MsgLoginRecvAccountBlob::data) ? msg.totalBytes : 0;
        c->upload.account = c->upload.total || !msg.totalBytes ? c->account : std::string();
        if (!c->upload.account.empty() && !c->upload.total) {
            g_accountData[c->upload.account].clear();
            AnswerAccountData(c, msg.transId);
        }
        return;
    }
    const MsgLoginSendAccountDataPiece msg = MsgLoginSendAccountDataPieceDecode(record);
    if (c->upload.account.empty() || c->upload.bytes.size() + msg.dataCount > c->upload.total)
        return;
    c->upload.bytes.insert(c->upload.bytes.end(), msg.data, msg.data + std::min<size_t>(msg.dataCount, sizeof msg.data));
    if (c->upload.bytes.size() == c->upload.total) {
        g_accountData[c->upload.account] = c->upload.bytes;
        Log(c->number, "\"dir\":\"setup\",\"account data\":%zu", c->upload.bytes.size());
        AnswerAccountData(c, msg.transId);
    }
}

// The district counts a login server keeps for the map and territory
// asked about; the items end the client's request.
void AnswerDistricts(Conn* c, uint32_t trans) {
    MsgLoginRecvDistricts answer{};
    answer.transId = trans;
    for (const DistrictPlayers& d : g_districtPlayers) {
        if (answer.districtsCount >= DISTRICT_LANGUAGES)
            break;
        answer.districts[answer.districtsCount].index = d.language;
        answer.districts[answer.districtsCount].count = d.players;
        ++answer.districtsCount;
    }
    // The record holds one item more than the message carries: its size
    // for the encoder ends after the eleventh.
    SendRecord(c, &answer, uint32_t(offsetof(MsgLoginRecvDistricts, districts) + DISTRICT_LANGUAGES * sizeof answer.districts[0]));
}

int OnMessage(const void* record, void* context) {
    auto* c = static_cast<Conn*>(context);
    uint32_t id, trans = 0;
    std::memcpy(&id, record, sizeof id);
    const MsgSendRow* row = MsgTableFind(ClientTable(c->channel), id);
    // Whatever the message, a word as its first field follows the id word:
    // the transaction id, in the messages that carry one.
    if (row && row->count > 1 && MSG_FIELD_TYPE_GET(row->def[1]) == MSG_FIELD_U32)
        std::memcpy(&trans, static_cast<const uint8_t*>(record) + sizeof id, sizeof trans);
    if (c->channel == LOGIN_CHANNEL && id == MSG_LOGIN_SEND_LOG_IN) {
        CheckLogIn(record);
        Log(c->number, "\"dir\":\"check\",\"auth\":%u", g_auth);
    }
    if (c->channel == LOGIN_CHANNEL && id == MSG_LOGIN_SEND_CREATE_ACCOUNT)
        CreateAccount(c, record);
    const std::string fields =
        row ? MsgTestingRecordJson(row->def, row->count, static_cast<const uint8_t*>(record)) : std::string("[]");
    Log(c->number, "\"dir\":\"in\",\"channel\":\"%s\",\"id\":%u,\"fields\":%s", ChannelName(c->channel), id,
        fields.c_str());
    if (c->channel == LOGIN_CHANNEL && (id == MSG_LOGIN_SEND_ACCOUNT_DATA_START || id == MSG_LOGIN_SEND_ACCOUNT_DATA_PIECE))
        ReceiveAccountData(c, id, record);
    // An accepted log-in gets the account's data before the scenario's
    // answers (the result among them).
    if (c->channel == LOGIN_CHANNEL && id == MSG_LOGIN_SEND_LOG_IN && g_auth == 0) {
        c->account = LogInAccount(record);
        SendAccountData(c, trans, c->account);
    }
    if (c->channel == LOGIN_CHANNEL && id == MSG_LOGIN_SEND_DISTRICTS && !g_districtPlayers.empty())
        AnswerDistricts(c, trans);
    if (c->number == g_worldConn)
        TestSrvWorldClientMessage(id, record);
    Answer(c, id, trans, FieldsOfJson(fields));
    if (SpeaksGame(c->channel) && !g_worldConn && TestSrvWorldDefined() && TestSrvWorldRunsFor(c->helloMission) &&
        id == TestSrvWorldStartId())
        StartWorld(c);
    return 1;
}

void Close(Conn* c, const char* why) {
    Log(c->number, "\"dir\":\"close\",\"why\":\"%s\"", why);
    if (c->number == g_worldConn) {
        TestSrvWorldStop();
        g_worldConn = 0;
    }
    if (c->msg)
        MsgConnDestroy(c->msg, 0, 0);
    c->msg = nullptr;
    ::close(c->fd);
    c->fd = -1;
}

// Raw bytes into the enciphered stream, as a broken server would send them.
void SendRaw(Conn* c, const Bytes& bytes, const char* fault) {
    MsgConnSendBytes(c->msg, bytes.data(), uint32_t(bytes.size()));
    MsgConnFlush(c->msg);
    Log(c->number, "\"dir\":\"out\",\"fault\":\"%s\",\"bytes\":%zu", fault, bytes.size());
}

// The start of a message as the wire carries it, for the faults that break
// what follows: the 16-bit id, then little-endian words and units as given.
struct WireBytes {
    Bytes bytes;
    explicit WireBytes(uint32_t id) { U16(id); }
    WireBytes& U16(uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    WireBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
};

// An id no table defines.
constexpr uint32_t UNDEFINED_ID = 0x7FFE;

void AfterKeyExchange(Conn* c) {
    for (const Rule& rule : g_rules)
        if (rule.channel == c->channel && rule.onId == ~0u && ForConnection(rule, c->gameOrdinal) &&
            (rule.helloMission == ~0u || rule.helloMission == c->helloMission))
            Send(c, rule, 0);
    if (SpeaksGame(c->channel) && TestSrvWorldDefined() && TestSrvWorldRunsFor(c->helloMission) &&
        TestSrvWorldStartId() == ~0u)
        StartWorld(c);
    if (Fault("oversize")) {
        // A transaction id, then a text announcing one unit more than its
        // room holds.
        constexpr uint32_t room = sizeof(MsgLoginRecvText::text) / sizeof(char16_t);
        SendRaw(c, WireBytes(MSG_LOGIN_RECV_TEXT).U32(1).U16(room + 1).U16('x').bytes, "oversize");
    }
    if (Fault("unknown-id"))
        SendRaw(c, WireBytes(UNDEFINED_ID).U16(0x0201).U16(0x0403).bytes, "unknown-id");
    if (Fault("garbage")) {
        Bytes junk(96);
        uint32_t x = 0x9E3779B9;
        for (uint8_t& b : junk) {
            x = x * 1664525 + 1013904223;
            b = uint8_t(x >> 24);
        }
        // Straight onto the socket: not even the cipher's stream. What the
        // client deciphers is random, so it may even wait for more; the close
        // that follows ends it either way.
        WriteAll(c, junk.data(), junk.size());
        Log(c->number, "\"dir\":\"out\",\"fault\":\"garbage\",\"bytes\":%zu", junk.size());
        CloseWrite(c);
    }
    if (Fault("truncated")) {
        // A word, then a name announcing 10 units that ends after 3.
        SendRaw(c, WireBytes(MSG_LOGIN_RECV_WHISPER).U32(7).U16(10).U16('a').U16('b').U16('c').bytes, "truncated");
        CloseWrite(c);
    }
    if (Fault("close-mid")) {
        // A piece of the login data file: 4000 counted bytes, of which half
        // arrive.
        Bytes half = WireBytes(MSG_LOGIN_RECV_DATA_FILE_PIECE).U16(4000).bytes;
        half.resize(half.size() + 2000, 0x55);
        SendRaw(c, half, "close-mid");
        CloseWrite(c);
    }
}

// Header and handshake bytes; false closes.
bool TakePlain(Conn* c) {
    if (c->state == Conn::HEADER) {
        if (c->pending.size() < 4)
            return true;
        uint32_t word = uint32_t(c->pending[0]) | c->pending[1] << 8 | c->pending[2] << 16 | uint32_t(c->pending[3]) << 24;
        uint32_t need;
        if (word == LOGIN_HEADER_WORD && c->gameListener) {
            Log(c->number, "\"dir\":\"in\",\"kind\":\"header\",\"error\":\"a login at the game server\"");
            return false;
        }
        if (word == LOGIN_HEADER_WORD) {
            c->channel = LOGIN_CHANNEL;
            need = LOGIN_HEADER_BYTES;
        } else if (word == GAME_HEADER_WORD) {
            c->channel = GAME_CHANNEL;
            need = GAME_HEADER_BYTES;
        } else {
            Log(c->number, "\"dir\":\"in\",\"kind\":\"header\",\"error\":\"unknown header word %u\"", word);
            return false;
        }
        if (c->pending.size() < need)
            return true;
        std::string words;
        for (uint32_t k = 0; k < need; k += 4)
            words += (k ? "," : "") + std::to_string(uint32_t(c->pending[k]) | c->pending[k + 1] << 8 |
                                                     c->pending[k + 2] << 16 | uint32_t(c->pending[k + 3]) << 24);
        Log(c->number, "\"dir\":\"in\",\"kind\":\"header\",\"channel\":\"%s\",\"words\":[%s]", ChannelName(c->channel),
            words.c_str());
        if (c->channel == GAME_CHANNEL) {
            // The hello names the client's build and program: a game server
            // serves only its own build.
            auto word32 = [&](size_t k) {
                return uint32_t(c->pending[k]) | c->pending[k + 1] << 8 | c->pending[k + 2] << 16 |
                       uint32_t(c->pending[k + 3]) << 24;
            };
            const bool ok = word32(4) == ProgramGetBuild() && word32(8) == ProgramGetId();
            c->helloMission = word32(16);
            c->gameOrdinal = ++g_gameConnections;
            Log(c->number, "\"dir\":\"check\",\"hello\":\"%s\"", ok ? "ok" : "refused");
            if (!ok && c->gameListener)
                return false;
        }
        c->pending.erase(c->pending.begin(), c->pending.begin() + need);
        c->state = Conn::HANDSHAKE;
    }
    if (c->state != Conn::HANDSHAKE || c->pending.size() < MSG_KX_RECORD_HEAD_BYTES ||
        c->pending.size() < c->pending[MSG_KX_RECORD_LENGTH])
        return true;
    const uint32_t recordBytes = c->pending[MSG_KX_RECORD_LENGTH];
    if (c->pending[MSG_KX_RECORD_TYPE] != MSG_KX_RECORD_CLIENT_VALUE || recordBytes < MSG_KX_RECORD_HEAD_BYTES) {
        Log(c->number, "\"dir\":\"in\",\"kind\":\"handshake\",\"error\":\"bad record\"");
        return false;
    }
    Bytes value(c->pending.begin() + MSG_KX_RECORD_HEAD_BYTES, c->pending.begin() + recordBytes);
    c->pending.erase(c->pending.begin(), c->pending.begin() + recordBytes);
    Log(c->number, "\"dir\":\"in\",\"kind\":\"handshake\",\"bytes\":%zu", value.size());
    if (Fault("silence")) {
        c->state = Conn::SILENT;
        Log(c->number, "\"dir\":\"out\",\"fault\":\"silence\"");
        return true;
    }
    uint32_t code = 5;
    if (Fault("refuse", &code)) {
        // The head, then the code as a little-endian word.
        const uint8_t refusal[MSG_KX_RECORD_HEAD_BYTES + 4] = {MSG_KX_RECORD_REFUSED, MSG_KX_RECORD_HEAD_BYTES + 4,
                                                               uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16),
                                                               uint8_t(code >> 24)};
        WriteAll(c, refusal, sizeof refusal);
        Log(c->number, "\"dir\":\"out\",\"kind\":\"handshake\",\"refused\":%u", code);
        c->state = Conn::SILENT;
        return true;
    }
    uint32_t blockBytes;
    const void* block = MsgGetKeyExchangeParams(&blockBytes);
    uint8_t key[MSG_KX_KEY_BYTES];
    CryptRandomFill(key, sizeof key);
    uint8_t answer[MSG_KX_KEY_RECORD_BYTES];
    if (!MsgKxServerAccept(blockBytes, block, uint32_t(g_secret.size()), g_secret.data(), uint32_t(value.size()),
                           value.data(), key, answer)) {
        Log(c->number, "\"dir\":\"in\",\"kind\":\"handshake\",\"error\":\"value refused\"");
        return false;
    }
    c->msg = MsgConnCreateKeyed(&s_ops, c, c->channel, SERVER_OWNER_KEY, key);
    explicit_bzero(key, sizeof key);
    MsgConnSetNagle(c->msg, 0);
    if (Fault("split-handshake")) {
        // The rest, and all that follows it, leaves 100 ms later.
        WriteAll(c, answer, 11);
        c->laterDue = Clock::now() + std::chrono::milliseconds(100);
        c->later.assign(answer + 11, answer + sizeof answer);
    } else {
        WriteAll(c, answer, sizeof answer);
    }
    Log(c->number, "\"dir\":\"out\",\"kind\":\"handshake\",\"split\":%s", Fault("split-handshake") ? "true" : "false");
    c->state = Conn::STREAM;
    AfterKeyExchange(c);
    // Whatever came behind the handshake record belongs to the stream.
    if (!c->pending.empty() && c->state == Conn::STREAM) {
        Bytes rest;
        rest.swap(c->pending);
        if (!MsgConnReceive(c->msg, rest.data(), uint32_t(rest.size()), c))
            return false;
    }
    return true;
}

// False closes the connection.
bool OnReadable(Conn* c) {
    uint8_t buffer[4096];
    ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0) {
        Close(c, n == 0 ? "peer closed" : "receive failed");
        return false;
    }
    switch (c->state) {
        case Conn::HEADER:
        case Conn::HANDSHAKE:
            c->pending.insert(c->pending.end(), buffer, buffer + n);
            if (!TakePlain(c)) {
                Close(c, "protocol");
                return false;
            }
            return true;
        case Conn::STREAM:
            if (!MsgConnReceive(c->msg, buffer, uint32_t(n), c)) {
                Log(c->number, "\"dir\":\"in\",\"error\":\"stream\"");
                Close(c, "protocol");
                return false;
            }
            return true;
        default:
            Log(c->number, "\"dir\":\"in\",\"ignored\":%zd", n);
            return true;
    }
}

// --- Set-up -------------------------------------------------------------------

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && std::isspace(static_cast<unsigned char>(line[k])))
            ++k;
        if (k >= line.size())
            break;
        size_t start = k;
        if (line[k] == '"') {
            k = line.find('"', k + 1);
            k = k == std::string::npos ? line.size() : k + 1;
        } else {
            while (k < line.size() && !std::isspace(static_cast<unsigned char>(line[k])))
                ++k;
        }
        out.push_back(line.substr(start, k - start));
    }
    return out;
}

// A rule's id or delay: a number that fits, or the line is refused.
bool Number(const std::string& text, uint32_t* value) { return ToolParseNumber(text.c_str(), 0xFFFFFFFFu, value); }

bool ReadScenario(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (const char* why = ToolReadRegularFile(path, MAX_SCENARIO_BYTES, &bytes)) {
        std::fprintf(stderr, "testsrv: the scenario %s cannot be read: %s\n", path.c_str(), why);
        return false;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::vector<std::string> t = Tokens(line);
        if (t.empty())
            continue;
        auto bad = [&] {
            std::fprintf(stderr, "testsrv: %s:%d: %s\n", path.c_str(), number, line.c_str());
            return false;
        };
        if (t[0] == "account" && t.size() == 3) {
            g_accounts.push_back(t[1]);
            Log(0, "\"dir\":\"setup\",\"account\":\"%s\"", t[1].c_str());
            continue;
        }
        if (t[0] == "character" && t.size() == 3) {
            Log(0, "\"dir\":\"setup\",\"character\":\"%s\",\"account\":\"%s\"", t[2].c_str(), t[1].c_str());
            continue;
        }
        std::string worldError;
        const auto gameRow = [](const std::string& name) -> const MsgSendRow* {
            uint32_t id;
            return MessageId(name, GAME_CHANNEL, true, &id) ? MsgTableFind(ServerTable(GAME_CHANNEL), id) : nullptr;
        };
        if (TestSrvWorldLine(t, gameRow, &worldError))
            continue;
        if (!worldError.empty()) {
            std::fprintf(stderr, "testsrv: %s:%d: %s (%s)\n", path.c_str(), number, line.c_str(), worldError.c_str());
            return false;
        }
        if (t[0] == "districts") {
            if (t.size() < 2 || t.size() > 1 + DISTRICT_LANGUAGES)
                return bad();
            for (size_t k = 1; k < t.size(); ++k) {
                const size_t colon = t[k].find(':');
                DistrictPlayers d{};
                if (colon == std::string::npos || !Number(t[k].substr(0, colon), &d.language) ||
                    !Number(t[k].substr(colon + 1), &d.players) || d.language >= DISTRICT_LANGUAGES ||
                    d.players > 255)
                    return bad();
                g_districtPlayers.push_back(d);
            }
            continue;
        }
        if (t[0] == "game-listener") {
            if (t.size() != 5 || t[1] != "off" || t[3] != "after" || !Number(t[2], &g_listenerOffMs) ||
                !Number(t[4], &g_listenerOffAfter) || !g_listenerOffMs || !g_listenerOffAfter || g_listenerOffMs > 600000)
                return bad();
            continue;
        }
        if ((t[0] != "greet" && t[0] != "on") || t.size() < 3 || (t[1] != "login" && t[1] != "game"))
            return bad();
        Rule rule{t[1] == "game" ? GAME_CHANNEL : LOGIN_CHANNEL, ~0u, 0, {}, 0};
        if (t.size() >= 5 && t[t.size() - 2] == "connection") {
            if (rule.channel != GAME_CHANNEL || !Number(t.back(), &rule.gameConnection) || rule.gameConnection == 0)
                return bad();
            t.resize(t.size() - 2);
        }
        size_t k = 2;
        if (t[0] == "on" && t.size() >= 4 && t[3] == "close") {
            if (!MessageId(t[2], rule.channel, false, &rule.onId))
                return bad();
            rule.sendId = RULE_CLOSE;
            if (t.size() == 6 && t[4] == "delay") {
                if (!Number(t[5], &rule.delayMs))
                    return bad();
            } else if (t.size() != 4) {
                return bad();
            }
            g_rules.push_back(rule);
            continue;
        }
        if (t[0] == "on") {
            if (t.size() >= 8 && t[3] == "field") {
                // The value is compared as the log writes the field.
                if (!Number(t[4], &rule.matchField) || rule.matchField == ~0u)
                    return bad();
                rule.matchValue = t[5];
                t.erase(t.begin() + 3, t.begin() + 6);
            }
            if (t.size() < 5 || t[3] != "reply" || !MessageId(t[2], rule.channel, false, &rule.onId))
                return bad();
            k = 4;
        } else if (t[1] == "game" && t[2] == "mission") {
            if (t.size() < 5 || !Number(t[3], &rule.helloMission) || rule.helloMission == ~0u)
                return bad();
            k = 4;
        }
        if (!MessageId(t[k++], rule.channel, true, &rule.sendId))
            return bad();
        for (; k < t.size(); ++k) {
            if (t[k] == "delay" && k + 1 < t.size()) {
                if (!Number(t[++k], &rule.delayMs))
                    return bad();
                continue;
            }
            rule.fields.push_back(t[k]);
        }
        const MsgSendRow* row = MsgTableFind(ServerTable(rule.channel), rule.sendId);
        Bytes record;
        std::string error;
        // $game is an address, known once the game listener is.
        std::vector<std::string> fields = rule.fields;
        for (std::string& f : fields)
            if (f == "$game")
                f = "hex:02";
        if (!row || !MsgTestingRecordFromText(*row, fields, &record, &error))
            return bad();
        g_rules.push_back(rule);
    }
    return true;
}

const char kUsage[] = "usage: testsrv --listen ADDR:PORT [--game-listen ADDR[:PORT]] [--ports FILE] [--log FILE] "
                      "[--stop FILE] [--scenario FILE] [--fault NAME[:N]]... [--game-tables login]\n"
                      "faults: refuse[:CODE] split-handshake oversize truncated unknown-type unknown-id garbage "
                      "close-mid silence stall:MS jitter:MS drift bad-agent\n";

// 0 to go on, else the exit code: 2 for a bad argument (said why), 0 after
// the usage for --help.
int ParseArgs(int argc, char** argv, bool* help) {
    static const char* const known[] = {"refuse", "split-handshake", "oversize", "truncated", "unknown-id",
                                        "garbage", "close-mid", "silence", "stall", "jitter", "drift", "bad-agent"};
    auto bad = [](const std::string& why) {
        std::fprintf(stderr, "testsrv: %s\n%s", why.c_str(), kUsage);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (ToolWantsHelp(argv[i])) {
            *help = true;
            return 0;
        }
        if (a != "--listen" && a != "--game-listen" && a != "--ports" && a != "--log" && a != "--stop" &&
            a != "--scenario" && a != "--game-tables" && a != "--fault")
            return bad(ToolUnknown("argument", argv[i]));
        if (i + 1 >= argc)
            return bad("no value for " + a);
        const std::string v = argv[++i];
        if (a == "--listen") g_opt.listen = v;
        else if (a == "--game-listen") g_opt.gameListen = v;
        else if (a == "--ports") g_opt.portsFile = v;
        else if (a == "--log") g_opt.logFile = v;
        else if (a == "--stop") g_opt.stopFile = v;
        else if (a == "--scenario") g_opt.scenario = v;
        else if (a == "--game-tables") {
            if (v != "login")
                return bad("--game-tables takes login, not " + v);
            g_opt.gameSpeaksLogin = true;
        } else {
            size_t colon = v.find(':');
            const std::string name = v.substr(0, colon);
            bool ok = false;
            for (const char* k : known)
                ok = ok || name == k;
            if (!ok)
                return bad("unknown fault " + name);
            uint32_t argument = 5;
            if (colon != std::string::npos && !ToolParseNumber(v.c_str() + colon + 1, 0xFFFFFFFFu, &argument))
                return bad("the fault " + name + " takes a number, not " + v.substr(colon + 1));
            g_opt.faults[name] = argument;
            TestSrvWorldSetFault(name, argument);
        }
    }
    if (g_opt.listen.empty())
        return bad("--listen is needed");
    // The log and the ports file are written from the first moment: naming
    // the scenario (under any name or link) would destroy it before it is read.
    if (!g_opt.scenario.empty()) {
        if (!g_opt.logFile.empty() && ToolSameFile(g_opt.logFile, g_opt.scenario))
            return bad("--log " + g_opt.logFile + " names the scenario, which it would overwrite");
        if (!g_opt.portsFile.empty() && ToolSameFile(g_opt.portsFile, g_opt.scenario))
            return bad("--ports " + g_opt.portsFile + " names the scenario, which it would overwrite");
    }
    return 0;
}

bool ReadSecret() {
    NetKeyValues values;
    std::string error;
    if (!NetKeyFileRead(NetKeysTestingPrivateFile(), &values, &error) || !values.count("kx_server_secret")) {
        std::fprintf(stderr, "testsrv: %s\n", error.c_str());
        return false;
    }
    const Bytes& bigEndian = values["kx_server_secret"];
    g_secret.assign(bigEndian.rbegin(), bigEndian.rend());
    return true;
}

// The listener's socket and its "ADDR:PORT" in bound; -1 when it cannot be.
int Listen(const sockaddr_in& address, const std::string& text, std::string* bound) {
    sockaddr_in addr = address;
    const size_t colon = text.rfind(':');
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0)
        return -1;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *bound = text.substr(0, colon) + ":" + std::to_string(ntohs(addr.sin_port));
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    bool help = false;
    if (int code = ParseArgs(argc, argv, &help))
        return code;
    if (help) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    sockaddr_in address;
    if (const char* why = ToolParseAddress(g_opt.listen, &address)) {
        std::fprintf(stderr, "testsrv: --listen %s: %s\n", g_opt.listen.c_str(), why);
        return 2;
    }
    if (!g_opt.logFile.empty() && !(g_log = std::fopen(g_opt.logFile.c_str(), "w"))) {
        std::fprintf(stderr, "testsrv: %s: the log cannot be written: %s\n", g_opt.logFile.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!ReadSecret())
        return 1;
    Register(LOGIN_CHANNEL, OnMessage);
    Register(GAME_CHANNEL, OnMessage);
    if (!g_opt.scenario.empty() && !ReadScenario(g_opt.scenario))
        return 1;
    std::string bound;
    int listener = Listen(address, g_opt.listen, &bound);
    if (listener < 0) {
        std::fprintf(stderr, "testsrv: cannot listen on %s: %s\n", g_opt.listen.c_str(), std::strerror(errno));
        return 1;
    }
    Log(0, "\"dir\":\"setup\",\"listen\":\"%s\"", bound.c_str());
    int gameListener = -1;
    sockaddr_in gameAddress{};
    std::string gameText;
    if (!g_opt.gameListen.empty()) {
        // At the login listener's port unless a port is given: the client
        // sets its own server port into the game address it is given, and
        // a client whose server port is another's (the file server's) is
        // served on that one.
        const std::string text = g_opt.gameListen.find(':') != std::string::npos
                                     ? g_opt.gameListen
                                     : g_opt.gameListen + ":" + bound.substr(bound.rfind(':') + 1);
        std::string gameBound;
        if (const char* why = ToolParseAddress(text, &gameAddress)) {
            std::fprintf(stderr, "testsrv: --game-listen %s: %s\n", g_opt.gameListen.c_str(), why);
            return 2;
        }
        gameListener = Listen(gameAddress, text, &gameBound);
        if (gameListener < 0) {
            std::fprintf(stderr, "testsrv: cannot listen on %s: %s\n", text.c_str(), std::strerror(errno));
            return 1;
        }
        // The address as the login server's messages carry it: family 2
        // (little-endian), the port left to the client, the IPv4 address.
        char hex[64];
        const uint32_t ip = ntohl(gameAddress.sin_addr.s_addr);
        std::snprintf(hex, sizeof hex, "hex:02000000%02x%02x%02x%02x", ip >> 24, ip >> 16 & 0xFF, ip >> 8 & 0xFF,
                      ip & 0xFF);
        g_gameAddressHex = hex;
        Log(0, "\"dir\":\"setup\",\"game-listen\":\"%s\"", gameBound.c_str());
        bound += "\n" + gameBound;
        gameText = gameBound;
        gameAddress.sin_port = htons(uint16_t(std::stoul(gameBound.substr(gameBound.rfind(':') + 1))));
    }
    if (g_log && (std::fflush(g_log) != 0 || std::ferror(g_log))) {
        std::fprintf(stderr, "testsrv: %s: the log cannot be written\n", g_opt.logFile.c_str());
        return 1;
    }
    if (!g_opt.portsFile.empty()) {
        if (const char* why = ToolWriteWholeFile(g_opt.portsFile, bound + "\n")) {
            std::fprintf(stderr, "testsrv: %s: the ports cannot be written: %s\n", g_opt.portsFile.c_str(), why);
            return 1;
        }
    }

    bool backlog = false;
    int worldWait = 20;
    // game-listener off: whether it has been, and when it listens again.
    bool listenerWasOff = false;
    Clock::time_point listenerBack{};
    while (!g_stop) {
        if (!g_opt.stopFile.empty() && ::access(g_opt.stopFile.c_str(), F_OK) == 0)
            break;
        if (g_listenerOffAfter && !listenerWasOff && gameListener >= 0 && g_gameConnections >= g_listenerOffAfter &&
            std::none_of(g_conns.begin(), g_conns.end(),
                         [](const auto& entry) { return entry.second->gameOrdinal == g_listenerOffAfter; })) {
            ::close(gameListener);
            gameListener = -1;
            listenerWasOff = true;
            listenerBack = Clock::now() + std::chrono::milliseconds(g_listenerOffMs);
            Log(0, "\"dir\":\"setup\",\"game-listen\":\"off\"");
        }
        if (listenerWasOff && gameListener < 0 && Clock::now() >= listenerBack) {
            std::string again;
            gameListener = Listen(gameAddress, gameText, &again);
            Log(0, "\"dir\":\"setup\",\"game-listen\":\"%s\"", gameListener >= 0 ? again.c_str() : "failed");
            if (gameListener < 0)
                listenerBack = Clock::now() + std::chrono::milliseconds(100);
        }
        std::vector<pollfd> fds{{listener, POLLIN, 0}, {gameListener, POLLIN, 0}};
        std::vector<uint32_t> numbers{0, 0};
        int timeout = backlog ? 0 : std::min(20, worldWait);
        for (auto& [number, c] : g_conns) {
            fds.push_back({c->fd, short(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
            numbers.push_back(number);
            if (!c->later.empty())
                timeout = 5;
        }
        ::poll(fds.data(), fds.size(), timeout);
        for (size_t k = 0; k < 2; ++k) {
            if (!(fds[k].revents & POLLIN))
                continue;
            int fd = ::accept(fds[k].fd, nullptr, nullptr);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                auto c = std::make_unique<Conn>();
                c->fd = fd;
                c->number = g_nextConn++;
                c->gameListener = k == 1;
                Log(c->number, "\"dir\":\"accept\"%s", c->gameListener ? ",\"listener\":\"game\"" : "");
                g_conns[c->number] = std::move(c);
            }
        }
        for (size_t k = 2; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Conn* c = g_conns[numbers[k]].get();
            if (!OnReadable(c))
                g_conns.erase(numbers[k]);
        }
        backlog = SendDueReplies();
        worldWait = TestSrvWorldRun();
        for (auto it = g_conns.begin(); it != g_conns.end();) {
            Conn* c = it->second.get();
            if (c->overflow || !Flush(c)) {
                Close(c, c->overflow ? "the client does not read" : "send failed");
                it = g_conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [number, c] : g_conns)
        Close(c.get(), "stop");
    g_conns.clear();
    Log(0, "\"dir\":\"stop\"");
    return 0;
}
