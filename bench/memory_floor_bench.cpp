// What the machine itself allows for the sums of a change round, measured on
// plain arrays with none of the model's code: the update of every cell
// within 17 rings of a changed cell, four 32-bit lanes a cell, in a world
// of side x side cells laid out column by column as the model lays them out.
// At 50 x 50 the sums lie in a core's own caches; at 1000 x 1000 they take
// 16 MB, so each update's lines come from the shared cache or from memory.
// The ratio of the two is the floor of the change round's cost per agent
// from one size to the other, for updates made where the changes happen.
// The tables lie on huge pages, as the model's do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "model/large_array.h"
#include "model/prefetch.h"

// The update as the widest common vectors take it, where the target has them.
#if defined(__x86_64__)
#define FLOOR_VECTORS [[gnu::target("avx2")]]
#else
#define FLOOR_VECTORS
#endif

namespace {

constexpr int Rings = 17;
constexpr int Lanes = 4;
constexpr int Updates = 1 << 16;  // centres drawn once, visited in turn

struct Centre {
    int X, Y;
};

class DiamondSums {
public:
    explicit DiamondSums(int side)
        : side_(side),
          columnTerms_(size_t(side + 2 * Rings + 1) * Lanes),
          sums_(size_t(side) * columnTerms_) {
        for (int i = 0; i <= 2 * Rings; ++i)
            for (int lane = 0; lane < Lanes; ++lane) strip_[size_t(i) * Lanes + lane] = (i + 1) * (lane + 3);
    }

    int Side() const { return side_; }

    // Every cell within Rings rings of (x, y) gains a term of its ring; each
    // column's run lies in one piece, the padding holding the rows past the
    // edge, and has a length known at compile time, as vectors take it best.
    FLOOR_VECTORS void Update(Centre c) {
        UpdateColumnPairs(c, std::make_integer_sequence<int, Rings + 1>{});
    }

    // Asks for every line that Update(c) reads and writes.
    void Prefetch(Centre c) const {
        for (int dx = -Rings; dx <= Rings; ++dx) {
            const int reach = Rings - std::abs(dx);
            const int32_t* run = Column(c.X + dx) + size_t(c.Y + Rings - reach) * Lanes;
            for (int k = 0; k < (2 * reach + 1) * Lanes; k += 16) groupsim::PrefetchToWrite(run + k);
            groupsim::PrefetchToWrite(run + (2 * size_t(reach) + 1) * Lanes - 1);
        }
    }

    int32_t Checksum() const { return sums_[sums_.size() / 2]; }
    const int32_t* CellSums(int x, int y) const { return Column(x) + size_t(y + Rings) * Lanes; }

private:
    // Inlined into Update, and so compiled for its vectors, as a lambda would not be.
    template <int... D>
    [[gnu::always_inline]] void UpdateColumnPairs(Centre c, std::integer_sequence<int, D...>) {
        (UpdateColumns<D>(c), ...);
    }

    // The columns at x - D and x + D, 2 (Rings - D) + 1 cells each.
    template <int D>
    [[gnu::always_inline]] void UpdateColumns(Centre c) {
        constexpr int Cells = 2 * (Rings - D) + 1;
        const size_t top = size_t(c.Y + D) * Lanes;
        int32_t* left = Column(c.X - D) + top;
        int32_t* right = Column(c.X + D) + top;
        const int32_t* terms = &strip_[size_t(D) * Lanes];
        for (int k = 0; k < Cells * Lanes; ++k) left[k] += terms[k];
        if constexpr (D != 0)
            for (int k = 0; k < Cells * Lanes; ++k) right[k] += terms[k];
    }

    // Column x, which may lie up to one side beyond either edge.
    size_t ColumnStart(int x) const {
        return size_t(x < 0 ? x + side_ : x >= side_ ? x - side_ : x) * columnTerms_;
    }
    int32_t* Column(int x) { return &sums_[ColumnStart(x)]; }
    const int32_t* Column(int x) const { return &sums_[ColumnStart(x)]; }

    int side_;
    size_t columnTerms_;
    groupsim::LargeArray<int32_t> sums_;
    std::array<int32_t, size_t(2 * Rings + 2) * Lanes> strip_{};
};

std::vector<Centre> RandomCentres(int side) {
    std::mt19937 engine(7);
    std::vector<Centre> centres(Updates);
    for (Centre& c : centres) c = {int(engine() % unsigned(side)), int(engine() % unsigned(side))};
    return centres;
}

// The same centres as a deferred drain takes them: band of `band` rows by
// band, column by column within a band.
std::vector<Centre> DrainOrder(std::vector<Centre> centres, int band) {
    std::stable_sort(centres.begin(), centres.end(), [&](Centre a, Centre b) {
        return a.Y / band != b.Y / band ? a.Y / band < b.Y / band : a.X < b.X;
    });
    return centres;
}

// Updates at random places, each asked for `ahead` updates before it is made
// (0: not asked for).
void DiamondUpdateFloor(benchmark::State& state) {
    DiamondSums sums(int(state.range(0)));
    const auto centres = RandomCentres(sums.Side());
    const int ahead = int(state.range(1));
    size_t next = 0;
    for (auto _ : state) {
        if (ahead > 0) sums.Prefetch(centres[(next + size_t(ahead)) % Updates]);
        sums.Update(centres[next++ % Updates]);
    }
    benchmark::DoNotOptimize(sums.Checksum());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A drain of one change in state.range(1) cells (64: 15 625 changes at
// 1000 x 1000) in bands of state.range(2) rows.
void DrainFloor(benchmark::State& state) {
    DiamondSums sums(int(state.range(0)));
    const int side = sums.Side();
    const size_t count = std::min<size_t>(Updates, size_t(side) * size_t(side) / size_t(state.range(1)));
    auto centres = RandomCentres(side);
    centres.resize(count);
    centres = DrainOrder(centres, int(state.range(2)));
    constexpr size_t Ahead = 4;
    for (auto _ : state) {
        for (size_t k = 0; k < count; ++k) {
            if (k + Ahead < count) sums.Prefetch(centres[k + Ahead]);
            sums.Update(centres[k]);
        }
    }
    benchmark::DoNotOptimize(sums.Checksum());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// The read a group choice makes: one cell's 16 bytes at a random place,
// asked for `ahead` reads before (0: not asked for).
void SumsReadFloor(benchmark::State& state) {
    const int side = int(state.range(0));
    groupsim::LargeArray<int32_t> cells(size_t(side) * size_t(side) * Lanes, 1);
    std::mt19937 engine(11);
    std::vector<uint32_t> order(Updates);
    for (uint32_t& o : order) o = engine() % uint32_t(side * side);
    const size_t ahead = size_t(state.range(1));
    size_t next = 0;
    int32_t total = 0;
    for (auto _ : state) {
        if (ahead > 0) groupsim::PrefetchToRead(&cells[size_t(order[(next + ahead) % Updates]) * Lanes]);
        const int32_t* cell = &cells[size_t(order[next++ % Updates]) * Lanes];
        total += cell[0] + cell[1] + cell[2] + cell[3];
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A change round's memory traffic: every agent reads its 12-byte record and
// its cell's 16 bytes of sums at random places, all asked for 8 agents
// ahead with the cell's 8 bytes in the world, and 0.42 of them (the first
// round's share) update a diamond and write their new group to the cell and
// to the record.
void RoundFloor(benchmark::State& state) {
    DiamondSums sums(int(state.range(0)));
    const int side = sums.Side();
    const size_t cells = size_t(side) * size_t(side);
    struct Record {
        int32_t X, Y, Group;
    };
    groupsim::LargeArray<Record> agents(cells);
    std::mt19937 engine(5);
    for (Record& a : agents) a = {int(engine() % unsigned(side)), int(engine() % unsigned(side)), 1};
    std::vector<uint32_t> order(cells);
    for (uint32_t& o : order) o = engine() % uint32_t(cells);
    struct Cell {
        int32_t Agent, Group;
    };
    groupsim::LargeArray<Cell> world(cells);
    constexpr size_t Ahead = 8;
    const bool readsOnly = state.range(1) == 0;
    int32_t total = 0;
    for (auto _ : state) {
        for (size_t p = 0; p < cells; ++p) {
            if (p + 2 * Ahead < cells) groupsim::PrefetchToRead(&agents[order[p + 2 * Ahead]]);
            if (p + Ahead < cells) {
                const Record& ahead = agents[order[p + Ahead]];
                groupsim::PrefetchToRead(sums.CellSums(ahead.X, ahead.Y));
                groupsim::PrefetchToRead(&world[size_t(ahead.X) * size_t(side) + size_t(ahead.Y)]);
            }
            Record& a = agents[order[p]];
            const int32_t* cell = sums.CellSums(a.X, a.Y);
            const int32_t score = cell[0] + cell[1] - cell[2] - cell[3];
            total += score;
            if (!readsOnly && (order[p] % 100) < 42) {
                a.Group = score & 3;
                world[size_t(a.X) * size_t(side) + size_t(a.Y)].Group = a.Group;
                sums.Update({a.X, a.Y});
            }
        }
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(sums.Checksum());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cells));
}

BENCHMARK(RoundFloor)->ArgsProduct({{50, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(DiamondUpdateFloor)->ArgsProduct({{50, 1000}, {0, 1, 4}});
BENCHMARK(DrainFloor)->ArgsProduct({{1000}, {64}, {32, 256}});
BENCHMARK(SumsReadFloor)->ArgsProduct({{50, 1000}, {0, 8}});

}  // namespace

BENCHMARK_MAIN();
