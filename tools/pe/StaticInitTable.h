// A module's table of static initialisers, as its compiler and linker laid it out, read from the
// file: the MSVC ABI's .CRT section (the .CRT$XI* and .CRT$XC* pointers, merged and sorted by the
// linker), or g++'s constructor list that MinGW's linker puts in the code (-1, the pointers, 0,
// then the destructor list's -1). Whether code of the module refers to the table tells a module
// whose entry can run the initialisers from one where nothing can: the file cannot show that the
// code does run them, only that nothing could without it.
#ifndef VARNEL_PE_STATIC_INIT_TABLE_H
#define VARNEL_PE_STATIC_INIT_TABLE_H

#include <llvm/Object/COFF.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::pe {

struct StaticInitTable {
    std::string kind;  // ".CRT section" or "constructor list"
    uint32_t start = 0;  // the table's RVA, its markers included
    uint32_t end = 0;  // the RVA just past it (g++: where the destructor list starts)
    std::vector<uint32_t> initialisers;  // the RVAs its entries point at, in the table's order
    bool referenced = false;  // a relocated word outside the table points into it
};

// The module's table when it holds at least one initialiser; none otherwise.
std::optional<StaticInitTable> FindStaticInitTable(const llvm::object::COFFObjectFile& coff);

}  // namespace varnel::pe

#endif  // VARNEL_PE_STATIC_INIT_TABLE_H
