// The system's own lossless compressor.
//
// One stream layout, two coding methods: plain dictionary coding (LZ77 inside
// a 32 KB window with per-block Huffman codes) and delta coding, which also
// copies runs out of an older version of the same data that both sides hold.
// Archive streams, downloaded files and downloaded deltas are in this layout,
// so it is binding bit for bit; the encoder's match search only decides how
// small the output gets.
//
// A stream carries neither its sizes nor a checksum: callers keep both sizes
// (equal sizes mean a stored copy) and check integrity themselves.
#pragma once

#include <cstdint>

// Compresses sourceBytes bytes into outputData, which holds at least
// sourceBytes bytes, and stores the written size through outputBytes. The
// written size is never above sourceBytes: when compressing does not save at
// least 4 bytes the output is a plain copy of the source.
//
// Delta coding is used when oldSourceData is given and the two sizes are
// within a factor of 2 of each other; the decompressor then needs the same old
// source. flags must be 0. The output must not overlap either input.
void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags);

// Restores exactly outputBytes bytes; compressedBytes equal to outputBytes
// means a stored copy. Returns false on corrupt data (including a stream that
// runs out before the output is complete, a code table that does not form a
// prefix code, and a copy from outside the output or the old source); the
// output then holds whatever was decoded before the fault. compressedBytes
// above outputBytes and overlapping buffers are the caller's bugs (fatal).
bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData, unsigned compressedBytes,
                   const void* oldSourceData, unsigned oldSourceBytes);
