#include "engine/gr/dx9/dx9_testing.h"

#include <initializer_list>
#include <map>
#include <type_traits>

namespace {

struct Fake {
    std::vector<Dx9FakeCall> calls;
    std::map<uint32_t, uint64_t> results;
    std::map<uint32_t, uint32_t> metrics;
    bool haveMode = false;
    uint32_t mode = 0;
};

Fake& State() {
    static Fake s_fake;
    return s_fake;
}

template <class T>
uint64_t Arg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return uint64_t(reinterpret_cast<uintptr_t>(value));
    else
        return uint64_t(value);
}

template <class... A>
void Log(uint32_t slot, A... args) {
    State().calls.push_back({slot, {Arg(args)...}});
}

uint64_t Result(uint32_t slot) {
    auto found = State().results.find(slot);
    return found == State().results.end() ? 0 : found->second;
}

template <class T>
void Clear(T* out) {
    if (out)
        *out = T{};
}

GrDdiAccessors MakeTable() {
    GrDdiAccessors t{};
    t.IGrCollageGetTextures = [](uint32_t id, uint32_t* count, const uint32_t** ids) {
        Log(0, id, count, ids);
        Clear(count);
        Clear(ids);
    };
    t.IGrDeviceDriverError = [](uint32_t device) { Log(1, device); };
    t.IGrDeviceGetConstants = [](uint32_t device, uint32_t* count, const float** values) {
        Log(2, device, count, values);
        Clear(count);
        Clear(values);
    };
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
    t.IGrDeviceGetParentWindow = [](uint32_t device) -> void* {
        Log(5, device);
        return reinterpret_cast<void*>(uintptr_t(Result(5)));
    };
    t.IGrDeviceGetTitle = [](uint32_t device) -> const char* {
        Log(6, device);
        return "Untitled";
    };
    t.IGrDeviceSetModeMetric = [](uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark) {
        Log(7, device, mode, metric, value, mark);
        State().metrics[metric] = value;
    };
    t.IGrDeviceSetMode = [](uint32_t device, uint32_t mode, uint32_t mark) {
        Log(8, device, mode, mark);
        Dx9FakeFrontEndSetMode(mode);
    };
    t.IGrDeviceNotifyReset = [](uint32_t device) { Log(9, device); };
    t.IGrDynasetGetFvf = [](uint32_t id) -> uint32_t {
        Log(10, id);
        return uint32_t(Result(10));
    };
    t.IGrDynasetGetIndexCount = [](uint32_t id) -> uint32_t {
        Log(11, id);
        return uint32_t(Result(11));
    };
    t.IGrDynasetGetVertexCount = [](uint32_t id) -> uint32_t {
        Log(12, id);
        return uint32_t(Result(12));
    };
    t.IGrDynasetFill = [](uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount, uint16_t* indices,
                          uint32_t id, uint32_t view, const GrMatrix* world, uint32_t* transformed,
                          uint32_t materialFlags) {
        Log(13, vertexCount, vertices, fvf, indexCount, indices, id, view, world, transformed, materialFlags);
        Clear(transformed);
    };
    t.IGrFvfComputeDepths = [](float* out, const void* vertices, uint32_t fvf, uint32_t count, const float* planes) {
        Log(14, out, vertices, fvf, count, planes);
        for (uint32_t i = 0; out && i < count; ++i)
            out[i] = 0;
    };
    t.IGrFvfConvert = [](void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                         const GrMatrix* transforms) { Log(15, dest, destFvf, source, sourceFvf, count, transforms); };
    t.IGrGeosetGetIndices = [](uint32_t id, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
        Log(16, id, count, indices, vertexCount);
        Clear(count);
        Clear(indices);
        Clear(vertexCount);
    };
    t.IGrGeosetGetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
        Log(17, id, count, vertices, fvf);
        Clear(count);
        Clear(vertices);
        Clear(fvf);
    };
    t.IGrIdSetDirty = [](uint32_t device, uint32_t type, uint32_t id) { Log(18, device, type, id); };
    t.IGrModelGetOwnerTag = [](uint32_t id) -> uint32_t {
        Log(19, id);
        return uint32_t(Result(19));
    };
    t.GrPerfAddCounter = [](uint32_t counter, uint32_t value) { Log(20, counter, value); };
    t.IGrPerfGraphGetInfo = [](uint32_t id, const char16_t** title, uint32_t* seriesCount,
                               const char16_t* const** seriesNames, const uint32_t** seriesColors, float* rangeMin,
                               float* rangeMax, uint32_t* toggleCount, const char16_t* const** toggleNames,
                               uint32_t* toggleBits) {
        Log(21, id);
        Clear(title);
        Clear(seriesCount);
        Clear(seriesNames);
        Clear(seriesColors);
        Clear(rangeMin);
        Clear(rangeMax);
        Clear(toggleCount);
        Clear(toggleNames);
        Clear(toggleBits);
    };
    t.IGrPerfGraphSetToggles = [](uint32_t id, uint32_t bits) { Log(22, id, bits); };
    t.IGrShaderGetPass = [](uint32_t id, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages,
                            uint32_t* shaderFlags, uint32_t* lastPass) -> uint32_t {
        Log(23, id, pass, stageCounts, stages, shaderFlags, lastPass);
        Clear(shaderFlags);
        Clear(lastPass);
        return uint32_t(Result(23));
    };
    t.GrMatConstRegister = [](const char* name, uint32_t registers) -> uint32_t {
        Log(24, name, registers);
        return uint32_t(Result(24));
    };
    t.IGrMatConstGetName = [](uint32_t id) -> const char* {
        Log(25, id);
        return "";
    };
    t.IGrShaderGetBinary = [](uint32_t id, uint32_t tag, uint32_t* bytes, uint32_t* flags, uint32_t* transformCount,
                              const uint32_t** transforms) -> const void* {
        Log(26, id, tag, bytes, flags, transformCount, transforms);
        Clear(bytes);
        Clear(flags);
        Clear(transformCount);
        Clear(transforms);
        return nullptr;
    };
    t.IGrMaterialProgramGetA = [](uint32_t id, uint32_t* bytes, const void** program, uint32_t* constantCount,
                                  const char* const** names) {
        Log(27, id);
        Clear(bytes);
        Clear(program);
        Clear(constantCount);
        Clear(names);
    };
    t.IGrMaterialProgramGetB = [](uint32_t id, uint32_t* bytes, const void** program, uint32_t* constantCount,
                                  const char* const** names) {
        Log(28, id);
        Clear(bytes);
        Clear(program);
        Clear(constantCount);
        Clear(names);
    };
    t.IGrShaderIsBinary = [](uint32_t id) -> uint32_t {
        Log(29, id);
        return uint32_t(Result(29));
    };
    t.IGrTextureReleaseBits = [](uint32_t id) -> uint32_t {
        Log(30, id);
        return uint32_t(Result(30));
    };
    t.DdiTextureBlt = [](uint32_t id, void* dest, uint32_t format, uint32_t pitch, uint32_t level) {
        Log(31, id, dest, format, pitch, level);
    };
    t.IGrTextureBltRect = [](uint32_t id, void* dest, uint32_t format, const int32_t* pos, const uint32_t* dims,
                             uint32_t pitch, const int32_t* rect, uint32_t levels) {
        Log(32, id, dest, format, pos, dims, pitch, rect, levels);
    };
    t.DdiTextureCubeBlt = [](uint32_t id, uint32_t face, void* dest, uint32_t format, uint32_t pitch,
                             uint32_t level) { Log(33, id, face, dest, format, pitch, level); };
    t.IGrTextureGetDesc = [](uint32_t id, uint32_t* width, uint32_t* height, uint32_t* levels, uint32_t* flags) {
        Log(34, id);
        Clear(width);
        Clear(height);
        Clear(levels);
        Clear(flags);
    };
    t.IGrTextureGetFormat = [](uint32_t id, uint32_t candidate, uint32_t* format, uint32_t* bits) -> uint32_t {
        Log(35, id, candidate);
        Clear(format);
        Clear(bits);
        return uint32_t(Result(35));
    };
    t.IGrTextureGetType = [](uint32_t id) -> uint32_t {
        Log(36, id);
        return uint32_t(Result(36));
    };
    t.IGrTextureIsValid = [](uint32_t id) -> uint32_t {
        Log(37, id);
        return uint32_t(Result(37));
    };
    t.IGrViewGetMatrices = [](uint32_t id, float* view, float* projection, float* eye) {
        Log(38, id, view, projection, eye);
    };
    t.IGrViewGetDepthPlanes = [](uint32_t id, uint32_t model, uint32_t submodel, const float** planes) {
        Log(39, id, model, submodel, planes);
        Clear(planes);
    };
    t.IGrModelGetWorld = [](uint32_t model, uint32_t submodel, const GrMatrix** world) {
        Log(40, model, submodel, world);
        Clear(world);
    };
    t.IGrModelGetTransforms = [](uint32_t model, uint32_t submodel, uint32_t* count, const float** matrices) {
        Log(41, model, submodel, count, matrices);
        Clear(count);
        Clear(matrices);
    };
    t.IGrModelGetTexTransforms = [](uint32_t model, uint32_t count, const uint32_t* indexes, const float** out) {
        Log(42, model, count, indexes, out);
    };
    t.IGrModelGetTexProjections = [](uint32_t model, uint32_t count, const uint32_t* indexes, const uint32_t* flags,
                                     const float** out) { Log(43, model, count, indexes, flags, out); };
    return t;
}

}  // namespace

void Dx9FakeFrontEndReset() { State() = Fake{}; }

const GrDdiAccessors* Dx9FakeFrontEndTable() {
    static const GrDdiAccessors s_table = MakeTable();
    return &s_table;
}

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

bool Dx9FakeFrontEndGetMetric(uint32_t metric, uint32_t* value) {
    auto found = State().metrics.find(metric);
    if (found == State().metrics.end())
        return false;
    if (value)
        *value = found->second;
    return true;
}

void Dx9FakeFrontEndSetMode(uint32_t mode) {
    State().haveMode = true;
    State().mode = mode;
}
