// The character client's operations on what happens around the character:
// agent events and visible items, and the messages it hands straight on to
// the character views. The character messages call the writers; the
// windows call the readers.
//
// Game context only.
#pragma once

#include <cstdint>

// ---- Agent events and visible items

// An integer agent event (type 0..66; the character views see nothing of
// types above 66 nor while the client synthesises its own characters).
void CharCliAgentEvent(uint32_t type, uint32_t agent, uint32_t source, uint32_t value);
void CharCliAgentEventFloat(uint32_t type, uint32_t agent, uint32_t source, float value);
// The agent of the last event 64 (0: none).
uint32_t CharCliGetEvent64Agent();
// Items in the character object's property order (0: held, 1: off hand ...
// 7: body costume, 8: headgear costume).
void CharCliAgentSetVisibleItems(uint32_t agent, const uint32_t items[9]);
void CharCliAgentSetVisibleItems2(uint32_t agent, uint32_t item0, uint32_t item1);
void CharCliAgentSetVisibleItem(uint32_t agent, uint32_t property, uint32_t item);
// The item a character shows in a slot of its view (0: none).
uint32_t CharCliAgentGetVisibleItem(uint32_t agent, uint32_t viewSlot);

// ---- Passed on to the views and the windows

void CharCliAgentRefreshAppearance(uint32_t word, uint32_t agent);
void CharCliAgentPlaySound(const float point[2], uint32_t fileId);
void CharCliAgentSetTeamColourHidden(uint32_t agent, uint32_t on);
void CharCliAgentSetViewProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void CharCliAgentPlayVoice(uint32_t agent, uint32_t fileId);
// Coded texts; null for none.
void CharCliAgentReport(uint32_t agent, const char16_t* text, uint32_t value, const char16_t* text2);
void CharCliAgentNotice(uint32_t agent, const char16_t* text);
