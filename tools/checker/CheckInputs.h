// The files and folders a varnel-check run names: the plug-ins of a list of files and folders,
// the programs and folders it is given, and each plug-in's transcripts folder.
#ifndef VARNEL_CHECKER_CHECK_INPUTS_H
#define VARNEL_CHECKER_CHECK_INPUTS_H

#include <optional>
#include <string>
#include <vector>

namespace varnel::check {

// Whether the path is a folder.
bool IsFolder(const std::string& path);

// Whether the path is a regular file that access(2) allows `mode` on.
bool IsFile(const std::string& path, int mode);

// The plug-ins a list of files and folders names: each file as given, and every file of a folder
// whose name ends in ".dll" (in any case), in the order of their names; an error for a folder
// that cannot be read or holds none.
std::optional<std::string> ExpandPlugins(const std::vector<std::string>& given, std::vector<std::string>& plugins);

// Each plug-in's transcripts folder: DIR itself for one plug-in, DIR/<file name> for each of
// several (".2", ".3" after a name that came before), made when missing; the folders' whole paths,
// as the simulator runs elsewhere (under Wine), or the error.
std::optional<std::string> TranscriptFolders(const std::string& folder, const std::vector<std::string>& plugins,
                                             std::vector<std::string>& folders);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_INPUTS_H
