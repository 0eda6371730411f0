// netclient's cinematic and gadget clients: what it registers for them on
// the game connection, the cinematic's frames while playing, and the
// commands that print their state (netclient_feature.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Start-up thread, before the first property context: the clients' slots
// and their messages on the game channel. With the game UI the cinematic
// client meets the world's services, else none.
void NetFeatureRegister(bool ui);
// In the game context, after the netclient's own agent definitions: the
// gadget agents' definitions. Without the UI the gadget client's view and
// prop calls are only counted.
void NetFeatureStart(bool ui);
// One frame of a running cinematic, by the seconds since the last (with
// the UI, the game camera's cinematic mode plays it).
void NetFeatureFrame(float seconds);
// A UI broadcast of the game modules (the cinematic's are counted).
void NetFeatureShown(uint32_t msgId, const void* msg);
bool NetFeatureIsCommand(const std::string& name);
// Runs the command; the fields of its JSON line.
std::string NetFeatureCommand(const std::vector<std::string>& command);
