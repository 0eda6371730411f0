// netclient's commands about talking and company: chat lines and whispers sent through
// the communication client, the chat log as it stands and its dump file
// (netclient_social.cpp), the friend list, the guild and the party.
#pragma once

#include <string>
#include <vector>

// In the game context, before the log-in: the chat log (its gate closed),
// the strings its lines decode to, and the preferences the filter reads.
void NetSocialStart();
// The game view is there: held whispers come through.
void NetSocialPlaying();
void NetSocialStop();
bool NetSocialIsCommand(const std::string& name);
// Why a command's words cannot be run (a friend-add without a name or with
// a category outside 1 to 4), or null.
const char* NetSocialCheck(const std::vector<std::string>& command);
// Runs the command; the fields of its JSON line and its result (0: done).
std::string NetSocialCommand(const std::vector<std::string>& command, int* result);
