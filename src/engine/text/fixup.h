// The grammar pass that ends every decode.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

// source is coded text made only of literal segments, ending in TERM_FINAL;
// writes its display string into dest (emptied first), terminated by a 0,
// applying the language's grammar to the tags the strings carry. A "\"
// takes the next unit literally.
void TextFixupApply(const char16_t* source, TArray<char16_t>* dest, uint32_t language, uint32_t feminine);
