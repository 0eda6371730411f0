// Character creation's art, which no download supplies here: the chapter,
// profession and sex cards, the chapters' advertisements, the appearance
// pickers' cell frame, background and label strip, the dye swatches, the
// state bar's images, label strip and banner, and the download strip's slot
// icons, drawn procedurally as small TGA images
// under the archive file ids the pages name. Used by tests and by
// tools/mdltool; never in the product.
#pragma once

#include "ui/pregame/pgcontent_testing.h"

#include <vector>

std::vector<PgContentFile> CrContentArt();
