// Paths that Windows cannot spell. A Unix file name may hold characters that no Windows name can
// ('"', '*', ':', '<', '>', '?', '|', '\\', control characters) or end in a dot or a space, which
// Windows drops; the simulator, a Windows program, could not open such a file. It is given a link
// under a name Windows can spell instead, in a private folder, while the user sees the name as
// typed (VARNEL_HOST_SHOWN_AS, read by the simulator's worker).
#ifndef VARNEL_CHECKER_WINDOWS_NAME_H
#define VARNEL_CHECKER_WINDOWS_NAME_H

#include <string>

namespace varnel::check {

// Whether every part of the path is a name Windows can spell.
bool WindowsCanSpell(const std::string& path);

// The path to give a Windows program for a file: the path itself when Windows can spell it, else
// a link to the file in a private folder, removed again when this ends.
class SpellableLink {
public:
    explicit SpellableLink(const std::string& path);
    ~SpellableLink();
    SpellableLink(const SpellableLink&) = delete;
    SpellableLink& operator=(const SpellableLink&) = delete;

    const std::string& Path() const { return path_; }
    bool Linked() const { return !folder_.empty(); }

private:
    std::string path_;
    std::string folder_;  // The private folder, empty when no link was needed (or none could be made).
};

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_WINDOWS_NAME_H
