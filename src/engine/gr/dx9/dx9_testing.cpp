/*
 * Stands in for the front end: the table it builds points each slot at a function that records its
 * call in one shared state. Most slots are instances of one template that takes its signature from
 * the table's field; metric, mode, title and name slots are written out because their answers
 * follow other rules. A test scripts values through the setters, lets the back end call through
 * the table, then reads the log. The state lasts for the process, so a test that needs a clean
 * start calls Dx9FakeFrontEndReset first.
 */
#include "engine/gr/dx9/dx9_testing.h"

#include <map>
#include <type_traits>

namespace {

// The whole scripted state sits in one value, so assigning a fresh Fake resets it at once. Both
// maps treat a missing key as not scripted, which differs from a stored 0 for metrics.
struct Fake {
    std::vector<Dx9FakeCall> calls;
    std::map<uint32_t, uint64_t> results;
    std::map<uint32_t, uint32_t> metrics;
    bool haveMode = false;
    uint32_t mode = 0;
};

// Built on first use, so a call made while other statics are still being set up finds it ready.
Fake& State() {
    static Fake s_fake;
    return s_fake;
}

// Widens one argument to a log word. A pointer becomes its address, a negative int is
// sign-extended (-1 logs as 0xFFFFFFFFFFFFFFFF), and a float is converted by value, so 1.75 logs
// as 1.
template <class T>
uint64_t Arg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return uint64_t(reinterpret_cast<uintptr_t>(value));
    else
        return uint64_t(value);
}

template <class... A>
void Log(uint32_t slot, A... args) {
    // The braces keep the arguments in call order, and a slot without arguments gets an empty
    // list.
    State().calls.push_back({slot, {Arg(args)...}});
}

uint64_t Result(uint32_t slot) {
    auto found = State().results.find(slot);
    return found == State().results.end() ? 0 : found->second;
}

// An output of a number or a pointer gets its first element cleared, so
// that no caller reads what its stack held.
template <class T>
void ClearOutput(T arg) {
    if constexpr (std::is_pointer_v<T>) {
        using Target = std::remove_pointer_t<T>;
        if constexpr (!std::is_const_v<Target> && (std::is_arithmetic_v<Target> || std::is_pointer_v<Target>))
            if (arg)
                *arg = Target{};
    }
}

// A slot of any signature: logs its call, clears its outputs and answers
// the slot's scripted value (null for pointers). The signature comes from
// the table itself, so the fake follows the front end's slots as they are.
template <uint32_t SLOT, class F>
struct Slot;
// Matching the function pointer type splits it into result and arguments, which lets Call have
// exactly the signature the table's field wants.
template <uint32_t SLOT, class R, class... A>
struct Slot<SLOT, R (*)(A...)> {
    static R Call(A... args) {
        Log(SLOT, args...);
        (ClearOutput(args), ...);
        // A pointer result ignores any scripted value; a number is cast from the 64-bit one and
        // loses the bits its type cannot hold.
        if constexpr (std::is_pointer_v<R>)
            return nullptr;
        else if constexpr (!std::is_void_v<R>)
            return R(Result(SLOT));
    }
};

#define DX9_FAKE_SLOT(table, slot, field) (table).field = &Slot<slot, decltype((table).field)>::Call

GrDdiAccessors MakeTable() {
    GrDdiAccessors t{};
    DX9_FAKE_SLOT(t, 0, IGrCollageGetTextures);
    DX9_FAKE_SLOT(t, 1, IGrDeviceDriverError);
    DX9_FAKE_SLOT(t, 2, IGrDeviceGetConstants);
    // Unlike the template slots, this one leaves *value as it was when the metric is unset. The
    // device argument is logged but does not choose the metric.
    t.IGrDeviceGetMetric = [](uint32_t device, uint32_t metric, uint32_t* value) -> uint32_t {
        Log(3, device, metric, value);
        return Dx9FakeFrontEndGetMetric(metric, value) ? 1 : 0;
    };
    t.IGrDeviceGetMode = [](uint32_t device, uint32_t* mode) -> uint32_t {
        Log(4, device, mode);
        if (!State().haveMode)
            return 0;
        *mode = State().mode;
        return 1;
    };
    DX9_FAKE_SLOT(t, 5, IGrDeviceGetParentWindow);
    t.IGrDeviceGetTitle = [](uint32_t device) -> const char* {
        Log(6, device);
        return "Untitled";
    };
    // The metrics are keyed by metric alone: a value set for one device or mode is seen under the
    // others too.
    t.IGrDeviceSetModeMetric = [](uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark) {
        Log(7, device, mode, metric, value, mark);
        State().metrics[metric] = value;
    };
    t.IGrDeviceSetMode = [](uint32_t device, uint32_t mode, uint32_t mark) {
        Log(8, device, mode, mark);
        Dx9FakeFrontEndSetMode(mode);
    };
    DX9_FAKE_SLOT(t, 9, IGrDeviceNotifyReset);
    DX9_FAKE_SLOT(t, 10, IGrDynasetGetFvf);
    DX9_FAKE_SLOT(t, 11, IGrDynasetGetIndexCount);
    DX9_FAKE_SLOT(t, 12, IGrDynasetGetVertexCount);
    DX9_FAKE_SLOT(t, 13, IGrDynasetFill);
    DX9_FAKE_SLOT(t, 14, IGrFvfComputeDepths);
    DX9_FAKE_SLOT(t, 15, IGrFvfConvert);
    DX9_FAKE_SLOT(t, 16, IGrGeosetGetIndices);
    DX9_FAKE_SLOT(t, 17, IGrGeosetGetVertices);
    DX9_FAKE_SLOT(t, 18, IGrIdSetDirty);
    DX9_FAKE_SLOT(t, 19, IGrModelGetOwnerTag);
    DX9_FAKE_SLOT(t, 20, GrPerfAddCounter);
    DX9_FAKE_SLOT(t, 21, IGrPerfGraphGetInfo);
    DX9_FAKE_SLOT(t, 22, IGrPerfGraphSetToggles);
    DX9_FAKE_SLOT(t, 23, IGrShaderGetPass);
    DX9_FAKE_SLOT(t, 24, GrMatConstRegister);
    // An id that is not registered has an empty name.
    t.IGrMatConstGetName = [](uint32_t id) -> const char* {
        Log(25, id);
        return "";
    };
    DX9_FAKE_SLOT(t, 26, IGrShaderGetBinary);
    DX9_FAKE_SLOT(t, 27, IGrMaterialProgramGetA);
    DX9_FAKE_SLOT(t, 28, IGrMaterialProgramGetB);
    DX9_FAKE_SLOT(t, 29, IGrShaderIsBinary);
    DX9_FAKE_SLOT(t, 30, IGrTextureReleaseBits);
    DX9_FAKE_SLOT(t, 31, DdiTextureBlt);
    DX9_FAKE_SLOT(t, 32, IGrTextureBltRect);
    DX9_FAKE_SLOT(t, 33, DdiTextureCubeBlt);
    DX9_FAKE_SLOT(t, 34, IGrTextureGetDesc);
    DX9_FAKE_SLOT(t, 35, IGrTextureGetFormat);
    DX9_FAKE_SLOT(t, 36, IGrTextureGetType);
    DX9_FAKE_SLOT(t, 37, IGrTextureIsValid);
    DX9_FAKE_SLOT(t, 38, IGrViewGetMatrices);
    DX9_FAKE_SLOT(t, 39, IGrViewGetDepthPlanes);
    DX9_FAKE_SLOT(t, 40, IGrModelGetWorld);
    DX9_FAKE_SLOT(t, 41, IGrModelGetTransforms);
    DX9_FAKE_SLOT(t, 42, IGrModelGetTexTransforms);
    DX9_FAKE_SLOT(t, 43, IGrModelGetTexProjections);
    return t;
}

}  // namespace

void Dx9FakeFrontEndReset() { State() = Fake{}; }

// Built once and never changed, so the pointer stays good for the process, also across a reset.
const GrDdiAccessors* Dx9FakeFrontEndTable() {
    static const GrDdiAccessors s_table = MakeTable();
    return &s_table;
}

// A live reference: later slot calls add to it and a reset empties it. Copy it, or use
// Dx9FakeFrontEndCallsOf, to keep a snapshot.
const std::vector<Dx9FakeCall>& Dx9FakeFrontEndCalls() { return State().calls; }

std::vector<Dx9FakeCall> Dx9FakeFrontEndCallsOf(uint32_t slot) {
    std::vector<Dx9FakeCall> calls;
    for (const Dx9FakeCall& call : State().calls)
        if (call.slot == slot)
            calls.push_back(call);
    return calls;
}

void Dx9FakeFrontEndSetResult(uint32_t slot, uint64_t value) { State().results[slot] = value; }

void Dx9FakeFrontEndSetMetric(uint32_t metric, uint32_t value) { State().metrics[metric] = value; }

void Dx9FakeFrontEndClearMetric(uint32_t metric) { State().metrics.erase(metric); }

bool Dx9FakeFrontEndGetMetric(uint32_t metric, uint32_t* value) {
    auto found = State().metrics.find(metric);
    if (found == State().metrics.end())
        return false;
    // A null value pointer turns this into a test of whether the metric is set.
    if (value)
        *value = found->second;
    return true;
}

void Dx9FakeFrontEndSetMode(uint32_t mode) {
    // The flag is separate from the number so that mode 0 can be set as well.
    State().haveMode = true;
    State().mode = mode;
}
