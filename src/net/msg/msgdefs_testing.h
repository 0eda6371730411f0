// Message tables and records for tests, fuzz targets and benchmarks: a
// synthetic channel that uses every field type at its limits, and random
// records that fit a definition (the login channel's real tables are in
// net/msg/msglogin.h). The product never links this.
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>
#include <string>
#include <vector>

// Every field type, each at the limits of a channel whose fields may hold
// fieldLimit bytes (MSG_FIELD_LIMIT_SEND or MSG_FIELD_LIMIT_RECV): counted
// arrays, strings and blobs of the largest size the limit allows, a struct
// with every type among its item fields, a message of only its id, and
// sparse ids. Every record fits MSG_MAX_BUFFER_SIZE.
MsgTable MsgTestingAllTypesTable(uint32_t fieldLimit);

// Registers `send` as the channel's send rows and `recv` as its receive rows,
// every receive row with `handler`.
void MsgTestingRegister(uint32_t channel, uint32_t ownerKey, MsgTable send,
                        MsgTable recv, MsgHandler handler);

// The size of the record a sender passes: the decoded record without the
// struct's spare item.
uint32_t MsgTestingSendRecordBytes(const MsgSendRow& row);

// Fills record (MsgTestingSendRecordBytes(row) bytes) with values chosen by
// the random state that fit the definition: integers within their wire bytes,
// strings of non-zero units shorter than their maximum, array and item
// counts up to their maximum; every byte that carries nothing is 0, so the
// record equals its decoded form byte for byte. Returns the record's size.
uint32_t MsgTestingFillRecord(const MsgSendRow& row, uint64_t* random, uint8_t* record);

// What breaks the agreement between a generated table and its list of
// records (net/msg/genmsg.py): a record whose size is not the room
// MsgDefCalcRecordBytes gives its definition under fieldLimit, or a list
// that does not follow the table row by row. One line each; empty when they
// agree.
std::vector<std::string> MsgTestingRecordSizeErrors(MsgTable table, const MsgRecordSize* records, uint32_t count,
                                                    uint32_t fieldLimit);

// Each row of a channel's two tables (clientSend leaves the client,
// clientRecv arrives at it), filled `rounds` times with random values from
// seed that fit it, encoded by one side and decoded by the other. One line
// for each row that does not arrive byte for byte; empty when all do. The
// channel is registered under both keys, once per key.
std::vector<std::string> MsgTestingRoundTripErrors(uint32_t channel, uint32_t clientKey, uint32_t serverKey,
                                                   MsgTable clientSend, MsgTable clientRecv, uint64_t seed,
                                                   int rounds);

// The next value of a small deterministic generator.
uint32_t MsgTestingRandom(uint64_t* random);
