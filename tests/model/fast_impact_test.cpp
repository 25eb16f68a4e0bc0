// The fast impact field against the reference evaluation: single scores bit
// for bit, the certified filter's bounds, group and destination choices with
// their random draws, and whole runs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/fast_impact_field.h"
#include "model/group_change.h"
#include "model/impact_field.h"
#include "model/relocation.h"
#include "model/run_driver.h"
#include "model/scenario.h"
#include "tests/model/recording_display.h"

namespace groupsim {
namespace {

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

WorldParams Selected(int condition, int impactDist, int distancePar) {
    WorldParams params;
    params.Condition = condition;
    params.ImpactDist = impactDist;
    params.DistancePar = distancePar;
    return params;
}

World RandomWorld(const WorldParams& params, uint32_t seed) {
    World world;
    RandomGenerator random(seed);
    SetUpWorld(world, params, random);
    return world;
}

// Empties about one cell in `oneIn`, at random.
void EmptySomeCells(World& world, uint32_t seed, uint32_t oneIn) {
    RandomGenerator random(seed);
    random.Reseed();
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y)
            if (random.Random(oneIn) == 0) world.Grid[x][y] = {};
}

// Bands of one group a few cells wide, alternating with bands of another: every
// cell of a band sees the same neighbourhood as its mirror image, so many
// scores tie exactly.
World BandedWorld(const WorldParams& params, int bandWidth) {
    World world = RandomWorld(params, 7);
    for (int a = 1; a <= AgentCount; ++a) {
        TAgent& agent = world.Agents[a];
        agent.Group = 1 + ((agent.X - 1) / bandWidth) % world.GroupCount;
        world.Grid[agent.X][agent.Y].Group = agent.Group;
    }
    return world;
}

// The four corners, then cells at random.
std::vector<CellPos> SampleCells(uint32_t seed, int count, int width = WorldSize, int height = WorldSize) {
    std::vector<CellPos> cells = {{1, 1}, {width, height}, {1, height}, {width, 1}};
    RandomGenerator random(seed);
    random.Reseed();
    while (int(cells.size()) < count)
        cells.push_back({1 + int(random.Random(width)), 1 + int(random.Random(height))});
    return cells;
}

// Counts the scores in which the fast field differs from the reference, and
// checks every fixed-point score against its certified bound.
int ScoreMismatches(const World& world, const WorldParams& params, uint32_t seed) {
    FastImpactField field;
    field.Attach(world, params);
    int mismatches = 0;
    const std::vector<CellPos> cells = SampleCells(seed, 6);
    for (size_t n = 0; n < cells.size(); ++n) {
        const CellPos c = cells[n];
        const CellPos near = {Wrap(c.X + 3, WorldSize), Wrap(c.Y - 5, WorldSize)},
                      neighbour = {Wrap(c.X - 1, WorldSize), c.Y};
        const CellPos far = {Wrap(c.X + 25, WorldSize), Wrap(c.Y + 25, WorldSize)};
        for (int g = 1; g <= world.GroupCount; ++g) {
            const double reference = GroupImpact(world, params, c.X, c.Y, g);
            if (!SameBits(field.GroupImpact(c.X, c.Y, g), reference)) ++mismatches;
            const int p = world.Grid[c.X][c.Y].Group;
            const long double off = std::ldexp((long double)reference, field.Tables().FixedPointBits()) -
                                    field.FixedGroupImpact(c.X, c.Y, g);
            EXPECT_LE(std::fabs(off), (long double)field.Tables().FixedBound(g, p)) << "group " << g;
        }
        const int g = 1 + int(n % world.GroupCount);
        for (CellPos focal : {c, near, neighbour, far})
            if (!SameBits(field.CellImpact(c.X, c.Y, g, focal.X, focal.Y),
                          CellImpact(world, params, c.X, c.Y, g, focal.X, focal.Y)))
                ++mismatches;
    }
    return mismatches;
}

// One side of a comparison: a world, a run and a generator of its own.
struct Side {
    explicit Side(const World& start) : world(start), random(99) { random.Reseed(); }
    World world;
    RunState run;
    RandomGenerator random;
};

// Counts the cells and groups whose fixed-point sums differ from those of a
// field attached afresh: a field that missed part of a write.
int StaleSums(const FastImpactField& field, const World& world, const WorldParams& params) {
    FastImpactField fresh;
    fresh.Attach(world, params);
    int stale = 0;
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y)
            for (int g = 1; g <= world.GroupCount; ++g)
                stale += field.FixedGroupImpact(x, y, g) != fresh.FixedGroupImpact(x, y, g);
    return stale;
}

// Lets `agents` choose their group one after another, once by the reference
// and once by the fast field, and checks that both took the same decisions
// with the same draws. Returns the number of draws.
uint64_t ExpectSameGroupChoices(const World& start, const WorldParams& params,
                                const std::vector<int>& agents) {
    auto reference = std::make_unique<Side>(start), fast = std::make_unique<Side>(start);
    FastImpactField field;
    field.Attach(fast->world, params);
    for (int a : agents) {
        const TAgent& agent = start.Agents[a];
        ChooseGroup(reference->world, params, reference->random, reference->run, a, agent.X, agent.Y);
        ChooseGroup(fast->world, field, fast->random, fast->run, a, agent.X, agent.Y);
        EXPECT_EQ(fast->world.Agents[a].Group, reference->world.Agents[a].Group) << "agent " << a;
        EXPECT_EQ(fast->random.DrawCount(), reference->random.DrawCount()) << "agent " << a;
    }
    EXPECT_EQ(fast->run.ChangeCount, reference->run.ChangeCount);
    EXPECT_EQ(fast->random.Random(1u << 31), reference->random.Random(1u << 31));
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y)
            EXPECT_EQ(fast->world.Grid[x][y].Group, reference->world.Grid[x][y].Group);
    return reference->random.DrawCount() - 1;
}

std::vector<int> SampleAgents(uint32_t seed, int count) {
    RandomGenerator random(seed);
    random.Reseed();
    std::vector<int> agents;
    for (int n = 0; n < count; ++n) agents.push_back(1 + int(random.Random(AgentCount)));
    return agents;
}

// Every kernel and decay for the condition under test, each on one kind of
// world; the kinds take turns so that every condition meets all three. One
// world per selection keeps the sanitizer build's run short.
class EverySelection : public ::testing::TestWithParam<int> {
protected:
    template <class Check>
    void ForEveryKernelAndDecay(Check check) {
        for (int impactDist = 0; impactDist < 5; ++impactDist)
            for (int distancePar = 0; distancePar < 6; ++distancePar) {
                const uint32_t seed = uint32_t(100 * impactDist + distancePar);
                const WorldParams params = Selected(GetParam(), impactDist, distancePar);
                World world = RandomWorld(params, seed);
                switch ((impactDist + distancePar + GetParam()) % 3) {
                    case 1:
                        EmptySomeCells(world, seed, 8);
                        break;
                    case 2:
                        world = BandedWorld(params, 1 + int(seed % 4));
                        break;
                }
                SCOPED_TRACE("impact " + std::to_string(impactDist) + ", decay " +
                             std::to_string(distancePar));
                check(world, params, seed);
            }
    }
};

TEST_P(EverySelection, FastScoresAreTheReferenceBitForBit) {
    ForEveryKernelAndDecay([](const World& world, const WorldParams& params, uint32_t seed) {
        EXPECT_EQ(ScoreMismatches(world, params, seed), 0);
    });
}

TEST_P(EverySelection, FilteredChoicesTakeTheReferenceDecisionsAndDraws) {
    ForEveryKernelAndDecay([](const World& world, const WorldParams& params, uint32_t seed) {
        ExpectSameGroupChoices(world, params, SampleAgents(seed, 15));
    });
}

// The fixed-point scale keeps the worst diamond of every group, each cell
// holding the group of the largest term, within the 32-bit sums' limit, and
// uses at least half of it.
TEST_P(EverySelection, FixedPointScaleFitsTheLargestDiamond) {
    ForEveryKernelAndDecay([](const World& world, const WorldParams& params, uint32_t) {
        ImpactTables tables;
        tables.Build(world, params);
        double widest = 0;
        for (int g = 1; g <= world.GroupCount; ++g) {
            int64_t worst = 0;
            for (int i = 1; i <= MaxRing; ++i) {
                int64_t largest = 0;
                for (int h = 0; h <= world.GroupCount; ++h)
                    largest = std::max<int64_t>(largest, std::abs(tables.FixedTerms(i, h)[g - 1]));
                worst += 4 * int64_t(i) * largest;
            }
            EXPECT_LE(worst, int64_t(FixedSumLimit)) << "group " << g;
            widest = std::max(widest, double(worst));
        }
        EXPECT_GT(widest, FixedSumLimit / 2);
    });
}

INSTANTIATE_TEST_SUITE_P(Conditions, EverySelection, ::testing::Range(0, 7));

// Mid-run worlds: whole rounds of changes, where clusters have formed and the
// fixed-point sums have been updated many times over.
TEST(FastImpactField, MidRunWorldsScoreAndChooseAsTheReference) {
    for (int condition = 0; condition < 7; ++condition) {
        const WorldParams params = Selected(condition, condition % 5, 5 - condition % 6);
        SCOPED_TRACE("condition " + std::to_string(condition));
        World world = RandomWorld(params, condition);
        FastImpactField field;
        field.Attach(world, params);
        RandomGenerator random(5);
        random.Reseed();
        RunState run;
        for (int a = 1; a <= AgentCount; ++a)
            ChooseGroup(world, field, random, run, a, world.Agents[a].X, world.Agents[a].Y);
        EXPECT_EQ(StaleSums(field, world, params), 0) << "after " << run.ChangeCount << " changes";
        EXPECT_EQ(ScoreMismatches(world, params, condition), 0);
        ExpectSameGroupChoices(world, params, SampleAgents(condition, 30));
    }
}

// Worlds built to tie at the top on every cell, so that every choice draws.
TEST(FastImpactField, TiesAreDrawnAsTheReferenceDraws) {
    const WorldParams params = Selected(3, 1, 2);
    World world = RandomWorld(params, 3);
    for (int a = 1; a <= AgentCount; ++a) world.Agents[a].Group = 1;
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y) world.Grid[x][y].Group = 1;
    const std::vector<int> agents = SampleAgents(8, 30);
    // Groups 2 and 3 alike towards everyone, nearer than group 1 to anyone:
    // they share the top wherever the agents go.
    for (int h = 0; h <= world.GroupCount; ++h) {
        world.GroupDistance[1][h] = 3.0;
        world.GroupDistance[2][h] = world.GroupDistance[3][h] = 1.0;
    }
    EXPECT_EQ(ExpectSameGroupChoices(world, params, agents), agents.size());
    // Every group at the same distance from every group.
    for (int h = 0; h <= world.GroupCount; ++h) world.GroupDistance[1][h] = 1.0;
    EXPECT_EQ(ExpectSameGroupChoices(world, params, agents), agents.size());
}

TEST(FastImpactField, FilterDecidesMostChoicesOnARandomWorld) {
    const WorldParams params;
    const World world = RandomWorld(params, 1);
    FastImpactField field;
    field.Attach(world, params);
    int decided = 0;
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y) decided += std::has_single_bit(field.Contenders(x, y));
    EXPECT_GT(decided, AgentCount * 9 / 10);
}

// Ten groups at distances that grow along a line, so that every pair differs.
Scenario TenGroups() {
    Scenario scenario;
    scenario.Name = "ten";
    scenario.GroupCount = MaxGroups;
    scenario.Shares.fill(10);
    for (int g = 0; g < MaxGroups; ++g)
        for (int h = 0; h < MaxGroups; ++h) scenario.Distance[g][h] = 0.7 * std::abs(g - h);
    scenario.Empty = 2.5;
    return scenario;
}

Scenario TwoGroups() {
    Scenario scenario;
    scenario.Name = "two";
    scenario.GroupCount = 2;
    scenario.Shares = {60, 40};
    scenario.Distance[0][1] = scenario.Distance[1][0] = 1.5;
    return scenario;
}

// Counts the cells and groups whose fixed-point sums are not the sum of
// their terms added one by one.
int SumsNotTermByTerm(const FastImpactField& field, const World& world, int rings) {
    const ImpactTables& tables = field.Tables();
    int wrong = 0;
    for (int x = 1; x <= world.Width(); ++x)
        for (int y = 1; y <= world.Height(); ++y) {
            std::array<int64_t, MaxGroups> sums{};
            for (int i = 1; i <= rings; ++i)
                for (CellPos c : RingCells(x, y, i, world.Width(), world.Height()))
                    for (int g = 1; g <= world.GroupCount; ++g)
                        sums[g - 1] += tables.FixedTerms(i, world.CellAt(c).Group)[g - 1];
            // With the focal cell at the centre, nothing is masked: the bare sum.
            for (int g = 1; g <= world.GroupCount; ++g)
                wrong += field.FixedCellImpact(x, y, g, {x, y}) != sums[g - 1];
        }
    return wrong;
}

// Attach builds each cell's sums from its neighbours' rather than term by
// term, and a write updates them a column at a time: on worlds square and
// not, full and with empty cells, with two groups and with every lane in use,
// and for both phases' ring counts on one field, every cell's sum of every
// group must be the sum of its terms one by one, after attaching and after
// writes all over the world, its edges included.
TEST(FastImpactField, AttachedAndUpdatedSumsAreTheTermsAddedOneByOne) {
    const Scenario ten = TenGroups(), two = TwoGroups();
    struct Shape {
        int Width, Height;
        double Vacancy;
        const Scenario* Groups;
    };
    const Shape shapes[] = {
        {50, 50, 0.0, nullptr}, {35, 35, 0.3, nullptr}, {37, 61, 0.1, nullptr}, {90, 36, 0.0, nullptr},
        {44, 39, 0.2, &ten},    {35, 70, 0.0, &ten},    {36, 40, 0.1, &two},
    };
    for (const Shape& shape : shapes) {
        WorldParams params = Selected(int(shape.Width) % 7, shape.Height % 5, shape.Width % 6);
        params.Width = shape.Width;
        params.Height = shape.Height;
        params.Vacancy = shape.Vacancy;
        params.OwnScenario = shape.Groups;
        World world = RandomWorld(params, uint32_t(shape.Width * shape.Height));
        SCOPED_TRACE(std::to_string(shape.Width) + " x " + std::to_string(shape.Height));
        FastImpactField field;
        for (int rings : {CellImpactRings, GroupImpactRings}) {
            field.Attach(world, params, rings);
            EXPECT_EQ(SumsNotTermByTerm(field, world, rings), 0) << rings << " rings attached";
        }
        // Written at once under either phase's rings, and held back (some
        // added in bulk, the rest pending), which only a change phase does.
        for (size_t deferAbove : {std::numeric_limits<size_t>::max(), size_t(0)}) {
            for (int rings : {CellImpactRings, GroupImpactRings}) {
                World written = world;
                field.DeferChangesAbove(deferAbove);
                field.Attach(written, params, rings);
                RandomGenerator random(uint32_t(shape.Height));
                random.Reseed();
                for (CellPos c : SampleCells(uint32_t(shape.Width), 60, world.Width(), world.Height())) {
                    written.Grid[c.X][c.Y].Group = int32_t(random.Random(uint32_t(written.GroupCount + 1)));
                    field.GroupWritten(written, c.X, c.Y);
                }
                EXPECT_EQ(SumsNotTermByTerm(field, written, rings), 0)
                    << rings << " rings, after the writes, "
                    << (field.DefersChanges() ? "deferred" : "at once");
            }
        }
    }
}

// Destinations on worlds with empty cells, including a symmetric world where
// several empty cells tie with the present cell.
TEST(FastImpactField, DestinationsAreTheReferenceOnes) {
    for (int searchDist = 0; searchDist < 4; ++searchDist) {
        WorldParams params = Selected(searchDist, 1, searchDist);
        params.SearchDist = searchDist;
        SCOPED_TRACE("search " + std::to_string(searchDist));
        World world = searchDist % 2 ? BandedWorld(params, 3) : RandomWorld(params, searchDist);
        EmptySomeCells(world, searchDist, 5);
        FastImpactField field;
        field.Attach(world, params, CellImpactRings);
        RunState run;
        run.SearchRadius = 3 * (1 + searchDist % 3);
        RandomGenerator fast(11), reference(11);
        fast.Reseed();
        reference.Reseed();
        int moved = 0;
        for (int a : SampleAgents(searchDist, 12)) {
            run.FocalCell = {world.Agents[a].X, world.Agents[a].Y};
            if (world.CellAt(run.FocalCell).Agent != a) continue;
            const CellPos expected = ChooseDestination(world, params, reference, run, a);
            EXPECT_EQ(ChooseDestination(world, field, params, fast, run, a), expected) << "agent " << a;
            EXPECT_EQ(fast.DrawCount(), reference.DrawCount());
            moved += expected != run.FocalCell;
        }
        EXPECT_GT(moved, 0);
    }
}

// Worlds beyond the panel's: non-square, with empty cells placed by set-up.
// Every kernel and decay, the fixed-point CellImpact within its bound of the
// exact one, and the destinations and draws of the reference.
TEST(FastImpactField, VacantWorldsScoreAndChooseDestinationsAsTheReference) {
    int moved = 0;
    for (int impactDist = 0; impactDist < 5; ++impactDist)
        for (int distancePar = 0; distancePar < 6; ++distancePar) {
            WorldParams params = Selected((impactDist + distancePar) % 7, impactDist, distancePar);
            params.Width = 37 + impactDist;
            params.Height = 35 + 2 * distancePar;
            params.Vacancy = 0.05 * (1 + (impactDist + distancePar) % 4);
            params.SearchDist = (impactDist + distancePar) % 4;
            const uint32_t seed = uint32_t(10 * impactDist + distancePar);
            SCOPED_TRACE("impact " + std::to_string(impactDist) + ", decay " + std::to_string(distancePar));
            World world = RandomWorld(params, seed);
            FastImpactField field;
            field.Attach(world, params, CellImpactRings);
            RunState run;
            run.SearchRadius = 3 * (1 + params.SearchDist % 3);
            RandomGenerator fast(seed), reference(seed);
            RunEvents unheard;
            for (int a : SampleAgents(seed, 8)) {
                if (a > world.Population) continue;
                run.FocalCell = {world.Agents[a].X, world.Agents[a].Y};
                const int g = world.Agents[a].Group;
                for (CellPos c : SampleCells(seed + a, 6, world.Width(), world.Height())) {
                    const double exact =
                        CellImpact(world, params, c.X, c.Y, g, run.FocalCell.X, run.FocalCell.Y);
                    const long double off = std::ldexp((long double)exact, field.Tables().FixedPointBits()) -
                                            field.FixedCellImpact(c.X, c.Y, g, run.FocalCell);
                    EXPECT_LE(std::fabs(off), (long double)field.Tables().FixedCellBound(g));
                }
                const CellPos expected = ChooseDestination(world, params, reference, run, a);
                EXPECT_EQ(ChooseDestination(world, field, params, fast, run, a), expected) << "agent " << a;
                EXPECT_EQ(fast.DrawCount(), reference.DrawCount());
                if (expected == run.FocalCell) continue;
                ++moved;
                MoveAgent(world, unheard, run, a, expected, run.FocalCell);
                field.GroupWritten(world, expected.X, expected.Y);
                field.GroupWritten(world, run.FocalCell.X, run.FocalCell.Y);
            }
        }
    EXPECT_GT(moved, 30);
}

std::vector<std::string> Calls(const testing::RecordingDisplay& display) {
    std::vector<std::string> calls;
    for (const auto& call : display.calls)
        calls.push_back(std::to_string(int(call.What)) + " " + std::to_string(call.A) + " " +
                        std::to_string(call.B) + " " + call.Text);
    return calls;
}

struct RunCase {
    uint32_t Seed;
    WorldParams Params;
    bool DeferChanges = false;  // the fast side defers the changes to its sums, whatever their size
};

// Short runs (one or two rounds a phase), so that the reference side stays
// affordable in a sanitizer build.
void ExpectSameRuns(const std::vector<RunCase>& cases) {
    for (const RunCase& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.Seed));
        auto worlds = std::make_unique<std::array<World, 2>>();
        testing::RecordingDisplay displays[2];
        RandomGenerator randoms[2] = {RandomGenerator(c.Seed), RandomGenerator(c.Seed)};
        const ImpactEvaluation evaluations[2] = {ImpactEvaluation::Reference, ImpactEvaluation::Fast};
        for (int n = 0; n < 2; ++n) {
            RunDriver driver((*worlds)[n], c.Params, randoms[n], displays[n], evaluations[n]);
            if (c.DeferChanges && driver.FastField()) driver.FastField()->DeferChangesAbove(0);
            driver.Run();
        }
        EXPECT_EQ(Calls(displays[1]), Calls(displays[0]));
        EXPECT_EQ(randoms[1].DrawCount(), randoms[0].DrawCount());
        EXPECT_EQ((*worlds)[1].GroupStats, (*worlds)[0].GroupStats);
        EXPECT_TRUE((*worlds)[1].Agents == (*worlds)[0].Agents);
    }
}

TEST(FastImpactField, WholeRunsShowTheSameCallsAndCounts) {
    ExpectSameRuns({
        {1919, {5, play_mode::Change, 1, 4, 5, 3}},
        {2020, {6, play_mode::Change, 2, 0, 4, 0}},
        {909, {2, play_mode::Change, 3, 4, 3, 1}},
        {1717, {3, play_mode::Move, 5, 2, 1, 1}},
        {4, {4, play_mode::MoveChange, 1, 4, 5, 3}},
    });
}

// Every group about as far from the others as from itself, so that at high
// thresholds the costs decide: with costs beyond the 32 bits of a sum's lane,
// the choices score in 64 bits, and agents still change.
TEST(FastImpactField, RunsWithCostsBeyondALaneShowTheSameCallsAndCounts) {
    Scenario alike;
    alike.Name = "alike";
    alike.GroupCount = 3;
    alike.Shares = {40, 30, 30};
    alike.Distance[0] = {5.0, 4.998, 5.003};
    alike.Distance[1] = {4.998, 5.0, 5.001};
    alike.Distance[2] = {5.003, 5.001, 5.0};
    std::vector<RunCase> cases;
    for (const double threshold : {1e3, 1e9}) {
        WorldParams params{0, play_mode::Change, 1, 4, 5, 3};
        params.OwnScenario = &alike;
        params.Threshold = threshold;
        params.MaxRounds = 2;
        const World world = RandomWorld(params, 1);
        ImpactTables tables;
        tables.Build(world, params);
        EXPECT_FALSE(tables.ScoresFitLanes()) << "threshold " << threshold;
        cases.push_back({7, params});
    }
    ExpectSameRuns(cases);
}

// Large worlds hold the changes to their sums back and add them in bulk;
// forced on small ones, the runs must stay the reference's, through every
// bulk update and every read with changes pending.
TEST(FastImpactField, RunsWithDeferredChangesShowTheSameCallsAndCounts) {
    WorldParams vacant{3, play_mode::MoveChange, 1, 5, 1, 2};
    vacant.Width = 61;
    vacant.Height = 40;
    vacant.Vacancy = 0.1;
    vacant.MaxRounds = 3;
    const Scenario ten = TenGroups();
    WorldParams tenGroups{0, play_mode::Change, 2, 3, 2, 1};
    tenGroups.OwnScenario = &ten;
    tenGroups.Width = 36;
    tenGroups.Height = 52;
    WorldParams polarized{4, play_mode::Change, 1, 4, 5, 3};
    polarized.MaxRounds = 4;
    ExpectSameRuns({{1919, polarized, true}, {77, vacant, true}, {78, tenGroups, true}});
}

// Worlds with empty cells, where agents move: every search range, a few
// rounds a phase.
TEST(FastImpactField, VacantRunsShowTheSameCallsAndCounts) {
    const auto vacant = [](WorldParams params, int width, int height, double vacancy, int maxRounds) {
        params.Width = width;
        params.Height = height;
        params.Vacancy = vacancy;
        params.MaxRounds = maxRounds;
        return params;
    };
    ExpectSameRuns({
        {31, vacant({4, play_mode::MoveChange, 1, 5, 1, 2}, 40, 36, 0.1, 2)},
        {32, vacant({6, play_mode::Move, 2, 2, 4, 0}, 36, 45, 0.25, 3)},
        {33, vacant({1, play_mode::Move, 0, 3, 2, 1}, 38, 35, 0.05, 2)},
        {34, vacant({3, play_mode::Move, 4, 0, 0, GlobalSearch}, 35, 36, 0.03, 1)},
        {35, vacant({5, play_mode::Change, 3, 4, 3, 2}, 41, 37, 0.15, 2)},
    });
}

}  // namespace
}  // namespace groupsim
