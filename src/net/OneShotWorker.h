// The end of a one-shot worker's life: joined when it has finished, else let go to finish on
// its own (it holds its own share of the state it writes).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

inline void LetGoOfWorker(std::thread& worker, const std::atomic<uint8_t>* done) {
    if (!worker.joinable()) return;
    if (done != nullptr && done->load() != 0) worker.join();
    else worker.detach();
}
