// netclient's game UI ("play ... ui"): the Game frame, the loading screen,
// the map loader and the game view with its heads-up windows on the game
// context, drawn headless on the OpenGL renderer, and the commands that
// read and drive them (ui-tree, ui-key, ui-click, ui-type, picture,
// ui-wait, ui-gone, ui-state).
#pragma once

#include "base/file/file.h"

#include <cstdint>

#include <string>
#include <vector>

// Whether a play command asks for the UI (the word "ui" among its words).
bool NetUiWanted(const std::vector<std::string>& play);
bool NetUiIsCommand(const std::string& name);
// ui-wait, ui-gone and ui-state, which NetUiCommand runs as well.
bool NetUiIsWaitCommand(const std::string& name);

// Before the game context, on the thread that opened content (the archive
// the UI reads its content from). False when it cannot be done (said on
// standard error).
bool NetUiPrepare(HArchive content);
// Instead of NetUiPrepare, with --filesrv: the download layer's archive
// (Zv.dat in folder) is the content, and what it lacks comes from the file
// server at fileServer (ADDR:PORT) once the game context starts the file
// client. NetUiEndDownloads after the game context has ended.
bool NetUiPrepareDownloads(const char16_t* folder, const char16_t* fileServer);
void NetUiEndDownloads();
// In the game context, before the log-in: the graphics device, the frames
// and the Game frame. With pregame the Game frame's screens are the
// client's own (the login screen with its steps, character select and
// creation, the error boxes, the reconnect dialog) and it starts at the
// login screen; else the pregame is a stand-in that plays as told. False
// when no device can be made (said on standard error).
bool NetUiStart(bool pregame);
// The "login" command logged in: the account's preferences come from its
// account data, as the UI's own log-in takes them.
void NetUiLoggedIn();
// How long ui-wait and ui-gone wait for their frame.
void NetUiSetTimeout(uint32_t seconds);
// Before NetUiStart: the sound engine runs on the mixer's capture output
// (see netclient_sound.h), and "heard" reads it.
void NetUiSetSound(bool hear);
// Before NetUiStart: the characters' shadow quality 0 to 4; -1 the stored
// ShadowQuality preference.
void NetUiSetShadows(int32_t quality);
// The Game frame's UI state (UiGetState).
uint32_t NetUiState();
// The Game frame plays the character as character select would tell it.
// False when the login server listed no such character.
bool NetUiPlay(const std::u16string& character);
// While the play runs: 0 still on its way, 1 the game view shows (the
// loading screen gone), -1 it ended without one (*why says why).
int NetUiPlayState(std::string* why);
// Whether the game view runs the agents' frames (then the caller does not).
bool NetUiRunsAgents();

// Runs a UI command. It finishes at once or after the frames it needs:
// done gets whether it succeeded and its JSON fields, in the game context.
void NetUiCommand(const std::vector<std::string>& command, void (*done)(bool ok, const std::string& fields));

// The game UI's "equip": the request went (fields are its answer's); done
// once the controlled character's body shows the item, failed when it does
// not within the time-out.
void NetUiWaitWorn(uint32_t item, const std::string& fields, void (*done)(bool ok, const std::string& fields));

// At the game context's close.
void NetUiStop();

