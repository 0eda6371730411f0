// Placeholder content until the generated data files replace it.
#include "game/const/keydata.h"

#define NONE {TEXT_STRING_NONE, TEXT_STRING_NONE}
#define N10 NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE
const ConstKeyInfo s_keyInfo[CONST_KEY_INFOS] = {
    {1417, 1418}, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE,
    N10, N10, N10, N10, N10, N10, N10, N10, N10, N10, N10, N10, N10, N10, N10, N10,
};
