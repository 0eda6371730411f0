#include "game/account/accountcli.h"

namespace {

const AccountCliFake* s_fake = nullptr;

}  // namespace

void AccountCliOnGameConnected() {
    if (s_fake && s_fake->onGameConnected)
        s_fake->onGameConnected();
}

void AccountCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

uint32_t AccountCliGetFeatureAvailable(uint32_t feature) {
    if (s_fake && s_fake->getFeatureAvailable)
        return s_fake->getFeatureAvailable(feature);
    return 0;
}

void AccountCliSetFake(const AccountCliFake* fake) { s_fake = fake; }
