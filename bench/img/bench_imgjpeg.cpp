// JPEG files written through the image library's stand-in side by side with
// libjpeg-turbo at quality 95 (both 4:2:0, the standard tables), each run
// showing its file's bytes and its PSNR against the picture; and PSD files,
// raw and PackBits, read side by side with stb_image after checking that
// both give the same pixels.
#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgpsd_testing.h"
#include "engine/gr/img/imgreg.h"
#include "sys/gdiplus/gdiplus.h"
#include "sys/gdiplus/gdiplus_testing.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Times JPEG writing and PSD reading on a generated test picture. JpegWrite encodes in the loop,
// then decodes the last file once to report its size and quality beside the speed. PsdRead takes
// its input from PsdFile, which writes a raw file and can repack it as PackBits, and CheckSamePsd
// proves that both readers agree before timing starts. A failure in JpegWrite skips that case
// only, while one in the PSD setup aborts the program.
constexpr uint32_t WIDTH = 768, HEIGHT = 512;
// Reaches only the peer's encoder. The ImgJpegWrite call takes no quality, so changing this number
// alone would make the two sides do different jobs.
constexpr uint32_t QUALITY = 95;

void JpegWrite(benchmark::State& state, bool ours) {
    ImgRegisterAll();
    SysGdiplusRegisterLibrary();
    std::vector<uint8_t> pixels = SysGpTestPicture(WIDTH, HEIGHT);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    out.SetChunk(65536);
    std::vector<uint8_t> file;
    for (auto _ : state) {
        if (ours) {
            // Starts each pass with an empty array, so after the loop it holds the last file
            // alone.
            out.SetCount(0);
            if (!ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB8888, {WIDTH, HEIGHT}, 1, &out)) {
                state.SkipWithError("the JPEG writer failed");
                // The loop has to be left at once after SkipWithError.
                return;
            }
            benchmark::DoNotOptimize(out.Ptr());
        } else {
            file = SysGpTestEncodeJpeg(pixels.data(), WIDTH, HEIGHT, QUALITY);
            benchmark::DoNotOptimize(file.data());
        }
    }
    // Our bytes are copied after the loop, so the copy is not timed.
    if (ours)
        file.assign(out.Ptr(), out.Ptr() + out.Count());
    std::vector<uint8_t> decoded;
    uint32_t w = 0, h = 0;
    // The size is checked before the PSNR, which goes over both pictures at WIDTH x HEIGHT.
    if (!SysGpTestDecodeJpeg(file.data(), file.size(), &decoded, &w, &h) || w != WIDTH || h != HEIGHT) {
        state.SkipWithError("the file does not decode");
        return;
    }
    state.counters["bytes"] = double(file.size());
    state.counters["psnr"] = SysGpTestPsnr(pixels.data(), decoded.data(), WIDTH, HEIGHT);
    state.SetItemsProcessed(int64_t(state.iterations()) * WIDTH * HEIGHT);
}

// Appends a 16-bit number high byte first, as PSD stores them: 300 becomes 0x01, 0x2C. Bits above
// the sixteenth are lost. The row lengths passed here stay far below that, as even 768 bytes
// without repeats take about 774 in PackBits.
void Put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v >> 8));
    f.push_back(uint8_t(v));
}

// A four-channel PSD file of the picture, opaque (stb_image takes a white
// matte out of partly transparent pixels, which we do not), its planes
// raw or as PackBits rows.
std::vector<uint8_t> PsdFile(bool rle) {
    std::vector<uint8_t> pixels = SysGpTestPicture(WIDTH, HEIGHT);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    if (!ImgPsdWrite(bits, nullptr, GR_FORMAT_ARGB8888, {WIDTH, HEIGHT}, 1, &out)) {
        std::fprintf(stderr, "bench_img: the PSD file could not be written\n");
        std::abort();
    }
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    if (!rle)
        return file;
    // The raw planes end the file, 768 * 512 * 4 = 1572864 bytes, so whatever precedes them is
    // header, including the compression field.
    const size_t header = file.size() - size_t(WIDTH) * HEIGHT * 4;
    std::vector<uint8_t> packed(file.begin(), file.begin() + header);
    // The compression field is the last two bytes before the planes, high byte first, so its low
    // byte is at header - 1.
    packed[header - 1] = PSD_COMP_RLE;
    // The lengths of all rows must come before the first packed row, so rows and lengths are
    // gathered apart and joined at the end.
    std::vector<uint8_t> rows;
    std::vector<uint32_t> counts;
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            // Planes follow one another whole, not interleaved: channel 1, row 2 is row 514 of the
            // data, 394752 bytes past the header.
            const uint8_t* row = &file[header + (size_t(c) * HEIGHT + y) * WIDTH];
            const size_t before = rows.size();
            ImgPsdTestPackRow(row, WIDTH, &rows);
            counts.push_back(uint32_t(rows.size() - before));
        }
    // 4 * 512 = 2048 lengths, 4096 bytes, in the same plane and row order as the data.
    for (uint32_t count : counts)
        Put16(packed, count);
    packed.insert(packed.end(), rows.begin(), rows.end());
    return packed;
}

void CheckSamePsd(const std::vector<uint8_t>& file) {
    void** bits = nullptr;
    uint32_t format = 0;
    // The format is checked too, as the comparison below takes four bytes per pixel with blue
    // first.
    if (!GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, nullptr, nullptr) ||
        format != GR_FORMAT_ARGB8888) {
        std::fprintf(stderr, "bench_img: our reader refused the PSD file\n");
        std::abort();
    }
    int w, h, comp;
    uint8_t* peer = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, 4);
    if (!peer || uint32_t(w) != WIDTH || uint32_t(h) != HEIGHT) {
        std::fprintf(stderr, "bench_img: stb_image refused the PSD file: %s\n", stbi_failure_reason());
        std::abort();
    }
    // The peer has red first, so bytes 0 and 2 change places in the comparison and alpha stays.
    const auto* ours = static_cast<const uint8_t*>(bits[0]);
    for (size_t i = 0; i < size_t(WIDTH) * HEIGHT; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            if (ours[i * 4 + k] != peer[i * 4 + (k < 3 ? 2 - k : k)]) {
                std::fprintf(stderr, "bench_img: PSD readers differ at pixel %zu\n", i);
                std::abort();
            }
    stbi_image_free(peer);
    MemFree(bits);
}

void PsdRead(benchmark::State& state, bool ours, bool rle) {
    ImgRegisterAll();
    // Built and checked once before the loop, so packing and comparing cost no measured time.
    const std::vector<uint8_t> file = PsdFile(rle);
    CheckSamePsd(file);
    for (auto _ : state) {
        if (ours) {
            void** bits = nullptr;
            GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(bits);
            MemFree(bits);
        } else {
            int w, h, comp;
            uint8_t* peer = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, 4);
            benchmark::DoNotOptimize(peer);
            stbi_image_free(peer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * WIDTH * HEIGHT);
}

BENCHMARK_CAPTURE(JpegWrite, ours, true)->Name("jpeg_write/ours");
BENCHMARK_CAPTURE(JpegWrite, peer, false)->Name("jpeg_write/peer");
// The first flag picks our reader or the peer's, the second raw or PackBits planes.
BENCHMARK_CAPTURE(PsdRead, raw_ours, true, false)->Name("read_psd_raw/ours");
BENCHMARK_CAPTURE(PsdRead, raw_peer, false, false)->Name("read_psd_raw/peer");
BENCHMARK_CAPTURE(PsdRead, rle_ours, true, true)->Name("read_psd_rle/ours");
BENCHMARK_CAPTURE(PsdRead, rle_peer, false, true)->Name("read_psd_rle/peer");

}  // namespace
