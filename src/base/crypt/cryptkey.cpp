/*
 * Wraps a cipher key state in a reference-counted object behind a handle. Creation runs the key
 * schedule, CryptProcess looks the object up by tag and advances its stream, and destruction wipes
 * the state.
 */
#include "base/crypt/cryptkey.h"

#include "core/error/error.h"

namespace {

class CCryptKey : public CRefObject {
public:
    CCryptKey(uint32_t algorithm, uint32_t bytes, const void* data) {
        CryptKeyInit(&m_key, algorithm, bytes, data);
    }
    ~CCryptKey() override { CryptKeyWipe(&m_key); }

    virtual void Process(uint32_t bytes, const void* input, void* output) {
        CryptKeyProcess(&m_key, bytes, input, output);
    }
    virtual int IsStreamCipher() const { return 1; }

private:
    CryptKey m_key;
};

}  // namespace

HCryptKey CryptKeyCreate(uint32_t algorithm, uint32_t bytes, const void* data) {
    ASSERT(bytes);
    ASSERT(data);
    return HandleCreate(new CCryptKey(algorithm, bytes, data), "HCryptKey", CRYPT_KEY_TAG,
                        nullptr, nullptr);
}

void CryptProcess(HCryptKey key, TArray<uint8_t>* output, uint32_t bytes, const void* input) {
    // The cast relies on CRYPT_KEY_TAG standing for CCryptKey objects alone.
    auto* object = static_cast<CCryptKey*>(HandleGetObject(key, CRYPT_KEY_TAG));
    // Zero bytes leave an empty output and the stream where it was, with input unread.
    output->SetCountAlloc(bytes, bytes);
    if (bytes)
        object->Process(bytes, input, output->Ptr());
}

void CryptKeyDerive(uint32_t algorithm, uint32_t unused, uint32_t bytes, const void* data,
                    TArray<uint8_t>* output) {
    output->SetCountAlloc(CRYPT_DERIVED_KEY_BYTES, CRYPT_DERIVED_KEY_BYTES);
    CryptKeyDeriveBytes(algorithm, unused, bytes, data, output->Ptr());
}
