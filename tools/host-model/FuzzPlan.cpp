#include "FuzzPlan.h"

namespace varnel::host {

namespace {

const uint32_t kShortestRun = 4;  // operations after the first OnInitialize
const uint32_t kLongestRun = 40;
const uint32_t kLongestFailAfter = 12;  // fail:N draws N up to this
// Notifications beyond the named events (0 to 5): the next value, one far off, and negative ones.
const char* const kUnusualEvents[] = {"6", "2147483647", "-1", "-2147483648"};
const uint32_t kNamedEvents = 6;

// SplitMix64: small, and the same numbers on every platform.
class Draw {
public:
    explicit Draw(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to below `bound`.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }

private:
    uint64_t state_;
};

}  // namespace

std::vector<std::string> DrawFuzzSteps(uint64_t seed, uint32_t run) {
    Draw draw(seed ^ (0xD1B54A32D192ED03ull * (static_cast<uint64_t>(run) + 1)));
    std::vector<std::string> steps;
    // The host: mostly a full one, at times one that withholds services or fails a call.
    static const char* const kHosts[] = {"host:os+console", "host:os+console", "host:os+console",
                                         "host:os",         "host:console",    "host:none"};
    const char* host = kHosts[draw.Below(6)];
    if (host != kHosts[0]) {
        steps.push_back(host);
    }
    if (draw.Below(4) == 0) {
        steps.push_back("fail:" + std::to_string(1 + draw.Below(kLongestFailAfter)));
    }
    steps.push_back("init:any");
    const uint32_t operations = kShortestRun + draw.Below(kLongestRun - kShortestRun + 1);
    for (uint32_t i = 0; i < operations; ++i) {
        const uint32_t kind = draw.Below(8);
        if (kind < 3) {
            steps.push_back("frames:1");
        } else if (kind < 6) {
            // A named event or an unusual one, with null data, readable bytes, or a pointer just
            // before a page that cannot be touched.
            static const char* const kData[] = {"", "", ":bytes", ":edge"};
            const std::string event =
                kind < 5 ? std::to_string(draw.Below(kNamedEvents)) : kUnusualEvents[draw.Below(4)];
            steps.push_back("notify:" + event + kData[draw.Below(4)]);
        } else {
            steps.push_back("init:any");
        }
    }
    return steps;
}

std::string FuzzPlan(const std::vector<std::string>& steps) {
    std::string plan = "factory";
    for (const std::string& step : steps) {
        plan += ";" + step;
    }
    return plan;
}

FuzzShrinker::FuzzShrinker(std::vector<std::string> failing)
    : shortest_(std::move(failing)), chunk_(static_cast<uint32_t>(shortest_.size() / 2)) {
    if (chunk_ == 0) {
        chunk_ = 1;
    }
}

bool FuzzShrinker::Done() const {
    return tries_ >= kMostCandidates || shortest_.size() <= 1 || (chunk_ == 1 && at_ >= shortest_.size());
}

std::vector<std::string> FuzzShrinker::Candidate() const {
    std::vector<std::string> candidate;
    for (uint32_t i = 0; i < shortest_.size(); ++i) {
        if (i < at_ || i >= at_ + chunk_) {
            candidate.push_back(shortest_[i]);
        }
    }
    return candidate;
}

void FuzzShrinker::Tried(bool stillFails) {
    ++tries_;
    if (stillFails) {
        shortest_ = Candidate();  // The same place now holds the next steps.
        if (at_ >= shortest_.size()) {
            at_ = 0;
            chunk_ = chunk_ > 1 ? chunk_ / 2 : 1;
        }
        return;
    }
    at_ += chunk_;
    if (at_ >= shortest_.size() && chunk_ > 1) {
        at_ = 0;
        chunk_ /= 2;
    }
}

}  // namespace varnel::host
