// The cinematic client's context, its messages, and starting and ending a
// cinematic.
#include "game/cinematic/cinematiccli.h"

#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "game/cinematic/cinematic_internal.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematicmsgs.h"
#include "game/comm/commcli.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcheck.h"

#include <algorithm>

namespace {

// Collects a cinematic script from the server, runs it and puts the game back afterwards. Chunks
// gather in the context's byte buffer until an empty one makes BuildScript parse them; the start
// message then calls StartScript, while the begin message builds and starts in one step.
// CinematicCliUpdate hands each frame to CinePlayUpdate and calls EndScript once that returns
// true. A context holds at most one script, so a new chunk or begin message ends the old one
// first. The connection and the fake are process-wide; script, bytes and agent belong to the
// property context.
constexpr uint32_t CINEMATIC_MSG_CHANNEL = 0;

const CinematicCliFake* s_fake = nullptr;
MsgConn* s_conn = nullptr;
CinematicMsgSendFunc s_connSend = nullptr;

// ---- The cinematic agent (definition 5) ----

void AgentNotify(const AgentNotification& n) {
    if (n.code != NOTIFY_REMOVE)
        return;
    // Compares the ids so that the removal of an older agent keeps a newer one: after the factory
    // made 7 and then 9, removing 7 leaves 9.
    CinematicCliContext* context = CinematicContext();
    if (context && context->agent == n.targetAgent)
        context->agent = 0;
}

void AgentFactory(AgentId agent, uint32_t, uint32_t serverData, AgentNotifyFunc* func, void** object, float*,
                  uint32_t*) {
    // Server data never reaches a client's factory.
    ASSERT_MSG(!serverData, "!serverData");
    *func = AgentNotify;
    *object = nullptr;
    if (CinematicCliContext* context = CinematicContext())
        context->agent = agent;
}

void* ContextCreate() {
    // The definition is registered only if the agent slot is already filled, so that slot has to
    // be created before this one.
    if (PropContextGetSlot(PROP_SLOT_AGENT))
        CineServices().agentRegisterDef(ZV_AGENTDEF_CINEMATIC, AgentFactory);
    return new CinematicCliContext;
}

// Needs an existing script. The context's pointer is cleared before the release, so whatever the
// release calls already finds no cinematic running.
void DeleteScript(CinematicCliContext* context) {
    CinematicScript* script = context->script;
    context->script = nullptr;
    CinePlayRelease(script);
    delete script;
}

// Ends a running script: its playback stops, the map, the views and the
// downloads leave the cinematic mode; the windows hear of it unless quiet.
void EndScript(CinematicCliContext* context, bool quiet) {
    if (!context->script)
        return;
    const CinematicCliServices& services = CineServices();
    CinematicScript* script = context->script;
    // savedVolumes is filled by StartScript; the flag limits the restore to scripts marked as
    // having changed the volumes.
    if (script->flags & CINE_FLAG_VOLUMES) {
        for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
            services.soundSetVolume(type, script->savedVolumes[type]);
    }
    services.mapResumeStreaming();
    services.viewsCinematicEnd();
    // The script is gone before the end message goes out, so a window that asks
    // CinematicCliIsRunning while handling it gets false.
    DeleteScript(context);
    if (!quiet)
        CineBroadcast(UI_MSG_CINEMATIC_END, nullptr);
    services.downloadSetSuspended(false);
}

void ContextDestroy(void* value) {
    auto* context = static_cast<CinematicCliContext*>(value);
    // The context owns its script. This path releases it without EndScript, so no window message
    // is sent while the context is torn down.
    if (context->script)
        DeleteScript(context);
    delete context;
}

// A script that runs when a new one comes is skipped and ended.
void EndRunning(CinematicCliContext* context) {
    if (!context->script)
        return;
    LogMsg(LOG_SEVERITY_INFO, "Cinematic already running (map #%d)", int(CineServices().mapGetId()));
    // The skip comes first, while the script still exists. The end is not quiet, so windows hear
    // the old cinematic end before the new one starts.
    CinePlaySkip(context->script);
    EndScript(context, false);
}

// Returns a new script the caller must store in the context. A failed parse is only logged: the
// script is still returned with whatever was read, so later messages find one.
CinematicScript* BuildScript(CinematicCliContext* context) {
    auto* script = new CinematicScript;
    const bool ok = CinematicScriptParse(context->bytes.data(), uint32_t(context->bytes.size()),
                                         CineServices().mapGroundHeight, &script->data);
    if (!ok)
        LogMsg(LOG_SEVERITY_ERROR, "Invalid cinematic script received");
    context->bytes.clear();
    // clear alone would keep the capacity, which can be as large as the biggest script, for the
    // life of the context.
    context->bytes.shrink_to_fit();
    context->bytesRefused = false;
    CineServices().soundRegisterCallback(CinePlaySoundCallback, CINE_SOUND_CALLBACK_KEY);
    CineServices().soundSetValue(CINE_SOUND_VALUE_KEY, 1);
    return script;
}

void StartScript(CinematicScript* script, uint32_t startValue) {
    const CinematicCliServices& services = CineServices();
    script->flags |= CINE_FLAG_STARTED;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        // Read before the script can change any volume, because EndScript writes these values
        // back.
        script->savedVolumes[type] = services.soundGetVolume(type);
        services.soundSetTypeScale(type, 1.0f, 0);
    }
    // The camera state is taken before the views switch over and before the windows hear of the
    // start.
    CinePlayTakeCamera(script);
    services.mapPauseStreaming();
    services.viewsCinematicBegin();
    uint32_t value = startValue;
    CineBroadcast(UI_MSG_CINEMATIC_START, &value);
    services.downloadSetSuspended(true);
}

template <class TRecord>
const TRecord& As(const void* record) {
    return *static_cast<const TRecord*>(record);
}

// Declares the context variable and leaves the handler with 1 when there is none, so the message
// is dropped. It expands to several statements, so it cannot be the body of an if without braces.
#define CINEMATIC_CONTEXT(context)              \
    CinematicCliContext* context = CinematicContext(); \
    if (!context)                               \
        return 1

int OnSkip(const void*, void*) {
    CINEMATIC_CONTEXT(context);
    // A skip without a script is ignored rather than checked, as the cinematic may already have
    // ended on this side.
    if (context->script)
        CinePlaySkip(context->script);
    return 1;
}

int OnSkipVotes(const void* record, void*) {
    const auto& msg = As<CinematicRecvSkipVotes>(record);
    CINEMATIC_CONTEXT(context);
    // Votes count only after the start, when the windows have been told of the cinematic. Two
    // votes of five go out as {2, 5}.
    if (context->script && (context->script->flags & CINE_FLAG_STARTED)) {
        uint32_t votes[] = {msg.voted, msg.total};
        CineBroadcast(UI_MSG_CINEMATIC_SKIP_VOTES, votes);
    }
    return 1;
}

int OnPlayGroup(const void* record, void*) {
    const auto& msg = As<CinematicRecvPlayGroup>(record);
    CINEMATIC_CONTEXT(context);
    // The code below relies on a failed check leaving the handler, since it uses the script
    // without testing it again.
    SERVER_CHECK(msg.id, context->script);
    CinePlayGroup(context->script, msg.group);
    return 1;
}

int OnBegin(const void* record, void*) {
    const auto& msg = As<CinematicRecvBegin>(record);
    CINEMATIC_CONTEXT(context);
    EndRunning(context);
    // Chunks collected so far are dropped, so this script is built from no bytes and takes its
    // characters and groups from later messages.
    context->bytes.clear();
    context->script = BuildScript(context);
    StartScript(context->script, 0);
    // Sent after the start message, so a window that sets itself up on the start does not lose it.
    if (msg.noSkip)
        CineBroadcast(UI_MSG_CINEMATIC_NO_SKIP, nullptr);
    return 1;
}

int OnBind(const void* record, void*) {
    const auto& msg = As<CinematicRecvBind>(record);
    CINEMATIC_CONTEXT(context);
    SERVER_CHECK(msg.id, context->script);
    CineScriptData& data = context->script->data;
    // The limit covers the characters of the script's own data too. With 256 present, a known
    // token can still be bound to another agent, but a new one is refused.
    SERVER_CHECK(msg.id, data.characters.count(msg.token) || data.characters.size() < CINE_MAX_CHARACTERS);
    uint32_t name = 0;
    // The name is added before the map is changed, so a refused name leaves the character as it
    // was.
    SERVER_CHECK(msg.id, CinematicScriptAddString(&data, msg.name, &name));
    data.characters[msg.token] = {msg.agent, name};
    std::vector<uint32_t>& bound = context->script->boundTokens;
    // Each token is listed once, however often it is bound again.
    if (std::find(bound.begin(), bound.end(), msg.token) == bound.end())
        bound.push_back(msg.token);
    return 1;
}

int OnStart(const void* record, void*) {
    CINEMATIC_CONTEXT(context);
    SERVER_CHECK(MsgRecordId(record), context->script);
    // A second start would save volumes the running script may have changed, and the originals
    // would be lost. A script from the begin message is already started, so it is refused here
    // too.
    SERVER_CHECK(MsgRecordId(record), !(context->script->flags & CINE_FLAG_STARTED));
    StartScript(context->script, 1);
    return 1;
}

int OnChunk(const void* record, void*) {
    const auto& msg = As<CinematicRecvChunk>(record);
    CINEMATIC_CONTEXT(context);
    EndRunning(context);
    if (msg.bytesCount) {
        SERVER_CHECK(msg.id, !context->bytesRefused);
        // A total of exactly CINE_SCRIPT_MAX_BYTES is accepted, one byte more is not. A chunk is
        // added whole or not at all.
        if (context->bytes.size() + msg.bytesCount > CINE_SCRIPT_MAX_BYTES) {
            // The rest of this script is refused; what came stays and is read
            // as far as it goes.
            context->bytesRefused = true;
            // Always fails at this point. The flag is set first because the check leaves the
            // handler, and later chunks are then refused until the empty one.
            SERVER_CHECK(msg.id, context->bytes.size() + msg.bytesCount <= CINE_SCRIPT_MAX_BYTES);
        }
        context->bytes.insert(context->bytes.end(), msg.bytes, msg.bytes + msg.bytesCount);
        return 1;
    }
    context->script = BuildScript(context);
    return 1;
}

int OnEnd(const void* record, void*) {
    CINEMATIC_CONTEXT(context);
    SERVER_CHECK(MsgRecordId(record), context->script);
    // Only marks the script; EndScript runs from CinematicCliUpdate when CinePlayUpdate reports
    // the end.
    context->script->flags |= CINE_FLAG_ENDING;
    return 1;
}

}  // namespace

MsgHandler CinematicMsgHandler(uint32_t id) {
    switch (id) {
    case CINEMATIC_SMSG_SKIP: return OnSkip;
    case CINEMATIC_SMSG_SKIP_VOTES: return OnSkipVotes;
    case CINEMATIC_SMSG_PLAY_GROUP: return OnPlayGroup;
    case CINEMATIC_SMSG_BEGIN: return OnBegin;
    case CINEMATIC_SMSG_BIND: return OnBind;
    case CINEMATIC_SMSG_START: return OnStart;
    case CINEMATIC_SMSG_CHUNK: return OnChunk;
    case CINEMATIC_SMSG_END: return OnEnd;
    default: return nullptr;
    }
}

CinematicCliContext* CinematicContext() {
    return static_cast<CinematicCliContext*>(PropContextGetSlot(PROP_SLOT_CINEMATIC));
}

void CineBroadcast(uint32_t msgId, void* record) { CommCliBroadcast(msgId, record); }

void CinematicCliRegister() {
    PropRegisterSlotCreate(PROP_SLOT_CINEMATIC, ContextCreate);
    PropRegisterSlotDestroy(PROP_SLOT_CINEMATIC, ContextDestroy);
}

void CinematicMsgRegister() {
    MsgChannelRegisterModule(CINEMATIC_MSG_CHANNEL, CinematicMsgSendTable(), CinematicMsgRecvTable(),
                             CinematicMsgHandler);
}

void CinematicCliSetMsgConn(MsgConn* conn, CinematicMsgSendFunc send) {
    // Without a send function the connection is dropped too, so the pair is never half set.
    s_conn = send ? conn : nullptr;
    s_connSend = send;
}

// True from the closing chunk on, even before the start message.
bool CinematicCliIsRunning() {
    const CinematicCliContext* context = CinematicContext();
    return context && context->script;
}

void CinematicCliUpdate(float elapsed, float eye[3], float lookAt[3], float* fov, uint32_t* flags) {
    *flags = 0;
    CinematicCliContext* context = CinematicContext();
    if (!context || !context->script) {
        // The camera asks only while a cinematic runs; one that ended
        // since is over for it too.
        *flags = CINEMATIC_UPDATE_ENDED;
        return;
    }
    if (CinePlayUpdate(context->script, elapsed, eye, lookAt, fov, flags)) {
        *flags |= CINEMATIC_UPDATE_ENDED;
        EndScript(context, false);
    }
}

void CinematicCliRequestSkip() {
    // Nothing changes locally: the script plays on until the server's skip message arrives.
    if (!CinematicCliIsRunning() || !s_conn || !s_connSend)
        return;
    CinematicSendSkip record{};
    record.id = CINEMATIC_CMSG_SKIP;
    s_connSend(s_conn, sizeof record, &record);
}

void CinematicCliGameDisconnected() {
    CinematicCliContext* context = CinematicContext();
    if (!context)
        return;
    EndScript(context, true);
    // Cleared even without a script, so a half-received one cannot be joined to chunks of the next
    // connection.
    context->bytes.clear();
    context->bytesRefused = false;
    context->agent = 0;
}

void CinematicCliOnGameLeft() {
    // A fake replaces the disconnect entirely; one with a null member falls through to the real
    // one.
    if (s_fake && s_fake->onGameLeft) {
        s_fake->onGameLeft();
        return;
    }
    CinematicCliGameDisconnected();
}

uint32_t CinematicCliGetAgent() {
    const CinematicCliContext* context = CinematicContext();
    return context ? context->agent : 0;
}

// Keeps the pointer, not a copy, so the fake must live until it is replaced or removed with null.
void CinematicCliSetFake(const CinematicCliFake* fake) { s_fake = fake; }

