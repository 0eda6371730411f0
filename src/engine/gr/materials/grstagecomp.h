// The material stage compiler: fits the texture layers of a layered
// material into passes of fixed-function texture stages.
//
// Each layer combines with what lies under it through its texture
// operation (texOp, below GR_TEXOP_FIRST_EFFECT); a layer flag may add an
// argument (a constant colour, a DXTL intensity) applied to the layer's own
// texture. The compiler merges as many layers as one pass's stages can hold
// and closes the pass with a definition naming how the pass combines with
// the frame buffer; the rest continue in later passes. The back end asks for
// one pass at a time, so nothing is kept between calls: every call replays
// the earlier passes from the first.
//
// Layers come from material files, which are downloaded content: a layer
// set the compiler cannot place (an operation out of range, an argument
// flag on a layer without an argument, an operation that has no reversed
// form where one is needed) makes the call fail, and the caller draws the
// default pass instead.
#pragma once

#include <cstdint>

struct DdiStageDef;

// Texture operations of layers. Load ops (0 to 2) replace what lies below.
constexpr uint32_t GR_TEXOP_LOAD = 0;
constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;
// One past the last stage operation; "no operation", and the alpha op that
// marks a pass's closing definition.
constexpr uint32_t GR_TEXOPS = 24;
// The alpha op that keeps the current alpha.
constexpr uint32_t GR_TEXOP_KEEP_ALPHA = 16;

// Layer flags the compiler reads.
constexpr uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x7;
constexpr uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x4;
constexpr uint32_t GR_TEXFLAG_DXTL = 0x100000;
constexpr uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000;
// Carried onto every later definition of the call.
constexpr uint32_t GR_TEXFLAG_CARRY = 0x80000;
// Starts a new run, ends its pass and is carried onto the pass's end.
constexpr uint32_t GR_TEXFLAG_WIREFRAME = 0x400000;

// Writes the definitions of `pass` into records: per definition the colour
// op, alpha op, flags, layer (-1 for none) and -1 in the pixel program id;
// the other words are the caller's. stageCount[p] holds, for the requested
// pass, the most definitions it may use (closing one included) and on
// return the number written; for each earlier pass the number it used, as a
// previous call stored it. *isLastPass is 1 when this pass takes the last
// layer; a pass after the last writes nothing and sets it. false when the
// layers cannot be compiled or the counts do not match their replay; then
// stageCount[pass], records and *isLastPass are unspecified.
bool GrStageCompile(uint32_t layerCount, const uint32_t* texOps, const uint32_t* layerFlags, uint32_t pass,
                    uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass);

// Whether a stage with this op has to bring its own alpha: ops at or above
// 16, ops whose reversed form is, and 11 and 12.
bool CheckLoadOp(uint32_t op);
