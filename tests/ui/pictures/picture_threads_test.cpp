// Pictures and animations drawn through runs/ from many threads at once, as
// the Python module draws them: each file is the one a single thread draws.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/random_generator.h"
#include "model/run_driver.h"
#include "model/world.h"
#include "runs/files/output_file.h"
#include "runs/records/animation_output.h"
#include "runs/records/chart_recorder.h"
#include "runs/records/picture_loader.h"
#include "runs/records/picture_output.h"
#include "tests/support/temp_files.h"

namespace groupsim::runs {
namespace {

using groupsim::testing::ReadFile;
using groupsim::testing::TempDir;

constexpr int FrameDelayMs = 50;

// A finished run, kept as the Python module keeps it for pictures drawn later.
struct FinishedRun {
    WorldParams Params;
    uint32_t Seed = 5;
    std::unique_ptr<World> Final = std::make_unique<World>();
    std::vector<GroupsimChartColumn> Columns;
};

FinishedRun SmallRun() {
    FinishedRun run;
    run.Params.Width = run.Params.Height = 40;
    run.Params.MaxRounds = 4;
    RandomGenerator random(run.Seed);
    ChartRecorder recorder(*run.Final);
    RunDriver(*run.Final, run.Params, random, recorder).Run();
    run.Columns = recorder.Columns();
    return run;
}

enum Picture { Map, Chart, Animation, PictureKinds };
const char* const PictureNames[PictureKinds] = {"map.png", "chart.png", "run.gif"};

// The animation is the run made again, the same from the same seed, with the animation watching.
void Animate(const FinishedRun& run, AnimationOutput& animation) {
    auto world = std::make_unique<World>();
    RandomGenerator random(run.Seed);
    RunDriver(*world, run.Params, random, animation).Run();
    animation.Finish();
}

void Draw(const FinishedRun& run, Picture picture, const std::string& path) {
    OutputFile file(PictureNames[picture], path);
    if (picture == Animation) {
        AnimationOutput animation(file, FrameDelayMs);
        Animate(run, animation);
    } else {
        PictureOutput(picture == Map ? &file : nullptr, picture == Chart ? &file : nullptr)
            .Write(*run.Final, run.Columns);
    }
    file.Finish();
    file.Commit();
}

std::string Named(const char* name, int number) { return std::to_string(number) + "-" + name; }

class PicturesFromThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UsePictureLibrary({GROUPSIM_PICTURES}); }

    // What one thread draws of each picture, the only thread drawing then.
    void DrawAlone() {
        for (int picture = Map; picture < PictureKinds; ++picture)
            Draw(run_, Picture(picture), dir_ / PictureNames[picture]);
    }

    void ExpectAsDrawnAlone(const std::string& path, Picture picture) {
        EXPECT_EQ(ReadFile(path), ReadFile(dir_ / PictureNames[picture])) << path;
    }

    void ExpectNoTemporaryFile() {
        for (const auto& file : dir_.Files())
            EXPECT_EQ(file.filename().string().find(".tmp-"), std::string::npos) << file;
    }

    const FinishedRun run_ = SmallRun();
    TempDir dir_;
};

TEST_F(PicturesFromThreads, ManyAtOnceAreEachWhatOneThreadDraws) {
    constexpr int Threads = 10;
    DrawAlone();
    std::latch start(Threads);
    std::vector<std::string> failures(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            try {
                // Each thread its own order, so that every kind of call meets every other.
                for (int k = 0; k < PictureKinds; ++k) {
                    const Picture picture = Picture((t + k) % PictureKinds);
                    Draw(run_, picture, dir_ / Named(PictureNames[picture], t));
                }
            } catch (const std::exception& error) {
                failures[t] = error.what();
            }
        });
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
        for (int picture = Map; picture < PictureKinds; ++picture)
            ExpectAsDrawnAlone(dir_ / Named(PictureNames[picture], t), Picture(picture));
    }
    ExpectNoTemporaryFile();
}

// The thread that begins an animation ends; another carries it on, while a
// third draws beside it and ends too.
TEST_F(PicturesFromThreads, AnAnimationOutlivesTheThreadsThatBeganItAndDrewBesideIt) {
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<AnimationOutput> animation;
    std::thread([&] {
        file = std::make_unique<OutputFile>("--animation", dir_ / "carried.gif");
        animation = std::make_unique<AnimationOutput>(*file, FrameDelayMs);
    }).join();
    std::thread([&] { Draw(run_, Map, dir_ / "beside.png"); }).join();
    std::thread([&] {
        Animate(run_, *animation);
        animation.reset();
        file->Finish();
        file->Commit();
    }).join();
    // The application the animation kept has gone with it; the next picture makes another.
    std::thread([&] { Draw(run_, Chart, dir_ / "after.png"); }).join();

    DrawAlone();
    ExpectAsDrawnAlone(dir_ / "carried.gif", Animation);
    ExpectAsDrawnAlone(dir_ / "beside.png", Map);
    ExpectAsDrawnAlone(dir_ / "after.png", Chart);
}

// A fork, as Python's multiprocessing makes one, copies no thread: the child
// of a process that has drawn draws with a Qt thread of its own.
TEST_F(PicturesFromThreads, AForkedChildDrawsToo) {
    DrawAlone();
    const pid_t child = fork();
    if (child == 0) {
        // A child that waited for its parent's Qt thread would wait for ever.
        alarm(30);
        Draw(run_, Chart, dir_ / "child.png");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectAsDrawnAlone(dir_ / "child.png", Chart);
}

}  // namespace
}  // namespace groupsim::runs
