// netclient's commands about the controlled character's numbers
// (netclient_char.cpp).
#pragma once

#include <string>
#include <vector>

// Before the game starts: the character client's view of the place.
void NetCharStart();
bool NetCharIsCommand(const std::string& name);
// Why a command's words cannot be run (a request of no known name), or null.
const char* NetCharCheck(const std::vector<std::string>& command);
// Runs the command; the fields of its JSON line.
std::string NetCharCommand(const std::vector<std::string>& command);
