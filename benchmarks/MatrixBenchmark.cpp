// The order-N matrix inverse (closed form for order 3, LU factoring above it)
// in single and double precision. Each iteration inverts a fresh copy of one
// well-conditioned matrix; MatrixCopy measures the copy alone.
#include "QLXShared/Source/Colour/Math/Matrices/Matrix.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

template <typename T> Matrix<T> wellConditioned(std::int64_t n)
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Matrix<T> m(n, n);
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t c = 0; c < n; ++c)
            m(r, c) = T(entry(random) + (r == c ? double(n) : 0.0));
    return m;
}

template <typename T> void MatrixInverse(benchmark::State &state)
{
    const Matrix<T> source = wellConditioned<T>(state.range(0));
    for (auto _ : state) {
        Matrix<T> m = source;
        m.inv();
        benchmark::DoNotOptimize(m.getMatrix());
    }
    state.SetComplexityN(state.range(0));
}

template <typename T> void MatrixCopy(benchmark::State &state)
{
    const Matrix<T> source = wellConditioned<T>(state.range(0));
    for (auto _ : state) {
        Matrix<T> m = source;
        benchmark::DoNotOptimize(m.getMatrix());
    }
}

} // namespace

BENCHMARK_TEMPLATE(MatrixInverse, float)->Arg(3)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_TEMPLATE(MatrixInverse, double)->Arg(3)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_TEMPLATE(MatrixCopy, double)->Arg(3)->Arg(16)->Arg(64)->Arg(256);
