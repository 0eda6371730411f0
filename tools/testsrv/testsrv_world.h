// The test server's world: agents run by the client's own agent model (its
// server copies, world 0, are the authority) and told to the client with
// the agent messages: creations when a game connection begins, a tick at
// every step of the world clock, the scripted walks, and a position check
// of every agent each second. Faults make it stall, jitter, drift and send
// fields no agent may have.
//
// Scenario lines (times in ms of the world clock, which starts with the
// game connection):
//   world X0 Y0 X1 Y1        the world's rectangle (as the client's map)
//   world mission N [after ID]
//                            the world runs on the first game connection
//                            whose hello names map N (default: the first
//                            game connection), from the key exchange or
//                            from the client's message ID (a number: the
//                            map's acceptance, 151, as a real server waits
//                            for the map to be loaded)
//   agent ID DEF X Y [SPEED] [class CLASS] [team TOKEN]
//                            an agent at rest (speed in units a second,
//                            default 100; CLASS: a character's class id;
//                            TOKEN: its own team token, e.g. a foe's)
//   team TOKEN               every agent's team token
//   controlled ID            the agent the client's walk requests move
//   first game ID FIELDS...  a message sent before the agents are created
//                            (the character client's team token, classes
//                            and players come first)
//   walk ID X Y at MS        the agent walks to X Y
//   tick MS                  the clock's step (default 100)
//   stall at MS for MS       no tick for a while
//   drift ID X Y at MS       the agent walks to X Y but the client is told
//                            of the walk's announced target in the last
//                            walk line, so that the checks disagree; once
//                            it rests the client is given its real place;
//                            the controlled character's drift is told (the
//                            server overrules the client's own walk)
//   at MS game ID FIELDS...  a message at a time (the fields as greetings
//                            take them)
//   every MS game ID FIELDS... [times N]
//                            a message every MS, N times or for ever
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Sends a record on the game connection and logs it.
using TestSrvWorldSend = std::function<void(const void* record, uint32_t bytes)>;
// Writes a log line's body.
using TestSrvWorldLog = std::function<void(const std::string& body)>;

// Takes a scenario line that belongs to the world; false when it does not
// (error empty) or is malformed (error says why). messageRow finds the
// server's row of an id named by a timeline line.
bool TestSrvWorldLine(const std::vector<std::string>& tokens,
                      const std::function<const MsgSendRow*(const std::string&)>& messageRow, std::string* error);
// Faults from the command line: stall:MS (at 1000 ms), jitter:MS, drift
// (the first agent), bad-agent.
void TestSrvWorldSetFault(const std::string& name, uint32_t argument);
bool TestSrvWorldDefined();
// Whether the world runs on a game connection whose hello names the map.
bool TestSrvWorldRunsFor(uint32_t helloMission);
// The client's message the world waits for (~0: none).
uint32_t TestSrvWorldStartId();

// A game connection began: the agents are created on it.
void TestSrvWorldStart(TestSrvWorldSend send, TestSrvWorldLog log);
// The connection went.
void TestSrvWorldStop();
// A message the client sent on the world's connection: the movement
// requests move the controlled agent.
void TestSrvWorldClientMessage(uint32_t id, const void* record);
// Runs the world up to now; the ms until it wants to run again.
int TestSrvWorldRun();
