// The chat log, the chat line's names, the friend list and the character
// client's fetches ahead of use, as the Root and Game frames drive them.
#pragma once

void ZvInstallSocial();
