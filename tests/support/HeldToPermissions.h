// This thread held to the permissions of files and folders, as an ordinary user is: a test run as
// root, which writes anywhere, lays down the right to pass over them for the object's life, and
// takes it up again after. The capabilities are the thread's own: only what it does is held.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fyqtest {

class HeldToPermissions {
public:
    HeldToPermissions() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        held_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~HeldToPermissions() {
        if (held_) ::syscall(SYS_capset, &header_, saved_);
    }
    HeldToPermissions(const HeldToPermissions&) = delete;
    HeldToPermissions& operator=(const HeldToPermissions&) = delete;
    bool Held() const { return held_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool held_ = false;
};

}  // namespace fyqtest
