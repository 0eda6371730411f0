#include "game/comm/commcli.h"

namespace {

const CommCliFake* s_fake = nullptr;

}  // namespace

void CommCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void CommCliDisplayText(uint32_t channel, const char16_t* codedText) {
    if (s_fake && s_fake->displayText)
        s_fake->displayText(channel, codedText);
}

void CommCliSendText(const char16_t* text, uint32_t agentId) {
    if (s_fake && s_fake->sendText)
        s_fake->sendText(text, agentId);
}

void CommCliSetFake(const CommCliFake* fake) { s_fake = fake; }
