// Message records as text: a scenario's field values written into a record
// by the message's definition, and a received record written out as JSON.
#pragma once

#include "net/msg/msgdef.h"

#include <string>
#include <vector>

// Fields in definition order: numbers (decimal or 0x; the word fields also
// take floats such as 1.5, inf or nan, and points as x,y), "text" for strings,
// hex:0a1b for blobs and counted arrays (the count follows from the bytes).
// Missing fields stay 0; a struct's items stay absent. False with a reason
// for a value that does not fit its field.
bool TestSrvFillRecord(const MsgSendRow& row, const std::vector<std::string>& values,
                       std::vector<uint8_t>* record, std::string* error);
// The record's fields as a JSON array.
std::string TestSrvRecordJson(const MsgDef* def, uint32_t wordCount, const uint8_t* record);
// The size of a record a sender passes (no spare struct item).
uint32_t TestSrvRecordBytes(const MsgSendRow& row);
