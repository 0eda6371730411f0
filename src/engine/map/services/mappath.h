// Dependency lists of map chunks: the names of the content files a layer
// needs (textures, models, sounds), stored in the Dependencies chunk beside
// the layer's Data chunk as {u32 signature, u8 version 1, names}, each name
// 16-bit characters ended by a zero character. The list has no count; it
// ends with the chunk.
//
// In memory a list is one array of characters: the names with their zero
// characters, ended by an empty name.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>
#include <vector>

constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;   // still read
constexpr uint8_t MAP_PATH_VERSION = 1;
constexpr uint32_t MAP_PATH_HEADER_BYTES = 5;
constexpr uint32_t MAP_PATH_MAX_CHARS = 259;

// Appends the list (up to its empty name) to buffer; every name must be
// valid.
void MapPathWrite(const char16_t* filenames, TArray<uint8_t>* buffer);
// Appends the names of a list (without the empty name that ends it, which
// the caller adds) to filenames. A name whose zero character is missing at
// the end of the data ends the list before it. False, logged, with
// filenames as it was, for a short header, a wrong signature or version,
// or an invalid name.
bool MapPathRead(uint32_t dataBytes, const void* data, TArray<char16_t>* filenames);
// A name of 1 to 259 characters; its length goes to strLen. Others are
// logged and refused.
bool MapPathValidName(const char16_t* filename, uint32_t* strLen);
// The names of an in-memory list (null: none), each a pointer into it, in
// order; out is emptied first.
void MapPathIndexNames(const char16_t* filenames, std::vector<const char16_t*>* out);
