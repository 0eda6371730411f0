// The character client's world records: their share of leaving a game.
#include "game/char/charworld.h"

void CharWorldResetGame(CharWorldState* world) {
    CharEventResetGame(&world->events);
    CharQuestResetGame(world);
    CharExploredResetGame(&world->explored);
    CharStatResetGame(world);
    CharNoticeResetGame(&world->notices);
    world->textList.clear();
}
