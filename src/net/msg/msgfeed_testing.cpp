#include "net/msg/msgfeed_testing.h"

#include "net/msg/msgdecode.h"

bool MsgTestFeed::Deliver(uint32_t id, const uint8_t* body, uint32_t length, void* context) {
    wire.assign({uint8_t(id), uint8_t(id >> 8)});
    wire.insert(wire.end(), body, body + length);
    MsgDecoder decoder;
    MsgDecoderReset(&decoder);
    return MsgDecode(&decoder, channel, record.data(), uint32_t(record.size()), wire.data(), uint32_t(wire.size()),
                     context);
}
