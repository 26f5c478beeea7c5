/*
 * FlameGraphSvg merges the stacks into a tree of calls, sizes the image from the tree's depth and
 * total count, and has Draw walk the tree from the root, appending one SVG group per node to the
 * shared Layout. The layout's scale, height and total must be set before drawing starts.
 * FoldedLine is independent of this and writes a single stack as text.
 */
#include "FlameGraph.h"

#include "VarnelText.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace varnel::console {
namespace {

const double kWidth = 1200;  // of the image, in pixels
const double kMargin = 10;  // left and right of the graph
const double kRowHeight = 17;  // one call depth
const double kTitleHeight = 34;  // above the graph
const double kCharacterWidth = 7;  // of the label font, at most, for what fits a rectangle
// At 1180 pixels for the whole run, this is about 0.0085% of the instructions.
const double kNarrowest = 0.1;  // a rectangle narrower than this is left out: nobody sees it

struct Node {
    // Includes the callees' instructions: the stacks "A;B 30" and "A 10" give A 40 and B 30.
    uint64_t instructions = 0;
    std::map<std::string, std::unique_ptr<Node>> callees;  // by name: the same order every run
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A warm colour from the name, the same for the same name in every graph.
std::string ColourOf(const std::string& name) {
    // FNV-1a, spelled out because std::hash may differ between libraries. The cast keeps the
    // result the same whether char is signed or not.
    uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char text[32];
    std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", 205 + hash % 50, 80 + (hash >> 8) % 150, 30 + (hash >> 16) % 50);
    return text;
}

struct Layout {
    double scale = 0;  // pixels per instruction
    double height = 0;
    uint64_t total = 0;
    std::string out;
};

void Draw(const std::string& name, const Node& node, size_t depth, double x, Layout& layout) {
    const double width = double(node.instructions) * layout.scale;
    // The callees go with it: none is wider than its caller.
    if (width < kNarrowest) return;
    // SVG's y grows downwards, so deeper calls get smaller values. With two levels of calls the
    // height is 34 + 3 * 17 + 20 = 105, which puts the root at 78 and the deepest row at 44.
    const double y = layout.height - kMargin - double(depth + 1) * kRowHeight;
    char share[32];
    std::snprintf(share, sizeof share, "%.2f%%", 100.0 * double(node.instructions) / double(layout.total));
    layout.out += "<g><title>" + text::XmlText(name) + " (" + std::to_string(node.instructions) + " instructions, " +
                  share + ")</title><rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) +
                  "\" height=\"" + Number(kRowHeight - 1) + "\" fill=\"" + ColourOf(name) + "\" rx=\"2\"/>";
    const size_t fits = width > 3 * kCharacterWidth ? size_t((width - 6) / kCharacterWidth) : 0;
    if (fits >= 3) {
        // Cut before escaping, so that no XML entity is split. A rectangle 30 pixels wide fits (30
        // - 6) / 7 = 3 characters, and "Shade" becomes "S..".
        const std::string label = name.size() <= fits ? name : name.substr(0, fits - 2) + "..";
        layout.out += "<text x=\"" + Number(x + 3) + "\" y=\"" + Number(y + kRowHeight - 5) + "\">" +
                      text::XmlText(label) + "</text>";
    }
    layout.out += "</g>\n";
    double at = x;
    for (const auto& [callee, child] : node.callees) {
        Draw(callee, *child, depth + 1, at, layout);
        // Advances past a callee too narrow to draw as well, so the others keep their true places.
        // What stays uncovered at the right is the function's own share.
        at += double(child->instructions) * layout.scale;
    }
}

size_t Depth(const Node& node) {
    size_t deepest = 0;
    for (const auto& entry : node.callees) deepest = std::max(deepest, 1 + Depth(*entry.second));
    return deepest;
}

}  // namespace

std::string FoldedLine(const FoldedStack& stack) {
    std::string line;
    for (size_t i = 0; i < stack.functions.size(); ++i) {
        if (i > 0) line += ';';
        for (const char c : stack.functions[i]) line += c == ';' || c == '\n' || c == '\r' ? '_' : c;
    }
    return line + " " + std::to_string(stack.instructions);
}

std::string FlameGraphSvg(const std::vector<FoldedStack>& stacks, const std::string& title) {
    Node root;
    for (const FoldedStack& stack : stacks) {
        root.instructions += stack.instructions;
        Node* node = &root;
        for (const std::string& function : stack.functions) {
            // Keyed by the path and not by the name alone: a recursive call gets a node of its own
            // under its caller.
            std::unique_ptr<Node>& callee = node->callees[function];
            if (callee == nullptr) callee = std::make_unique<Node>();
            callee->instructions += stack.instructions;
            node = callee.get();
        }
    }
    Layout layout;
    layout.total = root.instructions;
    // The bottom row is the whole run; the calls stand on it.
    layout.height = kTitleHeight + double(Depth(root) + 1) * kRowHeight + 2 * kMargin;
    layout.scale = root.instructions > 0 ? (kWidth - 2 * kMargin) / double(root.instructions) : 0;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Number(kWidth) + "\" height=\"" + Number(layout.height) + "\" viewBox=\"0 0 " + Number(kWidth) +
                      " " + Number(layout.height) + "\" font-family=\"monospace\" font-size=\"12\">\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"rgb(250,250,240)\"/>\n";
    svg += "<text x=\"" + Number(kWidth / 2) + "\" y=\"22\" text-anchor=\"middle\" font-size=\"16\">" +
           text::XmlText(title) + "</text>\n";
    // Without instructions the share in Draw would divide by zero, so just the title is shown.
    if (root.instructions > 0) Draw("all", root, 0, kMargin, layout);
    return svg + layout.out + "</svg>\n";
}

}  // namespace varnel::console
