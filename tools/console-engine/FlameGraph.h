// The flame graph of a profile as an SVG image that a browser shows: one rectangle per function
// on a path of calls, stacked by call depth from the bottom (the outermost calls), as wide as its
// share of the instructions, labelled with its name where the name fits, and with a <title>
// (shown as the tooltip) giving its name and count. Pure code, written here: the folded stacks
// (`--profile-out`) are the same data for other flame-graph tools.
#ifndef VARNEL_CONSOLE_ENGINE_FLAME_GRAPH_H
#define VARNEL_CONSOLE_ENGINE_FLAME_GRAPH_H

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::console {

// One path of calls, outermost function first, and the instructions that ran at its end.
struct FoldedStack {
    std::vector<std::string> functions;
    uint64_t instructions = 0;
};

// The folded stack's line, "OnRender;Shade;Blend 812345": the form flame-graph tools read (a
// ';' or line break in a name becomes a '_', which those tools cannot tell from a separator).
std::string FoldedLine(const FoldedStack& stack);

// The SVG document of the stacks under a title; stacks may come in any order and repeat a path.
std::string FlameGraphSvg(const std::vector<FoldedStack>& stacks, const std::string& title);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_FLAME_GRAPH_H
