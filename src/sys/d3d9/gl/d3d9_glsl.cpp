#include "sys/d3d9/gl/d3d9_glsl.h"

bool SysD3d9GlslTranslate(const uint32_t* tokens, uint32_t count, const SysD3d9GlslKey& key, SysD3d9GlslShader* out) {
    (void)tokens;
    (void)count;
    (void)key;
    out->source.clear();
    out->inputs.clear();
    out->samplersUsed = 0;
    out->error = "translation is not built yet";
    return false;
}
