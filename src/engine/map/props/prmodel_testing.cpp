/*
 * Stands in for the model engine in tests: a table of calls works on simple in-memory models and
 * writes most calls to a text log. A test begins with PropsTestModelsBegin, describes models by
 * file name, runs the props code, then reads the log or a model's state and finishes with
 * PropsTestModelsEnd. Create copies the description into a live model whose address serves as the
 * handle, and later calls check that handle before using it. Graphics are built on demand and
 * thrown away when a model moves or changes scale. Everything is kept in one shared state, so
 * tests using it cannot run side by side in a process.
 */
#include "engine/map/props/prmodel_testing.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "core/endian/endian.h"
#include "core/error/error.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The config is a copy made at creation, so describing the file name anew does not change models
// already alive. An empty grModels means the graphics are yet to be built.
struct TestModel {
    uint32_t number = 0;
    uint32_t references = 1;
    PropsTestModel config;
    GrVector3 position{};
    float scale = 1;
    uint32_t display = 0, debugView = 0, fade = 255;
    std::vector<HGrModel> grModels;
    HGrMaterial material = nullptr;
};

// live owns the models; byNumber only points at them, so an entry must leave both maps together.
struct State {
    std::map<std::u16string, PropsTestModel> configs;
    std::map<TestModel*, std::unique_ptr<TestModel>> live;
    std::map<uint32_t, TestModel*> byNumber;
    std::vector<std::string> log;
    uint32_t next = 1;
};

State& S() {
    static State s_state;
    return s_state;
}

// The handle is looked up as a plain key before anything reads through it, so one that was already
// closed trips the assertion instead of touching freed memory.
TestModel* Get(HModel model) {
    TestModel* m = reinterpret_cast<TestModel*>(model);
    ASSERT_MSG(S().live.count(m), "iModel");
    return m;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    // Longer lines are cut to 255 characters; vsnprintf still ends them with a zero.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    S().log.push_back(line);
}

// Leaves the list empty, which is what makes Animate and IntersectCollision build again. It does
// nothing for a model without graphics.
void FreeGraphics(TestModel* m) {
    for (HGrModel g : m->grModels)
        HandleClose(g);
    m->grModels.clear();
    if (m->material)
        HandleClose(m->material);
    m->material = nullptr;
}

// The model's cylinders where it stands now.
void BuildGraphics(TestModel* m) {
    FreeGraphics(m);
    const uint32_t color = 0xFF808080;
    m->material = GrMaterialCreateSolidPlain(&color);
    // Every cylinder of a model has the same place and size; config.grModels sets only how many
    // there are. Up is -z, so at z -40, scale 2 and bound1 250 the top lies at -540.
    const float centre[2] = {m->position.x, m->position.y};
    for (uint32_t i = 0; i < m->config.grModels; ++i) {
        const float z[2] = {m->position.z - m->scale * m->config.bound1, m->position.z - m->scale * m->config.bound2};
        m->grModels.push_back(GrModelCreateShape(centre, m->scale * m->config.radius, z, 12, m->material));
    }
    // The shapes are built in world space: an identity placement.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (HGrModel g : m->grModels)
        GrModelSetTransform(g, 0);
}

HModel Create(const char16_t* fileName, const GrVector3* position, uint32_t flags, const HGrTexture*) {
    auto model = std::make_unique<TestModel>();
    model->number = S().next++;
    // The name must match exactly, case included. An unknown one is no failure: the model gets the
    // default config.
    const auto it = S().configs.find(fileName);
    if (it != S().configs.end())
        model->config = it->second;
    model->position = *position;
    Log("Create %u %#x", model->number, flags);
    TestModel* m = model.get();
    S().byNumber[m->number] = m;
    S().live.emplace(m, std::move(model));
    return reinterpret_cast<HModel>(m);
}

// Hands back the same handle, which then needs one more Close.
HModel Duplicate(HModel model) {
    ++Get(model)->references;
    return model;
}

// Only the last Close is logged, so the log shows when a model really goes away.
void Close(HModel model) {
    TestModel* m = Get(model);
    if (--m->references)
        return;
    Log("Close %u", m->number);
    FreeGraphics(m);
    // Must come before the erase from live, which destroys m and its number with it.
    S().byNumber.erase(m->number);
    S().live.erase(m);
}

void SeqPlay(HModel model, uint32_t id, uint32_t flags) { Log("SeqPlay %u %u %#x", Get(model)->number, id, flags); }

void Animate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    TestModel* m = Get(model);
    Log("Animate %u %.4f %u", m->number, double(seconds), flags);
    // True on the first call and after a move or scale change. A config with no graphics models
    // matches at 0 and builds nothing.
    if (m->grModels.size() != m->config.grModels)
        BuildGraphics(m);
    if (list)
        for (HGrModel g : m->grModels)
            list->Add(g);
}

void SetFade(HModel model, uint8_t fade) {
    Get(model)->fade = fade;
    Log("SetFade %u %u", Get(model)->number, unsigned(fade));
}

void SetLayer(HModel model, uint32_t layer) { Log("Layer %u %u", Get(model)->number, layer); }

// The shapes are in world space, so a move makes them stale. The two direction vectors are
// ignored, and unlike most setters this one logs nothing.
void SetPositionUp(HModel model, const GrVector3* position, const GrVector3*, const GrVector3*) {
    TestModel* m = Get(model);
    m->position = *position;
    FreeGraphics(m);
}

void SetScale(HModel model, float scale) {
    TestModel* m = Get(model);
    m->scale = scale;
    FreeGraphics(m);
    Log("Scale %u %g", m->number, double(scale));
}

void SetViewDistance(HModel model, float distance) { Log("ViewDistance %u %g", Get(model)->number, double(distance)); }

void SetDisplayMode(HModel model, uint32_t mode) {
    Get(model)->display = mode;
    Log("Display %u %u", Get(model)->number, mode);
}

void SetDebugView(HModel model, uint32_t value) {
    Get(model)->debugView = value;
    Log("DebugView %u %u", Get(model)->number, value);
}

// Gives the bounds as configured, without the model's scale; callers have to apply that
// themselves.
void GetAxisBounds(HModel model, uint32_t, float* radius, float* bound1, float* bound2) {
    const TestModel* m = Get(model);
    *radius = m->config.radius;
    *bound1 = m->config.bound1;
    *bound2 = m->config.bound2;
}

uint32_t GetFileFlags(HModel model) { return Get(model)->config.fileFlags; }

void GetTexture(HModel, uint32_t, HGrTexture* texture) { *texture = nullptr; }

void UpdateBlitTexture(HModel model, uint32_t blitId) { Log("UpdateBlit %u %u", Get(model)->number, blitId); }

void SetBlitTexture(HModel model, uint32_t slot, HGrTexture) { Log("SetBlit %u %u", Get(model)->number, slot); }

// A layer is a flat disc, numbered from 1, and height is written only on a hit. With layer radius
// 140, scale 1 and query radius 10, a point 150 away still counts. A layer at -120 under a model
// at z -40 gives -160.
uint32_t GetCollisionHeight(HModel model, const GrVector3* point, uint32_t layer, float radius, float* height) {
    const TestModel* m = Get(model);
    ASSERT_MSG(layer >= 1, "layer");
    if (layer > m->config.layers.size())
        return 0;
    const PropsTestModel::Layer& l = m->config.layers[layer - 1];
    const float dx = point->x - m->position.x, dy = point->y - m->position.y;
    const float reach = m->scale * l.radius + radius;
    if (dx * dx + dy * dy > reach * reach)
        return 0;
    *height = m->position.z + m->scale * l.z;
    return 1;
}

// The model's first cylinder, as layer 1.
uint32_t IntersectCollision(HModel model, const GrVector3* origin, const GrVector3* direction, float* distance,
                            uint32_t* layer) {
    TestModel* m = Get(model);
    *layer = 0;
    // A ray may come before the first Animate or just after a move. The list can still be empty
    // afterwards, when the config asks for no graphics models.
    if (m->grModels.empty())
        BuildGraphics(m);
    if (m->grModels.empty())
        return 0;
    float nearest = *distance;
    if (!GrModelIntersectRay(m->grModels[0], origin, direction, 0, &nearest, 0) || !(nearest < *distance))
        return 0;
    *distance = nearest;
    *layer = 1;
    return 1;
}

// The layer's disc as the square around it, two triangles at its height;
// the checksum changes with the square.
uint32_t CollectCollision(HModel model, const GrVector3* point, uint32_t layer, float radius, HGrGeoset* geoset,
                          uint32_t* checksum, uint32_t* changed) {
    const TestModel* m = Get(model);
    ASSERT_MSG(layer >= 1, "layer");
    *changed = 0;
    Log("CollectCollision %u %u", m->number, layer);
    if (layer > m->config.layers.size())
        return 0;
    const PropsTestModel::Layer& l = m->config.layers[layer - 1];
    const float reach = m->scale * l.radius;
    const float z = m->position.z + m->scale * l.z;
    // Clips the layer's square to the square around the query point. For a model at x 3000 with
    // reach 140 and a query at 3100 with radius 100, x runs from 3000 to 3140.
    const float x0 = std::fmax(m->position.x - reach, point->x - radius);
    const float x1 = std::fmin(m->position.x + reach, point->x + radius);
    const float y0 = std::fmax(m->position.y - reach, point->y - radius);
    const float y1 = std::fmin(m->position.y + reach, point->y + radius);
    // Stays 0 when the squares do not overlap, so 0 serves as the checksum of having no geometry.
    uint32_t sum = 0;
    if (x0 < x1 && y0 < y1)
        for (float v : {x0, x1, y0, y1, z})
            sum = sum * 31 + std::bit_cast<uint32_t>(v) + 1;
    // Same square as last time: the caller's geoset stays as it is and changed remains 0.
    if (sum == *checksum)
        return 0;
    if (*geoset)
        HandleClose(*geoset);
    *geoset = nullptr;
    // When the overlap is gone, the caller ends up with a null geoset and checksum 0, still
    // reported as a change.
    if (sum) {
        const GrVector3 v[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        *geoset = GrGeosetCreate(4, GR_FVF_POSITION, v, 6, indices, 0);
    }
    *checksum = sum;
    *changed = 1;
    return 1;
}

// Needs no live model, only a config whose exists is set. The data is appended to whatever the
// caller's arrays already hold.
bool ReadCollision(const char16_t* fileName, PropsCollisionData* data) {
    Log("ReadCollision %#x", unsigned(ExtractArchiveFileId(fileName)));
    const auto it = S().configs.find(fileName);
    if (it == S().configs.end() || !it->second.exists)
        return false;
    data->outline.Append(it->second.outline.data(), it->second.outline.size());
    data->shapes.Append(it->second.shapes.data(), it->second.shapes.size());
    return true;
}

HGrTexture GetPostTexture(uint32_t) { return nullptr; }

// Filled by position, so the order must follow the members of PropsModelCalls. SetLayer,
// SetDisplayMode and SetDebugView have the same signature, and swapping them would still compile.
constexpr PropsModelCalls RECORDING = {
    Create,         Duplicate,    Close,         SeqPlay,           Animate,        SetFade,
    SetLayer,       SetPositionUp, SetScale,     SetViewDistance,   SetDisplayMode, SetDebugView,
    GetAxisBounds,  GetFileFlags, GetTexture,    UpdateBlitTexture, SetBlitTexture, GetCollisionHeight,
    IntersectCollision, CollectCollision, ReadCollision, GetPostTexture,
};

void StoreF32(std::vector<uint8_t>* out, float v) {
    uint8_t b[4];
    EndianStore32(b, std::bit_cast<uint32_t>(v));
    out->insert(out->end(), b, b + 4);
}

}  // namespace

// Numbering restarts at 1, so tests can expect fixed numbers in the log. Live models are not
// cleared here; PropsTestModelsEnd must have done that, or old and new models would share numbers.
void PropsTestModelsBegin() {
    S().configs.clear();
    S().log.clear();
    S().next = 1;
    PropsModelSet(&RECORDING);
}

void PropsTestModelsEnd() {
    PropsModelSet(nullptr);
    // TestModel has no destructor that closes its handles, so the graphics must go before the map
    // is cleared. Models a test left open are dropped here too; a leak check with
    // PropsTestLiveModels has to come earlier.
    for (auto& [key, model] : S().live)
        FreeGraphics(model.get());
    S().live.clear();
    S().byNumber.clear();
}

void PropsTestSetModel(const std::u16string& fileName, const PropsTestModel& model) { S().configs[fileName] = model; }

// Appends one 16-byte vertex: three bytes of values, a zero byte, then three floats.
void PropsTestAddVertex(PropsTestModel* model, uint8_t outline, uint8_t flags, uint8_t portal, float x, float y,
                        float z) {
    model->outline.insert(model->outline.end(), {outline, flags, portal, 0});
    StoreF32(&model->outline, x);
    StoreF32(&model->outline, y);
    StoreF32(&model->outline, z);
}

// Also 16 bytes: the kind, the radius and two zero floats.
void PropsTestAddShape(PropsTestModel* model, uint32_t kind, float radius) {
    uint8_t b[4];
    EndianStore32(b, kind);
    model->shapes.insert(model->shapes.end(), b, b + 4);
    StoreF32(&model->shapes, radius);
    StoreF32(&model->shapes, 0);
    StoreF32(&model->shapes, 0);
}

const std::vector<std::string>& PropsTestLog() { return S().log; }

// The space is part of the match, so the call must be the whole first word: asking for "Set" does
// not find "SetFade 1 255".
std::vector<std::string> PropsTestLogOf(const std::string& call) {
    std::vector<std::string> out;
    for (const std::string& line : S().log)
        if (line.compare(0, call.size() + 1, call + " ") == 0)
            out.push_back(line);
    return out;
}

void PropsTestClearLog() { S().log.clear(); }

uint32_t PropsTestLiveModels() { return uint32_t(S().live.size()); }

// These three take the number shown in the log, and at() throws once that model has been closed.
uint32_t PropsTestDisplayMode(uint32_t model) { return S().byNumber.at(model)->display; }
uint32_t PropsTestDebugView(uint32_t model) { return S().byNumber.at(model)->debugView; }
uint32_t PropsTestFade(uint32_t model) { return S().byNumber.at(model)->fade; }
uint32_t PropsTestModelNumber(HModel model) { return Get(model)->number; }
