#include "net/cli/gcloginflow.h"

#include "base/rtl/str.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcportal.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgloginmsgs.h"
#include "net/services/gcdigest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t ACCOUNT_CHARS = 64;
constexpr uint32_t NAME_CHARS = GC_CHARACTER_NAME_CHARS;

// Game context only.
char16_t s_account[ACCOUNT_CHARS];
char16_t s_securityCharacter[NAME_CHARS];
char16_t s_gameAccount[PORTAL_ACCOUNT_NAME_CHARS];
char16_t s_loginCharacter[NAME_CHARS];
bool s_noCharacter = false;
// The typed password and its digest stay out of the log from GcLogin until
// the log-in ends.
GcPasswordSecrets s_secrets;
bool s_secretsHeld = false;

void ReleaseSecrets() {
    if (s_secretsHeld)
        GcPasswordSecretsRemove(&s_secrets);
    s_secretsHeld = false;
}

void PostFailure(uint32_t result, const PortalNotifyRecord* record, bool withAccount) {
    ReleaseSecrets();
    uint8_t event[GC_LOGIN_RECORD_BYTES] = {};
    std::memcpy(event, &result, 4);
    if (withAccount)
        std::memcpy(event + GC_LOGIN_REC_ACCOUNT, s_account, sizeof s_account);
    if (record) {
        std::memcpy(event + GC_LOGIN_RECORD_PORTAL_OFFSET, &record->error, 2);
        std::memcpy(event + GC_LOGIN_RECORD_PORTAL_OFFSET + 2, record->reserved, 6);
    }
    GcClientEventPost(GC_CLIENT_EVENT_LOG_IN, event, sizeof event);
}

class CGcLogIn : public CGcTransaction {
public:
    CGcLogIn(const uint8_t userId[PORTAL_ID_BYTES], const uint8_t token[PORTAL_ID_BYTES], bool noCharacter,
             const char16_t* character)
        : CGcTransaction(GC_REQUEST_LOG_IN, 0, GC_PROTOCOL_LOGIN), m_noCharacter(noCharacter) {
        std::memcpy(m_userId, userId, sizeof m_userId);
        std::memcpy(m_token, token, sizeof m_token);
        StrCopy(Text(GC_LOGIN_REC_CHARACTER), character, NAME_CHARS);
    }
    ~CGcLogIn() override {
        explicit_bzero(m_token, sizeof m_token);
    }

    int Connect() override {
        SockAddr remembered;
        GcGetRememberedLoginServer(&remembered);
        GcConnSelectLogin(GC_LOOKUP_LOGIN, &remembered);
        return 1;
    }

    void Send() override {
        StrCopy(Text(GC_LOGIN_REC_ACCOUNT), s_account, ACCOUNT_CHARS);
        StrCopy(Text(GC_LOGIN_REC_SECURITY), s_securityCharacter, NAME_CHARS);
        MsgLoginSendLogIn msg{};
        msg.transId = m_id;
        static_assert(sizeof msg.portalUserId == sizeof m_userId && sizeof msg.gameToken == sizeof m_token);
        std::memcpy(msg.portalUserId, m_userId, sizeof m_userId);
        std::memcpy(msg.gameToken, m_token, sizeof m_token);
        StrCopy(msg.characterName, Text(GC_LOGIN_REC_CHARACTER), NAME_CHARS);
        StrCopy(msg.secondName, Text(GC_LOGIN_REC_SECURITY), NAME_CHARS);
        GcLoginSend(sizeof msg, &msg);
        explicit_bzero(&msg, sizeof msg);
        explicit_bzero(m_token, sizeof m_token);
        // A previous log-in's state goes.
        GcAccountClearSession();
        m_kind |= GC_TRANS_REPORT_LOGIN;
    }

    void OnServer(const uint8_t address[GC_ADDRESS_BYTES], uint32_t value) override {
        std::memcpy(m_event + GC_LOGIN_REC_ADDRESS, address, GC_ADDRESS_BYTES);
        std::memcpy(m_event + GC_LOGIN_REC_REGION, &value, 4);
    }

    void OnMessage(uint32_t id, const void* record) override {
        switch (id) {
            case MSG_LOGIN_RECV_ACCOUNT_DATA: {
                const MsgLoginRecvAccountData msg = MsgLoginRecvAccountDataDecode(record);
                std::memcpy(m_event + GC_LOGIN_REC_REGION, &msg.a, 4);
                std::memcpy(m_event + GC_LOGIN_REC_B, &msg.b, 4);
                std::memcpy(m_event + GC_LOGIN_REC_ACCESS_A, msg.c, 8);
                std::memcpy(m_event + GC_LOGIN_REC_ACCESS_A + 8, msg.d, 8);
                std::memcpy(m_event + GC_LOGIN_REC_ACCOUNT_KEY, msg.e, 16);
                std::memcpy(m_event + GC_LOGIN_REC_ACCOUNT_KEY + 16, msg.f, 16);
                std::memcpy(m_event + GC_LOGIN_REC_ACCOUNT_TYPE, &msg.g, 4);
                std::memcpy(m_event + GC_LOGIN_REC_H, &msg.h, 4);
                std::memcpy(m_event + GC_LOGIN_REC_I, &msg.i, 4);
                m_productBytes = std::min(msg.productsCount, uint32_t(sizeof m_products));
                std::memcpy(m_products, msg.products, m_productBytes);
                break;
            }
            case MSG_LOGIN_RECV_CHARACTER: {   // the first one is the fallback
                const MsgLoginRecvCharacter msg = MsgLoginRecvCharacterDecode(record);
                GcCharacterInfo info{};
                std::memcpy(info.key, msg.key, sizeof info.key);
                info.value = msg.value;
                StrCopy(info.name, msg.name, NAME_CHARS);
                info.summaryBytes = std::min(msg.summaryCount, GC_CHARACTER_SUMMARY_BYTES);
                std::memcpy(info.summary, msg.summary, info.summaryBytes);
                GcCharacterListSet(info);
                if (!m_firstCharacter[0])
                    StrCopy(m_firstCharacter, info.name, NAME_CHARS);
                break;
            }
            case MSG_LOGIN_RECV_VALIDATION_STATUS: {
                const uint32_t status = MsgLoginRecvValidationStatusDecode(record).status;
                std::memcpy(m_event + GC_LOGIN_REC_EMAIL_STATUS, &status, 4);
                GcSetEmailStatus(status);
                break;
            }
            case MSG_LOGIN_RECV_ACCOUNT_BLOB: {
                const MsgLoginRecvAccountBlob msg = MsgLoginRecvAccountBlobDecode(record);
                GcKeepAccountData(std::min(msg.dataCount, GC_ACCOUNT_DATA_MAX_BYTES), msg.data);
                GcSetAccountDataStatus(0);
                break;
            }
            case MSG_LOGIN_RECV_RESULT_WORDS: {
                const MsgLoginRecvResultWords msg = MsgLoginRecvResultWordsDecode(record);
                std::memcpy(m_event + GC_LOGIN_REC_END_WORDS, &msg.value1, 4);
                std::memcpy(m_event + GC_LOGIN_REC_END_WORDS + 4, &msg.value2, 4);
                break;
            }
            case MSG_LOGIN_RECV_LOGIN_VALUE: {
                const uint32_t flag = 1;
                std::memcpy(m_event + GC_LOGIN_REC_FLAG, &flag, 4);
                std::memcpy(m_event + GC_LOGIN_REC_EXTRA, MsgLoginRecvLoginValueDecode(record).value, 12);
                break;
            }
            default:
                break;
        }
    }

    void Complete() override {
        ReleaseSecrets();
        std::memcpy(m_event, &m_result, 4);
        if (m_result == GC_RESULT_CANCELLED)
            GcConnCloseProtocol(GC_PROTOCOL_LOGIN);
        if (m_result == GC_RESULT_OK) {
            uint32_t region;
            std::memcpy(&region, m_event + GC_LOGIN_REC_REGION, 4);
            GcSetHomeRegion(region);
            GcSetCurrentRegion(region);
            uint32_t type;
            uint64_t a, b;
            std::memcpy(&type, m_event + GC_LOGIN_REC_ACCOUNT_TYPE, 4);
            std::memcpy(&a, m_event + GC_LOGIN_REC_ACCESS_A, 8);
            std::memcpy(&b, m_event + GC_LOGIN_REC_ACCESS_B, 8);
            GcSetAccountType(type);
            GcSetAccessWords(a, b);
            GcSetProductCounts(m_productBytes, m_products);
            GcSetAccountKey(m_event + GC_LOGIN_REC_ACCOUNT_KEY);
            GcSetCharacterKey(m_event + GC_LOGIN_REC_CHARACTER_KEY);
            StrCopy(s_account, Text(GC_LOGIN_REC_ACCOUNT), ACCOUNT_CHARS);
            char16_t* character = Text(GC_LOGIN_REC_CHARACTER);
            if (!character[0])
                StrCopy(character, m_firstCharacter, NAME_CHARS);
            GcSetCurrentCharacterName(character);
            StrCopy(s_securityCharacter, Text(GC_LOGIN_REC_SECURITY), NAME_CHARS);
            uint32_t connId;
            if (m_noCharacter && GcLoginGetStatus(&connId) == 0)
                GcSetPlayerStatus(1);
        }
        GcClientEventPost(GC_CLIENT_EVENT_LOG_IN, m_event, sizeof m_event);
    }

private:
    char16_t* Text(uint32_t offset) { return reinterpret_cast<char16_t*>(m_event + offset); }

    alignas(4) uint8_t m_event[GC_LOGIN_RECORD_BYTES] = {};
    uint8_t m_userId[PORTAL_ID_BYTES];
    uint8_t m_token[PORTAL_ID_BYTES];
    char16_t m_firstCharacter[NAME_CHARS] = {};
    uint32_t m_productBytes = 0;
    uint8_t m_products[200];
    bool m_noCharacter;
};

}  // namespace

void GcPortalNotify(uint32_t code, const PortalNotifyRecord* record) {
    const GcPortalOutcome outcome = GcPortalDecide(code, record);
    switch (outcome.next) {
        case GC_PORTAL_NEXT_NONE:
            break;
        case GC_PORTAL_NEXT_FAIL:
            PostFailure(outcome.result, record,
                        outcome.result == GC_RESULT_NO_GAME_ACCOUNT || outcome.result == GC_RESULT_NO_GAME_ACCOUNT_ERROR);
            break;
        case GC_PORTAL_NEXT_LIST_ACCOUNTS:
            PortalListGameAccounts(GC_PORTAL_PRODUCT);
            break;
        case GC_PORTAL_NEXT_REQUEST_TOKEN:
            StrCopy(s_gameAccount, outcome.account, PORTAL_ACCOUNT_NAME_CHARS);
            PortalRequestGameToken(GC_PORTAL_PRODUCT);
            break;
        case GC_PORTAL_NEXT_LOG_IN:
            GcTransQueue(new CGcLogIn(PortalGetUserId(), outcome.token, s_noCharacter, s_loginCharacter));
            break;
        case GC_PORTAL_NEXT_VALUE:
            GcClientEventPost(GC_CLIENT_EVENT_PORTAL_VALUE, &outcome.value, 4);
            break;
    }
    GcTransRunQueue();
}

void GcLogin(const char16_t* account, const char16_t* password, const char16_t* character,
             const char16_t* securityCharacter) {
    GcTransCancelMatching(GC_TRANS_CANCEL_KEEP_GAME);
    GcTransRunQueue();
    if (!GcPortalIsReady()) {
        PostFailure(GC_RESULT_PORTAL_NOT_READY, nullptr, false);
        return;
    }
    s_noCharacter = character == nullptr;
    StrCopy(s_loginCharacter, character ? character : GcGetCurrentCharacterName(), NAME_CHARS);
    if (!account || !*account || !password || !*password) {
        PortalRequestGameToken(GC_PORTAL_PRODUCT);
        return;
    }
    ReleaseSecrets();
    uint8_t digest[GC_DIGEST_BYTES];
    GcPasswordDigest(account, password, digest);
    GcPasswordSecretsAdd(&s_secrets, password, digest);
    GcWipe(digest, sizeof digest);
    s_secretsHeld = true;
    StrCopy(s_account, account, ACCOUNT_CHARS);
    GcSetCurrentCharacterName(s_loginCharacter);
    StrCopy(s_securityCharacter, securityCharacter ? securityCharacter : u"", NAME_CHARS);
    const uint32_t language = GcGetLanguage();
    const char16_t* code = GcPortalLanguageCode(language == GC_LANGUAGE_NONE ? 0 : language);
    PortalLogin(account, password, code);
}

void GcChooseGameAccount(const char16_t* name) {
    StrCopy(s_gameAccount, name ? name : u"", PORTAL_ACCOUNT_NAME_CHARS);
    PortalRequestGameToken(GC_PORTAL_PRODUCT);
}

void GcGetPortalGameAccounts(PortalGameAccountList* out) { PortalGetGameAccountList(out); }

uintptr_t GcPortalSecondaryAuth(void* data, uintptr_t value) { return PortalLoginSecondaryAuth(data, value); }

const char16_t* GcGetAccountNameText() { return s_account; }

void GcSetAccountNameText(const char16_t* email) { StrCopy(s_account, email ? email : u"", ACCOUNT_CHARS); }
