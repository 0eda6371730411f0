// The writer of the material blocks the model engine holds as constant data
// (mdlpostblocks.cpp): the ten post-processing pass materials and the
// impostor material, each a material block with one technique of a vertex
// and a pixel program, assembled from the listings here with the graphics
// stand-in's assembler. A test checks that the engine's bytes are what the
// writer makes; with ZV_MDL_BLOCKS_WRITE=<path of mdlpostblocks.cpp> it
// writes that file again instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The post-processing block of that id (MdlPostBlockId); empty when a
// listing does not assemble.
std::vector<uint8_t> MdlPostBlockWrite(uint32_t id);
// The impostor material block.
std::vector<uint8_t> MdlImpostorBlockWrite();
// The whole source file of the blocks.
std::string MdlPostBlocksSource();
