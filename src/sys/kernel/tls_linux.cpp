/*
 * Maps each slot directly onto a pthread key, with the key's number as the index, so no table or
 * lock is kept here.
 */
#include "sys/kernel/tls.h"

#include "sys/kernel/lasterror.h"

#include <pthread.h>

// A key must survive the trip through a uint32_t index and back.
static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));

uint32_t SysTlsAlloc() {
    pthread_key_t key;
    // No destructor is given, so a value left in the slot is not freed when its thread ends.
    int result = pthread_key_create(&key, nullptr);
    if (result != 0) {
        // EAGAIN: the system's keys are used up, not a sharing conflict.
        SysSetLastError(SYS_ERROR_NO_MORE_ITEMS);
        return SYS_TLS_OUT_OF_INDEXES;
    }
    // A key equal to the failure value would look like a failed call, so it is given back.
    if (uint32_t(key) == SYS_TLS_OUT_OF_INDEXES) {
        pthread_key_delete(key);
        SysSetLastError(SYS_ERROR_NO_MORE_ITEMS);
        return SYS_TLS_OUT_OF_INDEXES;
    }
    return uint32_t(key);
}

bool SysTlsFree(uint32_t index) {
    int result = pthread_key_delete(pthread_key_t(index));
    if (result != 0) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

void* SysTlsGetValue(uint32_t index) {
    SysSetLastError(SYS_ERROR_SUCCESS);
    return pthread_getspecific(pthread_key_t(index));
}

bool SysTlsSetValue(uint32_t index, void* value) {
    int result = pthread_setspecific(pthread_key_t(index), value);
    if (result != 0) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}
