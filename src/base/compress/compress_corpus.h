// Synthetic data for the codec's tests and benchmark: deterministic for a
// seed, shaped like what the archive stores. Belongs to base_compress_testing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using CmpBytes = std::vector<uint8_t>;

// Words from a skewed vocabulary with punctuation and line breaks.
CmpBytes CmpCorpusText(size_t bytes, uint32_t seed);
// Interleaved vertex records (positions, normals, texture coordinates as
// floats) followed by 16-bit triangle indices.
CmpBytes CmpCorpusMesh(size_t bytes, uint32_t seed);
// RGBA pixels of smooth gradients with noise and flat areas.
CmpBytes CmpCorpusTexture(size_t bytes, uint32_t seed);
// High-entropy bytes: what already-compressed files look like.
CmpBytes CmpCorpusCompressed(size_t bytes, uint32_t seed);
// Runs of repeated bytes and short repeated patterns.
CmpBytes CmpCorpusRuns(size_t bytes, uint32_t seed);
// A new version of `old`: a few insertions, deletions, changed bytes and
// moved blocks, as a content patch would bring.
CmpBytes CmpCorpusEdit(const CmpBytes& old, uint32_t seed);
