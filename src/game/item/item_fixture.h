// The item client's test fixture: the agent model's open field (its clock
// drives the assignment timers), the item context of the test's property
// context, the UI messages and the hook calls recorded, and the item
// messages delivered through the real channel decoder from a server side
// that mirrors the client's tables.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "engine/agent/agent_fixture.h"
#include "base/rtl/log/log.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Runs the item client against a mirrored server channel and records what comes out of it. Deliver
// encodes a record on the server's channel and decodes it on the client's, which leads to the real
// handler; Inventory, MakeBag, MakeItem and Put build on it. Broadcasts are kept as ItemSeen
// entries in m_seen, hook calls in m_calls and outgoing records in m_sent. The callbacks are
// static and find the running test through s_fixture, so only one fixture can be active at a time.
struct ItemSeen {
    uint32_t msgId;
    std::vector<uint32_t> words;
    bool operator==(const ItemSeen& other) const = default;
};

class ItemFixture : public AgentFixture {
protected:
    // Sets the server's side apart from the client's, which is acquired with key 0 on the same
    // channel.
    static constexpr uint32_t kServerKey = 0x6901;

    void SetUp() override {
        static std::once_flag s_io;
        std::call_once(s_io, [] { IoApiInit(); });
        AgentFixture::SetUp();
        TimeUseRealClock();
        s_fixture = this;
        // Saved before anything is replaced, since g_itemHooks is global and TearDown has to put
        // it back.
        m_savedHooks = g_itemHooks;
        // The client's own hooks go in first and the recorders then replace some of them; in the
        // other order the recorders could be overwritten.
        ItemCliInstallHooks();
        g_itemHooks.broadcast = OnBroadcast;
        g_itemHooks.itemViewCreate = [](uint32_t agent, uint32_t item) { Call("view", {agent, item}); };
        g_itemHooks.itemViewRemove = [](uint32_t agent) { Call("unview", {agent}); };
        g_itemHooks.itemViewSetOwner = [](uint32_t agent, uint32_t owner) { Call("owner", {agent, owner}); };
        g_itemHooks.itemPickUp = [](uint32_t agent, uint32_t picker) { Call("pickup", {agent, picker}); };
        g_itemHooks.itemSpawnedFrom = [](uint32_t agent, uint32_t from) { Call("spawned", {agent, from}); };
        g_itemHooks.refreshItemView = [](uint32_t agent) { Call("reload", {agent}); };
        g_itemHooks.downloadRequest = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
            // The ids come first and the flags last: ids 7 and 8 with flags 1 are recorded as {7,
            // 8, 1}.
            std::vector<uint32_t> args(ids, ids + count);
            args.push_back(flags);
            Call("download", args);
        };
        g_itemHooks.downloadCallWhenDone = [](bool (*callback)()) {
            // The callback is only kept, not run, so a test decides when the download counts as
            // done by calling m_doneCallback itself.
            s_fixture->m_doneCallback = callback;
            Call("when-done", {});
            return false;
        };
        g_itemHooks.downloadCancelCallback = [](bool (*)()) {
            s_fixture->m_doneCallback = nullptr;
            Call("cancel-done", {});
        };
        g_itemHooks.compositeFiles = [](uint32_t fileId, uint32_t* out, uint32_t max) -> uint32_t {
            // Two ids are written, so a smaller buffer gets none and a count of 0. File 5007 gives
            // 5007 and 5008.
            if (max < 2)
                return 0;
            out[0] = fileId;
            out[1] = fileId + 1;
            return 2;
        };
        // The field gave every definition its recording factory.
        ItemCliRegisterAgentDef();
        ItemMsgRegister();
        uint32_t bytes = 0;
        m_client = MsgChannelAcquire(ITEM_MSG_CHANNEL, 0, &bytes);
        // Sized from the client's channel, before bytes is reused for the server's.
        m_record.resize(bytes);
        // Registered once per process through the static's initializer, as the fixture is set up
        // anew for each test. The server's side gets the client's receive table as the one it
        // encodes with, so both ends agree on the record layouts; its other table is empty.
        static const bool s_mirrored = [] {
            MsgTestingRegister(ITEM_MSG_CHANNEL, kServerKey, ItemMsgRecvTable(), MsgTable{nullptr, 0}, nullptr);
            return true;
        }();
        ASSERT_TRUE(s_mirrored);
        m_server = MsgChannelAcquire(ITEM_MSG_CHANNEL, kServerKey, &bytes);
        ASSERT_TRUE(m_client && m_server);
        ItemCliSetSender(OnSend);
    }
    void TearDown() override {
        ItemCliSetSender(nullptr);
        MsgChannelRelease(m_client);
        MsgChannelRelease(m_server);
        // The recording hooks and s_fixture are still in place here, so calls made while the field
        // is torn down are recorded rather than reaching the saved hooks. Only then are the hooks
        // restored and the pointer cleared.
        AgentFixture::TearDown();
        g_itemHooks = m_savedHooks;
        s_fixture = nullptr;
    }

    static ItemClient::ItemCliContext* Context() { return ItemCliGetContext(); }
    static ItemClient::CItem* Item(uint32_t id) { return Context()->itemTable.Get(id); }
    static ItemClient::CBag* Bag(uint32_t bagId) { return Context()->bagTable.Find(bagId); }

    // The record leaves the server's side and goes through the client's
    // decoder to the handler; false when the decoder refused it.
    template <class TRecord>
    bool Deliver(const TRecord& record) {
        // A record's spare item past a run's maximum is no part of what the
        // encoder takes.
        uint32_t bytes = sizeof record;
        // Chosen at compile time by member name: a record with code or entries is shortened by one
        // element, any other goes in at full size. A run under another name needs a branch of its
        // own.
        if constexpr (requires { record.code[0]; })
            bytes -= sizeof record.code[0];
        else if constexpr (requires { record.entries[0]; })
            bytes -= sizeof record.entries[0];
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(m_server, bytes, &record, wire);
        // A fresh decoder for each record, so a refused one leaves no partial state for the next.
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        return MsgDecode(&decoder, m_client, m_record.data(), uint32_t(m_record.size()), wire, n, nullptr);
    }

    // Common server steps.
    void Inventory(uint32_t id, uint32_t notPlayer = 0) {
        ItemRecvInventoryCreate m{};
        m.inventory = id;
        m.notPlayer = notPlayer;
        EXPECT_TRUE(Deliver(m));
    }
    void MakeBag(uint32_t inventory, uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t slots,
                 uint32_t bagItem = 0) {
        ItemRecvBagCreate m{};
        m.inventory = inventory;
        m.kind = kind;
        m.bagSlot = bagSlot;
        m.bag = bagId;
        m.slotCount = slots;
        m.bagItem = bagItem;
        EXPECT_TRUE(Deliver(m));
    }
    void MakeItem(uint32_t id, uint32_t type = 2, uint32_t flags = 0, uint32_t quantity = 1, uint32_t defId = 900) {
        ItemRecvFull m{};
        m.item = id;
        // Each item gets its own file id, such as 5007 for item 7, while all share the name made
        // from text id 5000.
        m.fileId = 5000 + id;
        m.type = type;
        m.flags = flags;
        m.value = 10;
        m.defId = defId;
        m.quantity = quantity;
        const char16_t* name = TextEncodeId(5000);
        // The extra 1 copies the terminating zero as well.
        std::char_traits<char16_t>::copy(m.baseName, name, std::char_traits<char16_t>::length(name) + 1);
        EXPECT_TRUE(Deliver(m));
    }
    void Put(uint32_t msgId, uint32_t inventory, uint32_t item, uint32_t bagId, uint32_t slot) {
        // Any id other than ITEM_SMSG_ITEM_ADD is sent as a move.
        if (msgId == ITEM_SMSG_ITEM_ADD) {
            ItemRecvItemAdd m{};
            m.inventory = inventory, m.item = item, m.bag = bagId, m.slot = slot;
            EXPECT_TRUE(Deliver(m));
        } else {
            ItemRecvItemMove m{};
            m.inventory = inventory, m.item = item, m.bag = bagId, m.slot = slot;
            EXPECT_TRUE(Deliver(m));
        }
    }

    // What the item client told the windows, of the ids given (all when
    // none are).
    std::vector<ItemSeen> Seen(std::vector<uint32_t> ids = {}) const {
        std::vector<ItemSeen> out;
        // Entries keep the order in which they were broadcast, so tests can compare sequences.
        for (const ItemSeen& s : m_seen) {
            if (ids.empty() || std::find(ids.begin(), ids.end(), s.msgId) != ids.end())
                out.push_back(s);
        }
        return out;
    }

    static void OnBroadcast(uint32_t msgId, void* msg, void*) {
        if (!s_fixture)
            return;
        // Records are rows of words; the widest is five.
        std::vector<uint32_t> words;
        // A broadcast without a payload is recorded with no words.
        if (msg) {
            const uint32_t count = RecordWords(msgId);
            words.assign(static_cast<uint32_t*>(msg), static_cast<uint32_t*>(msg) + count);
        }
        s_fixture->m_seen.push_back({msgId, words});
    }
    // Gives the number of 32-bit words OnBroadcast copies. Too high a count would read past the
    // record, and too low a one would hide its later words from the tests, so a new message wider
    // than one word has to be listed here.
    static uint32_t RecordWords(uint32_t msgId) {
        switch (msgId) {
        case UI_MSG_BAG_ADDED:
        case UI_MSG_BAG_SLOTS_SWAPPED:
        case UI_MSG_BAG_RESIZED:
        case UI_MSG_WEAPON_SET_ITEM_MASK:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_SKILL_TOME_OPEN:
            return 3;
        case UI_MSG_ITEM_ADDED:
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_REMOVED:
            return 4;
        case UI_MSG_TOOL_USE_START:
        case UI_MSG_UPGRADE_START:
            return 5;
        case UI_MSG_BAG_COMPACTED:
        case UI_MSG_BAG_REMOVED:
        case UI_MSG_WEAPON_SET_CHANGED:
        case UI_MSG_WEAPON_SET_RESET:
        case UI_MSG_WEAPON_SET_UPDATED:
        case UI_MSG_GOLD_CHARACTER_CHANGED:
        case UI_MSG_GOLD_STORAGE_CHANGED:
        case UI_MSG_BOOK_OPEN:
        case UI_MSG_UPGRADE_OPEN:
            return 2;
        default:
            return 1;
        }
    }
    static void Call(const char* name, std::vector<uint32_t> args) {
        if (s_fixture)
            s_fixture->m_calls.push_back({std::string(name), std::move(args)});
    }
    static void OnSend(uint32_t bytes, const void* record) {
        if (!s_fixture)
            return;
        const auto* p = static_cast<const uint8_t*>(record);
        // The bytes are copied, so an entry outlives the sender's record.
        s_fixture->m_sent.emplace_back(p, p + bytes);
    }

    struct HookCall {
        std::string name;
        std::vector<uint32_t> args;
        bool operator==(const HookCall& other) const = default;
    };

    // Null outside a test; the recorders check it and then do nothing.
    static inline ItemFixture* s_fixture = nullptr;
    ItemHooks m_savedHooks{};
    std::vector<ItemSeen> m_seen;
    std::vector<HookCall> m_calls;
    std::vector<std::vector<uint8_t>> m_sent;
    bool (*m_doneCallback)() = nullptr;
    MsgChannel* m_client = nullptr;
    MsgChannel* m_server = nullptr;
    // Holds the client's decoded record; each Deliver reuses it.
    std::vector<uint8_t> m_record;
};
