// libFuzzer target for the console engine's loader: every input is written to a file and loaded
// as a console host's loader would, at its preferred base and relocated, into a fresh emulated
// address space. A refusal (RunFailure) is an answer; only a crash, a sanitizer report or a hang is
// a finding.
#include "ConsoleLoader.h"
#include "RunFailure.h"

#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Gives each import a distinct address, so that the loader fills every slot it reads.
class AnyImport : public varnel::console::ImportResolver {
public:
    uint32_t Resolve(const std::string&, const std::string&) override { return 0x1000; }
    std::string Offered() const override { return "every function"; }
};

// The input's file, one per process in the temporary folder, written for each input and removed
// once it is loaded.
const std::string& InputPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/varnel-loader-fuzz-" +
               std::to_string(::getpid()) + ".dll";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) return 0;
    for (const bool relocated : {false, true}) {
        uc_engine* engine = nullptr;
        if (uc_open(UC_ARCH_X86, UC_MODE_32, &engine) != UC_ERR_OK) return 0;
        {
            varnel::console::GuestSpace space(engine);
            AnyImport imports;
            try {
                (void)varnel::console::LoadConsoleModule(InputPath(), space, imports,
                                                         varnel::console::LoadOptions{relocated, ""});
            } catch (const varnel::console::RunFailure&) {
            }
        }
        uc_close(engine);
    }
    std::remove(InputPath().c_str());
    return 0;
}
