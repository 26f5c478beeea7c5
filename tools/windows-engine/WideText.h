// UTF-16 text from Windows (paths, the command line) as UTF-8 for the simulator's lines.
#ifndef VARNEL_WINDOWS_ENGINE_WIDE_TEXT_H
#define VARNEL_WINDOWS_ENGINE_WIDE_TEXT_H

#include <string>
#include <string_view>

namespace varnel::windows {

// The text in UTF-8; a lone surrogate, which a Windows file name may hold, becomes its three-byte
// form (as WTF-8 writes it), so that the name shown is the one used, with the unit escaped.
std::string ToUtf8(std::wstring_view text);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WIDE_TEXT_H
