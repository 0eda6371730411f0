/*
 * Runs a log-in in two stages, first the portal and then the login server. GcLogin stores the
 * player's choices in the statics and asks the portal; each portal answer comes back through
 * GcPortalNotify, which takes the step GcPortalDecide picks. Once there is a token, a CGcLogIn
 * transaction is queued, gathers the login server's replies and publishes the account state. An
 * attempt ends in the log-in client event, posted by PostFailure before the login server stage or
 * by CGcLogIn::Complete after it, and both release the password secrets.
 */
#include "net/cli/gcloginflow.h"

#include "base/rtl/str/str.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcportal.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgloginmsgs.h"
#include "net/services/gcdigest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t ACCOUNT_CHARS = GC_LOGIN_ACCOUNT_CHARS;
constexpr uint32_t NAME_CHARS = GC_CHARACTER_NAME_CHARS;

// Game context only.
char16_t s_account[ACCOUNT_CHARS];
uint32_t s_passwordLength = 0;
// Set by GcLogin, read when the transaction sends, and written back once the log-in succeeds.
char16_t s_securityCharacter[NAME_CHARS];
char16_t s_gameAccount[PORTAL_ACCOUNT_NAME_CHARS];
// Holds the character from GcLogin until the portal's token arrives, when the transaction is built
// with it.
char16_t s_loginCharacter[NAME_CHARS];
// True when GcLogin got a null character, even if the current name was then used in its place.
bool s_noCharacter = false;
// The typed password and its digest stay out of the log from GcLogin until
// the log-in ends.
GcPasswordSecrets s_secrets;
// Pairs each GcPasswordSecretsAdd with one remove, so ReleaseSecrets may be called at any time and
// does nothing when no secrets are held.
bool s_secretsHeld = false;

void ReleaseSecrets() {
    if (s_secretsHeld)
        GcPasswordSecretsRemove(&s_secrets);
    s_secretsHeld = false;
}

// Ends an attempt that has no transaction to report for it. Fields not filled here stay zero, so a
// null record leaves the portal bytes at 0.
void PostFailure(uint32_t result, const PortalNotifyRecord* record, bool withAccount) {
    ReleaseSecrets();
    GcLoginReply event{};
    event.result = result;
    if (withAccount)
        std::memcpy(event.account, s_account, sizeof event.account);
    if (record) {
        // The error word and the reserved bytes must fill the 8 portal bytes exactly; a change to
        // either struct stops the build here.
        static_assert(sizeof record->error + sizeof record->reserved == sizeof event.portal);
        std::memcpy(event.portal, &record->error, sizeof record->error);
        std::memcpy(event.portal + sizeof record->error, record->reserved, sizeof record->reserved);
    }
    GcClientEventPost(GC_CLIENT_EVENT_LOG_IN, &event, sizeof event);
}

// The login server's half of the log-in. Send fills in the names, OnServer and OnMessage collect
// the replies in m_event, and Complete applies the result and posts the record. The account values
// and keys wait in the object until Complete, so a failed log-in does not set them.
class CGcLogIn : public CGcTransaction {
public:
    CGcLogIn(const uint8_t userId[PORTAL_ID_BYTES], const uint8_t token[PORTAL_ID_BYTES], bool noCharacter,
             const char16_t* character)
        : CGcTransaction(GC_REQUEST_LOG_IN, 0, GC_PROTOCOL_LOGIN), m_noCharacter(noCharacter) {
        // Copied, so the transaction can wait in the queue without leaning on the caller's arrays.
        std::memcpy(m_userId, userId, sizeof m_userId);
        std::memcpy(m_token, token, sizeof m_token);
        StrCopy(m_event.character, character, NAME_CHARS);
    }
    ~CGcLogIn() override {
        // Covers a transaction destroyed before it was sent. explicit_bzero is used because a
        // compiler may drop a plain memset of memory that is about to die.
        explicit_bzero(m_token, sizeof m_token);
    }

    int Connect() override {
        SockAddr remembered;
        GcGetRememberedLoginServer(&remembered);
        GcConnSelectLogin(GC_LOOKUP_LOGIN, &remembered);
        return 1;
    }

    void Send() override {
        // Account and security character are read at sending time, not when the transaction was
        // made, and kept in the record so that Complete reports what was sent.
        StrCopy(m_event.account, s_account, ACCOUNT_CHARS);
        StrCopy(m_event.security, s_securityCharacter, NAME_CHARS);
        MsgLoginSendLogIn msg{};
        // The server's replies name this id, and that is how the receive handlers find this
        // transaction.
        msg.transId = m_id;
        static_assert(sizeof msg.portalUserId == sizeof m_userId && sizeof msg.gameToken == sizeof m_token);
        std::memcpy(msg.portalUserId, m_userId, sizeof m_userId);
        std::memcpy(msg.gameToken, m_token, sizeof m_token);
        StrCopy(msg.characterName, m_event.character, NAME_CHARS);
        StrCopy(msg.secondName, m_event.security, NAME_CHARS);
        GcLoginSendSecret(msg);
        // The token has no use after the message has gone, so it does not stay in memory while the
        // replies are awaited.
        explicit_bzero(m_token, sizeof m_token);
        // A previous log-in's state goes.
        GcAccountClearSession();
        m_kind |= GC_TRANS_REPORT_LOGIN;
    }

    // The account data message writes region too, so the later of the two stands.
    void OnServer(const uint8_t address[GC_ADDRESS_BYTES], uint32_t value) override {
        std::memcpy(m_event.address, address, sizeof m_event.address);
        m_event.region = value;
    }

    // Stores what each message brings without ending the transaction; the receive handlers do
    // that. The character list, the e-mail status and the account blob go to the account state at
    // once, whatever the final result will be.
    void OnMessage(uint32_t id, const void* record) override {
        switch (id) {
            case MSG_LOGIN_RECV_ACCOUNT_DATA: {
                const MsgLoginRecvAccountData msg = MsgLoginRecvAccountDataDecode(record);
                static_assert(sizeof msg.accessA == sizeof m_event.accessA &&
                              sizeof msg.accessB == sizeof m_event.accessB &&
                              sizeof msg.accountKey == sizeof m_event.accountKey &&
                              sizeof msg.characterKey == sizeof m_event.characterKey);
                m_event.region = msg.region;
                m_event.b = msg.b;
                // The message holds the access words as plain bytes, and copying them avoids a
                // misaligned 64-bit read.
                std::memcpy(&m_event.accessA, msg.accessA, sizeof m_event.accessA);
                std::memcpy(&m_event.accessB, msg.accessB, sizeof m_event.accessB);
                std::memcpy(m_event.accountKey, msg.accountKey, sizeof m_event.accountKey);
                std::memcpy(m_event.characterKey, msg.characterKey, sizeof m_event.characterKey);
                m_event.accountType = msg.accountType;
                m_event.h = msg.h;
                m_event.paidRenamesUsed = msg.paidRenamesUsed;
                // The server's count is cut to the room: a count of 250 keeps 200 bytes.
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
                // Only the first character with a name fills this; later ones join the list but
                // leave the fallback alone.
                if (!m_firstCharacter[0])
                    StrCopy(m_firstCharacter, info.name, NAME_CHARS);
                break;
            }
            case MSG_LOGIN_RECV_VALIDATION_STATUS: {
                m_event.emailStatus = MsgLoginRecvValidationStatusDecode(record).status;
                GcSetEmailStatus(m_event.emailStatus);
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
                // These words reach the event because the receive handler delivers this message
                // before it completes the transaction.
                m_event.endWords[0] = msg.value1;
                m_event.endWords[1] = msg.value2;
                break;
            }
            case MSG_LOGIN_RECV_LOGIN_VALUE: {
                const MsgLoginRecvLoginValue msg = MsgLoginRecvLoginValueDecode(record);
                static_assert(sizeof msg.value == sizeof m_event.extra);
                // Tells a reader that extra was filled; it stays 0 when this message never came.
                m_event.flag = 1;
                std::memcpy(m_event.extra, msg.value, sizeof m_event.extra);
                break;
            }
            default:
                break;
        }
    }

    // Runs for success, failure and cancelling alike, and the event is posted in each case. Only a
    // successful result changes the account state.
    void Complete() override {
        ReleaseSecrets();
        m_event.result = m_result;
        if (m_result == GC_RESULT_CANCELLED)
            GcConnCloseProtocol(GC_PROTOCOL_LOGIN);
        if (m_result == GC_RESULT_OK) {
            GcSetHomeRegion(m_event.region);
            GcSetCurrentRegion(m_event.region);
            GcSetAccountType(m_event.accountType);
            GcSetAccessWords(m_event.accessA, m_event.accessB);
            GcSetProductCounts(m_productBytes, m_products);
            GcSetPaidRenamesUsed(m_event.paidRenamesUsed);
            GcSetAccountKey(m_event.accountKey);
            GcSetCharacterKey(m_event.characterKey);
            // Restores the name that was sent, in case GcSetAccountNameText changed it while the
            // replies were awaited.
            StrCopy(s_account, m_event.account, ACCOUNT_CHARS);
            // The last fallback. GcLogin has already put the current name in place of a null
            // character, so this is empty only when there was no current name or the caller passed
            // an empty string.
            if (!m_event.character[0])
                StrCopy(m_event.character, m_firstCharacter, NAME_CHARS);
            GcSetCurrentCharacterName(m_event.character);
            StrCopy(s_securityCharacter, m_event.security, NAME_CHARS);
            uint32_t connId;
            if (m_noCharacter && GcLoginGetStatus(&connId) == 0)
                GcSetPlayerStatus(1);
        }
        // Posted last, so a listener that reads the account state on this event finds the new
        // values.
        GcClientEventPost(GC_CLIENT_EVENT_LOG_IN, &m_event, sizeof m_event);
    }

private:
    // Starts at zero, so fields whose message never came read as 0.
    GcLoginReply m_event{};
    uint8_t m_userId[PORTAL_ID_BYTES];
    uint8_t m_token[PORTAL_ID_BYTES];
    char16_t m_firstCharacter[NAME_CHARS] = {};
    uint32_t m_productBytes = 0;
    // Only the first m_productBytes bytes are set.
    uint8_t m_products[200];
    bool m_noCharacter;
};

}  // namespace

// Takes one portal notification and carries out the step it leads to. The token for a log-in
// arrives here, and the character comes from what GcLogin stored earlier.
void GcPortalNotify(uint32_t code, const PortalNotifyRecord* record) {
    const GcPortalOutcome outcome = GcPortalDecide(code, record);
    switch (outcome.next) {
        case GC_PORTAL_NEXT_NONE:
            break;
        case GC_PORTAL_NEXT_FAIL:
            // The account name goes into the event only for the two results about a missing game
            // account.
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
    // Run after every outcome, so a log-in queued above is picked up in this same call.
    GcTransRunQueue();
}

// Starts an attempt and returns at once, while the rest follows from portal notifications. The
// portal is called last, after the statics that the later steps read have been set.
void GcLogin(const char16_t* account, const char16_t* password, const char16_t* character,
             const char16_t* securityCharacter) {
    // Earlier requests are cancelled before the statics change, because Complete of an older
    // log-in releases the secrets and, on success, overwrites the account and security names.
    GcTransCancelMatching(GC_TRANS_CANCEL_KEEP_GAME);
    GcTransRunQueue();
    if (!GcPortalIsReady()) {
        PostFailure(GC_RESULT_PORTAL_NOT_READY, nullptr, false);
        return;
    }
    s_noCharacter = character == nullptr;
    // Null means the current character, while an empty string stays empty and leads to the
    // server's first character.
    StrCopy(s_loginCharacter, character ? character : GcGetCurrentCharacterName(), NAME_CHARS);
    // One missing part is enough to reuse the portal's log-in. The account name and security
    // character then stay as they were.
    if (!account || !*account || !password || !*password) {
        PortalRequestGameToken(GC_PORTAL_PRODUCT);
        return;
    }
    // The old set must go first, since the add below fills the same struct that the remove works
    // from.
    ReleaseSecrets();
    uint8_t digest[GC_DIGEST_BYTES];
    GcPasswordDigest(account, password, digest);
    GcPasswordSecretsAdd(&s_secrets, password, digest);
    // Wipes the copy on the stack as soon as it has been handed over.
    GcWipe(digest, sizeof digest);
    s_secretsHeld = true;
    StrCopy(s_account, account, ACCOUNT_CHARS);
    GcSetCurrentCharacterName(s_loginCharacter);
    StrCopy(s_securityCharacter, securityCharacter ? securityCharacter : u"", NAME_CHARS);
    const uint32_t language = GcGetLanguage();
    // An unset language is looked up as language 0.
    const char16_t* code = GcPortalLanguageCode(language == GC_LANGUAGE_NONE ? 0 : language);
    PortalLogin(account, password, code);
}

void GcSetPasswordLength(uint32_t length) { s_passwordLength = length; }

uint32_t GcGetPasswordLength() { return s_passwordLength; }

// Resumes a log-in that stopped for a choice of account. The token request is answered through
// GcPortalNotify, with the character GcLogin stored.
void GcChooseGameAccount(const char16_t* name) {
    StrCopy(s_gameAccount, name ? name : u"", PORTAL_ACCOUNT_NAME_CHARS);
    PortalRequestGameToken(GC_PORTAL_PRODUCT);
}

void GcGetPortalGameAccounts(PortalGameAccountList* out) { PortalGetGameAccountList(out); }

uintptr_t GcPortalSecondaryAuth(void* data, uintptr_t value) { return PortalLoginSecondaryAuth(data, value); }

// Points at the live buffer, so the text changes with the next log-in or GcSetAccountNameText.
const char16_t* GcGetAccountNameText() { return s_account; }

void GcSetAccountNameText(const char16_t* email) { StrCopy(s_account, email ? email : u"", ACCOUNT_CHARS); }
