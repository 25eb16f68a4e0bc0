#pragma once

#include <vector>

#include "runs/analysis/bootstrap.h"

namespace groupsim::runs {

// The estimators of which inputs matter, on the output of every design
// point (a point's mean over its replications). Each bootstraps its
// intervals over its own units with `settings`; a NaN output is the
// caller's to leave out beforehand.

// Sobol' indices from a Saltelli design of N base points over `dimensions`
// inputs: outputs[j * (d + 2) + k] is f(A_j) for k = 0, f(AB_j^(k)) for
// k = 1..d and f(B_j) for k = d + 1. First-order S1_i = mean(f(B)(f(AB^(i)) -
// f(A))) / V (Saltelli et al. 2010), total ST_i = mean((f(A) - f(AB^(i)))^2) /
// 2V (Jansen 1999), V the variance of f over A and B together. In S1, f(B)
// is taken less the mean of f over A and B: its expectation is the same, but
// an output far from zero would otherwise swamp it with noise. The intervals
// resample the base points.
struct SobolIndices {
    std::vector<Estimate> First;
    std::vector<Estimate> Total;
};
SobolIndices SaltelliIndices(const std::vector<double>& outputs, int dimensions,
                             const BootstrapSettings& settings);

// Morris's elementary effects from trajectories of d + 1 points each, in
// unit coordinates: trajectory t is points t * (d + 1) + 0..d, each step
// moving one input, every input once. An effect is the output's change over
// the input's change, per unit of the input's range. Mu is their mean,
// MuStar the mean of their magnitudes (with an interval that resamples the
// trajectories), Sigma their standard deviation (n - 1 in the divisor).
// Throws std::invalid_argument on points that are not such trajectories.
struct MorrisMeasures {
    std::vector<double> Mu;
    std::vector<Estimate> MuStar;
    std::vector<double> Sigma;
};
MorrisMeasures MorrisScreening(const std::vector<std::vector<double>>& unitPoints,
                               const std::vector<double>& outputs, int dimensions,
                               const BootstrapSettings& settings);

// Spearman's rho between each input and the output, and the partial rank
// correlation coefficient: the correlation of the ranks of an input and of
// the output once the ranks of every other input are regressed out. Ties get
// their mean rank. An input that is constant gets NaN, and so does the PRCC
// of one that the other inputs determine, or whose fellows determine the
// output. The intervals resample the points, ranking each resample afresh.
struct RankCorrelationIndices {
    std::vector<Estimate> Spearman;
    std::vector<Estimate> Prcc;
};
RankCorrelationIndices RankCorrelations(const std::vector<std::vector<double>>& inputs,
                                        const std::vector<double>& output, const BootstrapSettings& settings);

// The ranks of `values`, from 1, ties sharing their mean rank.
std::vector<double> Ranks(const std::vector<double>& values);

// The share of an output's variance that lies between replications of one
// point, from the one-way analysis of variance of `replicates` (for each
// point its outputs, as many for every point, at least two): the within-point
// mean square over itself plus the between-point component, (MSB - MSW) / R,
// that component taken as 0 when negative. Pure noise gives about 1, an
// output that replications do not change 0. The interval resamples the points.
Estimate WithinPointShare(const std::vector<std::vector<double>>& replicates,
                          const BootstrapSettings& settings);

}  // namespace groupsim::runs
