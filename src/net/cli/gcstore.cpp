// The store requests: open and close notices, the catalogue, a cart's price
// and four ways to order. The card order's number and code travel only in
// the RSA block; every form text is wiped once sent.
#include "net/cli/gcapi.h"

#include "base/rtl/str.h"
#include "core/error/error.h"
#include "net/cli/gclogin.h"
#include "net/gcconn/gcconn.h"
#include "net/services/gcdigest.h"
#include "net/services/storecrypt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t Load32(const void* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

float LoadFloat(const void* record, uint32_t offset) {
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

void Queue(CGcTransaction* trans) {
    GcTransQueue(trans);
    GcTransRunQueue();
}

void Send(std::initializer_list<uintptr_t> words) { GcLoginSendDwords(words.begin(), uint32_t(words.size())); }

// Login message 30.
GcStoreTotals Totals(const void* record, bool withU2) {
    return GcStoreTotals{Load32(record, 8), Load32(record, 16), withU2 ? Load32(record, 12) : 0,
                         LoadFloat(record, 20), LoadFloat(record, 24), -LoadFloat(record, 28),
                         LoadFloat(record, 32), LoadFloat(record, 36)};
}

// Texts at their sizes, kept in one block that is wiped when the request
// goes.
class CTexts {
public:
    CTexts(std::initializer_list<uint32_t> sizes, const char16_t* const texts[]) {
        uint32_t total = 0;
        for (uint32_t s : sizes)
            total += s;
        m_block.assign(total, 0);
        uint32_t at = 0, k = 0;
        for (uint32_t s : sizes) {
            StrCopy(m_block.data() + at, texts && texts[k] ? texts[k] : u"", s);
            m_fields.push_back(m_block.data() + at);
            at += s;
            ++k;
        }
    }
    ~CTexts() { Wipe(); }
    const char16_t* operator[](size_t k) const { return m_fields[k]; }
    void Wipe() { GcWipe(m_block.data(), uint32_t(m_block.size() * 2)); }

private:
    std::vector<char16_t> m_block;
    std::vector<const char16_t*> m_fields;
};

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
    void Send() override { ::Send({29, m_id, m_value}); }

private:
    uint32_t m_value;
};

class CGcStoreClosed : public CGcStoreResult {
public:
    CGcStoreClosed() : CGcStoreResult(GC_REQUEST_STORE_CLOSED, GC_CLIENT_EVENT_STORE_CLOSED) {}
    void Send() override { ::Send({45, m_id}); }
};

class CGcStoreCatalogue : public CGcTransaction {
public:
    explicit CGcStoreCatalogue(uint32_t message)
        : CGcTransaction(GC_REQUEST_STORE_CATALOGUE, 0, GC_PROTOCOL_LOGIN), m_message(message), m_event(new GcStoreCatalogueRecord{}) {}
    void Send() override { ::Send({m_message, m_id}); }
    void OnMessage(uint32_t id, const void* record) override {
        if (id == 35) {
            if (m_event->count >= GC_STORE_MAX_ITEMS) {
                m_result = GC_RESULT_STORE_CATALOGUE_FULL;
                return;
            }
            const uint32_t item = m_event->count++;
            m_event->values[item] = Load32(record, 8);
            for (uint32_t g = 0; g < 3; ++g)
                for (uint32_t c = 0; c < 4; ++c)
                    m_event->groups[g][c][item] = LoadFloat(record, 12 + 16 * g + 4 * c);
            StrCopy(m_event->text, reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + 60), 16);
        } else if (id == 29) {
            m_event->currency = Load32(record, 8);
            m_event->discount = Load32(record, 12);
            // A catalogue that overflowed keeps its result: the rows and the
            // end can come in one read, before the queue ends the request.
            if (!m_result)
                GcTransComplete(m_id, GC_RESULT_OK);
        }
    }
    void Complete() override {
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
    void OnMessage(uint32_t id, const void* record) override {
        if (id == 28)
            m_event.number = Load32(record, 8);
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_STORE_RESULT, &m_event, sizeof m_event);
    }

private:
    struct {
        uint32_t result;
        uint32_t number;
    } m_event{};
};

class CGcStoreOrderBilling : public CGcStoreOrder {
public:
    CGcStoreOrderBilling(const uint32_t words[5], const char16_t* const texts[])
        : CGcStoreOrder(GC_REQUEST_STORE_ORDER_BILLING, 0, GC_PROTOCOL_LOGIN),
          // The message's strings hold 64 characters each.
          m_texts({64, 16, 64, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64}, texts) {
        std::memcpy(m_words, words, sizeof m_words);
    }
    void Send() override {
        std::vector<uintptr_t> words{31, m_id};
        for (uint32_t w : m_words)
            words.push_back(w);
        for (uint32_t k = 0; k < GC_STORE_BILLING_FIELDS; ++k)
            words.push_back(uintptr_t(m_texts[k]));
        GcLoginSendDwords(words.data(), uint32_t(words.size()));
        m_texts.Wipe();
    }

private:
    uint32_t m_words[5];
    CTexts m_texts;
};

class CGcStoreOrderAccount : public CGcStoreOrder {
public:
    CGcStoreOrderAccount(const char16_t* text64, const char16_t* text16)
        : CGcStoreOrder(GC_REQUEST_STORE_ORDER_ACCOUNT, 0, GC_PROTOCOL_LOGIN), m_texts({64, 16}, Pair(text64, text16).data()) {}
    void Send() override {
        ::Send({36, m_id, uintptr_t(m_texts[0]), uintptr_t(m_texts[1])});
        m_texts.Wipe();
    }

private:
    static std::vector<const char16_t*> Pair(const char16_t* a, const char16_t* b) { return {a, b}; }
    CTexts m_texts;
};

// Requests whose record is the store totals.
class CGcStoreTotalsRequest : public CGcTransaction {
public:
    CGcStoreTotalsRequest(uint32_t request, uint32_t event) : CGcTransaction(request, 0, GC_PROTOCOL_LOGIN), m_eventId(event) {}
    void OnMessage(uint32_t id, const void* record) override {
        if (id == 30)
            m_event.totals = Totals(record, Request() == GC_REQUEST_STORE_CARD);
        else if (id == 28 && Request() == GC_REQUEST_STORE_CARD)
            m_event.totals.u1 = Load32(record, 8);   // the order number: whichever came last
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(m_eventId, &m_event, sizeof m_event);
    }

protected:
    uint32_t m_eventId;
    GcStoreTotalsRecord m_event{};
};

class CGcStoreCard : public CGcStoreTotalsRequest {
public:
    CGcStoreCard(uint32_t count, const uint32_t productIds[], const uint32_t values[], const uint32_t w[5],
                 const GcStoreCardForm& form)
        : CGcStoreTotalsRequest(GC_REQUEST_STORE_CARD, GC_CLIENT_EVENT_STORE_CARD),
          m_texts({64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10}, form.fields) {
        ASSERT_MSG(count <= GC_STORE_MAX_PRODUCTS, "itemCount <= arrsize(trans->m_productIds)");
        m_count = count;
        std::memcpy(m_productIds, productIds, count * 4);
        std::memcpy(m_values, values, count * 4);
        std::memcpy(m_w, w, sizeof m_w);
        StrCopy(m_card, form.card ? form.card : u"", 32);
        StrCopy(m_code, form.code ? form.code : u"", 6);
        GcStoreCardDate(m_texts[GC_STORE_CARD_DATE_FIELD], m_date);
    }
    ~CGcStoreCard() override { WipeForm(); }
    void Send() override {
        uint8_t block[GC_STORE_CRYPT_BYTES];
        GcEncryptStoreFields(sizeof block, block, m_card, m_code);
        char16_t slice[32];
        GcStoreCardSlice(m_card, slice);
        std::vector<uintptr_t> words{54, m_id};
        for (uint32_t w : m_w)
            words.push_back(w);
        words.push_back(uintptr_t(block));
        words.push_back(uintptr_t(slice));
        for (uint32_t k = 0; k < GC_STORE_CARD_FIELDS; ++k)
            words.push_back(uintptr_t(k == GC_STORE_CARD_DATE_FIELD ? m_date : m_texts[k]));
        words.push_back(m_count);
        words.push_back(uintptr_t(m_productIds));
        words.push_back(m_count);
        words.push_back(uintptr_t(m_values));
        GcLoginSendDwords(words.data(), uint32_t(words.size()));
        GcWipe(slice, sizeof slice);
        GcWipe(block, sizeof block);
        WipeForm();
    }

private:
    void WipeForm() {
        GcWipe(m_card, sizeof m_card);
        GcWipe(m_code, sizeof m_code);
        GcWipe(m_date, sizeof m_date);
        m_texts.Wipe();
    }

    uint32_t m_count;
    uint32_t m_productIds[GC_STORE_MAX_PRODUCTS];
    uint32_t m_values[GC_STORE_MAX_PRODUCTS];
    uint32_t m_w[5];
    char16_t m_card[32];
    char16_t m_code[6];
    char16_t m_date[8];
    CTexts m_texts;
};

class CGcStorePhone : public CGcStoreTotalsRequest {
public:
    CGcStorePhone(uint32_t a, uint32_t b, uint32_t c, const char16_t* text)
        : CGcStoreTotalsRequest(GC_REQUEST_STORE_PHONE, GC_CLIENT_EVENT_STORE_PHONE), m_a(a), m_b(b), m_c(c) {
        StrCopy(m_text, text ? text : u"", 18);
    }
    void Send() override { ::Send({51, m_id, m_a, m_b, m_c, uintptr_t(m_text)}); }

private:
    uint32_t m_a, m_b, m_c;
    char16_t m_text[18];
};

class CGcStorePhoneStatus : public CGcTransaction {
public:
    CGcStorePhoneStatus(uint32_t a, uint32_t b) : CGcTransaction(GC_REQUEST_STORE_PHONE_STATUS, 0, GC_PROTOCOL_LOGIN), m_a(a), m_b(b) {}
    void Send() override { ::Send({52, m_id, m_a, m_b}); }
    // Login message 36: a word, a float and three texts, as they lie in
    // its record.
    void OnMessage(uint32_t id, const void* record) override {
        if (id == 36)
            std::memcpy(m_event + 4, static_cast<const uint8_t*>(record) + 8, 88);
    }
    void Complete() override {
        std::memcpy(m_event, &m_result, 4);
        GcClientEventPost(GC_CLIENT_EVENT_STORE_PHONE_STATUS, m_event, sizeof m_event);
    }

private:
    uint32_t m_a, m_b;
    uint8_t m_event[92] = {};
};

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
        ::Send({43, m_id, m_count, uintptr_t(m_productIds), m_count, uintptr_t(m_values)});
    }
    void OnMessage(uint32_t id, const void* record) override {
        if (id == 30) {
            m_event.totals = Totals(record, false);
        } else if (id == 31) {
            // Equal counts: the receive handler refused the message otherwise.
            const uint32_t count = std::min(Load32(record, 8), GC_STORE_CART_PRICES);
            m_event.count = count;
            std::memcpy(m_event.first, static_cast<const uint8_t*>(record) + 12, count * 4);
            std::memcpy(m_event.second, static_cast<const uint8_t*>(record) + 12 + 64 + 4, count * 4);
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

void GcStoreCardSlice(const char16_t* card, char16_t out[32]) {
    const uint32_t chars = StrLen(card);
    const uint32_t start = chars >= 2 ? (chars - 2) / 2 : 0;
    StrCopy(out, card + start, 32);
}

void GcStoreCardDate(const char16_t* date, char16_t out[8]) {
    if (date[0] && date[1] == u'/') {
        out[0] = u'0';
        StrCopy(out + 1, date, 7);
    } else {
        StrCopy(out, date, 8);
    }
}

void GcStoreOpen(uint32_t value) { Queue(new CGcStoreOpen(value)); }
void GcStoreGetCatalogue() { Queue(new CGcStoreCatalogue(39)); }
void GcStoreGetCatalogueAlt() { Queue(new CGcStoreCatalogue(48)); }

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
    Queue(new CGcStoreCard(count, productIds, values, w, form));
}

void GcStorePhonePurchase(uint32_t a, uint32_t b, uint32_t c, const char16_t* text) {
    Queue(new CGcStorePhone(a, b, c, text));
}

void GcStorePhoneStatus(uint32_t a, uint32_t b) { Queue(new CGcStorePhoneStatus(a, b)); }

void GcStorePriceCart(uint32_t count, const uint32_t productIds[], const uint32_t values[]) {
    Queue(new CGcStorePriceCart(count, productIds, values));
}

void GcStoreClosed() { Queue(new CGcStoreClosed); }
