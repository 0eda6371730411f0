// Reference-counted objects and the handles that reach them.
//
// An object shared between modules derives from CRefObject and lives until
// its last reference goes. A handle holds one reference, the handle type's
// name for diagnostics, a four-character access key that the owning module
// checks on every use, and optional close and duplicate callbacks. Handle
// records come from one process-wide table; a closed record is not handed
// out again before the other free records are used up, so that a stale
// handle does not at once alias a new object.
//
// Every misuse (a null or closed handle, a wrong key, a release below zero,
// destroying a referenced object) is a fatal assertion.
#pragma once

#include <cstddef>
#include <cstdint>

class CRefObject {
public:
    CRefObject() = default;
    virtual ~CRefObject();   // asserts that no reference is left
    CRefObject(const CRefObject&) = delete;
    CRefObject& operator=(const CRefObject&) = delete;

    void AddRef();
    // Destroys the object when this was the last reference.
    void Release();
    uint32_t RefCount() const;

protected:
    // Changed only through std::atomic_ref (handle.cpp): a plain integer
    // keeps <atomic>, which is heavy, out of the many files that include this.
    uint32_t m_refCount = 0;
};

// A four-character access key as a multi-character constant packs it: the
// first character in the highest byte used ('mdl ' is 0x6D646C20, 'cmd' is
// 0x00636D64).
template <size_t N>
constexpr uint32_t HandleTag(const char (&tag)[N]) {
    static_assert(N >= 2 && N <= 5, "one to four characters");
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        key = (key << 8) | uint8_t(tag[i]);
    return key;
}

struct HandleRecord;
using HHandle = HandleRecord*;   // the address of the handle's record

using HandleCloseProc = void (*)(HHandle handle);
using HandleDuplicateProc = void (*)(HHandle oldHandle, HHandle newHandle);

// Adds a reference to object. accessKey 0 makes an untagged handle, which any
// key opens. name must outlive the handle (a literal).
HHandle HandleCreate(CRefObject* object, const char* name, uint32_t accessKey,
                     HandleCloseProc closeProc, HandleDuplicateProc duplicateProc);
// Null for a null handle; a tagged handle asserts unless accessKey is its key.
CRefObject* HandleGetObject(HHandle handle, uint32_t accessKey);
// Drops the handle's reference (which may destroy the object), then runs
// the close callback.
void HandleClose(HHandle handle);
// As HandleClose (and 1), but a null handle is allowed and returns 0.
int HandleCloseSafe(HHandle handle);
// A second handle to the same object, with the same name, key and callbacks;
// the duplicate callback then runs with both handles.
HHandle HandleDuplicate(HHandle handle);
