// The stat arithmetic of the character data and the table's frame step.
#include "base/rtl/log/log.h"
#include "engine/agentview/action/avaction_internal.h"
#include "engine/agentview/action/aveffect.h"

#include <unordered_map>

namespace {

// When each table entry's agent was first missing from the agent model.
std::unordered_map<AgentId, float>& Missing() {
    static std::unordered_map<AgentId, float> s_missing;
    return s_missing;
}

// Carries the frame time into AdvanceEntry and brings back the agents to forget. The array takes
// 64 in a frame; when it is full, the others keep their time in Missing() and are taken in a later
// frame.
struct AdvanceWork {
    float seconds;
    AgentId forget[64];
    uint32_t forgetCount;
};

void AdvanceEntry(AgentId agent, CCharData* data, void* context) {
    auto* work = static_cast<AdvanceWork*>(context);
    CharStatAdvance(&data->energy, work->seconds);
    CharStatAdvance(&data->health, work->seconds);
    if (AgentIsActive(agent) || CharViewOf(agent)) {
        Missing().erase(agent);
        return;
    }
    // operator[] starts a new entry at 0, so the map holds the seconds an agent has been gone,
    // added up frame by frame.
    float& gone = Missing()[agent];
    gone += work->seconds;
    if (gone > CHAR_DATA_FORGET_SECONDS && work->forgetCount < std::size(work->forget))
        work->forget[work->forgetCount++] = agent;
}

}  // namespace

CharStatAdd CharStatClampedAdd(float value, float delta) {
    float r = value + delta;
    if (r > 1) {
        r = 1;
    } else {
        // The floor is the value itself once that is 0 or less, so a loss cannot lift a negative
        // value: 0.1 with -0.3 gives 0 and -0.1 applied, -0.2 with -0.1 stays at -0.2 and 0
        // applied.
        const float floor = value > 0 ? 0 : value;
        if (r < floor)
            r = floor;
    }
    return {r, r - value};
}

void CharStatRescale(CCharStat* stat, uint32_t maximum) {
    if (maximum == 0) {
        stat->rate = stat->rateA = 0;
        stat->fractionA = stat->fractionB = 1.0f;
        stat->max = 0;
        return;
    }
    const uint32_t old = stat->max;
    if (old != 0) {
        const float m = float(maximum), o = float(old);
        // Moves the points by the change of the maximum: 50 of 100 raised to 150 becomes 100 of
        // 150. Rates keep their points per second: 0.03 of 100 becomes 0.02 of 150.
        auto move = [&](float* f, float* r) {
            const float value = o * *f;
            float change = m - o;
            if (change > 0 && change > m - value)
                change = m - value;
            *f = (value + change) / m;
            *r = *r * o / m;
        };
        move(&stat->fractionA, &stat->rateA);
        move(&stat->fractionB, &stat->rate);
    }
    stat->max = maximum;
}

void CharStatAdvance(CCharStat* stat, float seconds) {
    if (stat->rate != 0)
        stat->fractionB = CharStatClampedAdd(stat->fractionB, stat->rate * seconds).result;
    if (stat->rateA != 0)
        stat->fractionA = CharStatClampedAdd(stat->fractionA, stat->rateA * seconds).result;
}

CCharStat& CharDataStat(CCharData& data, uint32_t stat) {
    return stat == AV_CHAR_STAT_ENERGY ? data.energy : data.health;
}

void AdvanceCharData(float seconds) {
    AdvanceWork work{seconds, {}, 0};
    CharDataForEach(AdvanceEntry, &work);
    // Done after the walk, so that the table does not shrink while CharDataForEach goes over it.
    for (uint32_t i = 0; i < work.forgetCount; ++i)
        AvCharForgetData(work.forget[i]);
}

void AvCharForgetData(AgentId agent) {
    Missing().erase(agent);
    if (!CharViewOf(agent))
        CharDataForget(agent);
}

void CharDataForgetAllMissing() { Missing().clear(); }
