// The template store's records, held in the account client's context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct AccountTemplateFolder {
    uint32_t id;
    std::u16string name;   // relative to the type's folder, parts joined by "\"
    uint32_t type;
};

struct AccountTemplateRecord {
    uint32_t id;
    std::u16string name;   // relative path of the file, no extension
    uint32_t store;
    uint32_t type;
    uint32_t data[50];     // the type's template data; loaded when data[0] != 0
};

// Ids are indexes into refs; index 0 is never handed out; the most recently
// released id is reused first.
template <class TRecord>
struct AccountTemplateIds {
    std::vector<std::unique_ptr<TRecord>> refs = std::vector<std::unique_ptr<TRecord>>(1);
    std::vector<uint32_t> freeIds;
    bool Validate(uint32_t id) const { return id < refs.size() && refs[id]; }
};

struct AccountTemplateStore {
    uint32_t state[2] = {0, 0};   // 0 not loaded, 1 loading, 2 ready
    AccountTemplateIds<AccountTemplateFolder> folders;
    AccountTemplateIds<AccountTemplateRecord> templates;
    // Keyed by the name folded to lower case (A-Z), the store and the type.
    std::unordered_map<std::u16string, uint32_t> folderByKey;
    std::unordered_map<std::u16string, uint32_t> templateByKey;
};

// The calling thread's store (null without an account context).
AccountTemplateStore* AccountCliGetTemplateStore();
// Releases every record (UI_MSG_TEMPLATE_REMOVED for each template).
void AccountTemplateStoreClear(AccountTemplateStore* store);
