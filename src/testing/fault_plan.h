// The plan of a stand-in's fault shim: which call of a kind fails, with
// which errno, once or for good; and how many calls of each kind ran, so that
// a test can put the fault at call 1, 2, ... until the workload runs clean.
// Not locked: the shim holds its own lock around Hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Call, size_t KindCount>
struct ZvFaultPlan {
    struct Fault {
        Call call;
        uint32_t nth;
        int err;
        bool forGood;
        uint32_t seen;
    };

    std::vector<Fault> faults;
    uint32_t calls[KindCount] = {};
    bool fired = false;

    void Add(Call call, uint32_t nth, int err, bool forGood) { faults.push_back({call, nth, err, forGood, 0}); }

    void Clear() {
        faults.clear();
        fired = false;
    }

    // Counts the call (and under `any`) and returns the errno to fail it
    // with, or 0.
    int Hit(Call call, Call any) {
        ++calls[size_t(call)];
        ++calls[size_t(any)];
        int err = 0;
        for (Fault& fault : faults) {
            if (fault.call != call && fault.call != any)
                continue;
            ++fault.seen;
            if (fault.seen == fault.nth || (fault.forGood && fault.seen > fault.nth)) {
                if (!err)
                    err = fault.err;
                fired = true;
            }
        }
        return err;
    }
};
