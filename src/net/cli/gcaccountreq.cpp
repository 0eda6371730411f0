// The account and character requests of the client interface.
#include "net/cli/gcapi.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcloginflow.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgloginmsgs.h"
#include "net/services/gcdigest.h"
#include "net/services/randompool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// StrCopy is given this as the room of the char16_t name[20] arrays in the event records, so it
// must not exceed 20 unless those records grow with it.
constexpr uint32_t NAME_CHARS = GC_CHARACTER_NAME_CHARS;

// Hands a new transaction to the queue and runs the queue at once, so a request can start without
// waiting for the next run. The functions below keep no pointer to it and don't delete it. Since
// Send may come later, whatever a request needs from its caller has to be copied in its
// constructor.
void Queue(CGcTransaction* trans) {
    GcTransQueue(trans);
    GcTransRunQueue();
}

// The seven contact texts of a record (the one the client sends and the one
// it receives have them alike), each with its room.
template <class Record>
constexpr auto ContactTexts(Record& msg) {
    using Text = std::span<std::remove_reference_t<decltype(msg.text1[0])>>;
    // The spans point into the record, so they are good only while it lives. For a const record
    // the element type comes out const as well, which lets one function serve both the message
    // being filled and the answer being read. The order here must agree with GC_CONTACT_CHARS.
    return std::array<Text, GC_CONTACT_FIELDS>{Text(msg.text1), Text(msg.text2), Text(msg.text3), Text(msg.text4),
                                               Text(msg.text5), Text(msg.text6), Text(msg.text7)};
}

// Compares the rooms of a record's texts with GC_CONTACT_CHARS at compile time. CGcGetContact
// relies on this: its event has space for 28 + 28 + 32 + 32 + 12 + 28 + 28 = 188 characters, and a
// longer text in the message would push the copy past the end.
template <class Record>
constexpr bool ContactSizesMatch() {
    Record msg{};
    const auto texts = ContactTexts(msg);
    for (uint32_t k = 0; k < GC_CONTACT_FIELDS; ++k)
        if (texts[k].size() != GC_CONTACT_CHARS[k])
            return false;
    return true;
}
static_assert(ContactSizesMatch<MsgLoginSendContactDetailsSet>(), "the contact texts the client sends");
static_assert(ContactSizesMatch<MsgLoginRecvContactDetails>(), "the contact texts the client receives");

// Draws a new random number for one challenge response. The same number has to go into the message
// and into GcChallengeResponse, so callers draw it once and keep it in msg.nonce.
uint32_t Nonce() {
    uint32_t nonce;
    RandomPoolFill(sizeof nonce, &nonce);
    return nonce;
}

// The copies below take their length from the message field while HeldDigest holds
// GC_DIGEST_BYTES, so a field of another size would be read or filled beyond its bounds.
static_assert(sizeof(MsgLoginSendCreateAccount::passwordDigest) == GC_DIGEST_BYTES &&
              sizeof(MsgLoginSendChangeEmail::response) == GC_DIGEST_BYTES &&
              sizeof(MsgLoginSendChangeEmail::newPasswordDigest) == GC_DIGEST_BYTES &&
              sizeof(MsgLoginSendChangePassword::response) == GC_DIGEST_BYTES &&
              sizeof(MsgLoginSendChangePassword::newPasswordDigest) == GC_DIGEST_BYTES,
              "the digests and challenge responses the requests send");

// A digest held by a request: out of the log while held, wiped after.
struct HeldDigest {
    uint8_t digest[GC_DIGEST_BYTES] = {};
    GcPasswordSecrets secrets{};
    // Set by Make, so that the destructor undoes GcPasswordSecretsAdd only if it ran.
    bool held = false;
    // The digest is computed first because GcPasswordSecretsAdd takes it along with the password.
    // Call it once per object, since the destructor removes one registration. Don't copy an object
    // after Make: the copy's destructor would remove the same secrets again.
    void Make(const char16_t* email, const char16_t* password) {
        GcPasswordDigest(email, password, digest);
        GcPasswordSecretsAdd(&secrets, password, digest);
        held = true;
    }
    // Runs when the owning transaction is destroyed, so the digest is wiped even if the request
    // ended before Send. After a Send it merely wipes the same bytes again.
    ~HeldDigest() {
        if (held)
            GcPasswordSecretsRemove(&secrets);
        GcWipe(digest, sizeof digest);
    }
};

// Holds the address and the password digest until Send, then collects the answers in m_event as
// they arrive. Complete posts that record whatever the result, and fields that no answer filled
// are still zero from its initialisation.
class CGcCreateAccount : public CGcTransaction {
public:
    CGcCreateAccount(const char16_t* email, const char16_t* password)
        : CGcTransaction(GC_REQUEST_CREATE_ACCOUNT, 0, GC_PROTOCOL_LOGIN) {
        StrCopy(m_email, email ? email : u"", GC_EMAIL_CHARS);
        // Made from m_email, not from the argument, so the digest belongs to exactly the address
        // that Send puts into the message, even where the copy was cut to its room.
        m_digest.Make(m_email, password ? password : u"");
    }
    void Send() override {
        MsgLoginSendCreateAccount msg{};
        msg.transId = m_id;
        StrCopy(msg.email, m_email, GC_EMAIL_CHARS);
        std::memcpy(msg.passwordDigest, m_digest.digest, sizeof msg.passwordDigest);
        GcLoginSendSecret(msg);
        // Wiped as soon as it is sent instead of waiting for the destructor. Send is therefore
        // good for one call per object, as a second one would send a wiped digest.
        GcWipe(m_digest.digest, sizeof m_digest.digest);
        GcAccountClearSession();
        m_kind |= GC_TRANS_REPORT_LOGIN;
    }
    // The one source of the event's address: the constructor fills m_email and not m_event.email,
    // so without this text the event carries an empty one.
    void OnText(const char16_t* text) override { StrCopy(m_event.email, text, GC_EMAIL_CHARS); }
    void OnServer(const uint8_t address[GC_ADDRESS_BYTES], uint32_t value) override {
        std::memcpy(m_event.address, address, GC_ADDRESS_BYTES);
        m_event.value = value;
    }
    void OnMessage(uint32_t id, const void* record) override {
        if (id == MSG_LOGIN_RECV_ACCOUNT_DATA) {
            const MsgLoginRecvAccountData msg = MsgLoginRecvAccountDataDecode(record);
            static_assert(sizeof msg.accessA == sizeof m_event.accessA && sizeof msg.accessB == sizeof m_event.accessB);
            // The event has 64-bit integers where the message has arrays. The bytes are copied in
            // the order they came, with no conversion, and the assertion above keeps both copies
            // within bounds.
            std::memcpy(&m_event.accessA, msg.accessA, sizeof m_event.accessA);
            std::memcpy(&m_event.accessB, msg.accessB, sizeof m_event.accessB);
        }
    }
    void Complete() override {
        m_event.result = m_result;
        // Cancelling a creation also closes the login connection, before the event is posted. The
        // other requests here leave the connection open when they are cancelled.
        if (m_result == GC_RESULT_CANCELLED)
            GcConnCloseProtocol(GC_PROTOCOL_LOGIN);
        GcClientEventPost(GC_CLIENT_EVENT_CREATE_ACCOUNT, &m_event, sizeof m_event);
    }

private:
    char16_t m_email[GC_EMAIL_CHARS];
    HeldDigest m_digest;
    GcCreateAccountRecord m_event{};
};

// The digest is made from the address as well as the password, so a new address needs a new digest
// although the password stays the same. The old digest is not sent itself: it goes into the
// challenge response. The new one travels in the message.
class CGcChangeEmail : public CGcTransaction {
public:
    CGcChangeEmail(const char16_t* newEmail, const char16_t* password)
        : CGcTransaction(GC_REQUEST_CHANGE_EMAIL, 0, GC_PROTOCOL_LOGIN) {
        StrCopy(m_event.current, GcGetAccountNameText(), GC_EMAIL_CHARS);
        StrCopy(m_event.next, newEmail ? newEmail : u"", GC_EMAIL_CHARS);
        m_old.Make(m_event.current, password ? password : u"");
        m_new.Make(m_event.next, password ? password : u"");
        // The status is read when the request is made, so a change of status before the answer
        // does not alter what Complete does.
        const uint32_t status = GcGetEmailStatus();
        m_takeAtOnce = status == 2 || status == 3;
    }
    void Send() override {
        MsgLoginSendChangeEmail msg{};
        msg.transId = m_id;
        msg.nonce = Nonce();
        // The challenge is fetched here and not in the constructor, because the request may have
        // waited in the queue and the response has to fit the challenge held at the time of
        // sending.
        GcChallengeResponse(msg.nonce, GcLoginGetChallenge(), m_old.digest, msg.response);
        std::memcpy(msg.newPasswordDigest, m_new.digest, sizeof msg.newPasswordDigest);
        // StrCmpI gives 0 for texts that differ only in letter case. In that case newEmail stays
        // empty, while the new digest is sent all the same.
        if (StrCmpI(m_event.current, m_event.next))
            StrCopy(msg.newEmail, m_event.next, GC_EMAIL_CHARS);
        GcLoginSendSecret(msg);
        GcWipe(m_old.digest, sizeof m_old.digest);
        GcWipe(m_new.digest, sizeof m_new.digest);
    }
    void Complete() override {
        m_event.result = m_result;
        // With any other status the account name held here stays as it was, even when the request
        // succeeds.
        if (m_result == GC_RESULT_OK && m_takeAtOnce)
            GcSetAccountNameText(m_event.next);
        GcClientEventPost(GC_CLIENT_EVENT_CHANGE_EMAIL, &m_event, sizeof m_event);
    }

private:
    struct {
        uint32_t result;
        char16_t current[GC_EMAIL_CHARS];
        char16_t next[GC_EMAIL_CHARS];
    } m_event{};
    HeldDigest m_old, m_new;
    bool m_takeAtOnce;
};

// The same exchange as CGcChangeEmail, but here the address is common to both digests and the
// password differs. The account name is copied once in the constructor, so both digests and the
// event agree on it even if the name changes while the request waits.
class CGcChangePassword : public CGcTransaction {
public:
    CGcChangePassword(const char16_t* oldPassword, const char16_t* newPassword)
        : CGcTransaction(GC_REQUEST_CHANGE_PASSWORD, 0, GC_PROTOCOL_LOGIN) {
        StrCopy(m_event.email, GcGetAccountNameText(), GC_EMAIL_CHARS);
        m_old.Make(m_event.email, oldPassword ? oldPassword : u"");
        m_new.Make(m_event.email, newPassword ? newPassword : u"");
    }
    void Send() override {
        MsgLoginSendChangePassword msg{};
        msg.transId = m_id;
        msg.nonce = Nonce();
        GcChallengeResponse(msg.nonce, GcLoginGetChallenge(), m_old.digest, msg.response);
        std::memcpy(msg.newPasswordDigest, m_new.digest, sizeof msg.newPasswordDigest);
        GcLoginSendSecret(msg);
        GcWipe(m_old.digest, sizeof m_old.digest);
        GcWipe(m_new.digest, sizeof m_new.digest);
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_CHANGE_PASSWORD, &m_event, sizeof m_event);
    }

private:
    struct {
        uint32_t result;
        char16_t email[GC_EMAIL_CHARS];
    } m_event{};
    HeldDigest m_old, m_new;
};

// The constructor decides whether anything has to be sent. If not, it says so through m_result or
// m_state and leaves m_bytes at 0; GcSetAccountData queues the transaction in either case.
class CGcSetAccountData : public CGcTransaction {
public:
    CGcSetAccountData(uint32_t bytes, const void* data) : CGcTransaction(GC_REQUEST_SET_ACCOUNT_DATA, 0, GC_PROTOCOL_LOGIN) {
        const uint8_t* kept;
        const uint32_t keptBytes = GcGetAccountDataBytes(&kept);
        const int32_t status = GcGetAccountDataStatus();
        // The sizes are compared first, so memcmp never reads past the kept data, and with 0 bytes
        // it is not called at all. For example, 40 equal bytes over 40 kept ones are skipped, but
        // 41 bytes go on. Equal bytes count as unchanged only at status 0; Complete stores the
        // result as the status, so after a failed attempt they can be sent again.
        if (status == 0 && keptBytes == bytes && (!bytes || !std::memcmp(kept, data, bytes))) {
            m_result = GC_RESULT_CANCELLED;   // nothing changed: nothing is sent
            return;
        }
        if (status == GC_STATUS_PENDING) {
            m_state = GC_TRANS_ANSWERED;       // not delivered yet: nothing to replace
            return;
        }
        ASSERT_MSG(bytes <= GC_ACCOUNT_DATA_MAX_BYTES, "bytes <= sizeof(trans->m_authData)");
        // Replaces the kept copy before the server has answered. It has to come after the
        // comparison above, which would otherwise find the new data equal to itself.
        GcKeepAccountData(bytes, static_cast<const uint8_t*>(data));
        m_bytes = bytes;
        std::memcpy(m_data, data, bytes);
    }
    void Send() override {
        MsgLoginSendAccountDataStart start{};
        start.transId = m_id;
        start.totalBytes = m_bytes;
        GcLoginSendRecord(start);
        MsgLoginSendAccountDataPiece piece{};
        piece.transId = m_id;
        // The pieces are given no offset, so they must go out in order after the start record with
        // the total. With pieces of 100 bytes, a total of 250 would go as 100, 100 and 50; a total
        // of 0 sends the start record alone. In a short last piece, only the first dataCount bytes
        // belong to it.
        for (uint32_t at = 0; at < m_bytes; at += sizeof piece.data) {
            piece.dataCount = std::min(uint32_t(sizeof piece.data), m_bytes - at);
            std::memcpy(piece.data, m_data + at, piece.dataCount);
            GcLoginSendRecord(piece);
        }
    }
    void Complete() override {
        // A request that the constructor ended early has m_bytes at 0 and must not touch the
        // status: its result says nothing about the data the server holds.
        if (m_bytes)
            GcSetAccountDataStatus(int32_t(m_result));
        GcClientEventPost(GC_CLIENT_EVENT_SET_ACCOUNT_DATA, &m_result, 4);
    }

private:
    uint32_t m_bytes = 0;
    // Only the first m_bytes bytes are ever set; the rest is uninitialised.
    uint8_t m_data[GC_ACCOUNT_DATA_MAX_BYTES];
};

class CGcSetContact : public CGcTransaction {
public:
    explicit CGcSetContact(const char16_t* const texts[GC_CONTACT_FIELDS])
        : CGcTransaction(GC_REQUEST_SET_CONTACT, 0, GC_PROTOCOL_LOGIN) {
        const auto fields = ContactTexts(m_msg);
        // The message is filled now because the texts belong to the caller. A null array gives
        // seven empty texts and a null entry gives one; both are sent as empty, not as "leave
        // unchanged".
        for (uint32_t k = 0; k < GC_CONTACT_FIELDS; ++k)
            StrCopy(fields[k].data(), texts && texts[k] ? texts[k] : u"", uint32_t(fields[k].size()));
    }
    void Send() override {
        m_msg.transId = m_id;
        GcLoginSendRecord(m_msg);
    }
    void Complete() override { GcClientEventPost(GC_CLIENT_EVENT_SET_CONTACT, &m_result, 4); }

private:
    MsgLoginSendContactDetailsSet m_msg{};
};

class CGcGetContact : public CGcTransaction {
public:
    CGcGetContact() : CGcTransaction(GC_REQUEST_GET_CONTACT, 0, GC_PROTOCOL_LOGIN) {}
    void Send() override {
        MsgLoginSendContactDetailsGet msg{};
        msg.transId = m_id;
        GcLoginSendRecord(msg);
    }
    // The event holds the seven texts one after the other, each at its room.
    void OnMessage(uint32_t id, const void* record) override {
        if (id != MSG_LOGIN_RECV_CONTACT_DETAILS)
            return;
        const MsgLoginRecvContactDetails msg = MsgLoginRecvContactDetailsDecode(record);
        char16_t* at = m_event.texts;
        for (const auto text : ContactTexts(msg)) {
            StrCopy(at, text.data(), uint32_t(text.size()));
            // Steps by the room and not by the text's length, so the texts sit at fixed offsets
            // whatever they hold: 0, 28, 56, 88, 120, 132 and 160, the last one ending at 188.
            at += text.size();
        }
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_GET_CONTACT, &m_event, sizeof m_event);
    }

private:
    struct {
        uint32_t result;
        char16_t texts[GC_CONTACT_TOTAL_CHARS];
    } m_event{};
};

class CGcSelectCharacter : public CGcTransaction {
public:
    explicit CGcSelectCharacter(const char16_t* name) : CGcTransaction(GC_REQUEST_SELECT_CHARACTER, 0, GC_PROTOCOL_LOGIN) {
        StrCopy(m_event.name, name ? name : u"", NAME_CHARS);
    }
    void Send() override {
        MsgLoginSendSelectCharacter msg{};
        msg.transId = m_id;
        StrCopy(msg.name, m_event.name, NAME_CHARS);
        GcLoginSendRecord(msg);
        // From here until a successful Complete there is no current character. If the request
        // fails or is cancelled after this, the previous choice is not put back.
        GcSetCurrentCharacterName(nullptr);
        GcSetCharacterKey(nullptr);
        m_kind |= GC_TRANS_REPORT_LOGIN;
    }
    void OnMessage(uint32_t id, const void* record) override {
        if (id != MSG_LOGIN_RECV_ACCOUNT_DATA)
            return;
        // An account creation listens for this same message but takes accessA and accessB from it;
        // here only the character key matters.
        const MsgLoginRecvAccountData msg = MsgLoginRecvAccountDataDecode(record);
        static_assert(sizeof msg.characterKey == sizeof m_event.key);
        std::memcpy(m_event.key, msg.characterKey, sizeof m_event.key);
    }
    void OnServer(const uint8_t address[GC_ADDRESS_BYTES], uint32_t value) override {
        std::memcpy(m_event.address, address, GC_ADDRESS_BYTES);
        m_event.value = value;
    }
    void Complete() override {
        m_event.result = m_result;
        if (m_result == GC_RESULT_OK) {
            // Key and name are set before the event is posted, so its receiver finds them in
            // place. The name is the one asked for, while the key is the one OnMessage took from
            // the answer.
            GcSetCharacterKey(m_event.key);
            GcSetCurrentCharacterName(m_event.name);
        }
        GcClientEventPost(GC_CLIENT_EVENT_SELECT_CHARACTER, &m_event, sizeof m_event);
    }

private:
    GcSelectCharacterRecord m_event{};
};

class CGcCreateCharacter : public CGcTransaction {
public:
    CGcCreateCharacter(const char16_t* name, const uint8_t key[16], uint32_t summaryBytes, const void* summary)
        : CGcTransaction(GC_REQUEST_CREATE_CHARACTER, 0, GC_PROTOCOL_LOGIN) {
        // Has to precede the copy below: the summary's room is 64 bytes in the event, and Send
        // asserts the same size for the message.
        ASSERT_MSG(summaryBytes <= sizeof m_event.summary, "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
        StrCopy(m_event.name, name ? name : u"", NAME_CHARS);
        if (key)
            std::memcpy(m_key, key, sizeof m_key);
        m_event.summaryBytes = summaryBytes;
        if (summaryBytes)
            std::memcpy(m_event.summary, summary, summaryBytes);
    }
    void Send() override {
        MsgLoginSendCreateCharacter msg{};
        static_assert(sizeof msg.summary == sizeof m_event.summary);
        msg.transId = m_id;
        StrCopy(msg.name, m_event.name, NAME_CHARS);
        msg.summaryCount = m_event.summaryBytes;
        std::memcpy(msg.summary, m_event.summary, m_event.summaryBytes);
        GcLoginSendRecord(msg);
    }
    void Complete() override {
        m_event.result = m_result;
        if (m_result == GC_RESULT_OK) {
            GcCharacterInfo info{};
            info.summaryBytes = m_event.summaryBytes;
            std::memcpy(info.key, m_key, sizeof info.key);
            StrCopy(info.name, m_event.name, NAME_CHARS);
            // Copies the whole room, not just summaryBytes. The bytes after the summary are zero
            // because m_event starts zeroed.
            std::memcpy(info.summary, m_event.summary, sizeof info.summary);
            GcCharacterListSet(info);
        }
        GcClientEventPost(GC_CLIENT_EVENT_CREATE_CHARACTER, &m_event, sizeof m_event);
    }

private:
    GcCreateCharacterRecord m_event{};
    // Kept for the list entry that Complete makes; it goes neither into the message nor into the
    // event. A null key leaves it all zero.
    uint8_t m_key[16] = {};
};

class CGcDeleteCharacter : public CGcTransaction {
public:
    explicit CGcDeleteCharacter(const char16_t* name) : CGcTransaction(GC_REQUEST_DELETE_CHARACTER, 0, GC_PROTOCOL_LOGIN) {
        StrCopy(m_event.name, name ? name : u"", NAME_CHARS);
    }
    void Send() override {
        MsgLoginSendDeleteCharacter msg{};
        msg.transId = m_id;
        StrCopy(msg.name, m_event.name, NAME_CHARS);
        GcLoginSendRecord(msg);
        // The comparison ignores letter case. Deleting the current character clears it as soon as
        // the request is sent, without waiting for the answer, so a refused deletion leaves no
        // current character either.
        if (!StrCmpI(m_event.name, GcGetCurrentCharacterName())) {
            GcSetCurrentCharacterName(nullptr);
            GcSetCharacterKey(nullptr);
        }
        m_kind |= GC_TRANS_REPORT_LOGIN;
    }
    void Complete() override {
        m_event.result = m_result;
        // The list entry is marked and not removed, so the list keeps its place for the character.
        if (m_result == GC_RESULT_OK)
            GcCharacterListFind(m_event.name, true)->state = GC_CHARACTER_DELETED;
        GcClientEventPost(GC_CLIENT_EVENT_DELETE_CHARACTER, &m_event, sizeof m_event);
    }

private:
    GcDeleteCharacterRecord m_event{};
};

// One class for both kinds of rename: m_paid picks the message that Send uses and the event that
// Complete posts, and everything else is shared.
class CGcRenameCharacter : public CGcTransaction {
public:
    CGcRenameCharacter(const char16_t* oldName, const char16_t* newName, bool paid)
        : CGcTransaction(GC_REQUEST_RENAME_CHARACTER, 0, GC_PROTOCOL_LOGIN), m_paid(paid) {
        StrCopy(m_event.oldName, oldName ? oldName : u"", NAME_CHARS);
        StrCopy(m_event.newName, newName ? newName : u"", NAME_CHARS);
    }
    void Send() override {
        if (m_paid)
            SendRename(MsgLoginSendRenameCharacterAlt{});
        else
            SendRename(MsgLoginSendRenameCharacter{});
    }
    void Complete() override {
        m_event.result = m_result;
        if (m_result == GC_RESULT_OK) {
            // Looked up by the old name, which the list still has at this point. The entry is then
            // renamed in place, so its other fields, such as the key and the summary, are kept.
            GcCharacterInfo* info = GcCharacterListFind(m_event.oldName, true);
            StrCopy(info->name, m_event.newName, NAME_CHARS);
            info->state = 0;
            info->value = 0;   // the rename it needed is done
        }
        GcClientEventPost(m_paid ? GC_CLIENT_EVENT_RENAME_CHARACTER_PAID : GC_CLIENT_EVENT_RENAME_CHARACTER, &m_event,
                          sizeof m_event);
    }

private:
    // The two forms carry the same fields.
    template <class Record>
    void SendRename(Record msg) {
        msg.transId = m_id;
        StrCopy(msg.oldName, m_event.oldName, NAME_CHARS);
        StrCopy(msg.newName, m_event.newName, NAME_CHARS);
        GcLoginSendRecord(msg);
    }

    GcRenameCharacterRecord m_event{};
    bool m_paid;
};

// m_event serves as request and as answer. Send reads a, b and region from it; the answers then
// write over those fields and fill the address. The event thus reports the server's values where
// they came, and c and w as they were asked for.
class CGcMapTransfer : public CGcTransaction {
public:
    CGcMapTransfer(uint32_t a, uint32_t b, uint32_t c, uint32_t region, const uint8_t characterKey[16],
                   const uint8_t extra[16], uint32_t w)
        : CGcTransaction(GC_REQUEST_MAP_TRANSFER, GC_TRANS_GAME_SERVER, GC_PROTOCOL_LOGIN) {
        m_event.a = a;
        m_event.b = b;
        m_event.c = c;
        // GC_REGION_CURRENT is resolved when the request is made, so the real region is sent even
        // if the current one changes while the request waits.
        m_event.region = region == GC_REGION_CURRENT ? GcGetCurrentRegion() : region;
        m_event.w = w;
        // The character key is not part of either message; it is passed on to the event alone. A
        // null key or extra leaves zeros.
        if (characterKey)
            std::memcpy(m_event.characterKey, characterKey, sizeof m_event.characterKey);
        if (extra)
            std::memcpy(m_event.extra, extra, sizeof m_event.extra);
    }
    void Send() override {
        // The low five bits of a choose the form, provided its top bit is clear. So 2 and 34 (34 &
        // 31 = 2) take the key form, while 11 and 0x80000002 take the plain one. The key form
        // carries extra but not w, the plain form w but not extra.
        if (int32_t(m_event.a) >= 0 && (m_event.a & 31) == 2) {
            MsgLoginSendMapTransferKey msg{};
            FillTransfer(msg);
            std::memcpy(msg.extra, m_event.extra, sizeof msg.extra);
            GcLoginSendRecord(msg);
        } else {
            MsgLoginSendMapTransfer msg{};
            FillTransfer(msg);
            msg.w = m_event.w;
            GcLoginSendRecord(msg);
        }
    }
    void OnMessage(uint32_t id, const void* record) override {
        if (id != MSG_LOGIN_RECV_TRANSFER_SERVER)
            return;
        const MsgLoginRecvTransferServer msg = MsgLoginRecvTransferServerDecode(record);
        static_assert(sizeof msg.address == sizeof m_event.address);
        m_event.a = msg.x;
        m_event.b = msg.y;
        std::memcpy(m_event.address, msg.address, sizeof m_event.address);
        m_event.z = msg.z;
    }
    void OnServer(const uint8_t address[GC_ADDRESS_BYTES], uint32_t value) override {
        std::memcpy(m_event.address, address, GC_ADDRESS_BYTES);
        // Replaces the region that was asked for, so on success Complete makes this value the
        // current region.
        m_event.region = value;
    }
    void Complete() override {
        m_event.result = m_result;
        m_kind |= GC_TRANS_REPORT_LOGIN;
        if (m_result == GC_RESULT_OK)
            GcSetCurrentRegion(m_event.region);
        GcClientEventPost(GC_CLIENT_EVENT_MAP_TRANSFER, &m_event, sizeof m_event);
    }

private:
    // The fields both forms begin with.
    template <class Record>
    void FillTransfer(Record& msg) const {
        msg.transId = m_id;
        msg.a = m_event.a;
        msg.b = m_event.b;
        msg.c = m_event.c;
        msg.region = m_event.region;
    }

    GcMapTransferRecord m_event{};
};

}  // namespace

void GcCreateAccount(const char16_t* email, const char16_t* password) {
    // Cancels every request, whatever its kind, before the new one exists, so the creation itself
    // is not hit.
    GcTransCancelMatching(~0u);
    Queue(new CGcCreateAccount(email, password));
}

void GcChangeEmail(const char16_t* newEmail, const char16_t* password) {
    Queue(new CGcChangeEmail(newEmail, password));
}

void GcChangePassword(const char16_t* oldPassword, const char16_t* newPassword) {
    Queue(new CGcChangePassword(oldPassword, newPassword));
}

void GcSetAccountData(uint32_t bytes, const void* data) { Queue(new CGcSetAccountData(bytes, data)); }

void GcSetContactDetails(const char16_t* const texts[GC_CONTACT_FIELDS]) { Queue(new CGcSetContact(texts)); }

void GcGetContactDetails() { Queue(new CGcGetContact); }

void GcSelectCharacter(const char16_t* name) { Queue(new CGcSelectCharacter(name)); }

void GcCreateCharacter(const char16_t* name, const uint8_t key[16], uint32_t summaryBytes, const void* summary) {
    Queue(new CGcCreateCharacter(name, key, summaryBytes, summary));
}

void GcDeleteCharacter(const char16_t* name) { Queue(new CGcDeleteCharacter(name)); }

void GcRenameCharacter(const char16_t* oldName, const char16_t* newName) {
    Queue(new CGcRenameCharacter(oldName, newName, false));
}

void GcRenameCharacterPaid(const char16_t* oldName, const char16_t* newName) {
    Queue(new CGcRenameCharacter(oldName, newName, true));
}

void GcRequestMapTransfer(uint32_t a, uint32_t b, uint32_t c, uint32_t region, const char16_t* characterName,
                          const uint8_t characterKey[16], const uint8_t extra[16], uint32_t w) {
    // CGcMapTransfer carries this flag itself, so a new transfer also cancels an earlier one still
    // under way. It must come before Queue, or it would cancel the new request too.
    GcTransCancelMatching(GC_TRANS_GAME_SERVER);
    GcSetCurrentCharacterName(characterName);
    GcSetCharacterKey(characterKey);
    Queue(new CGcMapTransfer(a, b, c, region, characterKey, extra, w));
}

void GcReturnToOutpost() {
    // Since 11 & 31 is 11 and not 2, this goes out in the plain form. No character key is given,
    // so the event's key stays zero.
    GcRequestMapTransfer(11, 0, 0, GcGetCurrentRegion(), GcGetCurrentCharacterName(), nullptr, nullptr, 0);
}

void GcLogout() {
    GcTransCancelMatching(~0u);
    // Runs the queue straight after the cancelling, while the session is still in place; the
    // server is told and the session cleared only afterwards.
    GcTransRunQueue();
    GcLogoutServer(0);
    GcAccountClearSession();
    // Read after the session is cleared, so the event tells the state the logout left and not the
    // one before it.
    const uint32_t state = GcIsLoggedIn() ? 1 : 0;
    GcClientEventPost(GC_CLIENT_EVENT_LOGIN_STATE, &state, sizeof state);
    GcCharacterListClear();
    GcAccessWordsClear();
}
