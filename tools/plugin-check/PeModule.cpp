#include "PeModule.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Support/Error.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace varnel::check {

std::string errorText(llvm::Error error) {
    std::string text = llvm::toString(std::move(error));
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

PeModule openPeModule(const std::string& path) {
    PeModule module;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        module.problem = "cannot read " + path + ": no such file";
        return module;
    }
    if (!S_ISREG(status.st_mode) || ::access(path.c_str(), R_OK) != 0) {
        module.problem = "cannot read " + path + ": not a readable file";
        return module;
    }
    llvm::Expected<llvm::object::OwningBinary<llvm::object::Binary>> binary =
        llvm::object::createBinary(path);
    if (!binary) {
        module.kind = PeKind::NotPe;
        module.problem = "not a PE file (" + errorText(binary.takeError()) + ")";
        return module;
    }
    module.binary = std::move(*binary);
    const auto* coff = llvm::dyn_cast<llvm::object::COFFObjectFile>(module.binary.getBinary());
    if (coff == nullptr || coff->getDOSHeader() == nullptr) {
        module.kind = PeKind::NotPe;
        module.problem = "not a PE file";
        return module;
    }
    module.coff = coff;
    if (coff->getMachine() != llvm::COFF::IMAGE_FILE_MACHINE_I386 || coff->getPE32Header() == nullptr) {
        char machine[16];
        std::snprintf(machine, sizeof machine, "0x%04X", static_cast<unsigned>(coff->getMachine()));
        module.kind = PeKind::NotPe32I386;
        module.problem = std::string("not a PE32 image for i386 (") +
                         (coff->getPE32Header() ? "PE32" : "PE32+") + ", machine " + machine + ")";
        return module;
    }
    module.kind = PeKind::Pe32I386;
    return module;
}

}  // namespace varnel::check
