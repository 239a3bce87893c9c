// The middle of a benchmark's rounds: the figure a round of a loaded machine moves least.
#pragma once

#include <algorithm>
#include <vector>

namespace fyqbench {

// The middle value (the upper of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace fyqbench
