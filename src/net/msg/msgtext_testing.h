// Message records as text, for the test server's scenarios and the tests:
// field values written into a record by the message's definition (the
// record the real encoder takes), and a record written out as JSON.
#pragma once

#include "net/msg/msgdef.h"

#include <string>
#include <string_view>
#include <vector>

// Fields in definition order: numbers (decimal or 0x; the word fields also
// take floats such as 1.5, inf or nan, and points as x,y), "text" for strings,
// hex:0a1b for blobs and counted arrays (the count follows from the bytes).
// Missing fields stay 0; a struct's items stay absent. False with a reason
// for a value that does not fit its field.
bool MsgTestingRecordFromText(const MsgSendRow& row, const std::vector<std::string>& values,
                              std::vector<uint8_t>* record, std::string* error);
// The record in the buffer a receiving channel hands a handler: its decoder
// copies the room of one item beyond a struct's maximum, which the sent
// record does not have.
void MsgTestingRecordForHandler(const MsgSendRow& row, std::vector<uint8_t>* record);
// The record's fields as a JSON array.
std::string MsgTestingRecordJson(const MsgDef* def, uint32_t wordCount, const uint8_t* record);
// UTF-16 text as the inside of a JSON string: printable ASCII as it
// stands, quotes and backslashes escaped, every other unit as \uXXXX.
std::string MsgTestingJsonText(std::u16string_view text);
