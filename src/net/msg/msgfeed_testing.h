// Hands server messages to a channel's decoder one at a time, as a
// connection would after deciphering them: the way into the receive handlers
// for the message fuzz targets and tests.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>
#include <vector>

struct MsgTestFeed {
    const MsgChannel* channel;
    std::vector<uint8_t> record;  // the channel's largest decoded record
    std::vector<uint8_t> wire;

    MsgTestFeed(const MsgChannel* channel, uint32_t maxBytes) : channel(channel), record(maxBytes) {}
    // The channel of one module's messages: the module registered on it and
    // the channel acquired once for the program, whatever number of feeds
    // are made (the message fuzz targets' set-up). Starting the file layer,
    // where the handlers need it, is the caller's.
    MsgTestFeed(uint32_t channelId, void (*registerModule)());

    // One message: its u16 id, then the body's bytes as they stand. False
    // when the decoder refuses it (what would drop the connection).
    bool Deliver(uint32_t id, const uint8_t* body, uint32_t length, void* context = nullptr);
};
