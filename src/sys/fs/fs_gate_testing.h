// A gate in front of the file stand-in's reads (tests only: link
// sys_fs_testing).
//
// While a SysFsReadGate is closed, every read from the disk waits and every
// read that would be served from memory answers that the disk is needed:
// a file whose read a file layer started stays unread, and its owner sees
// it pending, until the test opens the gate. The gate is closed from its
// construction; its destruction opens it and puts back the calls it
// replaced. One at a time; reads may come from any thread, but the thread
// that holds the gate closed must not wait for a read itself.
#pragma once

#include "sys/fs/fs_ops.h"

class SysFsReadGate {
public:
    SysFsReadGate();
    ~SysFsReadGate();
    SysFsReadGate(const SysFsReadGate&) = delete;
    SysFsReadGate& operator=(const SysFsReadGate&) = delete;

    // Lets the waiting reads and all later ones through.
    void Open();

private:
    const SysFsOps* m_replaced = nullptr;
};
