// The shader tests' fixture: a hidden device on the recording back end and
// a front end whose material slots (passes, binary chunks, constants) the
// test scripts.
#pragma once

#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9shader.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the scripted material slots answer.
struct ShaderFrontEnd {
    // Slot 23: called with the pass and the stage count the back end offers
    // (which it may lower); returns the definitions, or false for no pass.
    std::function<bool(uint32_t pass, uint32_t* stageCount, std::vector<DdiStageDef>* defs, uint32_t* flags,
                       uint32_t* last)>
        getPass;
    // Slots 26 and 29: the binary chunk by material id.
    std::map<uint32_t, std::vector<uint8_t>> binary;
    uint32_t binaryFlags = 0;
    std::vector<uint32_t> transformMap;
    // Slot 2: device-wide constants, four floats each.
    std::vector<float> deviceConstants;
    // Slot 24: names registered, in order.
    std::vector<std::string> registered;
    // Slots 21 and 22: performance graphs by id, and the toggles written.
    struct Graph {
        std::u16string title;
        std::vector<std::u16string> names;
        std::vector<const char16_t*> namePointers;
        std::vector<uint32_t> colors;
        float minimum = 0, maximum = 100;
        std::vector<std::u16string> toggles;
        std::vector<const char16_t*> togglePointers;
        uint32_t toggleBits = 0;
    };
    std::map<uint32_t, Graph> graphs;
    std::vector<std::pair<uint32_t, uint32_t>> togglesSet;
    // Slot 18: (type, id) marked dirty.
    std::vector<std::pair<uint32_t, uint32_t>> dirty;
};

inline ShaderFrontEnd& ShaderFront() {
    static ShaderFrontEnd s_front;
    return s_front;
}

class ShaderTest : public Dx9Test {
protected:
    void SetUp() override {
        Dx9Test::SetUp();
        ShaderFront() = ShaderFrontEnd{};
    }

    // A hidden device of 8 x 4 on context 1 with the scripted slots.
    Dx9Context* MakeHidden() {
        EXPECT_EQ(Create(1), DDI_RESULT_OK);
        Dx9FakeFrontEndSetMode(DX9_MODE_HIDDEN);
        Dx9FakeFrontEndSetMetric(10, 8);
        Dx9FakeFrontEndSetMetric(11, 4);
        InstallSlots();
        DdiCmdApplySettings update{};
        update.changeMask = 0xfffff & ~0x80000u;
        EXPECT_EQ(Dx9Packets().Add(update).Send(1), DDI_RESULT_OK);
        Dx9Context* context = Dx9ContextGet(1);
        EXPECT_NE(context->device, nullptr);
        return context;
    }

    static void InstallSlots() {
        static GrDdiAccessors s_table;
        s_table = *Dx9FakeFrontEndTable();
        s_table.IGrShaderGetPass = [](uint32_t, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages,
                                      uint32_t* flags, uint32_t* last) -> uint32_t {
            std::vector<DdiStageDef> defs;
            *flags = 0;
            *last = 1;
            // The front end fits a pass into the stages offered, lowering the
            // count at most; what does not fit fails.
            uint32_t offered = stageCounts[pass];
            if (!ShaderFront().getPass || !ShaderFront().getPass(pass, &offered, &defs, flags, last) ||
                defs.size() > stageCounts[pass]) {
                stageCounts[pass] = 2;
                return 0;
            }
            for (size_t i = 0; i < defs.size() && i < SHADER_MAX_STAGES; ++i)
                stages[i] = defs[i];
            stageCounts[pass] = uint32_t(defs.size());
            return 1;
        };
        s_table.IGrShaderIsBinary = [](uint32_t id) -> uint32_t { return ShaderFront().binary.count(id) ? 1 : 0; };
        s_table.IGrShaderGetBinary = [](uint32_t id, uint32_t, uint32_t* bytes, uint32_t* flags,
                                        uint32_t* transformCount, const uint32_t** transforms) -> const void* {
            const std::vector<uint8_t>& chunk = ShaderFront().binary.at(id);
            *bytes = uint32_t(chunk.size());
            *flags = ShaderFront().binaryFlags;
            *transformCount = uint32_t(ShaderFront().transformMap.size());
            *transforms = ShaderFront().transformMap.data();
            return chunk.data();
        };
        s_table.IGrDeviceGetConstants = [](uint32_t, uint32_t* count, const float** values) {
            *count = uint32_t(ShaderFront().deviceConstants.size() / 4);
            *values = ShaderFront().deviceConstants.data();
        };
        s_table.GrMatConstRegister = [](const char* name, uint32_t) -> uint32_t {
            std::vector<std::string>& names = ShaderFront().registered;
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == name)
                    return uint32_t(i);
            names.push_back(name);
            return uint32_t(names.size() - 1);
        };
        s_table.IGrIdSetDirty = [](uint32_t, uint32_t type, uint32_t id) {
            ShaderFront().dirty.push_back({type, id});
        };
        s_table.IGrPerfGraphGetInfo = [](uint32_t id, const char16_t** title, uint32_t* seriesCount,
                                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                                         float* rangeMin, float* rangeMax, uint32_t* toggleCount,
                                         const char16_t* const** toggleNames, uint32_t* toggleBits) {
            *seriesCount = *toggleCount = 0;
            auto found = ShaderFront().graphs.find(id);
            if (found == ShaderFront().graphs.end())
                return;
            ShaderFrontEnd::Graph& g = found->second;
            g.namePointers.clear();
            for (const std::u16string& name : g.names)
                g.namePointers.push_back(name.c_str());
            g.togglePointers.clear();
            for (const std::u16string& name : g.toggles)
                g.togglePointers.push_back(name.c_str());
            *title = g.title.c_str();
            *seriesCount = uint32_t(g.names.size());
            *seriesNames = g.namePointers.data();
            *seriesColors = g.colors.data();
            *rangeMin = g.minimum;
            *rangeMax = g.maximum;
            *toggleCount = uint32_t(g.toggles.size());
            *toggleNames = g.togglePointers.data();
            *toggleBits = g.toggleBits;
        };
        s_table.IGrPerfGraphSetToggles = [](uint32_t id, uint32_t bits) {
            ShaderFront().togglesSet.push_back({id, bits});
        };
        Dx9AccessSet(&s_table);
    }

    // Lines of the recorded calls of these kinds from mark on.
    static std::vector<std::string> Calls(size_t mark, std::vector<uint32_t> kinds = {
                                                          SYS_D3D9_CALL_SetRenderState,
                                                          SYS_D3D9_CALL_SetSamplerState,
                                                          SYS_D3D9_CALL_SetTextureStageState,
                                                          SYS_D3D9_CALL_SetPixelShader,
                                                          SYS_D3D9_CALL_SetVertexShader,
                                                      }) {
        return SysD3d9LogLines(kinds, mark);
    }
    static size_t Mark() { return SysD3d9GetLog().size(); }
};

// A texture stage that modulates its texture with the vertex colour.
inline DdiStageDef StageTexture(int32_t layer, int32_t set = 0, int32_t op = 13) {
    return {0x1 | 0x400 | 0x2 | 0x800, op, op, 0, layer, set, -1, -1, -1};
}
// The closing definition of a pass.
inline DdiStageDef StageFrame(int32_t blendMode, uint32_t texFlags = 0) {
    return {0, blendMode, 24, texFlags, -1, -1, -1, -1, -1};
}
