// A front end of scripted accessor slots, for the back end's tests: the
// table a create command hands over when no real front end is there. Every
// slot logs its call (slot number and arguments); slots that answer a
// number give the scripted value of their slot (0 unless set), slots that
// answer a pointer give null, outputs of numbers and pointers get their
// first element cleared, and the device slots answer from scripted metrics,
// mode and title. The slots take their signatures from the table, so the
// fake follows the front end's table as it changes.
#pragma once

#include "engine/gr/device/ddiaccess.h"

#include <cstdint>
#include <vector>

struct Dx9FakeCall {
    uint32_t slot;
    std::vector<uint64_t> args;   // pointers as their addresses
};

// Forgets calls and every scripted value.
void Dx9FakeFrontEndReset();
const GrDdiAccessors* Dx9FakeFrontEndTable();
const std::vector<Dx9FakeCall>& Dx9FakeFrontEndCalls();
// The calls of one slot, in order.
std::vector<Dx9FakeCall> Dx9FakeFrontEndCallsOf(uint32_t slot);

// What a slot with a result returns.
void Dx9FakeFrontEndSetResult(uint32_t slot, uint64_t value);
// Slot 3 answers 1 and the value for a set metric, 0 otherwise; slot 7
// stores into the same metrics. Slot 4 answers the mode once one is set.
void Dx9FakeFrontEndSetMetric(uint32_t metric, uint32_t value);
// Back to unset, as for a front end that never set it.
void Dx9FakeFrontEndClearMetric(uint32_t metric);
bool Dx9FakeFrontEndGetMetric(uint32_t metric, uint32_t* value);
void Dx9FakeFrontEndSetMode(uint32_t mode);
