// Stands for the chat log until the log itself is built: it keeps the lines
// it hears and whether it was made active, so that the window's tests and a
// running client can see what reached it.
#include "base/rtl/str/str.h"
#include "game/chat/chatlog.h"
#include "ui/game/chat/gmchat.h"
#include "ui/uimsg.h"

#include <string>
#include <vector>

namespace {

constexpr size_t LINES_KEPT = 512;

struct LogHolder {
    std::vector<std::pair<uint32_t, std::u16string>> lines;
    uint32_t active = 0;
};

LogHolder* Holder(FrameId log);

// The holders by frame, for the read calls.
std::vector<std::pair<FrameId, LogHolder*>> s_holders;

LogHolder* Holder(FrameId log) {
    for (auto& entry : s_holders)
        if (entry.first == log)
            return entry.second;
    return nullptr;
}

}  // namespace

int32_t GmChatLogPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // A window made again (a map change, a layout switch) starts with
        // what the chat log kept, oldest first.
        LogHolder* holder = new LogHolder;
        uint32_t position = 0;
        uint32_t channel = 0;
        uint64_t time = 0;
        while (const char16_t* text = ChatLogGetEntry(&position, &channel, &time))
            holder->lines.push_back({channel, text});
        s_holders.push_back({frameId, holder});
        FrameSubscribeMsg(frameId, UI_MSG_CHAT_MESSAGE);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        for (auto it = s_holders.begin(); it != s_holders.end(); ++it)
            if (it->first == frameId) {
                delete it->second;
                s_holders.erase(it);
                break;
            }
        return 0;
    case GM_CHAT_LOG_MSG_SET_ACTIVE:
        if (LogHolder* holder = Holder(frameId))
            holder->active = uint32_t(reinterpret_cast<uintptr_t>(msg));
        return 1;
    case UI_MSG_CHAT_MESSAGE: {
        const UiMsgChatMessage* line = static_cast<const UiMsgChatMessage*>(msg);
        LogHolder* holder = Holder(frameId);
        if (!holder || !line || !line->codedText)
            return 1;
        if (holder->lines.size() == LINES_KEPT)
            holder->lines.erase(holder->lines.begin());
        holder->lines.push_back({line->channel, line->codedText});
        return 1;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t GmChatLogPlaceholderLineCount(FrameId log) {
    const LogHolder* holder = Holder(log);
    return holder ? uint32_t(holder->lines.size()) : 0;
}

const char16_t* GmChatLogPlaceholderLine(FrameId log, uint32_t index, uint32_t* channel) {
    const LogHolder* holder = Holder(log);
    if (!holder || index >= holder->lines.size())
        return nullptr;
    if (channel)
        *channel = holder->lines[index].first;
    return holder->lines[index].second.c_str();
}

uint32_t GmChatLogPlaceholderIsActive(FrameId log) {
    const LogHolder* holder = Holder(log);
    return holder ? holder->active : 0;
}
