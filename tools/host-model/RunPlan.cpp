/*
 * Turns the text of a run plan into an array of steps, and carries that array to a record and
 * back. ParseRunPlan cuts the text at each ';' and hands the pieces to ParseStep, which finds the
 * name in kSteps and lets that entry's parser read the argument into the step. PlanFromRecord
 * checks ranges itself, since a record does not pass through the text parser. The string functions
 * build text for ParseRunPlan to read, and PlannedOperations counts what a parsed plan will do.
 */
#include "RunPlan.h"

namespace varnel::host {

namespace {

// Whether the step text [begin, end) is word, with an optional ":argument" after it.
bool StepIs(const char* begin, const char* end, const char* word, const char** argument) {
    const char* c = begin;
    for (; *word != '\0'; ++word, ++c) {
        if (c == end || *c != *word) {
            return false;
        }
    }
    // The step ends with the word, as in "led"; the null argument sets it apart from "led:", whose
    // argument is empty but not null.
    if (c == end) {
        *argument = nullptr;
        return true;
    }
    if (*c != ':') {
        return false;
    }
    *argument = c + 1;
    return true;
}

// The range has no terminating zero but word has one, and both must run out together. "os" against
// "os+console" leaves '+' in word and fails, so callers may try their words in any order.
bool SameText(const char* begin, const char* end, const char* word) {
    for (; begin != end; ++begin, ++word) {
        if (*word == '\0' || *begin != *word) {
            return false;
        }
    }
    return *word == '\0';
}

// A decimal number, optionally negative, that fills [begin, end) and lies within [low, high].
bool ParseNumber(const char* begin, const char* end, int64_t low, int64_t high, int64_t* value) {
    bool negative = begin != end && *begin == '-';
    if (negative) {
        ++begin;
    }
    if (begin == end) {
        return false;
    }
    int64_t number = 0;
    for (; begin != end; ++begin) {
        // The size test comes before the multiplication, so number cannot overflow int64_t for the
        // 32-bit ranges used here. With frames (0 to 100000), "1000000" still passes it, as 100000
        // is not above the limit when the last digit is read; the range check after the loop
        // refuses it.
        if (*begin < '0' || *begin > '9' || number > high - low) {
            return false;
        }
        number = number * 10 + (*begin - '0');
    }
    number = negative ? -number : number;
    if (number < low || number > high) {
        return false;
    }
    *value = number;
    return true;
}

// Each step's argument, the text after "name:" up to end (argument null when the step has none),
// read into step, whose kind is already set; false for an argument the step does not take.
using ArgumentParser = bool (*)(const char* argument, const char* end, PlanStep* step);

// Refuses "audit:" as well as "audit:x", because an empty argument is not null.
bool NoArgument(const char* argument, const char*, PlanStep*) { return argument == nullptr; }

// Sets only the switches its word names; "none" is accepted and leaves all three false, as
// ParseStep cleared them. A bare "host" is refused.
bool HostArgument(const char* argument, const char* end, PlanStep* step) {
    if (argument == nullptr) {
        return false;
    }
    if (SameText(argument, end, "os+console")) {
        step->offerOs = step->offerConsole = true;
    } else if (SameText(argument, end, "os")) {
        step->offerOs = true;
    } else if (SameText(argument, end, "console")) {
        step->offerConsole = true;
    } else if (SameText(argument, end, "null")) {
        step->nullHost = true;
    } else if (!SameText(argument, end, "none")) {
        return false;
    }
    return true;
}

bool InitArgument(const char* argument, const char* end, PlanStep* step) {
    step->anyResult = argument != nullptr && SameText(argument, end, "any");
    return argument == nullptr || step->anyResult;
}

bool FramesArgument(const char* argument, const char* end, PlanStep* step) {
    int64_t number = 0;
    if (argument == nullptr || !ParseNumber(argument, end, 0, RunPlan::kMaxFrames, &number)) {
        return false;
    }
    step->count = static_cast<uint32_t>(number);
    return true;
}

// "notify:all", or "notify:EVENT" with an optional ":bytes" or ":edge" for its data.
bool NotifyArgument(const char* argument, const char* end, PlanStep* step) {
    if (argument == nullptr) {
        return false;
    }
    if (SameText(argument, end, "all")) {
        // Replaces the Notify that ParseStep set, as kSteps has no entry of its own for NotifyAll.
        step->kind = PlanStepKind::NotifyAll;
        return true;
    }
    const char* data = argument;
    while (data != end && *data != ':') {
        ++data;
    }
    if (data != end) {
        // In "notify:3:edge" data stands on the second ':'. Null serves here as the mark of an
        // unknown suffix, which is refused; without a suffix this block is skipped and the cleared
        // step's Null stays.
        step->data = SameText(data + 1, end, "bytes")  ? PlanNotifyData::Bytes
                     : SameText(data + 1, end, "edge") ? PlanNotifyData::Edge
                                                       : PlanNotifyData::Null;
        if (step->data == PlanNotifyData::Null) {
            return false;
        }
    }
    int64_t number = 0;
    if (!ParseNumber(argument, data, INT32_MIN, INT32_MAX, &number)) {
        return false;
    }
    step->event = static_cast<int32_t>(number);
    return true;
}

// "fail:all", "fail:each" or "fail:N", the Nth call that can fail.
bool FailArgument(const char* argument, const char* end, PlanStep* step) {
    if (argument == nullptr) {
        return false;
    }
    // count stays 0, which stands for every call; that is why the number below starts at 1 and
    // "fail:0" is refused.
    if (SameText(argument, end, "all")) {
        return true;
    }
    if (SameText(argument, end, "each")) {
        step->eachCall = true;
        return true;
    }
    int64_t number = 0;
    if (!ParseNumber(argument, end, 1, UINT32_MAX, &number)) {
        return false;
    }
    step->count = static_cast<uint32_t>(number);
    return true;
}

bool MemoryArgument(const char* argument, const char* end, PlanStep* step) {
    int64_t number = 0;
    if (argument == nullptr || !ParseNumber(argument, end, 0, UINT32_MAX, &number)) {
        return false;
    }
    step->count = static_cast<uint32_t>(number);
    return true;
}

bool LedArgument(const char* argument, const char* end, PlanStep* step) {
    step->colour = argument != nullptr && SameText(argument, end, "colour");
    return argument == nullptr || step->colour;
}

// The steps a plan is written with: each one's name, kind and how its argument is read.
struct StepSyntax {
    const char* name;
    PlanStepKind kind;
    ArgumentParser argument;
};

// A new kind also needs its case in PlannedOperations, and must stand before Led in PlanStepKind,
// whose number PlanFromRecord takes as the highest.
constexpr StepSyntax kSteps[] = {
    {"host", PlanStepKind::Host, HostArgument},       {"relocate", PlanStepKind::Relocate, NoArgument},
    {"factory", PlanStepKind::Factory, NoArgument},   {"init", PlanStepKind::Initialize, InitArgument},
    {"frames", PlanStepKind::Frames, FramesArgument}, {"notify", PlanStepKind::Notify, NotifyArgument},
    {"fail", PlanStepKind::FailHost, FailArgument},   {"memory", PlanStepKind::MemoryLimit, MemoryArgument},
    {"audit", PlanStepKind::Audit, NoArgument},       {"threads", PlanStepKind::Threads, NoArgument},
    {"budget", PlanStepKind::Budget, NoArgument},     {"unload", PlanStepKind::Unload, NoArgument},
    {"led", PlanStepKind::Led, LedArgument},
};

bool ParseStep(const char* begin, const char* end, PlanStep* step) {
    for (const StepSyntax& syntax : kSteps) {
        const char* argument = nullptr;
        if (StepIs(begin, end, syntax.name, &argument)) {
            *step = PlanStep{};
            step->kind = syntax.kind;
            return syntax.argument(argument, end, step);
        }
    }
    return false;
}

}  // namespace

// Every ';' must be followed by another step: "factory;" leaves an empty last piece that matches
// no name, so it is refused, as is an empty text. After false, count covers just the steps before
// the refused one.
bool ParseRunPlan(const char* text, RunPlan* plan) {
    plan->count = 0;
    const char* begin = text;
    for (;;) {
        const char* end = begin;
        while (*end != '\0' && *end != ';') {
            ++end;
        }
        // The count is tested first, because ParseStep would otherwise write past the array for a
        // 65th step.
        if (plan->count == RunPlan::kMaxSteps || !ParseStep(begin, end, &plan->steps[plan->count])) {
            return false;
        }
        if (plan->steps[plan->count].kind == PlanStepKind::Relocate && plan->count != 0) {
            return false;  // It acts before the module is loaded.
        }
        ++plan->count;
        if (*end == '\0') {
            return true;
        }
        begin = end + 1;
    }
}

namespace {

// The flags of a step in its record, one bit each.
const uint32_t kOfferOs = 1;
const uint32_t kOfferConsole = 2;
const uint32_t kNullHost = 4;
const uint32_t kColour = 8;
const uint32_t kAnyResult = 16;
const uint32_t kEachCall = 32;
// The six flags together, 1 + 2 + 4 + 8 + 16 + 32. A new flag must be added here too, or
// PlanFromRecord refuses each record that sets it.
const uint32_t kAllFlags = 63;

}  // namespace

wire::PlanRecord PlanRecordOf(const RunPlan& plan) {
    wire::PlanRecord record;
    for (uint32_t i = 0; i < plan.count; ++i) {
        const PlanStep& step = plan.steps[i];
        const uint32_t flags = (step.offerOs ? kOfferOs : 0u) | (step.offerConsole ? kOfferConsole : 0u) |
                               (step.nullHost ? kNullHost : 0u) | (step.colour ? kColour : 0u) |
                               (step.anyResult ? kAnyResult : 0u) | (step.eachCall ? kEachCall : 0u);
        record.steps.push_back(
            {static_cast<uint32_t>(step.kind), step.count, step.event, flags, static_cast<uint32_t>(step.data)});
    }
    return record;
}

bool PlanFromRecord(const wire::PlanRecord& record, RunPlan* plan) {
    plan->count = 0;
    if (record.steps.empty() || record.steps.size() > RunPlan::kMaxSteps) {
        return false;
    }
    for (const wire::PlanStepRecord& one : record.steps) {
        // Checked before the casts below, so that no step holds a kind or data value outside its
        // enum. Flags of 63 pass, while 64 sets a bit without a meaning and is refused.
        if (one.kind > static_cast<uint32_t>(PlanStepKind::Led) || (one.flags & ~kAllFlags) != 0 ||
            one.data > static_cast<uint32_t>(PlanNotifyData::Edge)) {
            return false;
        }
        PlanStep& step = plan->steps[plan->count];
        step = PlanStep{};
        step.kind = static_cast<PlanStepKind>(one.kind);
        step.count = one.count;
        step.event = one.event;
        step.offerOs = (one.flags & kOfferOs) != 0;
        step.offerConsole = (one.flags & kOfferConsole) != 0;
        step.nullHost = (one.flags & kNullHost) != 0;
        step.colour = (one.flags & kColour) != 0;
        step.anyResult = (one.flags & kAnyResult) != 0;
        step.eachCall = (one.flags & kEachCall) != 0;
        step.data = static_cast<PlanNotifyData>(one.data);
        // The same two limits that ParseRunPlan and FramesArgument keep for text; a change to one
        // side must be made on the other.
        if ((step.kind == PlanStepKind::Relocate && plan->count != 0) ||
            (step.kind == PlanStepKind::Frames && step.count > RunPlan::kMaxFrames)) {
            return false;
        }
        ++plan->count;
    }
    return true;
}

// "factory;init;frames:2;led;unload" gives 1 + 1 + 1 + 6 + 0 + 1 = 10. Even 64 steps of 100000
// frames come to 19200001, well inside uint32_t.
uint32_t PlannedOperations(const RunPlan& plan) {
    uint32_t operations = 1;  // Loading the module, its entry function.
    for (uint32_t i = 0; i < plan.count; ++i) {
        const PlanStep& step = plan.steps[i];
        switch (step.kind) {
            case PlanStepKind::Factory:
            case PlanStepKind::Initialize:
            case PlanStepKind::Notify:
            case PlanStepKind::Unload: operations += 1; break;
            case PlanStepKind::Frames: operations += 3 * step.count; break;  // OnFrameMove, OnRender, OnNotify.
            case PlanStepKind::NotifyAll: operations += kPlanNotifyAllEvents; break;
            case PlanStepKind::Relocate:
            case PlanStepKind::Host:
            case PlanStepKind::FailHost:
            case PlanStepKind::MemoryLimit:
            case PlanStepKind::Audit:
            case PlanStepKind::Threads:
            case PlanStepKind::Budget:
            case PlanStepKind::Led: break;
        }
    }
    return operations;
}

std::string MemoryLimitStep(uint32_t bytes) { return "memory:" + std::to_string(bytes) + ";"; }

// The prefix must be empty or end with ';', as nothing is put between it and the plan.
// "memory:4096;" before "relocate;factory" gives "relocate;memory:4096;factory".
std::string PrefixedPlan(const std::string& prefix, const std::string& plan) {
    const std::string relocate = "relocate;";
    if (plan.compare(0, relocate.size(), relocate) == 0) {
        return relocate + prefix + plan.substr(relocate.size());
    }
    return prefix + plan;
}

// Two frames in colour after "memory:4096;" give
// "memory:4096;factory;init;frames:2;led:colour;unload". A frame count above kMaxFrames is written
// as it is, and ParseRunPlan then refuses the text.
std::string NormalRunPlan(const std::string& prefix, uint32_t frames, bool colour) {
    return prefix + "factory;init;frames:" + std::to_string(frames) + (colour ? ";led:colour" : ";led") + ";unload";
}

}  // namespace varnel::host
