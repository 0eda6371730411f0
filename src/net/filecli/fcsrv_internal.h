// The server layer's receive path without a socket, for the stream fuzz
// target and the protocol tests: a current server whose messages to the
// server are dropped, fed bytes the way the socket layer feeds them.
#pragma once

#include <cstdint>
#include <vector>

// A current, ready server with the given ids (no socket, no file client
// call for the selection).
void FileSrvStreamBegin(uint32_t programFileId, uint32_t depListFileId);
// The bytes consumed (the rest waits for more), or -1 after a protocol
// error; the server is then no longer current.
int64_t FileSrvStreamFeed(uint8_t* data, uint32_t bytes);
void FileSrvStreamEnd();
// Takes what the layer sent to the stream's server since the last call.
std::vector<uint8_t> FileSrvStreamTakeSent();

// Server messages handled since start; tests wait on it for an answer to
// have arrived.
uint32_t FileSrvMessageCount();
