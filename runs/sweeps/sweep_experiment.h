#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runs/sweeps/experiment_design.h"
#include "runs/sweeps/sweep_options.h"

namespace groupsim::runs {

// Sets the values of `option` from the text of its list (values, "all",
// START:STOP:STEP) or of its continuous range LOW..HIGH, which takes the
// option's place in a design; UsageError on a bad text, or when the other
// option of its slot was given already.
void GiveSweptText(SweepOptions& options, const ModelOption& option, const std::string& text);

// The options given as continuous ranges, in run order: dimension i of the
// design is the i-th of them.
std::vector<const SweptValues*> RangedOptions(const SweepOptions& options);

// The sweep's design with its seed: --design-seed, or else the sweep's base seed.
DesignSettings ExperimentSettings(const SweepOptions& options, uint32_t baseSeed);

// How many points the sweep's design has; 0 without a design.
uint64_t ExperimentPointCount(const SweepOptions& options);

// Refuses a continuous range without --design, a design without a range, a
// design beside a plan, --design-seed without a design, and a design of
// more than MaxDesignPoints points.
void CheckExperiment(const SweepOptions& options);

// Sets the ranged options of `params` to their values at the unit point `point`.
void ApplyDesignPoint(const SweepOptions& options, const std::vector<double>& point, WorldParams& params);

// Writes the settings of the sweep's runs as a plan for --plan: the header
// point, then the columns of the listed and the ranged options in run
// order; then a row for each design point of each combination of the
// lists, in run order (the lists slowest). A sweep of it, with the same
// other options, runs the runs of the design sweep, row for row.
void WriteDesignPlan(std::ostream& out, const SweepOptions& options, uint32_t baseSeed);

}  // namespace groupsim::runs
