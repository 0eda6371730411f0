// The terrain's codecs beside general ones doing the same job:
//   height_decode      the heights of a 256 x 256-sample terrain from our
//                      height stream, against libdeflate (and zlib's
//                      inflate, height_decode_zlib) rebuilding the same f32
//                      samples from their deflate stream;
//   shadow_decode,     the shadow maps of 64 chunks (272 x 272 bits each)
//   shadow_encode      from and to our run bytes, against libtiff's CCITT
//                      group 4 coding of the same 1-bit images, one strip
//                      per chunk in an in-memory TIFF.
// Counters give each side's coded size in bytes.
#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnencode_testing.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks and times the height and shadow codecs against library decoders and encoders on generated
// data. Heights and Shadows each build their input once, on first use, along with our coded form
// of it. The benchmark functions fetch that shared data before their timed loop, repeat the coding
// inside it, and compare the last result with the expected bytes afterwards. The TIFF side runs
// through TiffEncode and a set of callbacks that let libtiff read and write a MemFile instead of a
// file on disk.
constexpr TrnCoord DIMS = {256, 256};
constexpr uint32_t SAMPLES = DIMS.x * DIMS.y;
constexpr uint32_t CHUNKS = 64;

// Rolling ground with ridges and a little roughness, in the decoder's block
// order; heights in map units (z down, a few thousand units of relief).
struct Heights {
    std::vector<uint8_t> stream;   // ours
    std::vector<float> samples;    // what both sides rebuild
    std::vector<uint8_t> deflated;

    Heights() {
        std::vector<float> source(SAMPLES);
        std::mt19937 random(41);
        std::uniform_real_distribution<float> rough(-6.0f, 6.0f);
        // Samples go block by block, 32 x 32 each, not row by row across the terrain. Block 9 has
        // bx 1, by 1, so its sample 33 is the point (33, 33), stored at 9 * 1024 + 33 = 9249.
        for (uint32_t b = 0; b < SAMPLES / 1024; ++b) {
            const uint32_t bx = b % (DIMS.x / 32), by = b / (DIMS.x / 32);
            for (uint32_t i = 0; i < 1024; ++i) {
                const float x = float(bx * 32 + i % 32), y = float(by * 32 + i / 32);
                source[size_t(b) * 1024 + i] = -900.0f * std::sin(x * 0.021f) * std::cos(y * 0.017f) -
                                               400.0f * std::fabs(std::sin((x + 2 * y) * 0.05f)) + rough(random);
            }
        }
        TArray<uint8_t> coded;
        if (!TrnHeightEncode(DIMS, source.data(), &coded))
            std::abort();
        stream.assign(coded.Ptr(), coded.Term());
        // The reference is what our decoder returns, not source. The peer's stream is then made
        // from those same values, so both sides can be compared bit for bit even where coding
        // changes a height.
        const uint8_t* cursor = stream.data();
        TArray<uint8_t> out;
        if (!TrnHeightDecode(DIMS, &cursor, stream.data() + stream.size(), &out))
            std::abort();
        samples.resize(SAMPLES);
        std::memcpy(samples.data(), out.Ptr(), out.Count());
        // The peer's stream at zlib's default level.
        uLongf bound = compressBound(uLong(SAMPLES * 4));
        std::vector<uint8_t> z(bound);
        if (compress2(z.data(), &bound, reinterpret_cast<const Bytef*>(samples.data()), SAMPLES * 4, 6) != Z_OK)
            std::abort();
        // compress2 replaced bound, the buffer's capacity, with the size it wrote; the rest of z
        // is unused.
        deflated.assign(z.begin(), z.begin() + ptrdiff_t(bound));
    }
};

const Heights& TheHeights() {
    static const Heights s_heights;
    return s_heights;
}

// Side 0 is our decoder, 1 is libdeflate and 2 is zlib. Both peers read the same deflated bytes,
// which carry zlib's header and checksum, hence the zlib variant of the libdeflate call.
void HeightDecode(benchmark::State& state, int side) {
    const Heights& h = TheHeights();
    TArray<uint8_t> out;
    std::vector<float> peer(SAMPLES);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        if (side == 0) {
            // The array is emptied and the cursor put back to the start of the stream for every
            // repetition, as both are handed to the decoder to change.
            out.SetCount(0);
            const uint8_t* cursor = h.stream.data();
            if (!TrnHeightDecode(DIMS, &cursor, h.stream.data() + h.stream.size(), &out))
                state.SkipWithError("decode failed");
        } else if (side == 1) {
            size_t got = 0;
            if (libdeflate_zlib_decompress(decompressor, h.deflated.data(), h.deflated.size(), peer.data(),
                                           SAMPLES * 4, &got) != LIBDEFLATE_SUCCESS)
                state.SkipWithError("libdeflate failed");
        } else {
            // On entry got is the room in peer and on return the size written, so it has to be set
            // again each time.
            uLongf got = SAMPLES * 4;
            if (uncompress(reinterpret_cast<Bytef*>(peer.data()), &got, h.deflated.data(), uLong(h.deflated.size())) !=
                Z_OK)
                state.SkipWithError("inflate failed");
        }
        benchmark::ClobberMemory();
    }
    libdeflate_free_decompressor(decompressor);
    // The count is tested first, so the comparison can't run past the end of samples when the
    // output is too long.
    if (side == 0 && (out.Count() != SAMPLES * 4 || std::memcmp(out.Ptr(), h.samples.data(), out.Count())))
        state.SkipWithError("ours rebuilt other samples");
    if (side != 0 && std::memcmp(peer.data(), h.samples.data(), SAMPLES * 4))
        state.SkipWithError("the peer rebuilt other samples");
    state.SetItemsProcessed(int64_t(state.iterations()) * SAMPLES);
    // Both peers report the same figure, as they share one stream.
    state.counters["bytes"] = double(side == 0 ? h.stream.size() : h.deflated.size());
}

// Shadow maps of 64 chunks: the terrain's own shadow as a soft-edged band,
// props as blobs, and a few thin lines (fences, poles).
struct Shadows {
    std::vector<uint8_t> maps;   // CHUNKS x TRN_SHADOW_MAP_BYTES
    std::vector<uint8_t> runs;
    // Chunk c's runs lie between entries c and c + 1, and the extra last entry closes the final
    // chunk. Chunks of 500 and 300 bytes would give 0, 500, 800.
    std::vector<uint32_t> runOffsets;   // CHUNKS + 1

    // Maps start all clear, because the drawing loop only ever sets bits.
    Shadows() : maps(size_t(CHUNKS) * TRN_SHADOW_MAP_BYTES, 0) {
        std::mt19937 random(43);
        for (uint32_t c = 0; c < CHUNKS; ++c) {
            uint8_t* map = &maps[size_t(c) * TRN_SHADOW_MAP_BYTES];
            // The slope runs from -1 to 0.99 in steps of 0.01, so the band's edge tilts either way
            // by up to about 45 degrees.
            const float slope = float(random() % 200) / 100 - 1, offset = float(random() % 272);
            struct Blob {
                float x, y, r;
            };
            std::vector<Blob> blobs;
            // Between 0 and 11 blobs per chunk, with radii from 3 to 27; a draw of 0 skips the
            // loop.
            for (uint32_t b = random() % 12; b; --b)
                blobs.push_back({float(random() % 272), float(random() % 272), float(3 + random() % 25)});
            for (uint32_t y = 0; y < TRN_SHADOW_ROWS; ++y) {
                for (uint32_t x = 0; x < TRN_SHADOW_BITS; ++x) {
                    bool dark = float(y) > offset + slope * float(x) + 8 * std::sin(float(x) * 0.1f);
                    for (const Blob& b : blobs)
                        dark = dark || (float(x) - b.x) * (float(x) - b.x) + (float(y) - b.y) * (float(y) - b.y) < b.r * b.r;
                    // Every fifth chunk, starting with 0, gets one-bit-wide vertical lines at x =
                    // 3, 70, 137 and so on.
                    dark = dark || (c % 5 == 0 && x % 67 == 3);
                    // The leftmost pixel is the highest bit. For x = 10 this sets 0x80 >> 2 = 0x20
                    // in byte 1 of the row, which matches the fill order TiffEncode declares.
                    if (dark)
                        map[y * TRN_SHADOW_STRIDE + x / 8] |= uint8_t(0x80 >> (x % 8));
                }
            }
        }
        // Sized at TRN_SHADOW_BITS + 1 bytes for each row of each chunk, then cut to the bytes
        // used once all chunks are coded back to back.
        runs.resize(size_t(CHUNKS) * TRN_SHADOW_ROWS * (TRN_SHADOW_BITS + 1));
        size_t at = 0;
        runOffsets.push_back(0);
        for (uint32_t c = 0; c < CHUNKS; ++c) {
            size_t count = 0;
            if (!TrnShadowEncode(&maps[size_t(c) * TRN_SHADOW_MAP_BYTES], TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                                 TRN_SHADOW_ROWS, &runs[at], runs.size() - at, &count))
                std::abort();
            at += count;
            runOffsets.push_back(uint32_t(at));
        }
        runs.resize(at);
    }
};

const Shadows& TheShadows() {
    static const Shadows s_shadows;
    return s_shadows;
}

// An in-memory file for libtiff.
struct MemFile {
    std::vector<uint8_t> bytes;
    toff_t at = 0;
};

tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t size) {
    MemFile* f = static_cast<MemFile*>(h);
    // Cuts the read at the end of the data: at position 90 of 100 bytes, a request for 20 returns
    // 10. Past the end the difference is negative and the read returns 0.
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(f->bytes.size()) - tmsize_t(f->at));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, &f->bytes[f->at], size_t(n));
    f->at += toff_t(n);
    return n;
}
tmsize_t MemWrite(thandle_t h, void* buffer, tmsize_t size) {
    MemFile* f = static_cast<MemFile*>(h);
    // Grows only when the write passes the end, so libtiff can go back and overwrite earlier
    // bytes. After a seek beyond the end, resize fills the gap with zeros.
    if (f->at + toff_t(size) > f->bytes.size())
        f->bytes.resize(f->at + toff_t(size));
    std::memcpy(&f->bytes[f->at], buffer, size_t(size));
    f->at += toff_t(size);
    return size;
}
// The new position may lie past the end; MemWrite grows the buffer then and MemRead returns 0.
// toff_t is unsigned, so a backward step works by wrapping around.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    MemFile* f = static_cast<MemFile*>(h);
    const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->bytes.size();
    f->at = base + offset;
    return f->at;
}
// Nothing to release: the bytes belong to the MemFile and stay readable after TIFFClose.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->bytes.size(); }
// Returning 0 says that mapping isn't available, so libtiff falls back on MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// The handle keeps the pointer to file, so the MemFile must outlive it. The name "shadows" opens
// nothing on disk.
TIFF* OpenMem(MemFile* file, const char* mode) {
    return TIFFClientOpen("shadows", mode, file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

// All 64 maps as one image of 272-row strips, each strip one chunk.
void TiffEncode(const Shadows& s, MemFile* file) {
    // ShadowEncode passes the same MemFile on each repetition, so the previous image has to go
    // first.
    file->bytes.clear();
    file->at = 0;
    TIFF* tif = OpenMem(file, "w");
    // The tags have to be set before the first strip is written, since they fix the layout and the
    // coder.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, TRN_SHADOW_BITS);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, TRN_SHADOW_ROWS * CHUNKS);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Zero bits are white and set bits black, so the maps' dark pixels are the black runs that
    // group 4 codes.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TRN_SHADOW_ROWS);
    for (uint32_t c = 0; c < CHUNKS; ++c)
        TIFFWriteEncodedStrip(tif, c, const_cast<uint8_t*>(&s.maps[size_t(c) * TRN_SHADOW_MAP_BYTES]),
                              TRN_SHADOW_MAP_BYTES);
    // Closing writes the TIFF directory, so the bytes are complete only after this call.
    TIFFClose(tif);
}

void Silence(const char*, const char*, va_list) {}

void ShadowDecode(benchmark::State& state, bool ours) {
    // Applies to the whole process and covers warnings only; libtiff's error handler stays as it
    // is.
    TIFFSetWarningHandler(Silence);
    const Shadows& s = TheShadows();
    std::vector<uint8_t> maps(s.maps.size());
    MemFile file;
    // Runs for our side too, but before the timed loop, so it doesn't count towards the result.
    TiffEncode(s, &file);
    file.at = 0;
    // Opened once outside the loop, so reading the header and directory isn't timed, only the
    // strips are.
    TIFF* tif = ours ? nullptr : OpenMem(&file, "r");
    for (auto _ : state) {
        for (uint32_t c = 0; c < CHUNKS; ++c) {
            uint8_t* map = &maps[size_t(c) * TRN_SHADOW_MAP_BYTES];
            if (ours) {
                if (!TrnShadowDecode(&s.runs[s.runOffsets[c]], s.runOffsets[c + 1] - s.runOffsets[c], map,
                                     TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS))
                    state.SkipWithError("decode failed");
            } else if (TIFFReadEncodedStrip(tif, c, map, TRN_SHADOW_MAP_BYTES) != TRN_SHADOW_MAP_BYTES) {
                state.SkipWithError("libtiff failed");
            }
        }
        benchmark::ClobberMemory();
    }
    if (tif)
        TIFFClose(tif);
    // Only the last repetition's maps are compared, with every byte of all 64 chunks having to
    // match.
    if (maps != s.maps)
        state.SkipWithError("decoded other maps");
    state.SetItemsProcessed(int64_t(state.iterations()) * CHUNKS);
    // Our figure is the runs alone, without runOffsets, while the TIFF's includes its header and
    // directory.
    state.counters["bytes"] = double(ours ? s.runs.size() : file.bytes.size());
}

void ShadowEncode(benchmark::State& state, bool ours) {
    TIFFSetWarningHandler(Silence);
    const Shadows& s = TheShadows();
    // The same room that Shadows gives its own runs, enough for the identical output expected
    // here.
    std::vector<uint8_t> runs(size_t(CHUNKS) * TRN_SHADOW_ROWS * (TRN_SHADOW_BITS + 1));
    MemFile file;
    size_t coded = 0;
    for (auto _ : state) {
        if (ours) {
            // Each repetition writes from the start again; without the reset the runs would pile
            // up behind the previous ones.
            coded = 0;
            for (uint32_t c = 0; c < CHUNKS; ++c) {
                size_t count = 0;
                TrnShadowEncode(&s.maps[size_t(c) * TRN_SHADOW_MAP_BYTES], TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                                TRN_SHADOW_ROWS, &runs[coded], runs.size() - coded, &count);
                coded += count;
            }
        } else {
            // Unlike decoding, this times the whole file: opening, tags, 64 strips and the closing
            // directory.
            TiffEncode(s, &file);
            coded = file.bytes.size();
        }
        benchmark::ClobberMemory();
    }
    // Only our output is checked here, size first so that the comparison stays within both
    // buffers. The TIFF's content is checked by ShadowDecode, which reads back an image made by
    // the same TiffEncode.
    if (ours && (coded != s.runs.size() || std::memcmp(runs.data(), s.runs.data(), coded)))
        state.SkipWithError("coded other runs");
    state.SetItemsProcessed(int64_t(state.iterations()) * CHUNKS);
    state.counters["bytes"] = double(coded);
}

// The last capture argument picks the side. Side 0 appears under two names, so that libdeflate and
// zlib each have a partner to be read against.
BENCHMARK_CAPTURE(HeightDecode, ours, 0)->Name("height_decode/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HeightDecode, peer, 1)->Name("height_decode/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HeightDecode, ours_z, 0)->Name("height_decode_zlib/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HeightDecode, peer_z, 2)->Name("height_decode_zlib/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ShadowDecode, ours, true)->Name("shadow_decode/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ShadowDecode, peer, false)->Name("shadow_decode/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ShadowEncode, ours, true)->Name("shadow_encode/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ShadowEncode, peer, false)->Name("shadow_encode/peer")->Unit(benchmark::kMicrosecond);

}  // namespace
