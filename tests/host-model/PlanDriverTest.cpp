// The plan driver both engines share, with an engine of the test's own: a scripted plug-in whose
// calls return what each test gives them and may call the host, so that what the driver makes of
// a plan, a call and a host call is seen without either engine.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakePages.h"
#include "PlanDriver.h"
#include "SmcLed.h"

namespace {

using namespace varnel::host;

// A run that ended early, thrown by TestOutput::Failure and caught in Drive, which hands it to the
// test as a plain value. Drive also builds one itself, with kExitSuccess and no message, when the
// plan ran to its end, so a test reads both outcomes the same way.
struct Ended {
    ExitStatus status;
    std::string message;
};

// Keeps what the driver reports, one vector per kind, so order can be checked within a kind but
// not between two kinds. Figures are stored as "name value" strings, which lets Has search them
// like the lines.
class TestOutput : public RunOutput {
public:
    void Line(const std::string& line) override { lines.push_back(line); }
    // The signature promises not to return, so the throw is what leaves PlanDriver::Run from
    // whatever depth the failure was found at. Returning instead would be undefined behaviour.
    [[noreturn]] void Failure(ExitStatus status, const std::string& message) override { throw Ended{status, message}; }
    void Finding(const std::string& finding) override { findings.push_back(finding); }
    void Info(const std::string& text) override { infos.push_back(text); }
    void Figure(const std::string& name, uint64_t value) override {
        figures.push_back(name + " " + std::to_string(value));
    }
    // Filed among the figures under a name of its own, so that a test looks for
    // "host.failable_calls 1" just as it does for a figure the driver named.
    void FailableCalls(uint32_t calls) override { figures.push_back("host.failable_calls " + std::to_string(calls)); }
    void Skipped(uint32_t operations) override { skipped += operations; }

    std::vector<std::string> lines, findings, infos, figures;
    uint32_t skipped = 0;
};

// Each frame costs what the test says; a frame over kBudget fails, one over kBudget / 2 warns.
class TestFrameJudge : public FrameJudge {
public:
    static const uint64_t kBudget = 100;
    // Both limits are exclusive: a cost of 50 gives no finding, 51 to 100 a warning, 101 a
    // failure. The engine's default cost of 1 makes a frame cost 2, so a test that leaves it alone
    // gets no frame findings even with a budget.
    std::string JudgeFrame(uint32_t frame, uint64_t move, uint64_t render) override {
        const uint64_t cost = move + render;
        return cost > kBudget       ? "F frame " + std::to_string(frame) + " too slow"
               : cost > kBudget / 2 ? "W frame " + std::to_string(frame) + " slow"
                                    : "";
    }
    std::string AfterFrames() override { return ""; }
};

// The plug-in here is a table of lambdas, and the addresses are plain numbers that are handed out
// but not dereferenced. Each call is recorded in calls before its behaviour runs, so the record
// includes a call whose behaviour ends the run.
class TestEngine : public PluginEngine {
public:
    // What the plug-in does in a call of the operation with that name, and what the call returns.
    std::map<std::string, std::function<PluginCallResult(SimulatedHost*)>> behaviour;
    // The two must be equal for the driver to accept the factory; a test that changes just one
    // gets kExitNoFactory.
    uint32_t byName = 0x1000;
    uint32_t byOrdinal = 0x1000;
    uint32_t nextObject = 0x2000;
    // When set, nextObject is not advanced, so two factory calls both return 0x2000 instead of
    // 0x2000 and 0x2001.
    bool sameObject = false;
    uint64_t cost = 1;
    std::vector<std::string> calls;  // operations, in order

    uint32_t FactoryByName() override { return byName; }
    uint32_t FactoryByOrdinal() override { return byOrdinal; }
    PluginCallResult CallFactory(uint32_t, const std::string& operation) override {
        calls.push_back(operation);
        PluginCallResult result;
        result.value = sameObject ? nextObject : nextObject++;
        return result;
    }
    // Behaviour is looked up by the bare name while calls keeps the operation, so one entry for
    // "OnFrameMove" would serve each frame although the record says "OnFrameMove (frame 2)". It
    // uses find because operator[] would insert an empty std::function, and calling that throws.
    PluginCallResult CallSlot(uint32_t, uint32_t, const std::vector<uint32_t>&, const std::string& name,
                              const std::string& operation) override {
        calls.push_back(operation);
        auto found = behaviour.find(name);
        return found != behaviour.end() ? found->second(host_) : PluginCallResult{};
    }
    uint64_t Returned() override { return cost; }
    // Remembers the host for the behaviours that CallSlot runs later, so it has to be called
    // before them. With a null host the plug-in's argument is 0 and the behaviours get a null
    // pointer, so one that uses its host needs a plan that passes one.
    uint32_t HostArgument(SimulatedHost* host) override {
        host_ = host;
        return host != nullptr ? 0x3000 : 0;
    }
    uint32_t ArgsArgument() override { return 0x4000; }
    uint32_t NotifyDataPage() override { return 0x5000; }
    std::unique_ptr<FrameJudge> NewFrameJudge() override { return std::make_unique<TestFrameJudge>(); }
    void JudgeThreads() override {}
    std::string Unload() override {
        calls.push_back("unload");
        return "";
    }

private:
    SimulatedHost* host_ = nullptr;
};

// EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
// function that returns one. After a parse failure the test is marked failed and goes on with
// whatever the parser left in the plan.
RunPlan Plan(const char* text) {
    RunPlan plan = {};
    EXPECT_TRUE(ParseRunPlan(text, &plan)) << text;
    return plan;
}

// Runs the plan; the failure it ended with, or status 0.
Ended Drive(TestEngine& engine, TestOutput& output, const char* plan) {
    // Declared first, so it is destroyed last, after the two memories that are given it.
    varnel::test::FakePages pages;
    pages.trustOthers = true;  // the names and buffers the test's plug-in hands its host
    std::string operation = "loading the module (its entry function)";
    GuardedMemory blocks(pages, output, operation);
    GuardedMemory heap(pages, output, operation, "HeapAlloc", "HeapFree");
    try {
        // The driver is a temporary and is gone when this statement ends, also when Failure throws
        // through it. The memories and the operation's name are declared outside the try and
        // outlive it.
        PlanDriver(engine, output, blocks, heap, operation).Run(Plan(plan));
    } catch (const Ended& ended) {
        return ended;
    }
    return {kExitSuccess, ""};
}

// Matches any part of a line, so a figure's value is compared only as a prefix:
// "host.failable_calls 1" would also be found in "host.failable_calls 10". An empty vector gives
// false.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(PlanDriver, CarriesOutTheStepsInOrderAndEndsTheRun) {
    TestEngine engine;
    TestOutput output;
    EXPECT_EQ(Drive(engine, output, "factory;init;frames:2;notify:all;unload;led").status, kExitSuccess);
    const std::vector<std::string> expected = {"LoaderPluginFactory", "OnInitialize",       "OnFrameMove (frame 1)",
                                               "OnRender (frame 1)",  "OnNotify (frame 1)", "OnFrameMove (frame 2)",
                                               "OnRender (frame 2)",  "OnNotify (frame 2)"};
    // One factory call, one OnInitialize and two frames of three calls make the 8 expected;
    // notify:all adds kPlanNotifyAllEvents and the unload one. It must be an ASSERT, since the
    // next check builds a range of 8 elements from calls.
    ASSERT_EQ(engine.calls.size(), expected.size() + kPlanNotifyAllEvents + 1);
    EXPECT_EQ(std::vector<std::string>(engine.calls.begin(), engine.calls.begin() + expected.size()), expected);
    EXPECT_EQ(engine.calls.back(), "unload");
    // The led step comes after the unload and still reports, without making a call into the
    // plug-in: "unload" remains the last one recorded.
    EXPECT_EQ(output.infos.back(), "LED: automatic, the SMC's own colour");
    EXPECT_TRUE(Has(output.figures, "host.failable_calls 0"));
    EXPECT_TRUE(Has(output.figures, "memory.peak_bytes 0"));
}

TEST(PlanDriver, RefusesAFactoryThatIsNotTheSameByNameAndOrdinal) {
    TestEngine engine;
    engine.byOrdinal = 0x1100;
    TestOutput output;
    EXPECT_EQ(Drive(engine, output, "factory;init").status, kExitNoFactory);
    // The addresses are compared before the factory is called, so no plug-in code has run when the
    // run is refused.
    EXPECT_TRUE(engine.calls.empty());
}

TEST(PlanDriver, DrivingAnObjectBeforeTheFactoryIsThePlansFault) {
    TestEngine engine;
    TestOutput output;
    EXPECT_EQ(Drive(engine, output, "init").status, kExitSimulatorFailed);
}

TEST(PlanDriver, JudgesWhatEachCallLeftOfTheCallersState) {
    struct Case {
        const char* what;
        int64_t stackDelta;
        uint32_t ebxAfter;
        uint32_t fpuAfter;
        ExitStatus status;
        const char* text;  // in the failure, or in the warning line
    };
    const Case cases[] = {
        {"arguments left", -8, 1, 0x037F, kExitStackUnbalanced,
         "OnInitialize left the stack unbalanced: it left 8 bytes of arguments on it; the plug-in's OnInitialize "
         "does not use the interface's calling convention (thiscall on 32-bit x86)"},
        {"EBX changed", 0, 0, 0x037F, kExitStackUnbalanced,
         "OnInitialize changed EBX (0x00000001 before, 0x00000000 after), which the calling convention preserves; "
         "the plug-in's OnInitialize does not keep the interface's calling convention"},
        {"precision changed", 0, 1, 0x007F, kExitSuccess,
         "varnel-host: warning: OnInitialize changed the x87 control word (0x037F before, 0x007F after)"},
    };
    for (const Case& test : cases) {
        TestEngine engine;
        engine.behaviour["OnInitialize"] = [&test](SimulatedHost*) {
            PluginCallResult result;
            result.stackDelta = test.stackDelta;
            // The first value is EBX and the fifth the x87 control word. Since after starts as a
            // copy, only the fields the case sets can differ; a case that gives 1 and 0x037F
            // leaves both unchanged.
            result.before = {1, 2, 3, 4, 0x037F, 0x1F80, 0x202};
            result.after = result.before;
            result.after.ebx = test.ebxAfter;
            result.after.fpuControl = test.fpuAfter;
            return result;
        };
        TestOutput output;
        // OnInitialize is called twice, so that a warning repeated per call would be counted twice
        // below. The two unbalanced cases already end at the first call.
        const Ended ended = Drive(engine, output, "factory;init;init:any");
        EXPECT_EQ(ended.status, test.status) << test.what;
        if (test.status != kExitSuccess) {
            EXPECT_EQ(ended.message, test.text) << test.what;
            continue;
        }
        // A warning is shown once, however often the call repeats it.
        uint32_t shown = 0;
        // rfind with position 0 matches only at the start of the line, so a line that merely
        // quotes the warning is not counted.
        for (const std::string& line : output.lines) shown += line.rfind(test.text, 0) == 0 ? 1 : 0;
        EXPECT_EQ(shown, 1u) << test.what;
        EXPECT_TRUE(Has(output.findings, "W OnInitialize changed the x87 control word")) << test.what;
    }
}

TEST(PlanDriver, AuditsHostCallsAndTheFactorysObjectsOnlyOnceAsked) {
    // Both passes make the same faulty calls. Comparing Has with audited checks that the findings
    // appear after the audit step and that they are absent without it, while the host call's own
    // line is shown either way.
    for (const bool audited : {false, true}) {
        TestEngine engine;
        engine.sameObject = true;
        engine.behaviour["OnInitialize"] = [](SimulatedHost* host) {
            static_cast<IVarnelHostOs*>(host->GetInterface("IVarnelHostOs"))->SendSMCMessage(nullptr, nullptr);
            return PluginCallResult{};
        };
        TestOutput output;
        EXPECT_EQ(Drive(engine, output, audited ? "audit;factory;factory;init" : "factory;factory;init").status,
                  kExitSuccess);
        EXPECT_EQ(Has(output.findings, "F LoaderPluginFactory returned the same object twice (in LoaderPluginFactory)"),
                  audited);
        EXPECT_EQ(Has(output.findings, "was handed a null request (in OnInitialize)"), audited);
        EXPECT_TRUE(Has(output.lines, "SendSMCMessage(null, null) -> E_POINTER"));
    }
}

TEST(PlanDriver, EndsTheFramesOnceTheBudgetFailsAndCountsWhatItLeftOut) {
    TestEngine engine;
    engine.cost = 60;  // each of OnFrameMove and OnRender: 120 a frame, over the budget
    TestOutput output;
    EXPECT_EQ(Drive(engine, output, "factory;init;budget;frames:5").status, kExitSuccess);
    EXPECT_EQ(output.findings, std::vector<std::string>{"F frame 1 too slow"});
    // Frame 1 is over the budget at 60 + 60 = 120, so frames 2 to 5 are left out: 4 frames of 3
    // calls are 12 operations.
    EXPECT_EQ(output.skipped, 3u * 4u);
    EXPECT_FALSE(Has(engine.calls, "(frame 2)"));

    // The same cost without the budget step: no frame is judged, so all five are driven.
    TestEngine unjudged;
    unjudged.cost = 60;
    TestOutput quiet;
    EXPECT_EQ(Drive(unjudged, quiet, "factory;init;frames:5").status, kExitSuccess);
    EXPECT_TRUE(quiet.findings.empty());
    EXPECT_TRUE(Has(unjudged.calls, "OnNotify (frame 5)"));
}

TEST(PlanDriver, AFailingHostIsTheOneOnlyThePlanAsksFor) {
    TestEngine engine;
    engine.behaviour["OnInitialize"] = [](SimulatedHost* host) {
        uint32_t value = 0;
        PluginCallResult result;
        // The plug-in passes the host's HRESULT on as its own result, with the bits unchanged by
        // the cast. That makes it a reported failure, which init:any accepts, and the one read is
        // counted as a call that can fail.
        result.value = static_cast<uint32_t>(static_cast<IVarnelHostOs*>(host->GetInterface("IVarnelHostOs"))
                                                 ->ReadSMBusValue(0x20, 0x11, false, &value));
        return result;
    };
    TestOutput output;
    EXPECT_EQ(Drive(engine, output, "fail:all;factory;init:any").status, kExitSuccess);
    EXPECT_TRUE(Has(output.infos, "OnInitialize reported the host's failures")) << output.infos.size();
    EXPECT_TRUE(Has(output.figures, "host.failable_calls 1"));

    // This engine has no behaviour set, so nothing uses the null host it is given.
    TestEngine plain;
    TestOutput shown;
    EXPECT_EQ(Drive(plain, shown, "host:null;factory;init:any").status, kExitSuccess);
    EXPECT_TRUE(Has(shown.lines, "OnInitialize(null, args)"));
}

}  // namespace
