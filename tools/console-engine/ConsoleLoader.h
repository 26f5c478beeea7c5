// Loads a plug-in module as a console host's own loader does, without Windows: reads the file
// with the project's PE reader (PeModule.h), maps the headers and sections page by page with the
// access each section asks for, applies the base relocations when the image cannot lie at its
// preferred base, and fills the import address table from what the host gives a plug-in
// (ImportResolver). It refuses what a console host does not give: TLS callbacks and TLS data,
// delay-loaded imports, imports by ordinal and every function beyond the plug-in runtime's list.
#ifndef VARNEL_CONSOLE_ENGINE_CONSOLE_LOADER_H
#define VARNEL_CONSOLE_ENGINE_CONSOLE_LOADER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "GuestSpace.h"
#include "PeTables.h"

namespace varnel::console {

class ImportResolver {
public:
    // The guest address of the function dll!name as the host gives it, or 0 when it gives none.
    virtual uint32_t Resolve(const std::string& dll, const std::string& name) = 0;
    // The functions it gives, in words, for the refusal: "kernel32.dll's GetProcessHeap, HeapAlloc and HeapFree".
    virtual std::string Offered() const = 0;

protected:
    ~ImportResolver() = default;
};

struct LoadedModule {
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t preferredBase = 0;
    uint32_t entry = 0;  // 0: no entry function
    uint32_t factoryByName = 0;  // LoaderPluginFactory by name, 0 when not exported
    uint32_t factoryByOrdinal = 0;  // ordinal 1, 0 when not exported
    // The static initialisers of its table (StaticInitTable.h), as addresses where it was loaded.
    std::vector<uint32_t> staticInitialisers;
};

struct LoadOptions {
    bool avoidPreferredBase = false;  // load elsewhere, as when the host already uses that range
    std::string shownAs;  // the file's name as the user typed it, when path is a link to it
};

// Applies one base relocation to the bytes it names (at), for an image moved by delta, as the
// Windows loader does: HIGHLOW, HIGH, LOW and HIGHADJ; ABSOLUTE and other types change nothing.
void ApplyBaseRelocation(const pe::BaseRelocation& relocation, uint8_t* at, uint32_t delta);

// Throws RunFailure with the simulator's statuses: 3 (cannot read), 4 (no 32-bit x86 DLL), 5 (the
// loader refuses it), each message starting with the quoted path (or options.shownAs).
LoadedModule LoadConsoleModule(const std::string& path, GuestSpace& space, ImportResolver& imports,
                               const LoadOptions& options);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CONSOLE_LOADER_H
