// The chat log's state, shared by the ring and dump (chatlog.cpp) and the
// client-event handler (chatwhisper.cpp).
#pragma once

#include "game/chat/chatlog.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ChatLogEntry {
    uint32_t commType = COMM_TYPES;
    uint64_t time = 0;                 // file time
    std::unique_ptr<char16_t[]> text;  // the coded text; null: an unused slot
};

struct ChatWhisper {
    std::u16string sender;   // at most CHAT_NAME_CHARS - 1 units
    std::u16string text;
};

struct ChatRecentSender {
    std::u16string name;
    uint32_t heardMs;
};

struct ChatLog {
    ChatLogEntry ring[CHAT_LOG_SIZE];
    uint32_t writeIndex = 0;   // the slot of the oldest line
    bool gateOpen = false;
    std::vector<ChatWhisper> held;
    // Least recently heard first, with a look-up by name.
    std::list<ChatRecentSender> recent;
    std::unordered_map<std::u16string, std::list<ChatRecentSender>::iterator> recentByName;
};

// Null before ChatCreate and after ChatDestroy.
ChatLog* ChatLogGet();

// The number the next dump file takes among the names listed in the dump
// folder (see ChatLogDump); CHAT_DUMP_NUMBERS when none is free.
uint32_t ChatDumpChooseNumber(const char16_t* const* names, uint32_t count);
// The client events the log serves (kinds 45 to 50), as its handler gets
// them.
void ChatLogOnClientEvent(uint32_t code, const void* data, uint32_t bytes);
// Whether the log and the edit line add their client-event handlers (a
// context to add them to): the fuzz target feeds the events itself.
void ChatSetEventsHeard(bool heard);
bool ChatEventsHeard();
// A dump still being decoded never calls back.
void ChatLogCancelDump();
