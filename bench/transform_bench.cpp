// Formats a million amounts with the registration amount picture, as a long
// report or a browse total does: every cell through TRANSFORM.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/runtime/picture.h"

using namespace corvenzia;

namespace {

constexpr int kAmounts = 1'000'000;

// Amounts from -9.999.999,99 to 99.999.999,99 in cents, with some zeros (which
// the picture leaves blank), the same every run.
const std::vector<Value>& amounts() {
    static const std::vector<Value> values = [] {
        std::vector<Value> v;
        v.reserve(kAmounts);
        uint64_t x = 88172645463325252ull;
        for (int i = 0; i < kAmounts; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            long long cents = static_cast<long long>(x % 11'000'000'000ull) - 1'000'000'000ll;
            if (i % 17 == 0) cents = 0;
            v.emplace_back(Decimal::fromScaled(cents, 2));
        }
        return v;
    }();
    return values;
}

void BM_TransformMillionAmounts(benchmark::State& state) {
    const auto& values = amounts();
    size_t chars = 0;
    for (auto _ : state) {
        for (const Value& v : values) {
            std::string s = TRANSFORM(v, "@ZE 999,999,999.99");
            chars += s.size();
            benchmark::DoNotOptimize(s.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_TransformMillionAmounts)->Unit(benchmark::kMillisecond);

void BM_PictureObjectMillionAmounts(benchmark::State& state) {
    const auto& values = amounts();
    const Picture picture("@ZE 999,999,999.99");
    for (auto _ : state) {
        for (const Value& v : values) {
            std::string s = picture.format(v);
            benchmark::DoNotOptimize(s.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_PictureObjectMillionAmounts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
