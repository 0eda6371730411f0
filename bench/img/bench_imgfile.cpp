// TGA and BMP files read and written side by side with stb_image and
// stb_image_write on the same pictures. Reading is checked first: both must
// give the same pixels (stb_image hands out red first, we blue first).
#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/img/imgtga.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Times reading and writing of TGA and BMP pictures held in memory, so no disk access is measured.
// Picture makes the pixels; for reading, File encodes them once and CheckSame compares both
// decoders before the loop starts, aborting the whole program on a mismatch. Read and Write then
// run one side each, chosen by a flag. The bpp argument is bytes per pixel and has to agree with
// the format passed beside it, since it sizes the buffers and the comparison.
constexpr uint32_t SIDE = 512;

// Sprite-like art: 16 x 16 tiles, a third flat, a third clear, a third
// noisy, so that run-length coding has both runs and literals to do.
std::vector<uint8_t> Picture(uint32_t bpp) {
    std::vector<uint8_t> pixels(size_t(SIDE) * SIDE * bpp);
    uint32_t x = 12345;
    for (size_t i = 0; i < size_t(SIDE) * SIDE; ++i) {
        x = x * 1664525u + 1013904223u;
        // Numbers the 32 x 32 tiles row by row: pixel 10280 is row 20, column 40, so tile 1 * 32 +
        // 2 = 34.
        const uint32_t tile = uint32_t((i / SIDE / 16) * (SIDE / 16) + i % SIDE / 16);
        const uint32_t kind = tile * 2654435761u >> 30;
        // Kind 0 gives one colour for the whole tile, kind 1 zero, and kinds 2 and 3 a new value
        // per pixel. Alpha is therefore 0 or 255 and nothing between. Bytes are stored lowest
        // first, so at 3 bytes per pixel the alpha is simply dropped.
        const uint32_t value = kind == 0 ? tile * 0x9E3779B9u | 0xFF000000 : kind == 1 ? 0 : x | 0xFF000000;
        for (uint32_t k = 0; k < bpp; ++k)
            pixels[i * bpp + k] = uint8_t(value >> (8 * k));
    }
    return pixels;
}

std::vector<uint8_t> File(const char16_t* name, uint32_t format, uint32_t bpp) {
    std::vector<uint8_t> pixels = Picture(bpp);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    if (!GrImageWrite(&out, name, bits, nullptr, format, {SIDE, SIDE}, 1)) {
        std::fprintf(stderr, "bench_img: the picture could not be written\n");
        std::abort();
    }
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    // Bytes 10 to 13 of a BMP header hold the offset of the rows. The format test keeps the TGA
    // case out, where byte 10 means something else.
    if (format == GR_FORMAT_RGB888 && file[10] == 56) {
        // Our writer starts the rows on a 4-byte boundary, at 56; stb_image
        // takes only the common layout with the rows right after the 54
        // header bytes, which we read as well.
        file.erase(file.begin() + 54, file.begin() + 56);
        // The offset is little-endian and below 256, so changing its low byte is enough.
        file[10] = 54;
        // The size field at byte 2 has to follow the two erased bytes. It is not aligned for a
        // 32-bit store, hence the memcpy.
        const uint32_t size = uint32_t(file.size());
        std::memcpy(&file[2], &size, 4);
    }
    return file;
}

// Same pixels from both readers, or the benchmark is meaningless.
void CheckSame(const std::vector<uint8_t>& file, uint32_t bpp) {
    void** bits = nullptr;
    if (!GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, nullptr, nullptr, nullptr)) {
        std::fprintf(stderr, "bench_img: our reader refused the file\n");
        std::abort();
    }
    int w, h, comp;
    uint8_t* peer = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, int(bpp));
    if (!peer || uint32_t(w) != SIDE || uint32_t(h) != SIDE) {
        std::fprintf(stderr, "bench_img: stb_image refused the file: %s\n", stbi_failure_reason());
        std::abort();
    }
    const auto* ours = static_cast<const uint8_t*>(bits[0]);
    for (size_t i = 0; i < size_t(SIDE) * SIDE; ++i)
        for (uint32_t k = 0; k < bpp; ++k) {
            // Bytes 0, 1, 2 map to 2, 1, 0, and alpha, byte 3, stays in place.
            const uint32_t peerByte = k < 3 ? 2 - k : k;   // red first against blue first
            if (ours[i * bpp + k] != peer[i * bpp + peerByte]) {
                std::fprintf(stderr, "bench_img: readers differ at pixel %zu\n", i);
                std::abort();
            }
        }
    // Each buffer goes back to the allocator it came from; the two must not be swapped.
    stbi_image_free(peer);
    MemFree(bits);
}

void Read(benchmark::State& state, bool ours, const char16_t* name, uint32_t format, uint32_t bpp) {
    ImgRegisterAll();
    const std::vector<uint8_t> file = File(name, format, bpp);
    CheckSame(file, bpp);
    for (auto _ : state) {
        if (ours) {
            void** bits = nullptr;
            GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(bits);
            // Freeing is part of the timed work on both sides, as each read allocates its result
            // anew.
            MemFree(bits);
        } else {
            int w, h, comp;
            uint8_t* peer = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, int(bpp));
            benchmark::DoNotOptimize(peer);
            stbi_image_free(peer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
}

// The peer's writer may call this many times for one file, so it appends and leaves clearing to
// the caller. The context is the vector to fill.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

void Write(benchmark::State& state, bool ours, bool tga, uint32_t format, uint32_t bpp) {
    ImgRegisterAll();
    std::vector<uint8_t> pixels = Picture(bpp);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    std::vector<uint8_t> peerOut;
    for (auto _ : state) {
        if (ours) {
            (tga ? ImgTgaWrite : ImgBmpWrite)(bits, nullptr, format, {SIDE, SIDE}, 1, &out);
            benchmark::DoNotOptimize(out.Ptr());
        } else {
            // Without this the files of all passes would pile up in one vector. Clearing keeps the
            // capacity, so later passes need not grow it again.
            peerOut.clear();
            if (tga)
                stbi_write_tga_to_func(AppendBytes, &peerOut, SIDE, SIDE, int(bpp), pixels.data());
            else
                stbi_write_bmp_to_func(AppendBytes, &peerOut, SIDE, SIDE, int(bpp), pixels.data());
            benchmark::DoNotOptimize(peerOut.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
}

// After the case name come the side, the file name, the format and its bytes per pixel. The Write
// cases have a TGA flag in place of the name.
BENCHMARK_CAPTURE(Read, tga_ours, true, u"a.tga", GR_FORMAT_ARGB8888, 4)->Name("read_tga/ours");
BENCHMARK_CAPTURE(Read, tga_peer, false, u"a.tga", GR_FORMAT_ARGB8888, 4)->Name("read_tga/peer");
BENCHMARK_CAPTURE(Read, bmp_ours, true, u"a.bmp", GR_FORMAT_RGB888, 3)->Name("read_bmp/ours");
BENCHMARK_CAPTURE(Read, bmp_peer, false, u"a.bmp", GR_FORMAT_RGB888, 3)->Name("read_bmp/peer");
BENCHMARK_CAPTURE(Write, tga_ours, true, true, GR_FORMAT_ARGB8888, 4)->Name("write_tga/ours");
BENCHMARK_CAPTURE(Write, tga_peer, false, true, GR_FORMAT_ARGB8888, 4)->Name("write_tga/peer");
BENCHMARK_CAPTURE(Write, bmp_ours, true, false, GR_FORMAT_RGB888, 3)->Name("write_bmp/ours");
BENCHMARK_CAPTURE(Write, bmp_peer, false, false, GR_FORMAT_RGB888, 3)->Name("write_bmp/peer");

}  // namespace
