/*
 * Ties a test feed to a module's channel: the first use registers and acquires it, later uses find
 * it in a map keyed by channel id and registering function, and each delivered message passes
 * through MsgDecode.
 */
#include "net/msg/msgfeed_testing.h"

#include "net/msg/msgdecode.h"

#include <map>
#include <utility>

namespace {

struct Acquired {
    MsgChannel* channel = nullptr;
    uint32_t maxBytes = 0;
};

const Acquired& Acquire(uint32_t channelId, void (*registerModule)()) {
    // Kept for the program, as the channels are: never destroyed at exit.
    static auto* s_acquired = new std::map<std::pair<uint32_t, void (*)()>, Acquired>;
    auto [it, fresh] = s_acquired->try_emplace({channelId, registerModule});
    if (fresh) {
        if (registerModule)
            registerModule();
        it->second.channel = MsgChannelAcquire(channelId, 0, &it->second.maxBytes);
    }
    return it->second;
}

}  // namespace

// Whichever Acquire call runs first does the work; the other finds the same entry.
MsgTestFeed::MsgTestFeed(uint32_t channelId, void (*registerModule)())
    : MsgTestFeed(Acquire(channelId, registerModule).channel, Acquire(channelId, registerModule).maxBytes) {}

bool MsgTestFeed::Deliver(uint32_t id, const uint8_t* body, uint32_t length, void* context) {
    wire.assign({uint8_t(id), uint8_t(id >> 8)});
    wire.insert(wire.end(), body, body + length);
    // Each message gets a newly reset decoder, so nothing carries over from one refused before it.
    MsgDecoder decoder;
    MsgDecoderReset(&decoder);
    return MsgDecode(&decoder, channel, record.data(), uint32_t(record.size()), wire.data(), uint32_t(wire.size()),
                     context);
}
