// Terravel's number texts against the standard library's <charconv>, which
// they replace so that the WebAssembly build writes the same bytes: the cost
// of that choice in the native build, per number.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "number_text.h"

namespace {

// Results as a table has them: magnitudes from 1e-4 to 1e4, full precision.
std::vector<double> sampleValues() {
    // The fixed seed gives every run, and each of the six benchmarks, the same 4096 values, so the
    // ours and standard library timings compare like with like.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> exponent(-4.0, 4.0);
    std::vector<double> values(4096);
    for (double& value : values)
        value = std::pow(10.0, exponent(random)) * (random() % 2 ? 1.0 : -1.0);
    return values;
}

std::vector<std::string> sampleTexts() {
    std::vector<std::string> texts;
    for (const double value : sampleValues()) {
        std::string text;
        calculator::appendShortest(text, value);
        // Only the first seven characters are kept, so the read benchmarks parse short texts
        // rather than full-precision ones.
        texts.push_back(text.substr(0, 7));  // as typed into a table: a few digits
    }
    return texts;
}

void ShortestOurs(benchmark::State& state) {
    const std::vector<double> values = sampleValues();
    std::string out;
    // The index wraps modulo the sample size, so the timing loop cycles through all 4096 values
    // however many iterations the library runs.
    std::size_t i = 0;
    for (auto _ : state) {
        // Clearing keeps the string's capacity, so after the first iteration each append measures
        // text writing alone, without allocation.
        out.clear();
        calculator::appendShortest(out, values[i++ % values.size()]);
        benchmark::DoNotOptimize(out.data());
    }
}

void ShortestToChars(benchmark::State& state) {
    const std::vector<double> values = sampleValues();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        // 32 bytes hold the longest shortest text of a double, which is 24 characters.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i++ % values.size()]);
        out.append(buffer, result.ptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void FixedOurs(benchmark::State& state) {
    const std::vector<double> values = sampleValues();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        calculator::appendFixed(out, values[i++ % values.size()], 2);
        benchmark::DoNotOptimize(out.data());
    }
}

void FixedToChars(benchmark::State& state) {
    const std::vector<double> values = sampleValues();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        // With two decimals and magnitudes below 1e4, the fixed text needs about ten characters,
        // well within 64.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i++ % values.size()],
                                          std::chars_format::fixed, 2);
        out.append(buffer, result.ptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void ReadOurs(benchmark::State& state) {
    const std::vector<std::string> texts = sampleTexts();
    std::size_t i = 0;
    double value = 0.0;
    for (auto _ : state) {
        // The parse result is discarded. Only the value is kept alive, matching what from_chars
        // does below.
        calculator::readDecimal(texts[i++ % texts.size()], value);
        benchmark::DoNotOptimize(value);
    }
}

void ReadFromChars(benchmark::State& state) {
    const std::vector<std::string> texts = sampleTexts();
    std::size_t i = 0;
    double value = 0.0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % texts.size()];
        std::from_chars(text.data(), text.data() + text.size(), value);
        benchmark::DoNotOptimize(value);
    }
}

BENCHMARK(ShortestOurs);
BENCHMARK(ShortestToChars);
BENCHMARK(FixedOurs);
BENCHMARK(FixedToChars);
BENCHMARK(ReadOurs);
BENCHMARK(ReadFromChars);

}  // namespace
