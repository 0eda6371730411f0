// The program's side of the framework as tests play it: objects that count
// their references and free themselves at the last release, for the tests
// of the framework and of the programs that use it.
#pragma once

#include "sys/ime/tsf.h"

template <class First, class... Rest>
class SysTfTestObject : public First, public Rest... {
public:
    virtual ~SysTfTestObject() = default;
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        const uint32_t n = --refs;
        if (n == 0)
            delete this;
        return n;
    }
    CSysUnknown* Unknown() { return static_cast<First*>(this); }
    uint32_t refs = 1;

protected:
    template <class T>
    static SysHResult Give(T* p, void** out) {
        p->AddRef();
        *out = p;
        return SYS_S_OK;
    }
    static SysHResult None(void** out) {
        *out = nullptr;
        return SYS_E_NOINTERFACE;
    }
};
