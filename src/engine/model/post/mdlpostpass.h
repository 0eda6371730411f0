// The drawing side of post-processing: the screen-sized and quarter-sized
// render targets, the full-screen pass models with their materials, the
// named constants the passes set, and the passes themselves. mdlpost.cpp
// decides which passes run in which order.
//
// Graphics-device thread only; no locks.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

template <class T>
class TArray;

// Target 0 is the back buffer (always null); 1 and 2 are a quarter of the
// screen each way, 3 and 4 the screen's size.
constexpr uint32_t POSTPROC_TARGETS = 5;
constexpr uint32_t POSTPROC_TARGET_BACK = 0;
constexpr uint32_t POSTPROC_TARGET_QUARTER_A = 1;
constexpr uint32_t POSTPROC_TARGET_QUARTER_B = 2;
constexpr uint32_t POSTPROC_TARGET_SCENE = 3;
constexpr uint32_t POSTPROC_TARGET_FULL_B = 4;

constexpr uint32_t POSTPROC_SLOTS = 13;
constexpr uint32_t POSTPROC_SLOT_COMBINE = 0;
constexpr uint32_t POSTPROC_SLOT_DISTORT = 1;
constexpr uint32_t POSTPROC_SLOT_BLUR_X = 2;
constexpr uint32_t POSTPROC_SLOT_BLUR_Y = 3;
constexpr uint32_t POSTPROC_SLOT_COPY = 6;
constexpr uint32_t POSTPROC_SLOT_DOWNSAMPLE = 8;
constexpr uint32_t POSTPROC_SLOT_MOTION = 10;

// The ten pass materials, material blocks held as constant data
// (mdlpostblocks.cpp, written by the blocks' writer in the tests).
enum MdlPostBlockId : uint32_t {
    MDL_POST_BLOCK_DOWNSAMPLE,
    MDL_POST_BLOCK_BLUR_X,
    MDL_POST_BLOCK_BLUR_Y,
    MDL_POST_BLOCK_COPY,
    MDL_POST_BLOCK_MOTION,
    MDL_POST_BLOCK_ADD,
    MDL_POST_BLOCK_SCREEN,
    MDL_POST_BLOCK_SATURATION,
    MDL_POST_BLOCK_TINT,
    MDL_POST_BLOCK_DISTORT,
    MDL_POST_BLOCKS
};
struct MdlPostBlock {
    uint32_t bytes;
    const uint8_t* data;
};
extern const MdlPostBlock g_mdlPostBlocks[MDL_POST_BLOCKS];
// The impostor pictures' material block (its only texture the picture's
// sheet rectangle, texture transform slot 0).
extern const MdlPostBlock g_mdlImpostorBlock;

// The named constants, in their registration order.
enum MdlPostConstant : uint32_t {
    MDL_POST_CONST_BLOOM_AMOUNT,
    MDL_POST_CONST_BLUR_PARAMS,
    MDL_POST_CONST_DISTORT_AFT,
    MDL_POST_CONST_MOTION_BLUR,
    MDL_POST_CONST_LEVELS,
    MDL_POST_CONST_SATURATION,
    MDL_POST_CONST_SCREEN_DIMS_INV,
    MDL_POST_CONST_TINT_COLOR,
    MDL_POST_CONST_TINT_COLOR_COMP,
    MDL_POST_CONST_TRANSFER_AMOUNT,
    MDL_POST_CONSTS
};
extern const char* const g_mdlPostConstNames[MDL_POST_CONSTS];

// Bits of the targets to create (1 << index).
void PostProcPassesInit(uint32_t wanted);
void PostProcPassesRelease();
// True when the targets are usable for this frame: made again when the
// screen size changed, rebound once each when the device was reset.
bool PostProcPrepareTargets();
HGrModel PostProcGetPassModel(uint32_t slot, uint32_t materialBytes, const void* materialData, uint32_t texCount,
                              const HGrTexture* textures, bool grid);
// A pass with one source on the unit quad.
void PostProcDrawPass(uint32_t source, uint32_t destination, uint32_t slot, uint32_t materialBytes,
                      const void* materialData);
HGrTexture PostProcGetTarget(uint32_t index);
// The dims of target index (the screen's for the back buffer).
GrDims PostProcGetTargetDims(uint32_t index);

// The passes.
void PostProcDownsample();   // 3 -> 1
void PostProcBlur(uint32_t source, uint32_t destination, bool vertical, float scale);
void PostProcCopy(uint32_t source, uint32_t destination);
void PostProcMotionBlur(float amount, float scale);   // 3 over 0
// The combines of targets 3 and 1 into the back buffer.
void PostProcCombineAdd(float blur);
void PostProcCombineScreen(float blur);
void PostProcCombineSaturation(float blur, float saturation);
void PostProcCombineTint(float blur, const float tint[2], const float color[3]);
void PostProcCombineDistort(float blur, const float tint[2], const float color[3], float amplitude, float frequency,
                            float time);

// The scene: begin binds the target and clears it, draw draws the models
// into it (sort flags 0), end returns to the back buffer.
void PostProcSceneBegin(uint32_t target, uint32_t clearFlags, uint32_t argb);
void PostProcSceneDraw(uint32_t target, const TArray<HGrModel>& models);
void PostProcSceneEnd();

// For tests: the grid's vertex and index counts once made, the target the
// passes bound last, and a trace of the passes drawn (a copy by the device
// has slot POSTPROC_SLOTS) with whether each made its slot's material.
struct PostProcPassTrace {
    uint32_t slot;
    uint32_t source;
    uint32_t destination;
    const void* material;   // the block (null for the device's copy)
    bool madeMaterial;
};
void IPostProcGridCounts(uint32_t* vertices, uint32_t* indices);
HGrTexture IPostProcActiveTarget();
// Starts (on) or stops the trace; starting empties it.
void IPostProcTrace(bool on);
const PostProcPassTrace* IPostProcGetTrace(uint32_t* count);

// For tests: the manager's outputs of the last update (mdlpost.cpp).
void IPostProcGetOutputs(float* blurOut, float motionOut[2], float tintOut[2], float colorOut[3], uint32_t* effects,
                         uint32_t* setFlags);
float IPostProcGetWeight();
float IPostProcGetPhase();
HGrModel IPostProcGetFadeOverlay();
