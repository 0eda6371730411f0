// The accessor table the front end hands to its back ends. The slots whose
// owners are not built yet stay null.
#include "engine/gr/ddiaccess.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdyngeo.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grview.h"

namespace {

// Drops the error code it is given. The slot still gets a real function, so a back end that calls
// it does not go through a null pointer.
void DeviceDriverError(uint32_t) {}

// Builds the table by value, one slot at a time. The empty braces matter: they null every slot
// first, so a slot that nothing below sets reads as null and not as a stray address.
GrDdiAccessors MakeAccessors() {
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
    // These two calls receive the table itself, so whatever slots they set do not show up as
    // assignments in this list. A slot set both there and here would keep whichever write comes
    // last.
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

// The table is built on the first call and lives until the program ends. Each later call returns
// the same address, and the language makes the first build happen once even when threads race for
// it.
const GrDdiAccessors* IGrDdiGetAccessors() {
    static const GrDdiAccessors s_table = MakeAccessors();
    return &s_table;
}
