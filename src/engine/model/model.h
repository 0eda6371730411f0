// The model engine: instances of model files, placed, animated and handed
// to the graphics front end as graphics models.
//
// A model is reached through an HModel, a handle of the base library with
// the access key 'mdl ': HandleClose drops the caller's reference and the
// last reference destroys the instance; HandleDuplicate gives a second one.
// Everything here runs on the game context's thread.
//
// The engine (engine_model) implements this header, and only it. Owners
// whose tests need only a few of the calls reach them through a table of
// their own, which tests fill from the recording stand-in
// (engine_model_fake, model_testing.h).
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

template <class T>
class TArray;
struct HandleRecord;
using HProfile = HandleRecord*;

using HModel = HHandle;

constexpr uint32_t MODEL_HANDLE_TAG = HandleTag("mdl ");
// Blit texture slots of an instance.
constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;

// Creation flags (the low byte of the instance flags).
constexpr uint32_t MODEL_CREATE_NO_BLIT_FALLBACK = 0x1;   // an empty blit slot stays without the file's texture
constexpr uint32_t MODEL_CREATE_NO_IMPOSTOR = 0x2;
constexpr uint32_t MODEL_CREATE_NO_SOUNDS = 0x4;
constexpr uint32_t MODEL_CREATE_SOUND_FLAG = 0x8;
constexpr uint32_t MODEL_CREATE_FULL_DETAIL = 0x10;
constexpr uint32_t MODEL_CREATE_SHOW_AT_ONCE = 0x20;      // no fade-in once the textures are there
constexpr uint32_t MODEL_CREATE_IMPOSTOR_FLAG = 0x40;
constexpr uint32_t MODEL_CREATE_TEXTURE_FLAG = 0x80;

// ModelAnimate flags.
constexpr uint32_t MODEL_ANIMATE_IMPOSTOR_NO_FADE = 0x1;
constexpr uint32_t MODEL_ANIMATE_KEEP_DETAIL = 0x2;
constexpr uint32_t MODEL_ANIMATE_HIDE_PARTICLES = 0x4;
constexpr uint32_t MODEL_ANIMATE_UPDATE_ONLY = 0x8;
constexpr uint32_t MODEL_ANIMATE_HIDE_GEOSETS = 0x10;

// ModelSeqPlay flags.
constexpr uint32_t MODEL_SEQ_PLAY_FROM_END = 0x1;   // the sequence starts at its end time
constexpr uint32_t MODEL_SEQ_PLAY_CUT = 0x2;        // no cross-fade from the sequence before
constexpr uint32_t MODEL_SEQ_PLAY_KEEP = 0x10;      // a sequence already playing only takes the new flags

// fileName is a path or the archive path of a file id (FormatArchiveFileId);
// position is the world position; blitTextures is null or MODEL_NUM_TEX_BLITIDS
// entries, each optional (the instance keeps its own references). Never
// fails: a file that cannot be used gives a placeholder model.
HModel ModelCreate(const char16_t* fileName, const GrVector3* position, uint32_t flags,
                   const HGrTexture* blitTextures);
// ModelCreate with creation flags 0 and no blit textures.
HModel ModelCreatePlain(const char16_t* fileName, const GrVector3* position);

// Advances the model and the models linked to it by seconds and appends the
// graphics models to draw to list (null: update only). The graphics models
// stay the model's: the list holds no reference of its own.
void ModelAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);

// Plays the first sequence with that animation id (or its fallback, or the
// first sequence of the file: a model always plays something).
void ModelSeqPlay(HModel model, uint32_t animationId, uint32_t flags);

// ---------------------------------------------------------------------------
// Sequences: the animations a model's skeleton holds, each with an animation
// id (several may share one) and addressed by its index, sorted by id.

// The module's table of fallback ids: playing an id that a model lacks plays
// its fallback instead (one step only; 0xFFFFFFFF is none). Made once.
struct ModelSeqFallback {
    uint32_t animationId;
    uint32_t fallbackId;
};
void ModelSeqSetFallbacks(uint32_t count, const ModelSeqFallback* fallbacks);

// The sequence times a model file gives a sequence: a byte and seconds each.
struct CModelSeqTime;

// The number of sequences of the id and the first one's index (where the id
// would go when there are none).
void ModelSeqFind(HModel model, uint32_t animationId, uint32_t* seqCount, uint32_t* seqStartIndex);
// {animation id, length in seconds (f32 bits), the sequence's fifth word};
// an index past the sequences is logged and answered for sequence 0.
void ModelSeqQuery(HModel model, uint32_t seqIndex, uint32_t data[3]);
// The sequence's time entries and their count (0 and null past the
// sequences).
const CModelSeqTime* ModelSeqGetTimes(HModel model, uint32_t seqIndex, uint32_t* count);
// Appends the animation id of every sequence in index order.
void ModelSeqGetIds(HModel model, TArray<uint32_t>* sequenceArray);
// Starts that sequence (MODEL_SEQ_PLAY_* flags; 0x4 plays it once, 0x8
// holds it); nothing for a skeleton without sequences.
void ModelSeqPlayIndex(HModel model, uint32_t seqIndex, uint32_t flags);
// Mixes a second sequence in for blendTime seconds, ramping in and out, at
// most blendRatio (0 < ratio <= 1); ignored while another blend runs.
void ModelSeqBlend(HModel model, uint32_t seqIndex, float startOffset, float blendTime, float rampInTime,
                   float rampOutTime, float blendRatio);
// Deformer sequences: the geo anims the skeleton lists for the id take a
// weighted mix (0..1) of the playing pose and the id's first sequence.
void ModelSeqAddDeformer(HModel model, uint32_t animationId, float weight, uint32_t flags);
void ModelSeqSetDeformerTime(HModel model, uint32_t animationId, float fraction);
// A new weight (kept within 0..1) for the id's deformers, which keep their
// time: for a mix that follows something every frame.
void ModelSeqSetDeformerWeight(HModel model, uint32_t animationId, float weight);
void ModelSeqRemoveDeformer(HModel model, uint32_t animationId);

// ---------------------------------------------------------------------------
// Links: a child hangs below the parent's first action point with the key and
// follows it; the link holds a reference to the child.

constexpr uint32_t MODEL_LINK_TEMPORARY = 0x1;       // unlinked when its animation and particles end
constexpr uint32_t MODEL_LINK_NO_FADE = 0x2;         // keeps its own fade
constexpr uint32_t MODEL_LINK_ALWAYS_UPDATE = 0x4;
constexpr uint32_t MODEL_LINK_WORLD_PLACED = 0x8;
constexpr uint32_t MODEL_LINK_NO_SEQ = 0x10;         // keeps its own sequences

void ModelLink(HModel parent, uint32_t linkKey, HModel child, uint32_t options);
void ModelUnlink(HModel parent, uint32_t linkKey, HModel child);
// One position (and direction, when asked) per action point of the key, in
// skeleton order: where the last pose put it, or the model's own position
// and facing before the first; nothing for a placeholder.
void ModelGetActionPoints(HModel model, uint32_t linkKey, TArray<GrVector3>* positions,
                          TArray<GrVector3>* directions);
// Appends the link key of every action point of the skeleton.
void ModelGetLinkKeys(HModel model, TArray<uint32_t>* keys);

// ---------------------------------------------------------------------------
// The engine's start and end, as the client's start-up and close make them.

// Reads [Model] EffectsFileId (default 206255) and ArtRoot (default
// "\\art\\", which the variable "ArtRoot" overrides) from the deployment
// settings. Before ModelEffectsSetFiles.
void ModelEffectsLoadSettings(HProfile profile);
// The archive file id of the effects file the settings name.
uint32_t ModelEffectsGetFileId();
// Frees both effects tables, then loads the archive table from the file
// id's archive path (when not 0) and the art table from path (when given).
// The start-up loads the archive table once the graphics device exists
// (the tables' textures are made on it).
void ModelEffectsSetFiles(uint32_t fileId, const char16_t* path);
// Set once the game has started: file records whose last model went wait
// for their expiry even when no model is left.
void ModelKeepUnusedFiles(bool keep);
// The texture mode the world's map parameters ask for: on (1), a model
// material's paired layers blend as one; a change drops every built
// material so that each is built again in the new mode.
void ModelSetTexMode(uint32_t on);
uint32_t ModelGetTexMode();
// The close: the preload queue, every unused file record, expired or not,
// and the textures and materials go.
void ModelShutdown();

// ---------------------------------------------------------------------------
// Model files

// Opens the full form of a model file for reading (flags FILE_OPEN_*), the
// archive model's compact form expanded first when its full form is
// missing; an HFile, or null (logged) when it cannot be opened. Opening
// starts the read, so a caller may open several files before it loads
// them one by one.
HHandle ModelFileOpen(const char16_t* name, uint32_t flags);

// The preload queue: owners start reading the model files they are about
// to create. 1 when the model can be created without waiting (a disk file,
// a file already cached, one with no full form yet to read, or one whose
// read has finished and whose model the queue now holds), 0 while its read
// is pending.
uint32_t ModelPreload(const char16_t* name);
// Once per frame: makes the models of the files whose reads have finished
// and keeps the newest MODEL_PRELOAD_KEEP entries that are not pending.
constexpr uint32_t MODEL_PRELOAD_KEEP = 32;
void ModelPreloadUpdate();
// Lets every entry go (ModelShutdown does).
void ModelPreloadShutdown();
// Entries held, pending or finished.
uint32_t ModelPreloadCount();

// ---------------------------------------------------------------------------
// The instance and its file: what a model answers. Each asserts "iModel"
// for a handle that yields no model; a placeholder answers from its file
// records like any model.

// 1 when the model was built from content, 0 for the placeholder.
uint32_t ModelIsReady(HModel model);
// Whether the model's materials have every texture they draw with (a model
// built before its textures were read fades in once they are).
bool ModelTexturesAreReady(HModel model);
// 1 once the animation step has posed it.
uint32_t ModelIsPosed(HModel model);
// The class flags of the geometry's and of the skeleton's file header.
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetSkeletonFileFlags(HModel model);
// The skeleton's file name (a path or an archive path), cut to chars.
void ModelGetFileName(HModel model, uint32_t chars, char16_t* fileName);
// The key of the parent's action point at which the file says the model
// attaches (skeleton header word 36); 0 for none.
uint32_t ModelGetLinkKey(HModel model);
// The file's scale (skeleton header word 40, an f32); 1 when it stores 0.
float ModelGetFileScale(HModel model);
// Bounding cylinder 0..2 of the skeleton: radius, height and third value;
// (36, 72, 0) when the file has none.
void ModelGetBoundingCylinder(HModel model, uint32_t index, float* radius, float* height, float* third);
// Only kind 2 of a built model answers (1): the one action point of the
// sphere key is the centre, bounding cylinder 2's radius the radius; else 0.
uint32_t ModelGetSphere(HModel model, uint32_t kind, GrVector3* centre, float* radius);
// Appends the sound path of every sound entry of the key, in entry order;
// the paths are the model's and live as long as it does.
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const char16_t*>* files);
// The instance's blit texture of the slot and the geometry's second texture
// of it, each given (null when absent) as a handle of its own, which the
// caller closes. Either out may be null.
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* blitTexture, HGrTexture* secondTexture);

// ---------------------------------------------------------------------------
// What a model is told.

// The opacity asked for (255 opaque), passed to the models linked below it
// that inherit fade. Nothing for a placeholder or an unchanged value.
void ModelSetFade(HModel model, uint8_t fade);
// The drawing layer of its graphics models.
void ModelSetLayer(HModel model, uint32_t layer);
// The distance beyond which the impostor draws (0: the file's own; +infinity:
// never). Only for a built model whose skeleton allows an impostor.
void ModelSetImpostorDistance(HModel model, float distance);
// Blits the instance's blit texture of the slot whole into the geometry's
// own texture of the slot.
void ModelUpdateBlitTexture(HModel model, uint32_t blitId);
// Puts a texture (or none) into a blit slot; the materials are made again.
void ModelSetBlitTexture(HModel model, uint32_t blitId, HGrTexture texture);
// Param 0 the tint, 1 and 2 the lightning's source and target points, 3 the
// colour; four values each.
void ModelSetParam(HModel model, uint32_t param, const float* values);
// 0 normal, 1 the mip-level display, 2 the part-count display.
void ModelSetColorMode(HModel model, uint32_t mode);
// Material modifier ids 0..255 that choose the model's material variant.
void ModelAddMaterialId(HModel model, uint32_t id);
void ModelRemoveMaterialId(HModel model, uint32_t id);
// The debug display of the model (0 none; the kinds of mdldebug.h: collision
// hulls and meshes, path floors, bounding cylinders, lights, sound keys):
// the current display model is closed and the kind's is built. It stays
// through a rebuild.
void ModelSetEffect(HModel model, uint32_t kind);

// ---------------------------------------------------------------------------
// Composite models: one skeleton file and a list of part geometry files
// (body, head, armour pieces) combined into one geometry for the instance.

// A model of the skeleton file alone, drawn as the placeholder until its
// first ModelSetGeometry; never with an impostor. Arguments as ModelCreate.
HModel ModelCreateSkeleton(const char16_t* skelFileName, const GrVector3* position, uint32_t flags,
                           const HGrTexture* blitTextures);
// Rebuilds a composite model on the count part files (count > 0). outWords,
// when given, receives one word per part: its class flags, or 0 when it was
// left out. Models linked at an action point whose key the rebuilt skeleton
// still has stay linked; the others are released. Running deformers start
// again. A part that cannot be loaded or has no content leaves the model
// the placeholder (ModelIsReady 0).
void ModelSetGeometry(HModel model, uint32_t count, const char16_t* const* geomFileNames, uint32_t* outWords);
// The same with the parts named by their archive file ids.
void ModelSetGeometryIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* outWords);

// ---------------------------------------------------------------------------
// Impostors: distant models drawn as a quad showing a picture of them
// rendered from the viewer's side (pictures shared by models of one kind
// and facing, kept in render-target sheets).

// Makes the sheets; nothing on a device that cannot draw into textures.
void ModelImpostorsInit();
// Releases every picture, quad and sheet; impostors are off until the next
// init.
void ModelImpostorsShutdown();
// For the model's destruction; 0 is ignored.
void ModelImpostorDestroy(uint32_t id);

// ---------------------------------------------------------------------------
// Post-processing: full-screen effects on the rendered scene (a bloom, a
// tint with desaturation, a screen distortion, a zoom motion blur) and a
// grey fade overlay where no effect can run. Callers set targets; once a
// frame PostProcUpdate moves the values towards them and PostProcRender
// draws the frame. One screen, process-wide; the graphics device's thread.

void PostProcInit();
void PostProcShutdown();
uint32_t PostProcIsInitialized();
// Every value back to its default (the passes stay).
void PostProcReset();
// The overall weight of the effects moves to 1 (or 0) over about
// smoothTime seconds; a fade-out of 0 is immediate, and so is any time of 0
// or less.
void PostProcFadeIn(float smoothTime);
void PostProcFadeOut(float smoothTime);
void PostProcSetBlur(float amount);
// The bloom when no blur is set; smooth: screen blending instead of adding.
void PostProcSetBlurBase(float amount, uint32_t smooth);
void PostProcSetDistortion(float amplitude, float frequency, float speed);
void PostProcSetMotionBlur(float amount, float scale);
// color: ARGB (its alpha is not used).
void PostProcSetTint(float amount, uint32_t color, float saturation);
void PostProcSetTintBase(float amount, uint32_t color, float saturation);
void PostProcUpdate(float dt);
// Draws the models (the fade overlay may be appended to them) and, when the
// passes run, the overlay models after the effects; clears colour and depth
// when fullClear, else depth, with the ARGB colour.
void PostProcRender(TArray<HGrModel>* models, const TArray<HGrModel>* overlay, uint32_t fullClear, uint32_t color);

// ---------------------------------------------------------------------------
// Cluster models: ground cover and other zone decoration, drawn by the
// thousand from raw pieces rather than as models.

// Loads the count model files and, for each that is a cluster model (one
// geoset, one plain material), gives a geoset of its own in geosets[i], the
// index of its texture among the distinct ones in textureIndices[i] and its
// cluster flags (0x1 the geometry's class flag 0x20, 0x2 texture
// coordinates) in clusterFlags[i]; the others get no geoset and index 0.
// textures receives the distinct textures (count entries; those past
// *textureCount are none). The caller closes the geosets and textures;
// nothing stays loaded.
void ModelGetClusterInfo(uint32_t fileNameCount, const char16_t* const* fileNames, HGrGeoset* geosets,
                         uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags);

// ---------------------------------------------------------------------------
// The model clock, placement, the model views and the level of detail.

// Once per frame, by the screen that draws models: advances the model clock
// by seconds and runs the frame's housekeeping (the preload queue, unused
// model files, aged material sets).
void ModelAdvanceTime(float seconds);

// Placement. A model's default axes are forward (0, 1, 0) and up (0, 0, -1).
// ModelSetPositionUp logs axes that are not unit length (|v|^2 off by 0.01
// or more) and takes the defaults instead; ModelSetPosition logs a forward
// that is not unit length and uses it as it is, with the default up.
void ModelSetPosition(HModel model, const GrVector3* position, const GrVector3* forward);
void ModelSetPositionUp(HModel model, const GrVector3* position, const GrVector3* forward, const GrVector3* up);
// The position alone; the axes go back to the defaults.
void ModelSetPositionOnly(HModel model, const GrVector3* position);

// Scale: 0 < scale < MODEL_SCALE_MAX, asserted. A scale read from outside
// data (a map, a downloaded file) goes through ModelClampScale first.
constexpr float MODEL_SCALE_MAX = 10000.0f;
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// The nearest scale ModelSetScale takes: not a number gives 1, zero and
// below the smallest positive scale MODEL_SCALE_MIN, and MODEL_SCALE_MAX or
// more the largest scale below it.
constexpr float MODEL_SCALE_MIN = 1e-6f;
float ModelClampScale(float scale);

// The three rows (three axis elements, then the translation) of the world
// matrix of a placement, for callers that build their own matrices.
void ModelCalcPlacementAxes(const GrVector3* position, const GrVector3* forward, const GrVector3* up, float scale,
                            float row0[4], float row1[4], float row2[4]);

// The model views that detail levels, billboards and impostors measure
// against: a stack of MODEL_VIEW_ABUSE entries at most and one at least.
// ModelViewSet sets the top entry's eye and its billboards from the viewing
// direction; a push keeps a copy of the top entry to return to. More than
// MODEL_VIEW_ABUSE entries, or popping the last one, is an error.
constexpr uint32_t MODEL_VIEW_ABUSE = 9;
void ModelViewSet(const GrVector3* eye, const GrVector3* direction);
void ModelViewPush();
void ModelViewPop();

// Counters, raised (on != 0) and lowered in pairs: while the first is
// positive every model shows its full detail, while the second is positive
// no model is replaced by its impostor. ModelSuppressImpostors answers the
// change it made (+1 or -1).
void ModelForceFullDetail(uint32_t on);
int32_t ModelSuppressImpostors(uint32_t on);
// A third counter: while it is positive, a model drawn as its impostor
// animates all the same.
void ModelSetAlwaysAnimate(uint32_t on);
// A fourth: while it is positive, materials are built at once instead of
// in the background, and every material counts as ready.
void ModelSetMaterialsImmediate(uint32_t on);

// A script value of the model's sounds: kept for the sounds it starts
// later and given to every sound it plays now.
void ModelSetSoundParam(HModel model, uint32_t key, int32_t value);

// ---------------------------------------------------------------------------
// Animated effects.

// The longest particle life left, in seconds, over the model's clouds and
// those of every model linked below it. With stop != 0 the emitters of all
// of them stop first: no new particles, and the model ends once the last
// one has died.
float ModelStopEmitters(HModel model, uint32_t stop);
// The wind (direction times strength) that clouds and cloths feel; starts
// (0, 0, 0).
void ModelSetWind(const GrVector3* wind);

// ---------------------------------------------------------------------------
// Collision queries on a placed model's collision meshes (layers 1..n), in
// world space. Up is -z: a vertical probe starts 12000 units above the
// point and runs down along +z.

// The triangles of the layer under point that a vertical probe of radius
// touches, as a geoset of their world-space corners in *geoset (replacing
// the one given) with a checksum of them in *checksum. 1 in *geosetChanged
// and as the result when they changed (including to nothing: no geoset,
// checksum 0); 0 when the checksum is the one given, the geoset kept, and
// for a layer the model does not have (logged).
uint32_t ModelCollectCollision(HModel model, const GrVector3* point, uint32_t layer, float radius,
                               HGrGeoset* geoset, uint32_t* checksum, uint32_t* geosetChanged);
// The first layer in order that the ray (radius 0: a thin one) hits nearer
// than *dist: 1 with the distance and the layer, else 0 with layer 0.
uint32_t ModelIntersectCollision(HModel model, const GrVector3* origin, const GrVector3* direction, float radius,
                                 float* dist, uint32_t* layer);
// The height of the layer under point: 1 with it, 0 on no hit or a layer
// the model does not have.
uint32_t ModelGetCollisionHeight(HModel model, const GrVector3* point, uint32_t layer, float radius, float* height);
