// The accessor table the front end hands to its back ends. The slots whose
// owners are not built yet stay null.
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grview.h"

namespace {

// Builds one table of function pointers through which a back end reads front-end objects.
// MakeAccessors starts from an empty table, sets some slots itself and lets the texture and
// material code fill in theirs through a pointer to it. IGrDdiGetAccessors keeps the finished
// table and hands out its address.
void DeviceDriverError(uint32_t) {}

GrDdiAccessors MakeAccessors() {
    // The empty braces set every pointer to null, so a slot nobody assigns reads as null rather
    // than as garbage. Assignments go by field name, so their order here doesn't affect the slot
    // numbers, which come from the struct's layout.
    GrDdiAccessors table{};
    table.IGrDeviceDriverError = DeviceDriverError;
    table.IGrDeviceGetConstants = IGrDeviceGetConstants;
    table.IGrDeviceGetMetric = IGrDeviceGetMetric;
    table.IGrDeviceGetMode = IGrDeviceGetMode;
    table.IGrDeviceGetParentWindow = IGrDeviceGetParentWindow;
    table.IGrDeviceGetTitle = IGrDeviceGetTitle;
    table.IGrDeviceSetModeMetric = IGrDeviceSetModeMetric;
    table.IGrDeviceSetMode = IGrDeviceSetMode;
    table.IGrDeviceNotifyReset = IGrDeviceNotifyReset;
    table.IGrIdSetDirty = IGrIdSetDirty;
    table.GrPerfAddCounter = GrPerfAddCounter;
    table.IGrPerfGraphGetInfo = IGrPerfGraphGetInfo;
    table.IGrPerfGraphSetToggles = IGrPerfGraphSetToggles;
    table.GrMatConstRegister = GrMatConstRegister;
    table.IGrMatConstGetName = IGrMatConstGetName;
    table.IGrViewGetMatrices = IGrViewGetMatrices;
    // These two calls write into the same local table, so they must come after its initialisation
    // and before the return.
    IGrTextureFillAccessors(&table);
    IGrMaterialFillAccessors(&table);
    table.IGrFvfComputeDepths = IGrFvfComputeDepths;
    table.IGrFvfConvert = IGrFvfConvert;
    table.IGrDynasetGetFvf = IGrDynasetGetFvf;
    table.IGrDynasetGetIndexCount = IGrDynasetGetIndexCount;
    table.IGrDynasetGetVertexCount = IGrDynasetGetVertexCount;
    table.IGrDynasetFill = IGrDynasetFill;
    table.IGrGeosetGetIndices = IGrGeosetGetIndices;
    table.IGrGeosetGetVertices = IGrGeosetGetVertices;
    table.IGrModelGetWorld = IGrModelGetWorld;
    table.IGrModelGetTransforms = IGrModelGetTransforms;
    table.IGrModelGetTexTransforms = IGrModelGetTexTransforms;
    table.IGrModelGetTexProjections = IGrModelGetTexProjections;
    return table;
}

}  // namespace

const GrDdiAccessors* IGrDdiGetAccessors() {
    // Built on the first call and then kept until the program ends, so each caller gets the same
    // address and a back end may hold on to it.
    static const GrDdiAccessors s_table = MakeAccessors();
    return &s_table;
}
