// Opens a file as a PE image with LLVM's Object library and says what kind of file it is.
//
// Called by both tools before any check. The returned PeModule owns the file's bytes and the
// parsed object; `coff` stays valid as long as the PeModule lives.
#pragma once

#include <llvm/Object/Binary.h>
#include <llvm/Object/COFF.h>

#include <memory>
#include <string>

namespace varnel::check {

enum class PeKind {
    Unreadable,     // missing, not a regular file, or unreadable
    NotPe,          // readable, but no PE image LLVM can parse (text, ELF, a bare COFF object)
    NotPe32I386,    // a PE image, but not PE32 for i386 (e.g. a 64-bit module)
    Pe32I386,       // a PE32 image for i386: a program or a DLL
};

struct PeModule {
    PeKind kind = PeKind::Unreadable;
    std::string problem;  // why the file is not a PE32 i386 image, in words
    llvm::object::OwningBinary<llvm::object::Binary> binary;
    const llvm::object::COFFObjectFile* coff = nullptr;  // set for NotPe32I386 and Pe32I386
};

PeModule openPeModule(const std::string& path);

// A library error as one line, consuming it.
std::string errorText(llvm::Error error);

}  // namespace varnel::check
