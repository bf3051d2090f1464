// The row engine alone, for the Python package's overhead figure and the
// lanes' speed: computes the rows of a file of doubles (ten inputs a row, in
// the order of calculator::kInputNames, native byte order) on one thread,
// with computeRow row by row and with computeRows at each lane width this
// processor has, and prints the best time of a few passes of each. Every
// width must give the bits of computeRow; a difference is reported and
// makes the exit status 1.
//
//   row_engine POINTS_FILE [passes, default 3] [widths, default "1,2,4,8"] [nocheck]
//
// nocheck leaves out computeRow and the comparison, for profiling one width.
//
// Times are the best processor time of this thread (see now() below).
// Prints "engine, WIDTH: N points, best of P passes: S s, X ns/point, ...".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "row.h"

namespace {

struct Run {
    std::vector<calculator::RowResults> results;
    std::vector<calculator::RowOutcome> outcomes;
};

// The processor time of this thread, in seconds: on a machine shared with
// other work it counts only the time the thread ran (TERRAVEL_BENCH_CLOCK=wall,
// or a system without that clock, takes the wall clock instead).
double now() {
    static const bool wall = [] {
        const char* clock = std::getenv("TERRAVEL_BENCH_CLOCK");
        return clock && std::strcmp(clock, "wall") == 0;
    }();
    timespec t{};
    if (wall || clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0 || (t.tv_sec == 0 && t.tv_nsec == 0))
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class Compute>
double best(int passes, Compute compute) {
    double best = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < passes; ++pass) {
        const double start = now();
        compute();
        best = std::min(best, now() - start);
    }
    return best;
}

bool same(const Run& a, const Run& b) {
    for (std::size_t i = 0; i < a.results.size(); ++i)
        if (a.outcomes[i].status != b.outcomes[i].status ||
            a.outcomes[i].input != b.outcomes[i].input ||
            std::memcmp(a.results[i].data(), b.results[i].data(), sizeof a.results[i]) != 0)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: row_engine POINTS_FILE [passes] [widths]\n");
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string widths = argc > 3 ? argv[3] : "1,2,4,8";
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<calculator::RowInputs> rows;
    calculator::RowInputs row;
    while (file.read(reinterpret_cast<char*>(row.data()), sizeof row))
        rows.push_back(row);
    if (rows.empty()) {
        std::fprintf(stderr, "row_engine: no rows in %s\n", argv[1]);
        return 1;
    }
    const std::size_t n = rows.size();
    const bool check = !(argc > 4 && std::strcmp(argv[4], "nocheck") == 0);

    Run scalar{std::vector<calculator::RowResults>(n), std::vector<calculator::RowOutcome>(n)};
    const double rowByRow = best(check ? passes : 0, [&] {
        for (std::size_t i = 0; i < n; ++i)
            scalar.outcomes[i] = calculator::computeRow(rows[i], scalar.results[i]);
    });
    double sumTs = 0.0;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (scalar.outcomes[i].balanced())
            sumTs += scalar.results[i][3];
        else
            ++failed;
    }
    std::printf("engine, computeRow row by row: %zu points (%zu without balance), best of %d "
                "passes: %.3f s, %.1f ns/point, sum of the balanced Ts: %.17g\n",
                n, failed, passes, rowByRow, rowByRow * 1e9 / static_cast<double>(n), sumTs);

    int status = 0;
    for (const int w : {1, 2, 4, 8}) {
        if (widths.find(std::to_string(w)) == std::string::npos)
            continue;
        const auto width = static_cast<calculator::LaneWidth>(w);
        if (!calculator::hasLaneWidth(width)) {
            std::printf("engine, computeRows, %d lanes: not on this processor\n", w);
            continue;
        }
        Run lanes{std::vector<calculator::RowResults>(n), std::vector<calculator::RowOutcome>(n)};
        const double took = best(passes, [&] {
            calculator::computeRows(rows.data(), lanes.results.data(), lanes.outcomes.data(), n,
                                    width);
        });
        const bool identical = !check || same(scalar, lanes);
        if (!identical)
            status = 1;
        std::printf("engine, computeRows, %d lane%s: %.3f s, %.1f ns/point, %.0f points/s, "
                    "%.2fx computeRow; bits %s\n",
                    w, w == 1 ? "" : "s", took, took * 1e9 / static_cast<double>(n),
                    static_cast<double>(n) / took, rowByRow / took,
                    !check ? "not checked" : identical ? "identical" : "DIFFER");
    }
    if (check || widths.find(std::to_string(static_cast<int>(calculator::laneWidth()))) !=
                     std::string::npos) {
        Run lanes{std::vector<calculator::RowResults>(n), std::vector<calculator::RowOutcome>(n)};
        const double took = best(passes, [&] {
            calculator::computeRows(rows.data(), lanes.results.data(), lanes.outcomes.data(), n);
        });
        std::printf("engine, default width (%d lanes): %.3f s, %.1f ns/point\n",
                    static_cast<int>(calculator::laneWidth()), took,
                    took * 1e9 / static_cast<double>(n));
    }
    return status;
}
