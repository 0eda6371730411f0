// netclient's cinematic and gadget commands:
//   cinematic   whether a cinematic runs, how many started and ended (as
//               the client told the windows), its skip votes, the texts
//               shown, the frames it played and the camera's last eye and
//               look-at points
//   gadgets     the gadget table (id, model file, class word, scale, name),
//               the gadget agents (name, flags) and what the gadget client
//               asked of the views and props (without the UI: one line per
//               call)
#include "netclient_feature.h"

#include "netclient_json.h"

#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/world/cineworld.h"
#include "game/gadget/gadgetcli.h"
#include "net/cli/gcgame.h"

#include <cmath>
#include <cstdio>

namespace {

struct CinematicSeen {
    uint32_t started = 0, ended = 0, frames = 0, texts = 0;
    uint32_t voted = 0, total = 0;
    float eye[3] = {0, 0, 0}, lookAt[3] = {0, 0, 0};
};
CinematicSeen s_cinematic;
bool s_ui = false;   // the game camera plays the cinematic
std::vector<std::string> s_gadgetCalls;

std::string N(uint32_t v) { return std::to_string(v); }

void GadgetCall(const std::string& line) {
    // A server that keeps a gadget busy must not grow the list without end.
    if (s_gadgetCalls.size() < 1000)
        s_gadgetCalls.push_back(line);
}

// The gadget client's calls without views or a map: counted for "gadgets".
const GadgetCliServices s_quietGadgets = {
    [](AgentId a, uint32_t g) { GadgetCall("create " + N(a) + " " + N(g)); },
    [](AgentId a) { GadgetCall("destroy " + N(a)); },
    [](AgentId a, uint32_t f) { GadgetCall("activate " + N(a) + " " + N(f)); },
    [](AgentId a, uint32_t f) { GadgetCall("deactivate " + N(a) + " " + N(f)); },
    [](AgentId a) { GadgetCall("launch " + N(a)); },
    [](AgentId a, bool on) { GadgetCall("disabled " + N(a) + " " + N(on)); },
    [](AgentId a, uint32_t c) { GadgetCall("team colour " + N(a) + " " + N(c)); },
    [](AgentId a, uint32_t t) { GadgetCall("team party " + N(a) + " " + N(t)); },
    [](uint32_t p, uint32_t anim, uint32_t f) { GadgetCall("prop sequence " + N(p) + " " + N(anim) + " " + N(f)); },
    [](uint32_t p, uint32_t v) { GadgetCall("prop variant " + N(p) + " " + N(v)); },
    [](uint32_t p, const PropsColor&) { GadgetCall("prop colour " + N(p)); },
    [](uint32_t p, uint32_t key, PropsCallback) { GadgetCall("prop callback " + N(p) + " " + N(key)); },
    [](uint32_t p, uint32_t layer, uint32_t on) { GadgetCall("pathing " + N(p) + " " + N(layer) + " " + N(on)); },
    [](uint32_t p, uint32_t state) { GadgetCall("sight " + N(p) + " " + N(state)); },
    [](uint32_t a, const char16_t*, uint32_t, uint32_t) { GadgetCall("dialogue " + N(a)); },
    [](HGrTexture, const uint32_t*, uint32_t team) { GadgetCall("tabard " + N(team)); },
    [](HGrTexture, const float*) { GadgetCall("adjust"); },
};

std::string Point(const float p[3]) {
    char text[96];
    std::snprintf(text, sizeof text, "[%.1f,%.1f,%.1f]", double(p[0]), double(p[1]), double(p[2]));
    return text;
}

std::string PrintCinematic() {
    const CinematicSeen& c = s_cinematic;
    return "\"running\":" + std::string(CinematicCliIsRunning() ? "true" : "false") + ",\"started\":" + N(c.started) +
           ",\"ended\":" + N(c.ended) + ",\"votes\":[" + N(c.voted) + "," + N(c.total) + "],\"texts\":" + N(c.texts) +
           ",\"frames\":" + N(c.frames) + ",\"eye\":" + Point(c.eye) + ",\"lookAt\":" + Point(c.lookAt);
}

std::string PrintGadgets() {
    std::string table;
    for (uint32_t id = 0; id < GadgetCliGetCount(); ++id) {
        const GadgetCliData* data = GadgetCliGetData(id);
        if (!data || (!data->fileId && !data->classWord && !data->name))
            continue;
        table += std::string(table.empty() ? "" : ",") + "{\"id\":" + N(id) + ",\"file\":" + N(data->fileId) +
                 ",\"class\":" + N(data->classWord) + ",\"scale\":" + N(data->scale) + ",\"name\":\"" +
                 NetJson(data->name ? std::u16string_view(data->name) : std::u16string_view()) + "\"}";
    }
    // The gadget agents: their own names (else their gadget's) and flags.
    std::string agents;
    const TArray<CAgent*>& server = AgentGetContext()->world[WORLD_SYNC].agentArray;
    for (AgentId id = 0; id < server.Count(); ++id) {
        if (!server[id] || server[id]->Def() != ZV_AGENTDEF_GADGET)
            continue;
        const char16_t* name = GadgetCliGetName(id);
        agents += std::string(agents.empty() ? "" : ",") + "{\"agent\":" + N(id) + ",\"name\":\"" +
                  NetJson(name ? std::u16string_view(name) : std::u16string_view()) + "\",\"flags\":" +
                  N(GadgetCliGetFlags(id)) + "}";
    }
    std::string calls;
    for (const std::string& call : s_gadgetCalls)
        calls += std::string(calls.empty() ? "" : ",") + "\"" + call + "\"";
    return "\"gadgets\":[" + table + "],\"agents\":[" + agents + "],\"calls\":[" + calls + "]";
}

}  // namespace

void NetFeatureRegister(bool ui) {
    GcGameAddModule({CinematicMsgRegister, CinematicCliSetMsgConn});
    GcGameAddModule({GadgetMsgRegister, nullptr});
    GadgetCliRegister();
    CinematicCliRegister();
    if (ui)
        CinematicCliSetServices(&CinematicWorldServices());
    else
        GadgetCliSetServices(&s_quietGadgets);
}

void NetFeatureStart(bool ui) {
    s_ui = ui;
    GadgetCliRegisterAgentDefs();
}

void NetFeatureFrame(float seconds) {
    // With the UI the game camera plays it.
    if (s_ui || !CinematicCliIsRunning())
        return;
    float eye[3] = {0, 0, 0}, lookAt[3] = {0, 0, 0}, fov = 0;
    uint32_t flags = 0;
    CinematicCliUpdate(seconds, eye, lookAt, &fov, &flags);
    ++s_cinematic.frames;
    if (std::isfinite(eye[0]) && std::isfinite(lookAt[0])) {
        std::copy(eye, eye + 3, s_cinematic.eye);
        std::copy(lookAt, lookAt + 3, s_cinematic.lookAt);
    }
}

void NetFeatureShown(uint32_t msgId, const void* msg) {
    switch (msgId) {
    case UI_MSG_CINEMATIC_START: ++s_cinematic.started; break;
    case UI_MSG_CINEMATIC_END: ++s_cinematic.ended; break;
    case UI_MSG_CINEMATIC_TEXT:
    case UI_MSG_CINEMATIC_TITLE: ++s_cinematic.texts; break;
    case UI_MSG_CINEMATIC_SKIP_VOTES:
        if (msg) {
            const auto* votes = static_cast<const UiMsgCinematicSkipVotes*>(msg);
            s_cinematic.voted = votes->voted;
            s_cinematic.total = votes->total;
        }
        break;
    default: break;
    }
}

bool NetFeatureIsCommand(const std::string& name) { return name == "cinematic" || name == "gadgets"; }

std::string NetFeatureCommand(const std::vector<std::string>& command) {
    return command[0] == "cinematic" ? PrintCinematic() : PrintGadgets();
}
