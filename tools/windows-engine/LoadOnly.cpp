// varnel-load-only.exe: the least a Windows program can do with a module, load it and end, for
// `make report` to weigh a simulator run against (tools/engine-report.sh). Exit status 0 when the
// module loaded, 1 when not.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module != nullptr ? 0 : 1;
}
