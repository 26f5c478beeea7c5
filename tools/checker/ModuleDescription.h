// A PE32 i386 module's headers and tables as lines of text, one fact per line, for scripts (the
// module report and the module-table tests) that would otherwise read the file themselves:
//
//   file PATH
//   size BYTES                          the file's size
//   machine i386 | format PE32 | dll yes|no
//   image-size BYTES                    SizeOfImage
//   base 0x63C00000                     the preferred base
//   dynamic-base yes|no | nx-compatible yes|no
//   relocations-stripped yes|no | base-relocations yes|no
//   section NAME RAW-OFFSET RAW-SIZE VIRTUAL-ADDRESS VIRTUAL-SIZE   (one per section)
//   export ORDINAL NAME [DATA]          (in ordinal order; NAME "-" for an ordinal only)
//   import DLL FUNCTION                 (FUNCTION "#N" for ordinal N)
#ifndef VARNEL_CHECKER_MODULE_DESCRIPTION_H
#define VARNEL_CHECKER_MODULE_DESCRIPTION_H

#include <llvm/Object/COFF.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace varnel::check {

// Writes what can be read and returns the tables that cannot, in words (empty for a sound module).
std::vector<std::string> WriteDescription(std::ostream& out, const std::string& path,
                                          const llvm::object::COFFObjectFile& coff);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_MODULE_DESCRIPTION_H
