// The writer of the skill icons' material blocks (src/ui/game/skills/
// gmskmatblocks.cpp): the icon over its frame cell, plain and desaturated,
// each one technique of a vertex and a pixel program (shader model 1.1)
// assembled with the graphics stand-in's assembler, with a layer program
// for devices that run no pixel programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when a listing does not assemble.
std::vector<uint8_t> SkMatWriteIconBlock(bool desaturated);
// The whole source file of the blocks.
std::string SkMatSource();
