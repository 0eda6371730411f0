// How the codec's fuzz targets read their input: a 3-byte little-endian
// output size (at most 1 MB, the limit that bounds the work of one input),
// then the compressed stream. The decoders' answer is checked against the
// reference decoder's: the same success and, on success, the same bytes.
// The fast loop built for processors without BMI2 is run too, and must agree
// with the one this processor picks.
#pragma once

#include "base/compress/cmp_decode.h"
#include "base/compress/compress.h"
#include "base/compress/compress_reference.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_compress {

constexpr size_t MAX_OUTPUT = 1u << 20;

inline void Check(const uint8_t* data, size_t size, const uint8_t* old, size_t oldBytes) {
    if (size < 3)
        return;
    size_t outputBytes = (data[0] | (data[1] << 8) | (size_t(data[2]) << 16)) % (MAX_OUTPUT + 1);
    const uint8_t* stream = data + 3;
    size_t streamBytes = size - 3;
    if (streamBytes > outputBytes)   // a caller bug, not bad data: never asked of the decoder
        return;
    // Exactly sized buffers, so that the sanitizer sees a write or read past them.
    std::vector<uint8_t> out(outputBytes);
    std::vector<uint8_t> in(stream, stream + streamBytes);
    bool ok = CmpDecompress(out.data(), static_cast<unsigned>(outputBytes), in.data(),
                            static_cast<unsigned>(streamBytes), old, static_cast<unsigned>(oldBytes));
    std::vector<uint8_t> plain(outputBytes);
    ICmp::UseFastLoopWithoutBmi2(true);
    bool plainOk = CmpDecompress(plain.data(), static_cast<unsigned>(outputBytes), in.data(),
                                 static_cast<unsigned>(streamBytes), old, static_cast<unsigned>(oldBytes));
    ICmp::UseFastLoopWithoutBmi2(false);
    if (plainOk != ok || (ok && plain != out))
        std::abort();
    // The reference decoder is slow: compare on outputs it handles quickly.
    if (outputBytes <= (64u << 10)) {
        std::vector<uint8_t> reference;
        bool refOk = CmpReferenceDecompress(&reference, outputBytes, in.data(), streamBytes, old, oldBytes);
        if (ok != refOk || (ok && reference != out))
            std::abort();
    }
}

}  // namespace fuzz_compress
