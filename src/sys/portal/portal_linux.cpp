// The portal stand-in: a scripted account service answering on a thread of
// its own, as the library it replaces does.
#include "sys/portal/portal.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Account {
    std::u16string name;
    std::u16string password;
    std::vector<std::u16string> gameAccounts;
    std::u16string accessCode;   // empty: none asked
    uint32_t accessKind = 0;
};

struct Job {
    Clock::time_point due;
    uint32_t code;
    PortalNotifyRecord record;
    std::vector<std::u16string> names;
};

struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Account> accounts;
    uint16_t errors[PORTAL_STEPS] = {};
    uint32_t delayMs[PORTAL_STEPS] = {};
    PortalNotifyProc notify = nullptr;
    int current = -1;                          // the logged-in account
    int awaitingCode = -1;                     // the account whose access code is asked
    uint8_t userId[PORTAL_ID_BYTES] = {};
    std::vector<std::u16string> listNames;     // PortalGetGameAccountList's
    std::vector<const char16_t*> listPointers;
    std::deque<Job> jobs;
    std::thread worker;
    bool stopping = false;
    bool delivering = false;
};

State& S() {
    static State* s_state = new State;
    return *s_state;
}

std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

uint64_t Fnv(uint64_t h, const void* data, size_t bytes) {
    auto* p = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < bytes; ++k)
        h = (h ^ p[k]) * 0x100000001B3ull;
    return h;
}

void Digest(const char* purpose, const void* a, size_t aBytes, const void* b, size_t bBytes,
            uint8_t out[PORTAL_ID_BYTES]) {
    for (uint32_t half = 0; half < 2; ++half) {
        uint64_t h = 0xCBF29CE484222325ull ^ (half ? 0x9E3779B97F4A7C15ull : 0);
        h = Fnv(h, purpose, std::strlen(purpose));
        h = Fnv(h, a, aBytes);
        h = Fnv(h, b, bBytes);
        for (uint32_t k = 0; k < 8; ++k)
            out[8 * half + k] = uint8_t(h >> (8 * k));
    }
}

void WorkerLoop() {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.stopping) {
        if (s.jobs.empty()) {
            s.wake.wait(hold);
            continue;
        }
        const Clock::time_point due = s.jobs.front().due;
        if (Clock::now() < due) {
            s.wake.wait_until(hold, due);
            continue;
        }
        Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        PortalNotifyProc notify = s.notify;
        if (!notify)
            continue;
        std::vector<const char16_t*> pointers;
        for (const std::u16string& n : job.names)
            pointers.push_back(n.c_str());
        job.record.accountNames = pointers.empty() ? nullptr : pointers.data();
        s.delivering = true;
        hold.unlock();
        notify(job.code, 0, &job.record);
        hold.lock();
        s.delivering = false;
        s.wake.notify_all();
    }
}

// Under the lock.
void Queue(uint32_t step, uint32_t code, const PortalNotifyRecord& record, std::vector<std::u16string> names = {}) {
    State& s = S();
    if (!s.worker.joinable()) {
        s.stopping = false;
        s.worker = std::thread(WorkerLoop);
    }
    s.jobs.push_back({Clock::now() + std::chrono::milliseconds(s.delayMs[step]), code, record, std::move(names)});
    s.wake.notify_all();
}

std::u16string Widen(const std::string& text) {
    std::u16string wide;
    for (char c : text)
        wide += char16_t(uint8_t(c));
    return wide;
}

// A run outside the tests (scripts/run) names the accounts the stand-in
// knows in a file: its "account NAME PASSWORD" lines, as the test login
// server's scenario has them; every other line is skipped. A script that
// a test set stays as it is.
void LoadAccountsFile() {
    const char* path = std::getenv("ZV_PORTAL_ACCOUNTS");
    if (!path || !*path)
        return;
    std::ifstream file(path);
    if (!file)
        return;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.accounts.empty())
        return;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind, name, password;
        if (!(words >> kind >> name >> password))
            continue;
        if (kind == "account") {
            Account account{Widen(name), Widen(password), {}, {}, 0};
            for (std::string game; words >> game;)
                account.gameAccounts.push_back(Widen(game));
            if (account.gameAccounts.empty())
                account.gameAccounts.push_back(account.name);
            s.accounts.push_back(std::move(account));
        } else if (kind == "access-code") {
            // "access-code NAME KIND CODE": password holds the kind here.
            std::string code;
            if (!(words >> code))
                continue;
            for (Account& account : s.accounts)
                if (account.name == Widen(name)) {
                    account.accessKind = uint32_t(std::strtoul(password.c_str(), nullptr, 10));
                    account.accessCode = Widen(code);
                }
        }
    }
}

}  // namespace

void PortalInitialize(uint32_t) { LoadAccountsFile(); }

void PortalInitializeWithParams(uint32_t, uint32_t, const void*, uint32_t, const char16_t*) { LoadAccountsFile(); }

void PortalStartCleanup() { PortalCancelLogin(); }

void PortalDestroy() {
    State& s = S();
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
        s.jobs.clear();
        s.wake.notify_all();
        worker = std::move(s.worker);
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard<std::mutex> hold(s.lock);
    s.notify = nullptr;
    s.current = -1;
    std::memset(s.userId, 0, sizeof s.userId);
    s.listNames.clear();
    s.listPointers.clear();
    s.stopping = false;
}

void PortalRegisterNotify(PortalNotifyProc proc, uintptr_t) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().notify = proc;
}

void PortalLogin(const char16_t* account, const char16_t* password, const char16_t*) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    const std::u16string name = Text(account);
    int found = -1;
    for (size_t k = 0; k < s.accounts.size(); ++k)
        if (s.accounts[k].name == name && s.accounts[k].password == Text(password))
            found = int(k);
    PortalNotifyRecord record{};
    record.error = s.errors[PORTAL_STEP_LOGIN] ? s.errors[PORTAL_STEP_LOGIN]
                                               : (found < 0 ? PORTAL_ERROR_BAD_CREDENTIALS : 0);
    s.current = record.error ? -1 : found;
    s.awaitingCode = -1;
    if (s.current >= 0)
        PortalMakeUserId(account, s.userId);
    else
        std::memset(s.userId, 0, sizeof s.userId);
    if (s.current >= 0 && !s.accounts[size_t(s.current)].accessCode.empty()) {
        // The password holds: the access code comes next.
        s.awaitingCode = s.current;
        PortalNotifyRecord ask{};
        ask.value = s.accounts[size_t(s.current)].accessKind;
        Queue(PORTAL_STEP_LOGIN, PORTAL_NOTIFY_VALUE, ask);
        return;
    }
    Queue(PORTAL_STEP_LOGIN, PORTAL_NOTIFY_LOGIN, record);
}

uintptr_t PortalLoginSecondaryAuth(void* data, uintptr_t value) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.awaitingCode < 0 || s.awaitingCode != s.current)
        return value;
    const bool right = data && Text(static_cast<const char16_t*>(data)) == s.accounts[size_t(s.current)].accessCode;
    s.awaitingCode = -1;
    PortalNotifyRecord record{};
    if (!right) {
        record.error = PORTAL_ERROR_BAD_CREDENTIALS;
        s.current = -1;
        std::memset(s.userId, 0, sizeof s.userId);
    }
    Queue(PORTAL_STEP_LOGIN, PORTAL_NOTIFY_LOGIN, record);
    return value;
}

const uint8_t* PortalGetUserId() { return S().userId; }

void PortalListGameAccounts(const char16_t*) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    PortalNotifyRecord record{};
    std::vector<std::u16string> names;
    if (s.current < 0)
        record.error = PORTAL_ERROR_BAD_CREDENTIALS;
    else
        names = s.accounts[size_t(s.current)].gameAccounts;
    if (s.errors[PORTAL_STEP_ACCOUNTS])
        record.error = s.errors[PORTAL_STEP_ACCOUNTS];
    record.accountCount = uint32_t(names.size());
    s.listNames = names;
    s.listPointers.clear();
    for (const std::u16string& n : s.listNames)
        s.listPointers.push_back(n.c_str());
    Queue(PORTAL_STEP_ACCOUNTS, PORTAL_NOTIFY_GAME_ACCOUNTS, record, std::move(names));
}

void PortalRequestGameToken(const char16_t* product) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    PortalNotifyRecord record{};
    if (s.current < 0)
        record.error = PORTAL_ERROR_BAD_CREDENTIALS;
    else
        PortalMakeToken(s.userId, product, record.token);
    if (s.errors[PORTAL_STEP_TOKEN])
        record.error = s.errors[PORTAL_STEP_TOKEN];
    if (record.error)
        std::memset(record.token, 0, sizeof record.token);
    Queue(PORTAL_STEP_TOKEN, PORTAL_NOTIFY_GAME_TOKEN, record);
}

void PortalCancelLogin() {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    s.jobs.clear();
    // A notification already under way ends before the cancel returns,
    // unless the cancel comes from inside it.
    if (s.worker.joinable() && std::this_thread::get_id() != s.worker.get_id())
        s.wake.wait(hold, [&] { return !s.delivering; });
}

void PortalGetGameAccountList(PortalGameAccountList* list) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    *list = PortalGameAccountList{};
    list->names = s.listPointers.empty() ? nullptr : s.listPointers.data();
    list->count = uint32_t(s.listPointers.size());
}

void PortalSetScript(const PortalScript* script) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.accounts.clear();
    std::memset(s.errors, 0, sizeof s.errors);
    std::memset(s.delayMs, 0, sizeof s.delayMs);
    if (!script)
        return;
    for (uint32_t k = 0; k < script->accountCount; ++k) {
        const PortalScriptAccount& a = script->accounts[k];
        Account account{Text(a.name), Text(a.password), {}, {}, 0};
        for (uint32_t g = 0; g < a.gameAccountCount; ++g)
            account.gameAccounts.push_back(Text(a.gameAccounts[g]));
        s.accounts.push_back(std::move(account));
    }
    std::memcpy(s.errors, script->errors, sizeof s.errors);
    std::memcpy(s.delayMs, script->delayMs, sizeof s.delayMs);
}

void PortalSetAccessCode(const char16_t* account, uint32_t kind, const char16_t* code) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    for (Account& a : s.accounts)
        if (a.name == Text(account)) {
            a.accessKind = kind;
            a.accessCode = Text(code);
        }
}

void PortalMakeUserId(const char16_t* account, uint8_t out[PORTAL_ID_BYTES]) {
    const std::u16string name = Text(account);
    Digest("user", name.data(), name.size() * 2, nullptr, 0, out);
}

void PortalMakeToken(const uint8_t userId[PORTAL_ID_BYTES], const char16_t* product, uint8_t out[PORTAL_ID_BYTES]) {
    const std::u16string name = Text(product);
    Digest("token", userId, PORTAL_ID_BYTES, name.data(), name.size() * 2, out);
}
