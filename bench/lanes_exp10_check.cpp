// The long check of the row engine's lane 10^x: on many millions of
// arguments, at every lane width this processor has, the lanes must give
// the bits of the formula module's scalar 10^x (correctly rounded). Prints,
// for each width, how many arguments were checked, how many the fast path
// could not decide (handed to the scalar function) and how many differed;
// exit status 1 if any differed.
//
//   lanes_exp10_check [millions of arguments per range, default 20] [seed]
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checked.h"
#include "crmath.h"
#include "lanes.h"
#include "row.h"

namespace {

double tenTo(double x) { return physics::cr::exp10(x); }

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

double uniform(std::uint64_t& state, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(splitmix(state) >> 11) * 0x1p-53;
}

using Exp10 = std::size_t (*)(const double*, double*, std::size_t, physics::lanes::TenTo);

}  // namespace

int main(int argc, char** argv) {
    const long millions = argc > 1 ? std::atol(argv[1]) : 20;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 2026;
    // The search's exponents (7.5 T / (237.3 + T) for T of weather), the
    // module's range, and the whole range of the fast path with its edges.
    struct Range {
        const char* name;
        double lo, hi;
    };
    const Range ranges[] = {
        {"[-2, 2]", -2.0, 2.0}, {"[-10, 10]", -10.0, 10.0}, {"[-310, 310]", -310.0, 310.0}};
    struct Width {
        int lanes;
        calculator::LaneWidth width;
        Exp10 exp10;
    };
    const Width widths[] = {{2, calculator::LaneWidth::Two, physics::lanes::exp10_2},
                            {4, calculator::LaneWidth::Four, physics::lanes::exp10_4},
                            {8, calculator::LaneWidth::Eight, physics::lanes::exp10_8}};
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<double> x(kBlock), y(kBlock), reference(kBlock);
    int status = 0;
    for (const Range& range : ranges) {
        std::uint64_t state = seed;
        std::uint64_t checked = 0, undecided[3] = {}, differed[3] = {};
        for (long block = 0; block < millions * 1000000 / static_cast<long>(kBlock); ++block) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                x[i] = uniform(state, range.lo, range.hi);
                reference[i] = tenTo(x[i]);
            }
            checked += kBlock;
            for (int w = 0; w < 3; ++w) {
                if (!calculator::hasLaneWidth(widths[w].width))
                    continue;
                undecided[w] += widths[w].exp10(x.data(), y.data(), kBlock, tenTo);
                for (std::size_t i = 0; i < kBlock; ++i)
                    if (std::memcmp(&y[i], &reference[i], sizeof(double)) != 0) {
                        if (differed[w]++ < 5)
                            std::printf("  %d lanes: 10^%a = %a, scalar %a\n", widths[w].lanes,
                                        x[i], y[i], reference[i]);
                    }
            }
        }
        for (int w = 0; w < 3; ++w) {
            if (!calculator::hasLaneWidth(widths[w].width)) {
                std::printf("x in %s, %d lanes: not on this processor\n", range.name,
                            widths[w].lanes);
                continue;
            }
            std::printf("x in %s, %d lanes: %" PRIu64 " checked, %" PRIu64
                        " undecided (%.3f %%) went to the scalar function, %" PRIu64
                        " differed\n",
                        range.name, widths[w].lanes, checked, undecided[w],
                        100.0 * static_cast<double>(undecided[w]) / static_cast<double>(checked),
                        differed[w]);
            if (differed[w])
                status = 1;
        }
    }
    return status;
}
