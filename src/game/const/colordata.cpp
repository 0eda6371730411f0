// Placeholder content until the generated data files replace it.
#include "game/const/colordata.h"


#define NEUTRAL {128, 64, 0, 64, 128}
#define ROW14 {{NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}, {NEUTRAL}}
#define ROW10 ROW14, ROW14, ROW14, ROW14, ROW14, ROW14, ROW14, ROW14, ROW14, ROW14
// ROW10 expands to ten braced rows of 14 entries, so the five here fill 50 materials by 14 dye
// colours. A larger ITEM_MATERIALS or ITEM_COLORS would compile, but leave the added entries zero,
// not neutral.
const ConstColorBytes s_itemColor[ITEM_MATERIALS][ITEM_COLORS] = {ROW10, ROW10, ROW10, ROW10, ROW10};
const uint32_t s_guildEmblem[GUILD_EMBLEMS] = {};
const uint32_t s_tabardShape[GUILD_TABARD_SHAPES][2] = {};
const uint32_t s_tabardPattern[GUILD_TABARD_PATTERNS] = {};
