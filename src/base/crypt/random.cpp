#include "base/crypt/crypt.h"

#include "base/rtl/mem/lock.h"
#include "core/error/error.h"

#include <cerrno>
#include <sys/random.h>

void CryptRandomFill(void* data, size_t bytes) {
    ASSERT(data || !bytes);
    // One caller at a time draws from the kernel, as every key source does.
    static Lock* s_lock = LockNewStatic();
    LockHold hold(s_lock);
    auto* out = static_cast<uint8_t*>(data);
    while (bytes) {
        ssize_t got = getrandom(out, bytes, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Without the kernel's randomness no key can be made safely.
            ErrorAssert("getrandom", __FILE__, __LINE__);
        }
        out += got;
        bytes -= size_t(got);
    }
}
