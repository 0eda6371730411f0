#include "sys/debug/debug_internal.h"

#include <cstdint>
#include <link.h>

namespace {

bool ReadLiveWord(void*, uintptr_t address, uintptr_t* word) {
    return SysDebugRawCopy(word, reinterpret_cast<const void*>(address), sizeof(*word)) == sizeof(*word);
}

int FindImage(struct dl_phdr_info* info, size_t, void* argument) {
    // The first object the loader lists is the program itself.
    SysImageInfo* image = static_cast<SysImageInfo*>(argument);
    uintptr_t lowest = ~uintptr_t(0);
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    image->bias = info->dlpi_addr;
    image->loadAddress = info->dlpi_addr + (lowest == ~uintptr_t(0) ? 0 : lowest);
    return 1;
}

}  // namespace

uint32_t SysDebugWalk(uint64_t pc, uint64_t frame, SysDebugReadWord read, void* argument,
                      SysStackFrame* frames, uint32_t maxFrames) {
    uint32_t count = 0;
    while (count < maxFrames) {
        // A frame is its saved frame pointer followed by the return address.
        uintptr_t saved;
        uintptr_t ret;
        if (frame == 0 || (frame & 7) != 0 || frame + 16 < frame)
            break;
        if (!read(argument, frame, &saved) || !read(argument, frame + 8, &ret))
            break;
        SysStackFrame& out = frames[count++];
        out.pc = pc;
        out.frame = frame;
        out.ret = ret;
        for (int i = 0; i < 4; ++i)
            if (!read(argument, frame + 16 + 8 * uintptr_t(i), &out.args[i]))
                out.args[i] = 0;
        // The outermost frame returns nowhere; a chain that does not climb
        // the stack is broken (or loops).
        if (ret == 0 || saved <= frame)
            break;
        pc = ret;
        frame = saved;
    }
    return count;
}

uint32_t SysDebugWalkStack(const SysContext* context, SysStackFrame* frames, uint32_t maxFrames) {
    if (!context || !frames)
        return 0;
    uint32_t count = SysDebugWalk(context->rip, context->rbp, ReadLiveWord, nullptr, frames, maxFrames);
    // Argument words are copies of memory like any other: keep secrets out.
    for (uint32_t i = 0; i < count; ++i)
        SysDebugBlankSecrets(frames[i].args, frames[i].frame + 16, sizeof(frames[i].args));
    return count;
}

SysImageInfo SysDebugGetImage() {
    // The loader's list takes its lock: found once, outside any fatal path
    // (SysDebugInstall asks first), then kept.
    static const SysImageInfo s_image = [] {
        SysImageInfo image = {0, 0};
        dl_iterate_phdr(FindImage, &image);
        return image;
    }();
    return s_image;
}
