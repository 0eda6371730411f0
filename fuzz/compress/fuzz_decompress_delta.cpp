// Delta streams against a fixed old source: copies must stay inside it,
// whatever offsets and cursor moves the stream asks for.
#include "fuzz_input.h"

#include "base/compress/compress_corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Its length is a prime, so that no copy lines up with its end by chance.
    static const std::vector<uint8_t> s_old = CmpCorpusText(4099, 7);
    // Exactly sized, so that the sanitizer sees a read before or after it.
    std::vector<uint8_t> old(s_old);
    fuzz_compress::Check(data, size, old.data(), old.size());
    return 0;
}
