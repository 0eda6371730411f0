/*
 * Turns texture layers into stage definitions, one pass at a time. ScanRun gathers the longest
 * stretch of layers that can be merged and notes the work as bit masks; GrStageCompile then clears
 * those bits step by step, loading, adding textures and adding arguments, and closes a pass when
 * its stages or its work run out. A run may spread over several passes, and a pass may take in
 * several runs. State follows the position through all of them, and Emit counts definitions in
 * each pass but writes only those of the requested one.
 */
#include "engine/gr/materials/grstagecomp.h"

#include "engine/gr/device/ddiaccess.h"

namespace {

constexpr uint32_t OP_COUNT = GR_TEXOP_FIRST_EFFECT;

// The op with source and destination exchanged; GR_TEXOPS where none.
constexpr uint32_t s_texOpReversed[OP_COUNT] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, GR_TEXOPS};
// Whether consecutive layers of this op may share one pass's stages.
constexpr bool s_texOpChain[OP_COUNT] = {false, false, false, true, true, false, true, false,
                                         false, false, false, false, false, true, false, false};
// ... and still may when the pass does not start by loading.
constexpr bool s_texOpChainAfterBlend[OP_COUNT] = {false, false, false, true,  false, false, false, false,
                                                   false, false, false, false, false, true,  false, false};

// A run holds at most one bit per layer.
constexpr uint32_t RUN_MAX = 32;

bool IsLoadOp(uint32_t op) {
    return op <= 2;
}

// Isolates the lowest set bit, so 12 gives 4; an empty mask gives 0.
uint32_t LowBit(uint32_t mask) {
    return mask & (0u - mask);
}

// The argument must not be zero, as the builtin has no defined result for it. Callers test their
// mask first.
uint32_t BitIndex(uint32_t bit) {
    return uint32_t(__builtin_ctz(bit));
}

// The op that applies the layer's argument to its texture, first match.
uint32_t ArgOp(uint32_t flags) {
    // The order matters when several flags are set: 0x5 gives op 3, not 14. GR_TEXOPS means the
    // layer has no argument.
    if (flags & 0x1)
        return 3;
    if (flags & GR_TEXFLAG_DXTL)
        return 7;
    if (flags & 0x2)
        return 13;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return GR_TEXOPS;
}

// Work still to be placed for a stretch of layers. Bit i of each mask stands for layer start + i,
// and a bit is cleared once its part has been emitted, so the run is done when the masks are
// empty.
struct Run {
    uint32_t start = 0;
    uint32_t length = 0;
    bool breakMark = false;
    uint32_t texture = 0;
    uint32_t textureIdentity = 0;
    // Set only for textured layers; a layer without a texture is tracked by textureIdentity alone.
    uint32_t opArg = 0;
    // The layer whose argument cannot be reordered with the rest and so has to open a pass.
    // ScanRun admits at most one per run.
    uint32_t nonCommutativeColor = 0;

    bool Empty() const { return !(texture | textureIdentity | opArg | nonCommutativeColor); }
};

struct Layers {
    uint32_t count;
    const uint32_t* texOps;
    const uint32_t* flags;
};

// The longest run of layers from start that one sequence of stages can
// merge. false for a layer set that cannot be compiled.
bool ScanRun(const Layers& layers, uint32_t start, Run* run) {
    if (start >= layers.count)
        return false;
    const uint32_t n = layers.count - start;
    const uint32_t* op = layers.texOps + start;
    const uint32_t* flags = layers.flags + start;
    *run = Run{};
    run->start = start;
    // Index of the layer whose op the rest of the run must repeat. A leading load op does not
    // count, so the layer after it sets the op.
    const uint32_t ref = IsLoadOp(op[0]) ? 1 : 0;
    for (uint32_t i = 0; i < n && i < RUN_MAX; ++i) {
        // breakMark makes the current pass close when this run is done, so that the wireframe
        // layer opens a pass of its own.
        if (i > 0 && (flags[i] & GR_TEXFLAG_WIREFRAME)) {
            run->breakMark = true;
            break;
        }
        const uint32_t a = ArgOp(flags[i]);
        bool nonCommutative = false;
        if (a != GR_TEXOPS) {
            // An argument folds in when its op is the very op the run repeats, as with argument op
            // 3 in a run of op 3: it is then one more step in the same chain. The ref < n test
            // covers a lone load layer, which has no op to compare with.
            const bool foldable = ref < n && a == op[ref] && s_texOpChain[a];
            if (!foldable) {
                nonCommutative = true;
                // Such a layer is loaded ahead of those below it, which needs its op in reversed
                // form, and only one layer can be first. A second one, or an op without a reverse,
                // is left to the next run.
                if (run->nonCommutativeColor || (i > 0 && s_texOpReversed[op[i]] == GR_TEXOPS))
                    break;
            }
        }
        // From the second blending layer on, the op must repeat and be chainable. Ops {0, 3, 3, 4}
        // give a run of three. {0, 4, 4} stays whole, but {4, 4} is split after one layer, because
        // op 4 chains only behind a load.
        if (i > ref &&
            !(op[i] == op[ref] && s_texOpChain[op[i]] && (IsLoadOp(op[0]) || s_texOpChainAfterBlend[op[i]])))
            break;
        const uint32_t bit = 1u << i;
        if (flags[i] & GR_TEXFLAG_TEXTURE_IDENTITY) {
            // A layer without a texture is nothing but its argument.
            if (a == GR_TEXOPS)
                return false;
            run->textureIdentity |= bit;
        } else {
            run->texture |= bit;
            if (a != GR_TEXOPS)
                run->opArg |= bit;
            if (nonCommutative)
                run->nonCommutativeColor |= bit;
        }
        run->length = i + 1;
    }
    return run->length > 0;
}

// Position of the replay. passOp is the op the closing definition will use, loadReversedOp the op
// for a load that comes after the layer above it, and carried the flags passed on to later
// definitions.
struct State {
    const Layers* layers;
    uint32_t pass;
    uint32_t* stageCount;
    DdiStageDef* records;
    uint32_t currentPass = 0;
    uint32_t currentStage = 0;
    uint32_t passOp = 0;
    uint32_t loadReversedOp = GR_TEXOP_LOAD;
    uint32_t carried = 0;
};

// Writes a definition at the current stage when this is the requested pass.
// false when it would not fit the room the caller gave.
bool Emit(State* state, uint32_t colorOp, uint32_t alphaOp, uint32_t flags, int32_t layer) {
    // For an earlier pass the limit is the count it used before, for the requested one the room
    // offered. Stages are counted in both cases, so the replay stays in step.
    if (state->currentStage >= state->stageCount[state->currentPass])
        return false;
    if (state->currentPass == state->pass) {
        DdiStageDef& def = state->records[state->currentStage];
        def.colorOp = int32_t(colorOp);
        def.alphaOp = int32_t(alphaOp);
        def.texFlags = flags;
        def.texLayer = layer;
        def.pixelProgramId = -1;
    }
    ++state->currentStage;
    return true;
}

bool EmitLayer(State* state, const Run& run, uint32_t bit, uint32_t colorOp, uint32_t alphaOp, bool textured) {
    const uint32_t layer = run.start + BitIndex(bit);
    const uint32_t flags = state->layers->flags[layer];
    // Collected before the definition is written, so a layer's own flags count as well. Wireframe
    // is dropped when the pass closes, while the carry flag lasts for the whole call.
    state->carried |= flags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_WIREFRAME);
    return Emit(state, colorOp, alphaOp, flags | state->carried, textured ? int32_t(layer) : -1);
}

}  // namespace

bool CheckLoadOp(uint32_t op) {
    // Returns before the table lookup, which covers only layer ops. Below that, op 4 reverses to
    // 20 and gives true, while op 3 is its own reverse and gives false.
    if (op >= OP_COUNT)
        return true;
    return s_texOpReversed[op] >= GR_TEXOP_FIRST_EFFECT || op == 11 || op == 12;
}

bool GrStageCompile(uint32_t layerCount, const uint32_t* texOps, const uint32_t* layerFlags, uint32_t pass,
                    uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass) {
    *isLastPass = 0;
    if (layerCount == 0)
        return false;
    // The op tables are indexed without further checks from here on, so this test has to come
    // first.
    for (uint32_t i = 0; i < layerCount; ++i)
        if (texOps[i] >= GR_TEXOP_FIRST_EFFECT)
            return false;

    const Layers layers{layerCount, texOps, layerFlags};
    State state{&layers, pass, stageCount, records};
    Run run;
    uint32_t runStart = 0;
    for (;;) {
        if (!ScanRun(layers, runStart, &run))
            return false;
        // Skipped when a run continues an open pass, which keeps the op of the layer that opened
        // it.
        if (state.currentStage == 0)
            state.passOp = texOps[run.start];
        state.loadReversedOp = GR_TEXOP_LOAD;
        const uint32_t* op = texOps + run.start;
        const uint32_t* flags = layerFlags + run.start;
        while (!run.Empty()) {
            const uint32_t stageBefore = state.currentStage;
            const uint32_t limit = stageCount[state.currentPass];

            // Load: a layer whose argument cannot be folded in, or the first
            // with an argument, goes first so that its argument applies to
            // its own texture alone.
            if (state.currentStage == 0 && (run.texture & run.opArg)) {
                uint32_t bit = LowBit(run.texture & run.opArg);
                if (run.nonCommutativeColor) {
                    if (run.nonCommutativeColor != LowBit(run.nonCommutativeColor) ||
                        !(run.nonCommutativeColor & run.texture))
                        return false;
                    bit = run.nonCommutativeColor;
                }
                const uint32_t index = BitIndex(bit);
                bool skip = false;
                bool reversed = false;
                // The layer overtakes the load below it, so the two change sides. With ops {0, 4}
                // and argument op 13 on layer 1, that layer is loaded with op 13, layer 0 follows
                // with op 20, the reverse of 4, and op 0 closes the pass: three definitions, given
                // room.
                if (index != 0 && IsLoadOp(op[0])) {
                    const uint32_t r = s_texOpReversed[op[index]];
                    if (r == GR_TEXOPS)
                        return false;
                    if (r >= GR_TEXOP_FIRST_EFFECT && limit < 2) {
                        skip = true;
                    } else {
                        state.loadReversedOp = r;
                        reversed = true;
                    }
                }
                if (!skip) {
                    const uint32_t colorOp = ArgOp(flags[index]);
                    const bool ownAlpha =
                        (reversed && CheckLoadOp(state.loadReversedOp)) || CheckLoadOp(state.passOp);
                    if (!EmitLayer(&state, run, bit, colorOp, ownAlpha ? colorOp : GR_TEXOP_KEEP_ALPHA, true))
                        return false;
                    run.texture &= ~bit;
                    run.opArg &= ~bit;
                    run.nonCommutativeColor &= ~bit;
                }
            }

            // Texture: the next layer's texture, combined by its own op.
            const uint32_t textures = (run.textureIdentity | run.texture) & ~run.nonCommutativeColor;
            // One stage is held back for the closing definition. The layer with the
            // non-commutative argument is masked out above, since its texture must not be placed
            // without that argument.
            if (state.currentStage + 1 != limit && textures) {
                const uint32_t bit = LowBit(textures);
                const uint32_t index = BitIndex(bit);
                uint32_t colorOp;
                uint32_t alphaOp;
                // The first stage has nothing to combine with, so it loads, and the layer's own op
                // is applied to the frame buffer through passOp.
                if (state.currentStage == 0) {
                    colorOp = GR_TEXOP_LOAD;
                    alphaOp = CheckLoadOp(state.passOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP_ALPHA;
                } else {
                    // After a reversed load the loaded layer already holds
                    // the other side; only a load can follow it.
                    if (state.currentStage == 1 && state.loadReversedOp != GR_TEXOP_LOAD && !IsLoadOp(op[index]))
                        return false;
                    colorOp = op[index] == GR_TEXOP_LOAD ? state.loadReversedOp : op[index];
                    alphaOp = GR_TEXOP_KEEP_ALPHA;
                }
                const bool textured = (run.texture & bit) != 0;
                if (!EmitLayer(&state, run, bit, colorOp, alphaOp, textured))
                    return false;
                if (textured)
                    run.texture &= ~bit;
                else
                    run.textureIdentity &= ~bit;
            }

            // Argument: once the textures are in, the arguments of the
            // layers that have one.
            const uint32_t args = run.opArg & ~run.nonCommutativeColor;
            // Arguments wait until the other textures are placed, and after a reversed load until
            // the overtaken layer has followed it.
            if (state.currentStage + 1 != limit && !(run.texture & ~run.nonCommutativeColor) && args &&
                !(state.loadReversedOp != GR_TEXOP_LOAD && state.currentStage == 1)) {
                const uint32_t bit = LowBit(args);
                const uint32_t index = BitIndex(bit);
                uint32_t colorOp;
                uint32_t alphaOp;
                // Left over from an earlier pass, the argument is drawn alone: it is loaded, and
                // its own op becomes the frame buffer op.
                if (state.currentStage == 0) {
                    uint32_t a = ArgOp(flags[index]);
                    if (!(flags[index] & (0x1 | GR_TEXFLAG_DXTL | 0x2))) {
                        if (!(flags[index] & GR_TEXFLAG_MODULATE_2X_ARG))
                            return false;
                        a = 14;
                    }
                    state.passOp = a;
                    colorOp = GR_TEXOP_LOAD;
                    alphaOp = CheckLoadOp(state.passOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP_ALPHA;
                } else {
                    colorOp = ArgOp(flags[index]);
                    alphaOp = GR_TEXOP_KEEP_ALPHA;
                }
                if (!EmitLayer(&state, run, bit, colorOp, alphaOp, false))
                    return false;
                run.textureIdentity &= ~bit;
                run.opArg &= ~bit;
                run.nonCommutativeColor &= ~bit;
            }

            // End of pass.
            const uint32_t remaining = run.opArg | run.texture;
            const bool reachesLast = run.start + run.length == layerCount;
            // A pass ends when only the closing stage is left, when the one remaining layer must
            // open a pass, when a blending pass cannot chain or has no more work, when the layers
            // are used up, or at a wireframe boundary.
            const bool endPass = state.currentStage + 1 == limit ||
                                 (run.nonCommutativeColor && !(remaining & ~run.nonCommutativeColor)) ||
                                 (!IsLoadOp(state.passOp) && (!s_texOpChainAfterBlend[state.passOp] || !remaining)) ||
                                 (!remaining && reachesLast) || (!remaining && run.breakMark) ||
                                 (state.carried & GR_TEXFLAG_WIREFRAME);
            if (!endPass) {
                // A step that neither wrote nor ended the pass would repeat.
                if (state.currentStage == stageBefore)
                    return false;
                continue;
            }
            // Uses the carried flags, so it must come before wireframe is cleared below.
            if (!Emit(&state, state.passOp, GR_TEXOPS, state.carried, -1))
                return false;
            run.textureIdentity &= ~1u;
            const uint32_t count = state.currentStage;
            // The requested pass reports its count. An earlier one must close with exactly the
            // stored count, or the replay has diverged and later passes would start at the wrong
            // layer.
            if (state.currentPass == pass)
                stageCount[pass] = count;
            else if (count != stageCount[state.currentPass])
                return false;
            state.currentStage = 0;
            state.loadReversedOp = GR_TEXOP_LOAD;
            state.carried &= ~GR_TEXFLAG_WIREFRAME;
            run.breakMark = false;
            // What remains of the run shares the op of its last layer. Ops {0, 3, 3} with room for
            // three definitions place two layers in pass 0; pass 1 loads the third and closes with
            // op 3.
            state.passOp = op[run.length - 1];
            *isLastPass = !remaining && reachesLast;
            if (state.currentPass == pass || *isLastPass)
                return true;
            ++state.currentPass;
        }
        // Reached with the run used up but the pass perhaps still open. A run has at least one
        // layer, so the scan always moves forward.
        runStart = run.start + run.length;
    }
}
