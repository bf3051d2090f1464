// computeRows: the row engine over blocks of rows, the surface temperature
// searches in lanes (lanes.h), everything before and after them as
// calculate does it, and computeRow for any row that does not go cleanly.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "checked.h"
#include "lanes.h"
#include "row.h"
#include "search.h"

namespace calculator {

namespace {

namespace lanes = physics::lanes;
using lanes::LaneEnd;
using lanes::LaneJob;

bool finite(double x) { return x - x == 0.0; }

using Search = void (*)(const LaneJob*, LaneEnd*, std::size_t);

bool processorHas(LaneWidth width) {
    switch (width) {
    case LaneWidth::One: return true;
#if defined(__x86_64__) || defined(__aarch64__) || defined(__wasm_simd128__)
    case LaneWidth::Two: return true;
#endif
#if defined(__x86_64__)
    case LaneWidth::Four: return __builtin_cpu_init(), __builtin_cpu_supports("avx2");
    case LaneWidth::Eight: return __builtin_cpu_init(), __builtin_cpu_supports("avx512f");
#endif
    default: return false;
    }
}

Search searchFor(LaneWidth width) {
    switch (width) {
#if defined(__x86_64__) || defined(__aarch64__) || defined(__wasm_simd128__)
    case LaneWidth::Two: return lanes::search2;
#endif
#if defined(__x86_64__)
    case LaneWidth::Four: return lanes::search4;
    case LaneWidth::Eight: return lanes::search8;
#endif
    default: return nullptr;
    }
}

// The width Auto takes without TERRAVEL_LANES: AVX2's four where the
// processor has it. Eight lanes with AVX-512 run no faster than four on the
// development machine (280 against 290 ns a point, bench/python/row_engine),
// and AVX-512 lowers the clock of some processors: they are there when asked.
LaneWidth preferred() {
    for (const LaneWidth w : {LaneWidth::Four, LaneWidth::Two})
        if (processorHas(w))
            return w;
    return LaneWidth::One;
}

// TERRAVEL_LANES or the preferred width, read once.
LaneWidth automatic() {
    static const LaneWidth width = [] {
        const char* text = std::getenv("TERRAVEL_LANES");
        if (text) {
            for (const LaneWidth w : {LaneWidth::One, LaneWidth::Two, LaneWidth::Four,
                                      LaneWidth::Eight})
                if (std::strtol(text, nullptr, 10) == static_cast<int>(w))
                    return w;
        }
        return preferred();
    }();
    return width;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows are prepared, searched and finished in chunks that stay in cache.
constexpr std::size_t kChunk = 256;

}  // namespace

bool hasLaneWidth(LaneWidth width) { return width != LaneWidth::Auto && processorHas(width); }

LaneWidth laneWidth(LaneWidth width) {
    if (width == LaneWidth::Auto)
        width = automatic();
    for (const LaneWidth w : {LaneWidth::Eight, LaneWidth::Four, LaneWidth::Two})
        if (static_cast<int>(w) <= static_cast<int>(width) && processorHas(w))
            return w;
    return LaneWidth::One;
}

void computeRows(const RowInputs* in, RowResults* out, RowOutcome* outcome, std::size_t n,
                 LaneWidth width) noexcept {
    const Search search = searchFor(laneWidth(width));
    if (!search) {
        for (std::size_t i = 0; i < n; ++i)
            outcome[i] = computeRow(in[i], out[i]);
        return;
    }
    WorkValues values[kChunk];
    LaneJob jobs[kChunk];
    LaneEnd ends[kChunk];
    std::size_t row[kChunk];  // the row of each job
    for (std::size_t start = 0; start < n; start += kChunk) {
        const std::size_t count = std::min(kChunk, n - start);
        std::size_t searched = 0;
        for (std::size_t i = start; i < start + count; ++i) {
            // The input checks and everything before the search; a row that
            // is refused, faults or meets a value that is not finite goes to
            // computeRow, which reports it as it always does.
            WorkValues& v = values[searched];
            bool accepted = true;
            for (std::size_t k = 0; k < kInputs.size() && accepted; ++k) {
                accepted = accepts(kInputs[k].check, in[i][k]);
                v.*kInputs[k].work = in[i][k];
            }
            bool clean = accepted;
            if (accepted) {
                try {
                    const double Q = prepareSearch(v);
                    const physics::search::SearchStart s =
                        physics::search::searchStart(v.u, v.Ta, v.qa, v.pa, v.ch, v.beta);
                    jobs[searched] = {Q, v.Ta, v.qa, v.pa, s.hFactor, s.eFactor, s.Ts};
                    for (const double x : {Q, v.Ta, v.qa, v.pa, s.hFactor, s.eFactor, s.Ts})
                        clean = clean && finite(x);
                } catch (const physics::FloatingPointError& error) {
                    // calculate raises the same fault at the same operation
                    // (prepareSearch is its first step, searchStart the start
                    // of getTs): no need to compute the row a second time.
                    outcome[i] = {statusOf(error.fault())};
                    out[i].fill(kNaN);
                    continue;
                } catch (const physics::Error&) {
                    clean = false;
                }
            }
            if (clean) {
                row[searched++] = i;
            } else {
                outcome[i] = computeRow(in[i], out[i]);
            }
        }
        search(jobs, ends, searched);
        for (std::size_t j = 0; j < searched; ++j) {
            const std::size_t i = row[j];
            WorkValues& v = values[j];
            bool clean = ends[j].clean;
            if (clean) {
                try {
                    v.Lu = ends[j].Lu;
                    v.H = ends[j].H;
                    v.lE = ends[j].lE;
                    v.Ts = physics::checked::blackBodyTemperature(v.Lu).v;
                    finishSearch(v);
                } catch (const physics::Error&) {
                    clean = false;
                }
            }
            if (!clean) {
                outcome[i] = computeRow(in[i], out[i]);
                continue;
            }
            if (v.lE == 0.0)
                v.bowen = kNaN;
            for (std::size_t k = 0; k < kResultValues.size(); ++k)
                out[i][k] = v.*kResultValues[k];
            outcome[i] = {};
        }
    }
}

}  // namespace calculator
