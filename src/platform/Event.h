// An event a thread can wait on with a time limit: manual reset stays set until reset, automatic
// reset lets one waiter through and clears itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

class Event {
public:
    explicit Event(bool manualReset) : manual_(manualReset) {}

    void Set() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            set_ = true;
        }
        if (manual_)
            changed_.notify_all();
        else
            changed_.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> hold(mutex_);
        set_ = false;
    }
    // True when the event was (or became) set within the time; 0 only tests it.
    bool WaitMicroseconds(int64_t us) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!changed_.wait_for(hold, std::chrono::microseconds(us), [this] { return set_; })) return false;
        if (!manual_) set_ = false;
        return true;
    }
    bool Wait(uint32_t ms) { return WaitMicroseconds(static_cast<int64_t>(ms) * 1000); }
    bool IsSet() {
        std::lock_guard<std::mutex> hold(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool manual_;
    bool set_ = false;
};

}  // namespace plat
