// Making 1,000 instances of one cached model and closing them again: the
// instance build (construction, the records' counts, the checked content,
// the graphics model of every geoset with its colours, the shared material
// sets, the lights) against the least any instance needs, a copy of a graphics model
// already made from the same parts (GrModelClone of a prototype). The ratio
// says what an instance costs over copying its draw list.
#include "base/os/exe/exeapi.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/inst/mdlinst.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t INSTANCES = 1000;
constexpr uint32_t GEOSETS = 8;

struct Fixture {
    CMdlGeometryRecord* geom = nullptr;
    CMdlSkeletonRecord* skel = nullptr;
    HGrModel prototype = nullptr;
};

// A prop of eight geosets on one material and one light, its records
// held by the fixture as the cache would hold them.
const Fixture& GetFixture() {
    static const Fixture s_fixture = [] {
        GrRegisterAll();
        ImgRegisterAll();
        IoApiInit();
        // A device on the recording back end: the instances' materials are
        // made for it.
        HGrDevice device = GrDeviceCreate(0, 0, nullptr);
        GrDeviceSetCurrent(device);
        GrDeviceSetMode(device, 2);
        ModelKeepUnusedFiles(true);
        CModelFile file;
        MdlBuildMinimal(&file);
        for (uint32_t i = 1; i < GEOSETS; ++i)
            file.geom.geosets.push_back(file.geom.geosets[0]);
        file.geom.m_lightCount = 1;
        file.geom.lights.assign(MDL_LIGHT_BYTES, 0);
        Fixture f;
        f.geom = MdlGeometryRecordCreate(u"bench.mdl");
        f.skel = MdlSkeletonRecordCreate(u"bench.mdl");
        f.geom->m_geom = file.geom;
        f.skel->m_skel = file.skel;
        MdlRecordAddInstance(f.geom);
        MdlRecordAddInstance(f.skel);

        const GrVector3 at = {0, 0, 0};
        HModel first = ModelCreateFromRecords(f.geom, f.skel, &at, 0, nullptr);
        const CModel* model = static_cast<CModel*>(HandleGetObject(first, MODEL_HANDLE_TAG));
        if (!(model->m_flags & MODEL_FLAG_VALID) || !model->m_iOpaqueMtls)
            std::abort();
        f.prototype = GrModelClone(model->m_grModel);
        HandleClose(first);
        return f;
    }();
    return s_fixture;
}

void CreateAll(const Fixture& f, Side side, std::vector<HHandle>* handles) {
    const GrVector3 at = {10, 20, 30};
    handles->clear();
    for (uint32_t i = 0; i < INSTANCES; ++i)
        handles->push_back(side == OURS ? ModelCreateFromRecords(f.geom, f.skel, &at, MODEL_CREATE_NO_SOUNDS, nullptr)
                                        : GrModelClone(f.prototype));
    benchmark::DoNotOptimize(handles->data());
    for (HHandle handle : *handles)
        HandleClose(handle);
    benchmark::ClobberMemory();
}

void model_create(benchmark::State& state, Side side) {
    const Fixture& f = GetFixture();
    std::vector<HHandle> handles;
    handles.reserve(INSTANCES);
    CreateAll(f, side, &handles);   // warm the heap and the id tables
    for (auto _ : state)
        CreateAll(f, side, &handles);
    state.SetItemsProcessed(int64_t(state.iterations()) * INSTANCES);
}

}  // namespace

BENCHMARK_CAPTURE(model_create, ours, OURS);
BENCHMARK_CAPTURE(model_create, peer, PEER);
