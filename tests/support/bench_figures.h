// What the benchmarks share: the median they quote, and the time of each accepted data reply of
// a read transfer (the intervals between them are what preemption inflates least).
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/read_transfer.h"

namespace tessaly::testing {

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct DataReplyStamps : TransferObserver {
    std::vector<std::chrono::steady_clock::time_point> at;
    void DataAccepted(uint32_t, int32_t) override { at.push_back(std::chrono::steady_clock::now()); }
};

}  // namespace tessaly::testing
