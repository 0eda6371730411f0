// The recording model engine (see model_testing.h).
#include "engine/model/model_testing.h"

#include "base/rtl/mem/array.h"
#include "core/error/error.h"

#include <map>

namespace {

// The one record all fakes share. graphicsModels maps a file name to its number of graphics
// models, and live counts objects rather than handles.
struct FakeState {
    std::vector<ModelFakeCall> calls;
    std::map<std::u16string, uint32_t> graphicsModels;
    uint32_t nextNumber = 1;
    uint32_t live = 0;
};

FakeState& State() {
    static FakeState s_state;
    return s_state;
}

// The braces initialise the fields a caller leaves alone, which the blit texture count relies on
// when it adds up.
ModelFakeCall Call(ModelFakeOp op, uint32_t model) {
    ModelFakeCall call{};
    call.op = op;
    call.model = model;
    return call;
}

// A graphics model the front end can draw: one white unit square.
HGrModel MakeGraphicsModel() {
    const GrVertexXyzUv vertices[4] = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const uint32_t white = 0xFFFFFFFF;
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, indices, 0);
    HGrMaterial material = GrMaterialCreateSolid(&white, 0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    return model;
}

class CModelFake : public CRefObject {
public:
    CModelFake(uint32_t number, uint32_t graphicsModels) : m_number(number) {
        ++State().live;
        for (uint32_t i = 0; i < graphicsModels; ++i)
            m_grModels.push_back(MakeGraphicsModel());
    }
    // Runs when the last reference goes, so a destroy entry in the log marks the end of the model
    // itself, not the close of one handle among several.
    ~CModelFake() override {
        for (HGrModel model : m_grModels)
            HandleClose(model);
        --State().live;
        State().calls.push_back(Call(MODEL_FAKE_DESTROY, m_number));
    }

    uint32_t m_number;
    std::vector<HGrModel> m_grModels;
};

CModelFake* Fake(HModel model) {
    auto* fake = static_cast<CModelFake*>(HandleGetObject(model, MODEL_HANDLE_TAG));
    ASSERT_MSG(fake, "iModel");
    return fake;
}

}  // namespace

const std::vector<ModelFakeCall>& ModelFakeCalls() { return State().calls; }

std::vector<ModelFakeCall> ModelFakeCallsOf(ModelFakeOp op) {
    std::vector<ModelFakeCall> calls;
    for (const ModelFakeCall& call : State().calls)
        if (call.op == op)
            calls.push_back(call);
    return calls;
}

// live is left alone: surviving fakes still decrement it when they die, and from 0 the unsigned
// count would wrap to 0xFFFFFFFF. Numbers restart at 1, so a survivor can share its number with a
// new model.
void ModelFakeReset() {
    FakeState& state = State();
    state.calls.clear();
    state.graphicsModels.clear();
    state.nextNumber = 1;
}

uint32_t ModelFakeLiveCount() { return State().live; }

uint32_t ModelFakeNumber(HModel model) { return Fake(model)->m_number; }

// The vector is a copy but its handles carry no extra reference: they are the fake's and are
// closed with it.
std::vector<HGrModel> ModelFakeGraphicsModels(HModel model) { return Fake(model)->m_grModels; }

void ModelFakeSetGraphicsModels(const char16_t* fileName, uint32_t count) {
    ASSERT(fileName);
    State().graphicsModels[fileName] = count;
}

HModel ModelFakeCreate(const char16_t* fileName, const GrVector3* position, uint32_t flags,
                       const HGrTexture* blitTextures) {
    ASSERT_MSG(fileName, "fileName");
    ASSERT(position);
    FakeState& state = State();
    // Uses find because operator[] would insert an unknown name with 0; such a name gets 1
    // graphics model, while a name set to 0 gets none.
    auto found = state.graphicsModels.find(fileName);
    uint32_t graphicsModels = found == state.graphicsModels.end() ? 1 : found->second;
    ModelFakeCall call = Call(MODEL_FAKE_CREATE, state.nextNumber++);
    call.fileName = fileName;
    call.position = *position;
    call.flags = flags;
    // Counts the filled slots, so two textures and four nulls record 2; a null array skips the
    // loop.
    for (uint32_t i = 0; blitTextures && i < MODEL_NUM_TEX_BLITIDS; ++i)
        call.blitTextures += blitTextures[i] ? 1 : 0;
    state.calls.push_back(call);
    return HandleCreate(new CModelFake(call.model, graphicsModels), "HModel", MODEL_HANDLE_TAG, nullptr, nullptr);
}

void ModelFakeAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    CModelFake* fake = Fake(model);
    ModelFakeCall call = Call(MODEL_FAKE_ANIMATE, fake->m_number);
    call.flags = flags;
    call.seconds = seconds;
    call.list = list != nullptr;
    State().calls.push_back(call);
    // The call is already recorded here, so update-only steps appear in the log too although they
    // add nothing to the list.
    if (!list || (flags & MODEL_ANIMATE_UPDATE_ONLY))
        return;
    for (HGrModel grModel : fake->m_grModels) {
        GrModelSetTransform(grModel, 0);
        list->Add(grModel);
    }
}

// Only the log changes: the id is neither checked nor kept on the fake.
void ModelFakeSeqPlay(HModel model, uint32_t animationId, uint32_t flags) {
    CModelFake* fake = Fake(model);
    ModelFakeCall call = Call(MODEL_FAKE_SEQ_PLAY, fake->m_number);
    call.flags = flags;
    call.animationId = animationId;
    State().calls.push_back(call);
}
