// Shader bytecode as downloaded content brings it: the checker (with and
// without a profile), the disassembler, and a device taking what the
// checker accepted.
#include "core/error/error.h"
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_testing.h"
#include "sys/d3d9/d3d9_shader.h"
#include "testing/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

SysD3d9Device* Device() {
    static SysD3d9Device* s_device = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        SysD3d9Device* device = SysD3d9TestingNullDevice(SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        if (!device)
            FuzzFail("fuzz_d3d9_shader", "no device", 0, 0);
        return device;
    }();
    return s_device;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SysD3d9Device* device = Device();
    // Exactly as many tokens as whole words came: the sanitizer sees any
    // read past them.
    std::vector<uint32_t> tokens(size / 4);
    FuzzReader in{data, size};
    for (uint32_t& t : tokens)
        t = in.Word32();
    const uint32_t* stream = tokens.empty() ? nullptr : tokens.data();

    SysD3d9ShaderInfo info;
    const uint32_t structure = SysD3d9CheckShader(stream, tokens.size(), nullptr, &info);
    if (structure == SYS_D3D9_SHADER_OK && (info.tokens == 0 || info.tokens > tokens.size()))
        FuzzFail("fuzz_d3d9_shader", "accepted length outside the stream", info.tokens, uint32_t(tokens.size()));
    if (structure != SYS_D3D9_SHADER_OK && info.errorAt > tokens.size())
        FuzzFail("fuzz_d3d9_shader", "error past the stream", info.errorAt, uint32_t(tokens.size()));
    SysD3d9Caps caps;
    device->GetDeviceCaps(&caps);
    const bool valid = SysD3d9ValidateShader(stream, tokens.size(), caps, true);
    if (valid && structure != SYS_D3D9_SHADER_OK)
        FuzzFail("fuzz_d3d9_shader", "the profile accepted a malformed shader", structure, 0);
    (void)SysD3d9Disassemble(stream, tokens.size());

    // Only a stream the checker walked to its end token may reach the
    // device, which has no length to go by.
    if (structure == SYS_D3D9_SHADER_OK) {
        if (info.pixel) {
            SysD3d9PixelShader* shader = nullptr;
            if (!device->CreatePixelShader(stream, &shader))
                shader->Release();
        } else {
            SysD3d9VertexShader* shader = nullptr;
            if (!device->CreateVertexShader(stream, &shader) != valid)
                FuzzFail("fuzz_d3d9_shader", "device and content check disagree", valid, 0);
            if (shader)
                shader->Release();
        }
    }
    return 0;
}
