// The dependency table is rebuilt whole from each accepted list and then only
// read, so it is laid out for the expansion: nodes in list order in one
// array, every dependency already resolved to a node index in one shared
// array, and an open-addressed index from base id to node. Resolving and the
// cycle check happen once at parse time, which is what lets the expansion
// run without lookups or guards on its inner path.
#include "net/filecli/fcdep.h"

#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/mem/lock.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Turns a dependency list into a table and expands requested base ids into file and base id pairs,
// dependencies first. A list passes through ReadRecords, BuildIndex and CheckCycles in a private
// table, and only a list that passes them all is swapped in under the lock, so a refused one
// leaves the current table in force. FcDepExpand works in an FcDepState that the caller keeps
// between calls; the serial, raised at every swap, tells it that its marks belong to an older
// table. FcDepParsePairs makes the same checks without touching the shared table.
constexpr uint32_t NO_NODE = 0xFFFFFFFFu;

struct FcDepNode {
    uint32_t baseId;
    uint32_t fileId;
    uint32_t depCount;
    uint32_t depFirst;   // index of the first dependency in the shared array
};

struct FcDepTable {
    TArray<FcDepNode> nodes;
    TArray<uint32_t> deps;    // node indices once resolved
    TArray<uint32_t> slots;   // node index + 1, 0 for an empty slot
    uint32_t shift = 32;

    // Multiplicative hash that keeps the top bits: with 16 slots shift is 28, so base id 1 gives
    // 0x9E3779B1 >> 28 = 9. The initial shift of 32 must not be used here, as shifting a 32-bit
    // value by 32 is undefined; Find returns early while there are no slots.
    uint32_t Slot(uint32_t baseId) const { return uint32_t(baseId * 0x9E3779B1u) >> shift; }

    uint32_t Find(uint32_t baseId) const {
        if (!slots.Count())
            return NO_NODE;
        const uint32_t mask = slots.Count() - 1;
        const uint32_t* s = slots.Ptr();
        // Linear probing that wraps at the end. It stops because BuildIndex leaves at least half
        // of the slots empty.
        for (uint32_t i = Slot(baseId);; i = (i + 1) & mask) {
            uint32_t entry = s[i];
            if (!entry)
                return NO_NODE;
            if (nodes.Ptr()[entry - 1].baseId == baseId)
                return entry - 1;
        }
    }

    void Swap(FcDepTable& other) {
        std::swap(shift, other.shift);
        SwapArrays(nodes, other.nodes);
        SwapArrays(deps, other.deps);
        SwapArrays(slots, other.slots);
    }

    template <class T>
    static void SwapArrays(TArray<T>& a, TArray<T>& b) {
        // TArray has no swap of its own; move the contents through a temporary.
        TArray<T> t;
        Move(t, a);
        Move(a, b);
        Move(b, t);
    }
    template <class T>
    static void Move(TArray<T>& to, TArray<T>& from) {
        // The elements are copied as raw bytes, so this suits only trivially copyable types.
        to.SetAlloc(from.Count(), from.Count());
        if (from.Count())
            memcpy(to.Ptr(), from.Ptr(), from.Bytes());
        from.Free();
    }
};

struct DepGlobals {
    Lock lock;
    FcDepTable table;
    uint32_t serial = 0;   // changes with every new table
    DepGlobals() { LockInit(&lock); }
};

DepGlobals& Deps() {
    // Created on first use and never deleted, so the lock and the table stay usable while static
    // objects are destroyed at exit.
    static DepGlobals* s_deps = new DepGlobals;
    return *s_deps;
}

class DepLock {
public:
    DepLock() { LockEnter(&Deps().lock); }
    ~DepLock() { LockLeave(&Deps().lock); }
    DepLock(const DepLock&) = delete;
    DepLock& operator=(const DepLock&) = delete;
};

inline uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The records, with dependency base ids still unresolved.
uint32_t ReadRecords(uint32_t bytes, const uint8_t* data, FcDepTable* table) {
    if (bytes < 4 || !data)
        return FCDEP_ERROR_SHORT;
    if (ReadWord(data) != 0)
        return FCDEP_ERROR_FORMAT;
    table->deps.SetCountAlloc((bytes - 4) / 4, 0);
    uint32_t pos = 4;
    // The words 0, 7, 5, 9, 0 give one node with file id 7, base id 5 and the dependency 9. The
    // leading zero word alone is a valid, empty list. pos never passes bytes, so the unsigned
    // subtractions below cannot wrap.
    while (pos < bytes) {
        if (bytes - pos < 8)
            return FCDEP_ERROR_SHORT;
        FcDepNode node;
        node.fileId = ReadWord(data + pos);
        node.baseId = ReadWord(data + pos + 4);
        if (!node.fileId)
            return FCDEP_ERROR_FILE_ID;
        if (!node.baseId)
            return FCDEP_ERROR_BASE_ID;
        // Dependency ids are not tested for this bit here; one that carries it can match no record
        // and is refused in BuildIndex.
        if ((node.fileId | node.baseId) & FCDEP_OLD_VERSION_BIT)
            return FCDEP_ERROR_HIGH_BIT;
        pos += 8;
        node.depFirst = table->deps.Count();
        for (;;) {
            if (bytes - pos < 4)
                return FCDEP_ERROR_UNTERMINATED;
            uint32_t dep = ReadWord(data + pos);
            pos += 4;
            if (!dep)
                break;
            table->deps.Add(dep);
        }
        node.depCount = table->deps.Count() - node.depFirst;
        table->nodes.Add(node);
    }
    table->deps.SetAlloc(table->deps.Count(), table->deps.Count());
    return 0;
}

uint32_t BuildIndex(FcDepTable* table) {
    uint32_t bits = 3;
    // Picks a power of two at least twice the node count, so that the mask works and probes end: 5
    // nodes need 10 slots and get 16 (bits 4, shift 28). An empty list still gets 8.
    while ((1u << bits) < table->nodes.Count() * 2u)
        ++bits;
    table->shift = 32 - bits;
    table->slots.SetAlloc(1u << bits, 1u << bits);
    memset(table->slots.Ptr(), 0, table->slots.Bytes());
    const uint32_t mask = table->slots.Count() - 1;
    for (uint32_t n = 0; n < table->nodes.Count(); ++n) {
        const uint32_t baseId = table->nodes[n].baseId;
        uint32_t i = table->Slot(baseId);
        for (; table->slots[i]; i = (i + 1) & mask) {
            if (table->nodes[table->slots[i] - 1].baseId == baseId) {
                LogMsg(LOG_SEVERITY_WARNING, "FcDep2: base id %#x listed twice", baseId);
                return FCDEP_ERROR_DUPLICATE;
            }
        }
        table->slots[i] = n + 1;
    }
    // Runs only after every node is in the index, so a record may depend on one that comes later
    // in the list.
    for (uint32_t n = 0; n < table->nodes.Count(); ++n) {
        const FcDepNode& node = table->nodes[n];
        for (uint32_t d = 0; d < node.depCount; ++d) {
            uint32_t& dep = table->deps[node.depFirst + d];
            uint32_t found = table->Find(dep);
            if (found == NO_NODE) {
                LogMsg(LOG_SEVERITY_WARNING, "FcDep (%#x, %#x:%#x): no record for the dependency", dep, node.fileId,
                       node.baseId);
                return FCDEP_ERROR_MISSING;
            }
            // Overwrites the base id with the node index. The dependency ranges of the nodes do
            // not overlap, so each entry is resolved exactly once.
            dep = found;
        }
    }
    return 0;
}

// Depth-first walk over every node with the three colours: meeting a node
// that is still open on the path is a cycle.
uint32_t CheckCycles(const FcDepTable& table) {
    enum : uint8_t { WHITE, GREY, BLACK };
    const uint32_t count = table.nodes.Count();
    TArray<uint8_t> colour;
    colour.SetAlloc(count, count);
    if (count)
        memset(colour.Ptr(), WHITE, count);
    struct Frame {
        uint32_t node;
        uint32_t next;   // the next dependency to visit
    };
    TArray<Frame> path;
    for (uint32_t root = 0; root < count; ++root) {
        if (colour[root] != WHITE)
            continue;
        colour[root] = GREY;
        path.Add({root, 0});
        while (path.Count()) {
            Frame& top = path.Top();
            const FcDepNode& node = table.nodes[top.node];
            if (top.next == node.depCount) {
                // Everything below this node has been checked, so later paths that reach it need
                // not walk it again.
                colour[top.node] = BLACK;
                path.SetCount(path.Count() - 1);
                continue;
            }
            // next is advanced before path.Add, which may move the array and leave top dangling.
            uint32_t dep = table.deps[node.depFirst + top.next++];
            if (colour[dep] == GREY) {
                LogMsg(LOG_SEVERITY_WARNING, "FcDep2: %#x depends on itself through %#x", table.nodes[dep].baseId, node.baseId);
                return FCDEP_ERROR_CYCLE;
            }
            if (colour[dep] == WHITE) {
                colour[dep] = GREY;
                path.Add({dep, 0});
            }
        }
    }
    return 0;
}

uint32_t BuildTable(uint32_t bytes, const void* data, FcDepTable* table) {
    uint32_t error = ReadRecords(bytes, static_cast<const uint8_t*>(data), table);
    if (!error)
        error = BuildIndex(table);
    if (!error)
        error = CheckCycles(*table);
    return error;
}

}  // namespace

// Working memory for FcDepExpand, kept so that its arrays can be reused. The lock covers the
// shared table but not this state, so two threads must not expand with the same one at once.
struct FcDepState {
    TArray<uint32_t> stack;   // node index << 1, bit 0: dependencies already on their way
    TArray<uint32_t> stamp;   // per node: the pass that output it
    TArray<uint32_t> out;     // node indices in output order
    uint32_t pass = 0;
    uint32_t serial = 0;      // the table the stamps belong to
};

uint32_t FcDepParse(uint32_t bytes, const void* data) {
    FcDepTable table;
    uint32_t error = BuildTable(bytes, data, &table);
    if (error) {
        LogMsg(LOG_SEVERITY_WARNING, "FcDep2: dependency list refused (%u)", error);
        return error;
    }
    DepLock hold;
    Deps().table.Swap(table);
    // Makes each FcDepState drop its stamps at its next expansion, even if the new table has the
    // same node count.
    ++Deps().serial;
    return 0;
}

void FcDepExpand(FcDepPairs* pairs, FcDepState** statePtr, bool noDepends) {
    ASSERT(pairs && statePtr);
    if (!*statePtr)
        *statePtr = new (MEM_ALLOC(sizeof(FcDepState))) FcDepState;
    FcDepState& state = **statePtr;

    DepLock hold;
    const FcDepTable& table = Deps().table;
    const uint32_t count = table.nodes.Count();
    // Raising pass makes all old stamps stale without clearing them. They are cleared only for
    // another table or when pass wraps to 0, where old stamps could match again. The increment
    // comes last in the condition, so it is skipped when a reset is due anyway.
    if (state.serial != Deps().serial || state.stamp.Count() != count || ++state.pass == 0) {
        state.serial = Deps().serial;
        state.stamp.SetAlloc(count, count);
        if (count)
            memset(state.stamp.Ptr(), 0, state.stamp.Bytes());
        state.pass = 1;
    }
    const uint32_t pass = state.pass;
    uint32_t* stamp = state.stamp.Ptr();
    const FcDepNode* nodes = table.nodes.Ptr();
    const uint32_t* deps = table.deps.Ptr();

    state.out.SetCount(0);
    state.stack.SetCount(0);
    const uint32_t expandedBit = noDepends ? 1 : 0;
    // Pushed from the end, so the first pair is popped first. Only the base id is looked up:
    // unknown ones drop out, and the file id in the result comes from the table.
    for (uint32_t i = pairs->Count(); i-- > 0;) {
        uint32_t node = table.Find((*pairs)[i].baseId);
        if (node != NO_NODE)
            state.stack.Add(node << 1 | expandedBit);
    }
    while (state.stack.Count()) {
        const uint32_t entry = state.stack.Ptr()[state.stack.Count() - 1];
        state.stack.SetCount(state.stack.Count() - 1);
        const uint32_t node = entry >> 1;
        // A node already out has everything it needs out before it.
        if (stamp[node] == pass)
            continue;
        const FcDepNode& n = nodes[node];
        // With noDepends every entry starts with the bit set, so the known nodes come out in
        // request order, without duplicates or dependencies.
        if ((entry & 1) || !n.depCount) {
            stamp[node] = pass;
            state.out.Add(node);
            continue;
        }
        const uint32_t base = state.stack.Count();
        // Growing the stack may move it, so the write pointer is taken afterwards.
        state.stack.SetCountAlloc(base + n.depCount + 1, base + n.depCount + 1);
        uint32_t* top = state.stack.Ptr() + base;
        *top++ = node << 1 | 1;
        // The node went back first with its bit set, so it is popped after its dependencies. If A
        // needs B and C, the stack becomes A, B, C and the output is C, B, A. On a cycle this
        // would push forever, which is why CheckCycles must have passed.
        for (uint32_t d = 0; d < n.depCount; ++d)
            *top++ = deps[n.depFirst + d] << 1;
    }

    pairs->SetCountAlloc(state.out.Count(), state.out.Count());
    FcDepPair* p = pairs->Ptr();
    for (uint32_t node : state.out)
        *p++ = {nodes[node].fileId, nodes[node].baseId};
}

void FcDepFreeState(FcDepState* state) {
    if (!state)
        return;
    // The state was built by placement new in MEM_ALLOC memory, so it needs an explicit destructor
    // call before MemFree.
    state->~FcDepState();
    MemFree(state);
}

void FcDepListAll(FcDepPairs* pairs) {
    DepLock hold;
    for (const FcDepNode& node : Deps().table.nodes)
        pairs->Add({node.fileId, node.baseId});
}

uint32_t FcDepParsePairs(uint32_t bytes, const void* data, FcDepPairs* pairs) {
    FcDepTable table;
    // The table is local, so no lock is needed. On an error pairs is left as it was; on success
    // the nodes are appended in list order.
    uint32_t error = BuildTable(bytes, data, &table);
    if (error)
        return error;
    for (const FcDepNode& node : table.nodes)
        pairs->Add({node.fileId, node.baseId});
    return 0;
}

uint32_t FcDepCount() {
    DepLock hold;
    return Deps().table.nodes.Count();
}

void FcDepClear() {
    FcDepTable empty;
    // Declared after empty and so destroyed before it: the lock is released first, and the old
    // contents are freed outside it.
    DepLock hold;
    Deps().table.Swap(empty);
    ++Deps().serial;
}
