// The card screens' art, which no download supplies here: the card
// background, the region backgrounds of the character cards, the halo and
// glow textures, the selector's strip, the PvP and PvE pictures and every
// picture the purchase element can name (a store poster each), drawn
// procedurally as small TGA images under the archive file ids the screens
// name. Used by tests and by tools/mdltool; never in the product.
#pragma once

#include "ui/pregame/pgcontent_testing.h"

#include <vector>

std::vector<PgContentFile> PgContentCards();
