// A slow decoder written straight from the stream layout, bit by bit, with
// none of the real decoder's tables or shortcuts. Tests and fuzz targets
// compare the real decoder against it: both must accept the same streams and
// produce the same bytes. It takes the same stance on what is corrupt:
//   - a method other than 0 or 1;
//   - a table count beyond its alphabet, a run past symbol 0, lengths that do
//     not form a prefix code;
//   - a code that no table holds (including any code of an empty table);
//   - a window copy reaching before the output or past its end, a delta copy
//     outside the old source or past the end of the output;
//   - any bit read beyond the last whole word of the stream.
// Window distance codes 30 and 31 are decoded by the magnitude rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Belongs to base_compress_testing; the product never links it.
bool CmpReferenceDecompress(std::vector<uint8_t>* output, size_t outputBytes, const uint8_t* compressed,
                            size_t compressedBytes, const uint8_t* oldSource, size_t oldSourceBytes);

// The canonical codes of the layout, computed the slow way: lengths 1..31 in
// turn, the running value doubled plus one at each, then handed out in
// symbol order counting down. Returns false when the codes do not fit.
bool CmpReferenceCodes(const std::vector<uint8_t>& lengths, std::vector<uint32_t>* codes);
