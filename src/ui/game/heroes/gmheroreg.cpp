#include "ui/game/gmcharaction.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmstyle.h"

void GmHeroesRegisterProcs() {
    // The floating-dialog table names the panels by these.
    GmViewRegisterProc("GmAgentCommanderProc", GmAgentCommanderProc);
    GmViewRegisterProc("GmPetCommanderProc", GmPetCommanderProc);
    GmViewRegisterProc("GmSkCaptureProc", GmSkCaptureProc);
    GmViewRegisterProc("GmSkPlaceProc", GmSkPlaceProc);
    GmViewRegisterProc("GmSkTomeProc", GmSkTomeProc);
    GmViewRegisterProc("GmDeckBuilderProc", GmDeckBuilderProc);
    GmViewRegisterProc("GmFriendsListProc", GmFriendsListProc);
    // Each friend entry's button with the actions on that friend.
    GmViewRegisterProc("GmCharActionProc", GmCharActionProc);
    GmViewRegisterProc("GmHairStyleProc", GmHairStyleProc);
    GmViewRegisterProc("GmDyeProc", GmDyeProc);
    GmViewRegisterProc("GmMercenaryRosterProc", GmMercenaryRosterProc);
    // The heads-up skill bar and the bars of the hero panels and the deck
    // builder.
    GmViewRegisterProc("GmSkillBarProc", GmSkillBarProc);
}
