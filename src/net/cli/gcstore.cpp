// The store requests: open and close notices, the catalogue, a cart's price
// and four ways to order. The card order's number and code travel only in
// the RSA block; every form text is wiped once sent.
#include "net/cli/gcapi.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "net/cli/gclogin.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgloginmsgs.h"
#include "net/services/gcdigest.h"
#include "net/services/storecrypt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The decoded messages hold floats as raw 32-bit patterns. Copying the bytes reinterprets them
// within the aliasing rules: 0x3F800000 becomes 1.0, where a plain conversion would give
// 1065353216.0.
float AsFloat(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// A text into a message's string field, cut to the field's size.
template <size_t N>
void Put(char16_t (&field)[N], const char16_t* text) {
    // A null text counts as empty. N comes from the array's type, so a field whose size changes
    // needs no edit here.
    StrCopy(field, text ? text : u"", N);
}

// Links the transaction at the tail and steps the queue at once, so with nothing ahead of it and a
// ready connection it is sent within this call. The run may also complete and delete it, so trans
// must not be touched afterwards.
void Queue(CGcTransaction* trans) {
    GcTransQueue(trans);
    GcTransRunQueue();
}

// The record is filled by position, so the order here must match the fields of GcStoreTotals. f6
// changes sign on the way: 2.5 in the message is delivered as -2.5. Without withU2 the third value
// is 0 whatever the message holds.
GcStoreTotals Totals(const void* record, bool withU2) {
    const MsgLoginRecvStoreTotals msg = MsgLoginRecvStoreTotalsDecode(record);
    return GcStoreTotals{msg.u1, msg.u3, withU2 ? msg.u2 : 0, AsFloat(msg.f4), AsFloat(msg.f5), -AsFloat(msg.f6),
                         AsFloat(msg.f7), AsFloat(msg.f8)};
}

// Base of the two notices. Their event is the bare four-byte m_result, so neither needs an
// OnMessage or a record of its own.
class CGcStoreResult : public CGcTransaction {
public:
    CGcStoreResult(uint32_t request, uint32_t event) : CGcTransaction(request, 0, GC_PROTOCOL_LOGIN), m_event(event) {}
    void Complete() override { GcClientEventPost(m_event, &m_result, 4); }

private:
    uint32_t m_event;
};

class CGcStoreOpen : public CGcStoreResult {
public:
    explicit CGcStoreOpen(uint32_t value) : CGcStoreResult(GC_REQUEST_STORE_OPEN, GC_CLIENT_EVENT_STORE_RESULT), m_value(value) {}
    void Send() override {
        MsgLoginSendStoreOpen msg{};
        // Replies name the transaction by this id, which is how GcTransFind gets from a message
        // back to the waiting object.
        msg.transId = m_id;
        msg.value = m_value;
        GcLoginSendRecord(msg);
    }

private:
    uint32_t m_value;
};

class CGcStoreClosed : public CGcStoreResult {
public:
    CGcStoreClosed() : CGcStoreResult(GC_REQUEST_STORE_CLOSED, GC_CLIENT_EVENT_STORE_CLOSED) {}
    void Send() override {
        MsgLoginSendStoreClosed msg{};
        msg.transId = m_id;
        GcLoginSendRecord(msg);
    }
};

// Gathers the catalogue one row message at a time and closes it on the end message, which it does
// itself through GcTransComplete. The constructor's argument picks which of two message numbers
// asks for it; reply handling and event are the same for both.
class CGcStoreCatalogue : public CGcTransaction {
public:
    explicit CGcStoreCatalogue(uint32_t message)
        : CGcTransaction(GC_REQUEST_STORE_CATALOGUE, 0, GC_PROTOCOL_LOGIN), m_message(message), m_event(new GcStoreCatalogueRecord{}) {}
    void Send() override {
        // Both forms are a transaction id alone.
        static_assert(sizeof(MsgLoginSendStoreCatalogue) == sizeof(MsgLoginSendStoreCatalogueAlt));
        MsgLoginSendStoreCatalogue msg{};
        // One struct serves both message numbers, so the id is set explicitly to the one asked
        // for.
        msg.id = m_message;
        msg.transId = m_id;
        GcLoginSendRecord(msg);
    }
    void OnMessage(uint32_t id, const void* record) override {
        if (id == MSG_LOGIN_RECV_STORE_CATALOGUE_ROW) {
            const MsgLoginRecvStoreCatalogueRow row = MsgLoginRecvStoreCatalogueRowDecode(record);
            // With the record full, the row is dropped and the result set. A non-zero m_result is
            // enough for Step to finish the request, even though it was never marked answered, and
            // the event still carries the rows stored so far.
            if (m_event->count >= GC_STORE_MAX_ITEMS) {
                m_result = GC_RESULT_STORE_CATALOGUE_FULL;
                return;
            }
            const uint32_t item = m_event->count++;
            m_event->values[item] = row.value;
            const uint8_t* const groups[3] = {row.group1, row.group2, row.group3};
            // The message has three groups of four words per row, while the record keeps one array
            // per group and word, indexed by item. Bytes 8 to 11 of group2 in the fifth row
            // therefore land in groups[1][2][4].
            for (uint32_t g = 0; g < 3; ++g)
                for (uint32_t c = 0; c < 4; ++c)
                    std::memcpy(&m_event->groups[g][c][item], groups[g] + 4 * c, 4);
            // The record has one text for the whole catalogue. Each stored row overwrites it, so
            // the event carries the last one's.
            StrCopy(m_event->text, row.text, 16);
        } else if (id == MSG_LOGIN_RECV_STORE_CATALOGUE_END) {
            const MsgLoginRecvStoreCatalogueEnd end = MsgLoginRecvStoreCatalogueEndDecode(record);
            m_event->currency = end.currency;
            m_event->discount = end.discount;
            // A catalogue that overflowed keeps its result: the rows and the
            // end can come in one read, before the queue ends the request.
            if (!m_result)
                GcTransComplete(m_id, GC_RESULT_OK);
        }
    }
    void Complete() override {
        // This also runs for a cancelled or failed request, so count may cover just part of the
        // catalogue; the receiver has to look at result first. The whole record is posted,
        // whatever count is.
        m_event->result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_STORE_CATALOGUE, m_event.get(), sizeof *m_event);
    }

private:
    uint32_t m_message;
    std::unique_ptr<GcStoreCatalogueRecord> m_event;
};

// Orders that end with an order number.
class CGcStoreOrder : public CGcTransaction {
public:
    using CGcTransaction::CGcTransaction;
    // Takes the number without ending the request. If the request fails before this message comes,
    // the event carries number 0.
    void OnMessage(uint32_t id, const void* record) override {
        if (id == MSG_LOGIN_RECV_STORE_ORDER)
            m_event.number = MsgLoginRecvStoreOrderDecode(record).orderNumber;
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_STORE_RESULT, &m_event, sizeof m_event);
    }

private:
    // Posted as raw bytes, so the order of the two words is what the event's receiver depends on:
    // result first, then number.
    struct {
        uint32_t result;
        uint32_t number;
    } m_event{};
};

class CGcStoreOrderBilling : public CGcStoreOrder {
public:
    // All words and texts are copied into the message here, so the caller's arrays need to last
    // only for the call.
    CGcStoreOrderBilling(const uint32_t words[5], const char16_t* const texts[])
        : CGcStoreOrder(GC_REQUEST_STORE_ORDER_BILLING, 0, GC_PROTOCOL_LOGIN) {
        m_msg.a = words[0];
        m_msg.b = words[1];
        m_msg.c = words[2];
        m_msg.d = words[3];
        m_msg.e = words[4];
        // A null texts pointer leaves all sixteen fields empty, and a null entry empties just its
        // own field. A non-null array must have sixteen entries, as each is read.
        const auto text = [texts](uint32_t k) { return texts ? texts[k] : nullptr; };
        Put(m_msg.t1, text(0));
        Put(m_msg.t2, text(1));
        Put(m_msg.t3, text(2));
        Put(m_msg.t4, text(3));
        Put(m_msg.t5, text(4));
        Put(m_msg.t6, text(5));
        Put(m_msg.t7, text(6));
        Put(m_msg.t8, text(7));
        Put(m_msg.t9, text(8));
        Put(m_msg.t10, text(9));
        Put(m_msg.t11, text(10));
        Put(m_msg.t12, text(11));
        Put(m_msg.t13, text(12));
        Put(m_msg.t14, text(13));
        Put(m_msg.t15, text(14));
        Put(m_msg.t16, text(15));
    }
    // Wiping in the destructor also covers a form that was not sent, because a cancelled
    // transaction and one removed by GcTransDestroyAll both end here.
    ~CGcStoreOrderBilling() override { GcWipe(&m_msg, sizeof m_msg); }
    void Send() override {
        m_msg.transId = m_id;
        GcLoginSendSecret(m_msg);
    }

private:
    MsgLoginSendStoreOrderBilling m_msg{};
};

class CGcStoreOrderAccount : public CGcStoreOrder {
public:
    CGcStoreOrderAccount(const char16_t* text64, const char16_t* text16)
        : CGcStoreOrder(GC_REQUEST_STORE_ORDER_ACCOUNT, 0, GC_PROTOCOL_LOGIN) {
        Put(m_msg.text64, text64);
        Put(m_msg.text16, text16);
    }
    ~CGcStoreOrderAccount() override { GcWipe(&m_msg, sizeof m_msg); }
    void Send() override {
        m_msg.transId = m_id;
        GcLoginSendSecret(m_msg);
    }

private:
    MsgLoginSendStoreOrderAccount m_msg{};
};

// Requests whose record is the store totals.
class CGcStoreTotalsRequest : public CGcTransaction {
public:
    CGcStoreTotalsRequest(uint32_t request, uint32_t event) : CGcTransaction(request, 0, GC_PROTOCOL_LOGIN), m_eventId(event) {}
    // Totals replaces the whole struct, u1 included, while the order reply changes u1 alone. The
    // request number decides how much is taken, so the two purchases can share this handler.
    void OnMessage(uint32_t id, const void* record) override {
        if (id == MSG_LOGIN_RECV_STORE_TOTALS)
            m_event.totals = Totals(record, Request() == GC_REQUEST_STORE_CARD);
        else if (id == MSG_LOGIN_RECV_STORE_ORDER && Request() == GC_REQUEST_STORE_CARD)
            m_event.totals.u1 = MsgLoginRecvStoreOrderDecode(record).orderNumber;   // whichever came last
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(m_eventId, &m_event, sizeof m_event);
    }

protected:
    uint32_t m_eventId;
    GcStoreTotalsRecord m_event{};
};

// The message is filled at construction except for the encrypted block, the card slice and the
// transaction id, which Send adds. Card and code wait in their own buffers until then.
class CGcStoreCard : public CGcStoreTotalsRequest {
public:
    CGcStoreCard(uint32_t count, const uint32_t productIds[], const uint32_t values[], const uint32_t w[5],
                 const GcStoreCardForm& form)
        : CGcStoreTotalsRequest(GC_REQUEST_STORE_CARD, GC_CLIENT_EVENT_STORE_CARD) {
        // Both copies below rely on this bound, and so does WipeForm, whose stack arrays hold
        // GC_STORE_MAX_PRODUCTS entries.
        ASSERT_MSG(count <= GC_STORE_MAX_PRODUCTS, "itemCount <= arrsize(trans->m_productIds)");
        static_assert(GC_STORE_MAX_PRODUCTS <= sizeof m_msg.productIds / sizeof m_msg.productIds[0]);
        // The message counts its two arrays separately; ids and values are paired by index, so
        // both counts must stay equal.
        m_msg.productIdsCount = count;
        m_msg.valuesCount = count;
        std::memcpy(m_msg.productIds, productIds, count * 4);
        std::memcpy(m_msg.values, values, count * 4);
        m_msg.w1 = w[0];
        m_msg.w2 = w[1];
        m_msg.w3 = w[2];
        m_msg.w4 = w[3];
        m_msg.w5 = w[4];
        Put(m_card, form.card);
        Put(m_code, form.code);
        // Only the index ties a form text to its message field. Reordering the form's array would
        // compile and send texts in the wrong fields; the assertion below catches a moved date
        // constant alone.
        const char16_t* const* f = form.fields;
        Put(m_msg.t64a, f[0]);
        Put(m_msg.t64b, f[1]);
        Put(m_msg.t28a, f[2]);
        Put(m_msg.t4a, f[3]);
        Put(m_msg.t4b, f[4]);
        Put(m_msg.t12, f[5]);
        static_assert(GC_STORE_CARD_DATE_FIELD == 6);
        // GcStoreCardDate reads its input without a null check, so a null entry first becomes an
        // empty text in this local. The local holds form text too, hence its own wipe.
        char16_t date[sizeof m_msg.t8 / 2];
        Put(date, f[GC_STORE_CARD_DATE_FIELD]);
        GcStoreCardDate(date, m_msg.t8);
        GcWipe(date, sizeof date);
        Put(m_msg.t32, f[7]);
        Put(m_msg.t28b, f[8]);
        Put(m_msg.t64c, f[9]);
        Put(m_msg.t64d, f[10]);
        Put(m_msg.t10, f[11]);
    }
    ~CGcStoreCard() override { WipeForm(); }
    void Send() override {
        static_assert(sizeof m_msg.encrypted == GC_STORE_CRYPT_BYTES);
        // Encrypting and slicing both read m_card, and the send reads m_msg, so all three must
        // come before WipeForm clears those buffers.
        GcEncryptStoreFields(sizeof m_msg.encrypted, m_msg.encrypted, m_card, m_code);
        GcStoreCardSlice(m_card, m_msg.cardTail);
        m_msg.transId = m_id;
        GcLoginSendRecord(m_msg);
        WipeForm();
    }

private:
    // Saves the counts, products and five words, wipes the whole message, then puts them back. A
    // text field added to the message is thus wiped without being listed here. For a sent order
    // this runs twice, after the send and again in the destructor, so it has to work on an already
    // wiped form.
    void WipeForm() {
        GcWipe(m_card, sizeof m_card);
        GcWipe(m_code, sizeof m_code);
        // The products stay: a request sent again repeats them.
        const uint32_t count = m_msg.productIdsCount;
        // The full arrays are copied, not just count entries; the message was value-initialised,
        // so the entries past count are defined.
        uint32_t productIds[GC_STORE_MAX_PRODUCTS], values[GC_STORE_MAX_PRODUCTS];
        std::memcpy(productIds, m_msg.productIds, sizeof productIds);
        std::memcpy(values, m_msg.values, sizeof values);
        const uint32_t w[5] = {m_msg.w1, m_msg.w2, m_msg.w3, m_msg.w4, m_msg.w5};
        GcWipe(&m_msg, sizeof m_msg);
        // The wipe leaves plain bytes behind; this assignment restores the members' initial
        // values, including any defaults the struct declares.
        m_msg = {};
        m_msg.productIdsCount = m_msg.valuesCount = count;
        std::memcpy(m_msg.productIds, productIds, sizeof productIds);
        std::memcpy(m_msg.values, values, sizeof values);
        m_msg.w1 = w[0];
        m_msg.w2 = w[1];
        m_msg.w3 = w[2];
        m_msg.w4 = w[3];
        m_msg.w5 = w[4];
    }

    MsgLoginSendStoreCardPurchase m_msg{};
    char16_t m_card[32];
    char16_t m_code[6];
};

// Reply handling is inherited whole. For this request the totals' second value stays 0 and an
// order reply is ignored.
class CGcStorePhone : public CGcStoreTotalsRequest {
public:
    CGcStorePhone(uint32_t a, uint32_t b, uint32_t c, const char16_t* text)
        : CGcStoreTotalsRequest(GC_REQUEST_STORE_PHONE, GC_CLIENT_EVENT_STORE_PHONE) {
        m_msg.a = a;
        m_msg.b = b;
        m_msg.c = c;
        Put(m_msg.text, text);
    }
    void Send() override {
        m_msg.transId = m_id;
        GcLoginSendRecord(m_msg);
    }

private:
    MsgLoginSendStorePhonePurchase m_msg{};
};

class CGcStorePhoneStatus : public CGcTransaction {
public:
    CGcStorePhoneStatus(uint32_t a, uint32_t b) : CGcTransaction(GC_REQUEST_STORE_PHONE_STATUS, 0, GC_PROTOCOL_LOGIN), m_a(a), m_b(b) {}
    void Send() override {
        MsgLoginSendStorePhoneStatus msg{};
        msg.transId = m_id;
        msg.a = m_a;
        msg.b = m_b;
        GcLoginSendRecord(msg);
    }
    void OnMessage(uint32_t id, const void* record) override {
        if (id != MSG_LOGIN_RECV_STORE_PHONE_STATUS)
            return;
        const MsgLoginRecvStorePhoneStatus msg = MsgLoginRecvStorePhoneStatusDecode(record);
        m_event.value = msg.value;
        m_event.amount = AsFloat(msg.amount);
        // The sizes are those of the event's arrays, so the message's arrays must be at least as
        // long.
        std::memcpy(m_event.text4, msg.text4, sizeof m_event.text4);
        std::memcpy(m_event.text20, msg.text20, sizeof m_event.text20);
        std::memcpy(m_event.text16, msg.text16, sizeof m_event.text16);
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_STORE_PHONE_STATUS, &m_event, sizeof m_event);
    }

private:
    uint32_t m_a, m_b;
    struct {
        uint32_t result;
        uint32_t value;
        float amount;
        char16_t text4[4];
        char16_t text20[20];
        char16_t text16[16];
    } m_event{};
    // Three 4-byte values and 4 + 20 + 16 two-byte characters make 12 + 80 = 92. The struct is
    // posted as raw bytes, so a layout change should stop the build here.
    static_assert(sizeof m_event == 92);
};

// Keeps its own copy of the cart, because the request may wait behind others in the queue long
// after the caller's arrays are gone.
class CGcStorePriceCart : public CGcTransaction {
public:
    CGcStorePriceCart(uint32_t count, const uint32_t productIds[], const uint32_t values[])
        : CGcTransaction(GC_REQUEST_STORE_PRICE_CART, 0, GC_PROTOCOL_LOGIN) {
        ASSERT_MSG(count <= GC_STORE_MAX_PRODUCTS, "itemCount <= arrsize(trans->m_productIds)");
        m_count = count;
        std::memcpy(m_productIds, productIds, count * 4);
        std::memcpy(m_values, values, count * 4);
    }
    void Send() override {
        auto msg = std::make_unique<MsgLoginSendStorePriceCart>();
        *msg = MsgLoginSendStorePriceCart{};
        msg->transId = m_id;
        msg->productIdsCount = msg->valuesCount = m_count;
        std::memcpy(msg->productIds, m_productIds, m_count * 4);
        std::memcpy(msg->values, m_values, m_count * 4);
        GcLoginSendRecord(*msg);
    }
    // The totals and the price lists are separate messages that fill separate parts of the event,
    // so they may come in either order. Neither ends the request.
    void OnMessage(uint32_t id, const void* record) override {
        if (id == MSG_LOGIN_RECV_STORE_TOTALS) {
            m_event.totals = Totals(record, false);
        } else if (id == MSG_LOGIN_RECV_STORE_CART_PRICES) {
            // Equal counts: the receive handler refused the message otherwise.
            const MsgLoginRecvStoreCartPrices msg = MsgLoginRecvStoreCartPricesDecode(record);
            // The event has room for GC_STORE_CART_PRICES pairs. Any further ones are dropped, and
            // count tells the receiver how many were kept.
            const uint32_t count = std::min(msg.firstCount, GC_STORE_CART_PRICES);
            m_event.count = count;
            std::memcpy(m_event.first, msg.first, count * 4);
            std::memcpy(m_event.second, msg.second, count * 4);
        }
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_STORE_PRICE_CART, &m_event, sizeof m_event);
    }

private:
    uint32_t m_count;
    uint32_t m_productIds[GC_STORE_MAX_PRODUCTS];
    uint32_t m_values[GC_STORE_MAX_PRODUCTS];
    GcStoreCartRecord m_event{};
};

}  // namespace

// Copies from just before the middle to the end: 16 characters give start (16 - 2) / 2 = 7, so the
// last nine are copied. Below 2 characters the start is 0, since chars - 2 would wrap around in
// unsigned arithmetic.
void GcStoreCardSlice(const char16_t* card, char16_t out[32]) {
    const uint32_t chars = StrLen(card);
    const uint32_t start = chars >= 2 ? (chars - 2) / 2 : 0;
    StrCopy(out, card + start, 32);
}

// Pads a one-digit first part to two digits: "7/2009" becomes "07/2009", and "12/2009" is copied
// unchanged. Testing date[0] first keeps an empty text from being read past its end. After the
// added zero there are 7 places left in out.
void GcStoreCardDate(const char16_t* date, char16_t out[8]) {
    if (date[0] && date[1] == u'/') {
        out[0] = u'0';
        StrCopy(out + 1, date, 7);
    } else {
        StrCopy(out, date, 8);
    }
}

// Like the other entry points below, this returns no result: the outcome comes as a client event.
// With the connection already failed, that event can be posted before the call returns.
void GcStoreOpen(uint32_t value) { Queue(new CGcStoreOpen(value)); }
void GcStoreGetCatalogue() { Queue(new CGcStoreCatalogue(MSG_LOGIN_SEND_STORE_CATALOGUE)); }
void GcStoreGetCatalogueAlt() { Queue(new CGcStoreCatalogue(MSG_LOGIN_SEND_STORE_CATALOGUE_ALT)); }

void GcStoreOrderWithBilling(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                             const char16_t* const texts[GC_STORE_BILLING_FIELDS]) {
    const uint32_t words[5] = {a, b, c, d, e};
    Queue(new CGcStoreOrderBilling(words, texts));
}

void GcStoreOrderWithAccount(const char16_t* text64, const char16_t* text16) {
    Queue(new CGcStoreOrderAccount(text64, text16));
}

void GcStoreCardPurchase(uint32_t count, const uint32_t productIds[], const uint32_t values[], const uint32_t w[5],
                         const GcStoreCardForm& form) {
    // The constructor copies products and form texts before anything is queued, so the caller may
    // clear its own form as soon as this returns.
    Queue(new CGcStoreCard(count, productIds, values, w, form));
}

void GcStorePhonePurchase(uint32_t a, uint32_t b, uint32_t c, const char16_t* text) {
    Queue(new CGcStorePhone(a, b, c, text));
}

void GcStorePhoneStatus(uint32_t a, uint32_t b) { Queue(new CGcStorePhoneStatus(a, b)); }

void GcStorePriceCart(uint32_t count, const uint32_t productIds[], const uint32_t values[]) {
    Queue(new CGcStorePriceCart(count, productIds, values));
}

// The notice takes its turn in the queue, so it goes out after the store requests made before it.
void GcStoreClosed() { Queue(new CGcStoreClosed); }
