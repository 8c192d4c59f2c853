#pragma once

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace speech {

// The fewest words (or phones) to insert, delete or replace to turn one list
// into the other.
inline std::size_t editDistance(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
    std::vector<std::size_t> previous(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace speech
