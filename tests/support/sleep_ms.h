// A plain sleep for tests that pace traffic or let time pass on the real
// clock; the product never sleeps, it waits for work.
#pragma once

#include <chrono>
#include <thread>

namespace lagwell {

inline void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace lagwell
