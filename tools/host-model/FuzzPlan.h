// Seeded fuzzing of a plug-in: each run's plan drawn from a seed, and the shrinking of a failing
// plan to the shortest one that still fails.
//
// A drawn plan is "factory" followed by steps of the run plan (RunPlan.h): the host's variant
// (host:..., and now and then fail:N, a host that fails its Nth call), OnInitialize, then a
// sequence of frames, notifications (every named event and unknown values; null data, readable
// bytes, or a pointer just before a page that cannot be touched) and re-initialisations.
// The same seed and run give the same plan on every machine. Pure code; tested natively.
#ifndef VARNEL_HOST_MODEL_FUZZ_PLAN_H
#define VARNEL_HOST_MODEL_FUZZ_PLAN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CheckTable.h"

namespace varnel::host {

// The steps of run `run` (from 0) of the seed, without the leading "factory".
std::vector<std::string> DrawFuzzSteps(uint64_t seed, uint32_t run);

// "factory;STEP;STEP...": a plan the worker carries out.
std::string FuzzPlan(const std::vector<std::string>& steps);

// Shrinks a failing sequence of steps: each candidate leaves out one step (or, first, halves of
// the sequence); one that still fails the same way is kept. Ends when no step can go, or after
// kMostCandidates tries.
class FuzzShrinker {
public:
    static constexpr uint32_t kMostCandidates = checktable::kMostShrinkingRuns;

    explicit FuzzShrinker(std::vector<std::string> failing);

    bool Done() const;
    // The next sequence to try.
    std::vector<std::string> Candidate() const;
    // Whether the candidate failed the same way.
    void Tried(bool stillFails);
    // The shortest failing sequence found.
    const std::vector<std::string>& Shortest() const { return shortest_; }
    uint32_t Tries() const { return tries_; }

private:
    std::vector<std::string> shortest_;
    uint32_t chunk_;  // how many steps a candidate leaves out
    uint32_t at_ = 0;  // from which step
    uint32_t tries_ = 0;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_FUZZ_PLAN_H
