// The dependency list: for every content (by base id) the file id of its
// current version and the base ids of the contents it needs.
//
// The list comes from the file server as an ordinary content file ("FcDep2")
// of little-endian u32 words: a format word 0, then records
// {fileId, baseId, dependency base ids..., 0} up to the end of the file.
// It is server data: a list that is malformed, names a base id twice, names a
// dependency that has no record, contains a cycle or uses an id with bit 31
// set (the archive's old-version bit) is refused whole, and the table keeps
// what it held before.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// Special base ids of the file server.
constexpr uint32_t FILECLI_BASEID_DEPLIST_OLD = 0x1000;
constexpr uint32_t FILECLI_BASEID_DEPLIST = 0x1001;
constexpr uint32_t FILECLI_BASEID_PROGRAM = 0x1006;

// Ids with this bit are the archive's old versions; the server may not use it.
constexpr uint32_t FCDEP_OLD_VERSION_BIT = 0x80000000u;

// Parse errors.
constexpr uint32_t FCDEP_ERROR_SHORT = 1;          // under 4 bytes, or under 8 where a record begins
constexpr uint32_t FCDEP_ERROR_FORMAT = 2;         // the format word is not 0
constexpr uint32_t FCDEP_ERROR_FILE_ID = 3;        // a record's file id is 0
constexpr uint32_t FCDEP_ERROR_BASE_ID = 4;        // a record's base id is 0
constexpr uint32_t FCDEP_ERROR_UNTERMINATED = 5;   // the file ends inside a record
// Refusals of well-formed lists that would break the table's invariants.
constexpr uint32_t FCDEP_ERROR_DUPLICATE = 6;      // a base id has two records
constexpr uint32_t FCDEP_ERROR_MISSING = 7;        // a dependency names a base id without a record
constexpr uint32_t FCDEP_ERROR_CYCLE = 8;          // a content depends on itself, directly or not
constexpr uint32_t FCDEP_ERROR_HIGH_BIT = 9;       // a file or base id has bit 31 set

// The unit of exchange with the callers; fileId 0 means not known yet.
struct FcDepPair {
    uint32_t fileId;
    uint32_t baseId;
};
using FcDepPairs = TArray<FcDepPair>;

// Scratch memory of expansions, kept by one caller across a pass of
// expansions and freed once. Not shared between threads.
struct FcDepState;

// Parses a dependency-list file and, when every check passes, makes it the
// table (replacing any earlier one). 0 on success, else an error above; the
// table is unchanged on error.
uint32_t FcDepParse(uint32_t bytes, const void* data);

// Replaces pairs by their expansion: the current file id of every content
// named and, unless noDepends, of everything it needs, dependencies before
// the contents that need them, each content once; the first input pair's
// tree comes first. Base ids the list does not know are dropped. *state is
// created on first use.
void FcDepExpand(FcDepPairs* pairs, FcDepState** state, bool noDepends);
void FcDepFreeState(FcDepState* state);   // null is allowed

// Appends (fileId, baseId) of every record, in list order.
void FcDepListAll(FcDepPairs* pairs);

// Appends (fileId, baseId) of every record of a list in memory without
// registering anything; an empty record area is accepted. Runs every check
// FcDepParse runs and returns its error (pairs then hold nothing new).
uint32_t FcDepParsePairs(uint32_t bytes, const void* data, FcDepPairs* pairs);

// Number of records in the table.
uint32_t FcDepCount();

// Frees the table (the file client's stop).
void FcDepClear();
