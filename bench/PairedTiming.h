#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillary::bench {

// This machine's speed drifts from second to second, so a measured operation is paired with
// its reference run right after it, every iteration, and the ratio is taken over the pairs.
// Only the measured operation counts toward the benchmark's own time.
class PairedTiming final {
public:
    template <typename Measured, typename Reference>
    void run(benchmark::State& state, const std::string& label, Measured measured,
             Reference reference) {
        run(state, label, measured, reference, [] {});
    }

    // The same, with `between` run untimed after each pair (to undo what the measured
    // operation did, say).
    template <typename Measured, typename Reference, typename Between>
    void run(benchmark::State& state, const std::string& label, Measured measured,
             Reference reference, Between between) {
        run(state, label, measured, reference, between, [] {});
    }

    // The same, with `settle` run untimed before each of the two operations: to start both
    // from the same state of the caches, say.
    template <typename Measured, typename Reference, typename Between, typename Settle>
    void run(benchmark::State& state, const std::string& label, Measured measured,
             Reference reference, Between between, Settle settle) {
        Totals& totals = m_totals[label];
        for (auto _ : state) {
            state.PauseTiming();
            settle();
            state.ResumeTiming();
            totals.measured += seconds(measured);
            state.PauseTiming();
            settle();
            totals.reference += seconds(reference);
            between();
            state.ResumeTiming();
        }
    }

    // Pushes out of the processor's caches whatever an operation left there, by reading through
    // a buffer larger than any of them.
    static void evictCaches() {
        static std::vector<std::uint64_t> buffer(std::size_t{128} << 17, 1); // 128 MiB
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < buffer.size(); i += 8) { // a 64-byte line each step
            sum += buffer[i];
            buffer[i] = sum;
        }
        benchmark::DoNotOptimize(sum);
    }

    // Prints "label = ratio" for every pair, after the benchmarks' own table.
    void report() const {
        std::printf("\n");
        for (const auto& [label, totals] : m_totals) {
            if (totals.reference > 0) {
                std::printf("%s = %.4f\n", label.c_str(), totals.measured / totals.reference);
            }
        }
    }

private:
    struct Totals {
        double measured = 0;
        double reference = 0;
    };
    template <typename Operation> static double seconds(Operation& operation) {
        const auto start = std::chrono::steady_clock::now();
        operation();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::map<std::string, Totals> m_totals;
};

} // namespace quillary::bench
