// The string cache: the string source of the product. It reads the string
// files the context registered (TextRegisterLanguageFiles), keeps their
// records in a table ordered by last use, frees those unused for a minute,
// polls loads, asks for missing files through the download function and
// delivers each string to the decode jobs waiting for it.
//
// The cache clock is the sum of the elapsed times TextUpdate is given, so a
// test drives expiry and load polling by the times it passes.
#pragma once

#include "engine/text/source.h"

#include <cstdint>
#include <memory>

// Strings unused for longer than this (with a record and no waiters) are freed.
constexpr uint32_t TEXT_CACHE_EXPIRE_MS = 60000;
constexpr uint32_t TEXT_CACHE_EXPIRE_MAX = 128;   // per update

// How the cache reaches its files: the file layer in the product, memory in
// tests. Handles are the reader's own.
class CTextFileReader {
public:
    virtual ~CTextFileReader() = default;
    // Null when the file cannot be opened now.
    virtual void* Open(const char16_t* path) = 0;
    virtual bool IsReady(void* file) = 0;
    virtual const uint8_t* Lock(void* file, uint32_t* bytes) = 0;
    virtual void Unlock(void* file, const uint8_t* data) = 0;
    virtual void Close(void* file) = 0;
};

// The file layer's reader (archive paths and disk paths).
CTextFileReader* TextFileReaderDefault();

struct TextCacheState;

class CTextStringCache : public CTextStringSource {
public:
    // Installs itself as the calling thread's string source for its life;
    // reader null: the file layer.
    explicit CTextStringCache(CTextFileReader* reader = nullptr);
    ~CTextStringCache() override;
    CTextStringCache(const CTextStringCache&) = delete;
    CTextStringCache& operator=(const CTextStringCache&) = delete;

    void Request(uint32_t language, TextStringId id, TextDecodeJob* job) override;
    void Update(uint32_t elapsedMs) override;
    void Unpack(const void* record, uint64_t key, TArray<char16_t>* string) override;
    void Detach() override;

    // For tests: strings held, and whether (language, id) is among them.
    uint32_t CachedCount() const;
    bool IsCached(uint32_t language, TextStringId id) const;

private:
    std::unique_ptr<TextCacheState> m_state;
};
