// The district counts: one query record per (mission, territory), made on
// demand, refreshed at most every 31 s and answered by the client core's
// district-counts event.
#include "ui/account/uiaccount.h"

#include "base/os/exe/exetime.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/mission/missionconn.h"
#include "net/cli/gcapi.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcloginflow.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t FRESH_MS = 31000;         // no new request while younger
constexpr uint32_t STALE_AFTER_MS = 30999;   // the status turns stale past this
constexpr uint32_t EXPIRE_AFTER_MS = 300999;

struct QueryRecord {
    uint32_t mission;
    uint32_t territory;
    uint32_t districtCounts[UI_DISTRICT_LANGUAGES];
    bool hasData;
    bool pending;
    uint32_t replyMs;   // the last reply, valid with hasData
    uint32_t askedMs;   // the record's last request
};

struct DistrictCounts {
    std::vector<QueryRecord> records;   // in the order they were made
};

std::unique_ptr<DistrictCounts> s_context;
UiDistrictCountsServices s_services{};

static_assert(GC_DISTRICT_COUNTS == UI_DISTRICT_LANGUAGES);

DistrictCounts* Context() {
    ASSERT_MSG(s_context, "DistrictCounts::s_context");
    return s_context.get();
}

// Ages as the sign of the clock's difference: the process clock wraps (and
// starts close to a wrap), so a plain unsigned difference would make a
// record made just before a wrap look ancient, or a fresh one look new for
// ever.
uint32_t AgeMs(uint32_t then) {
    const int32_t age = int32_t(ExeTimeGetMs() - then);
    return age > 0 ? uint32_t(age) : 0;
}

// The record's age for expiry: from its last reply, or from its request
// when none came (a failed request then does not hold its key for good).
uint32_t RecordAgeMs(const QueryRecord& record) { return AgeMs(record.hasData ? record.replyMs : record.askedMs); }

QueryRecord* Find(uint32_t mission, uint32_t territory) {
    for (QueryRecord& record : Context()->records)
        if (record.mission == mission && record.territory == territory)
            return &record;
    return nullptr;
}

bool RealHasLoginLink() {
    uint32_t connId = 0;
    const char16_t* account = GcGetAccountNameText();
    return account && account[0] && GcLoginGetStatus(&connId) == 0;
}
void RealAnonymousLogin() { GcLogin(nullptr, nullptr, nullptr, nullptr); }
uint32_t RealGameType(uint32_t mission) { return MissionCliGetGameType(mission, MissionCliGetOutpostFlag(mission)); }
void RealRequest(uint32_t gameType, uint32_t mission, uint32_t territory) {
    GcRequestDistrictCounts(gameType, mission, territory);
}

void OnClientEvent(const EventInfo*, const void* payload) {
    const auto* head = static_cast<const EventMessageHead*>(payload);
    if (head->code != GC_CLIENT_EVENT_DISTRICT_COUNTS || head->bytes < sizeof(GcDistrictCountsRecord))
        return;
    GcDistrictCountsRecord reply;
    std::memcpy(&reply, head + 1, sizeof reply);
    if (reply.result != GC_RESULT_OK || !s_context)
        return;
    QueryRecord* record = Find(reply.b, reply.c);
    if (!record)
        return;
    std::memcpy(record->districtCounts, reply.counts, sizeof record->districtCounts);
    record->hasData = true;
    record->pending = false;
    record->replyMs = ExeTimeGetMs();
    UiMsgDistrictCounts msg{record->mission, record->territory};
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &msg, nullptr);
}

}  // namespace

void UiDistrictCountsInitialize() {
    ASSERT_MSG(!s_context, "!DistrictCounts::s_context");
    s_context = std::make_unique<DistrictCounts>();
    EventAddHandler(EVENT_MESSAGE, OnClientEvent, 0);
}

void UiDistrictCountsDestroy() {
    Context();
    EventRemoveHandler(EVENT_MESSAGE, OnClientEvent);
    s_context.reset();
}

bool UiDistrictCountsExists() { return s_context != nullptr; }

uint32_t UiDistrictCountsGet(uint32_t mission, uint32_t territory, uint32_t language) {
    const QueryRecord* record = Find(mission, territory);
    ASSERT_MSG(record, "queryRecord");
    ASSERT_MSG(language < UI_DISTRICT_LANGUAGES,
               "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return record->districtCounts[language];
}

uint32_t UiDistrictCountsGetStatus(uint32_t mission, uint32_t territory) {
    const QueryRecord* record = Find(mission, territory);
    if (!record)
        return UI_DISTRICT_COUNTS_NONE;
    if (record->hasData && AgeMs(record->replyMs) > STALE_AFTER_MS)
        return UI_DISTRICT_COUNTS_STALE;
    return UI_DISTRICT_COUNTS_PRESENT;
}

void UiDistrictCountsRequest(uint32_t mission, uint32_t territory) {
    QueryRecord* record = Find(mission, territory);
    if (!record) {
        Context()->records.push_back(QueryRecord{mission, territory, {}, false, false, 0, ExeTimeGetMs()});
        record = &Context()->records.back();
    }
    if (record->pending)
        return;
    if (record->hasData && AgeMs(record->replyMs) < FRESH_MS)
        return;
    const UiDistrictCountsServices& s = s_services;
    if (!(s.hasLoginLink ? s.hasLoginLink : RealHasLoginLink)())
        (s.anonymousLogin ? s.anonymousLogin : RealAnonymousLogin)();
    const uint32_t gameType = (s.gameType ? s.gameType : RealGameType)(mission);
    (s.request ? s.request : RealRequest)(gameType, mission, territory);
    record->pending = true;
    record->askedMs = ExeTimeGetMs();
}

void UiDistrictCountsClear() { Context()->records.clear(); }

void UiDistrictCountsExpire() {
    auto& records = Context()->records;
    std::erase_if(records, [](const QueryRecord& record) { return RecordAgeMs(record) > EXPIRE_AFTER_MS; });
}

void UiDistrictCountsSetServices(const UiDistrictCountsServices* services) {
    s_services = services ? *services : UiDistrictCountsServices{};
}
