// Making model instances: construction, the build that turns the file
// records into a graphics model with its effect, light and sound objects,
// and the entry from records that ModelCreate, the composites and the
// preload share. Destruction is CModel's destructor.
#pragma once

#include "engine/model/inst/mdlmodel.h"

#include <cstdint>

// Spawn events create models whose build may fire spawn events in turn: a
// model that names itself would never end. A build nested this deep fires
// no spawn event (logged).
constexpr uint32_t MDL_MAX_BUILD_DEPTH = 8;

// The placeholder of a model that cannot be built: a white column.
constexpr float MDL_PLACEHOLDER_RADIUS = 36.0f;
constexpr float MDL_PLACEHOLDER_HEIGHT = 72.0f;
constexpr uint32_t MDL_PLACEHOLDER_RINGS = 4;

// The owner tag bits of a model's graphics model: a file's own geometry, or
// a composite's combined one (whose geometry record has no name).
constexpr uint32_t MDL_OWNER_TAG_FILE = 0xF0000000;
constexpr uint32_t MDL_OWNER_TAG_COMPOSITE = 0xE0000000;

// Sound flags of an ambient sound.
constexpr uint32_t MDL_AMBIENT_SOUND_FLAGS = 0x811;

// Construction: the instance counts itself in both records and in the
// module's live instances. The instance holds no reference yet.
void ModelConstruct(CModel* model, CMdlSkeletonRecord* skel, CMdlGeometryRecord* geom, uint32_t flags,
                    const GrVector3* position);
// The build, once per instance. Never fails: content the build cannot use
// gives the placeholder (MODEL_FLAG_VALID clear), with the reason logged.
void ModelBuild(CModel* model);

// Steps of ModelCreate after the load: a new instance of the records,
// built, with the given blit textures (null, or MODEL_NUM_TEX_BLITIDS
// optional entries), as a handle of one reference. Either record may be
// null (a file that could not be loaded): the placeholder.
HModel ModelCreateFromRecords(CMdlGeometryRecord* geom, CMdlSkeletonRecord* skel, const GrVector3* position,
                              uint32_t flags, const HGrTexture* blitTextures);

// The child's surface emitters (cloud emitters of kind 2) draw their
// particles from the geoset submodels of geosetsOf's geometry on parent's
// graphics model, or from nothing again when parent is null: a link, an
// unlink, and a rebuild of the parent.
void MdlBindSurfaceEmitters(CModel* child, const CModel* parent, const CModel* geosetsOf);
// The end of a rebuild (a build of an instance that had a graphics model
// before): the debug display model of the stored kind is made again, and
// the models already linked below it draw their surface emitters from the
// new graphics model.
void MdlInstRestoreAfterRebuild(CModel* model);

// The submodel colour: alpha m_alpha, red, green and blue from param 3.
uint32_t ModelSubmodelColor(const CModel* model);

// The geometry's transform slot that "-1" (the root) names.
uint32_t ModelRootSlot(const CModel* model);

// How deep builds are nested now (0 outside a build).
uint32_t ModelBuildDepth();
