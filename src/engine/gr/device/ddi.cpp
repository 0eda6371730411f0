/*
 * Answers two questions about the command protocol: which queue and log name a command type has,
 * from a table built at compile time, and which function runs a block of packets, from a run-time
 * list of named back ends. Back ends add themselves to the list, a program may select one, and
 * GrDdiProcess turns an interface id into a call to the matching entry.
 */
#include "engine/gr/device/ddi.h"

#include "core/error/error.h"

#include <array>

namespace {

struct CommandInfo {
    const char* name;
    uint32_t queue;
};

// Indexed by type; null names the types outside the protocol.
constexpr std::array<CommandInfo, DDI_CMDS> MakeCommands() {
    std::array<CommandInfo, DDI_CMDS> table{};
    // Types without a record keep these values: 31 is in range but not listed, so its queue is
    // GR_QUEUES and its name prints as "?".
    for (CommandInfo& info : table)
        info = {nullptr, GR_QUEUES};
    // A number out of range or listed twice stops the compilation here.
#define DDI_ROW(Record, label)                                 \
    if (Record::TYPE >= DDI_CMDS || table[Record::TYPE].name) \
        throw "command listed twice";                          \
    table[Record::TYPE] = {label, Record::QUEUE};
    DDI_COMMANDS(DDI_ROW)
#undef DDI_ROW
    return table;
}

// Being constexpr forces the table to be built by the compiler, which turns a throw in
// MakeCommands into a build error.
constexpr std::array<CommandInfo, DDI_CMDS> COMMANDS = MakeCommands();

}  // namespace

uint32_t DdiCommandQueue(uint32_t type) { return type < DDI_CMDS ? COMMANDS[type].queue : GR_QUEUES; }

const char* DdiCommandName(uint32_t type) {
    return type < DDI_CMDS && COMMANDS[type].name ? COMMANDS[type].name : "?";
}

uint32_t DdiStubProcess(uint32_t, uint32_t, const void*) { return DDI_RESULT_UNSUPPORTED; }

namespace {

struct BackEnd {
    // Only the pointer is kept, so the string must outlive the registry.
    const char* name;
    DdiProcessProc proc;
};

// Filled by static initialisers, so it is made on first use; read only once
// the program runs.
struct BackEnds {
    // The stub takes one of the eight places, leaving seven.
    BackEnd entries[DDI_BACK_ENDS_MAX] = {{"stub", DdiStubProcess}};
    uint32_t count = 1;
    DdiProcessProc selected = nullptr;
};

BackEnds& Registry() {
    static BackEnds s_backEnds;
    return s_backEnds;
}

BackEnd* Find(const char* name) {
    BackEnds& r = Registry();
    for (uint32_t i = 0; i < r.count; ++i)
        if (!std::strcmp(r.entries[i].name, name))
            return &r.entries[i];
    return nullptr;
}

}  // namespace

void DdiRegisterBackEnd(const char* name, DdiProcessProc proc) {
    ASSERT(name && proc);
    if (BackEnd* known = Find(name)) {
        // Replaces the entry in place; a selection made earlier keeps the function it already
        // holds.
        known->proc = proc;
        return;
    }
    BackEnds& r = Registry();
    ASSERT(r.count < DDI_BACK_ENDS_MAX);
    r.entries[r.count++] = {name, proc};
}

DdiProcessProc DdiFindBackEnd(const char* name) {
    const BackEnd* known = Find(name);
    return known ? known->proc : nullptr;
}

bool DdiSelectBackEnd(const char* name) {
    // Tested first because the lookup compares with strcmp, which cannot take null.
    if (!name) {
        Registry().selected = nullptr;
        return true;
    }
    DdiProcessProc proc = DdiFindBackEnd(name);
    if (!proc)
        return false;
    Registry().selected = proc;
    return true;
}

uint32_t GrDdiProcess(uint32_t interfaceId, uint32_t context, uint32_t bytes, const void* packets) {
    switch (interfaceId) {
    case GR_INTERFACE_DX9: {
        // The default is looked up on each call and not stored, so selected stays null until a
        // program chooses.
        DdiProcessProc proc = Registry().selected;
        if (!proc)
            proc = DdiFindBackEnd("record");
        if (!proc)
            proc = DdiFindBackEnd("dx9");
        if (!proc) {
            ASSERT(proc);
            return DDI_RESULT_FAILED;
        }
        return proc(context, bytes, packets);
    }
    case GR_INTERFACE_STUB:
        return DdiStubProcess(context, bytes, packets);
    default:
        ASSERT_NO_DEFAULT(interfaceId);
    }
}
