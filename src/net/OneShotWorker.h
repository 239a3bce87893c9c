// The end of a one-shot worker's life: asked to stop and joined. A request in flight ends at
// once on its cancel flag; a worker let go instead could still be running while the process
// tears down what it uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

inline void StopWorker(std::thread& worker, std::atomic<uint8_t>* cancel) {
    if (!worker.joinable()) return;
    if (cancel != nullptr) cancel->store(1);
    worker.join();
}
