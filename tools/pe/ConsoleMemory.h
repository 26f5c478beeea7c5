// The console's memory, which the file checks and the console engine both measure modules and
// blocks against.
#ifndef VARNEL_PE_CONSOLE_MEMORY_H
#define VARNEL_PE_CONSOLE_MEMORY_H

#include <cstdint>

namespace varnel::pe {

constexpr uint32_t kConsoleMemoryBytes = 64u << 20;  // the console's RAM: 64 MiB

}  // namespace varnel::pe

#endif  // VARNEL_PE_CONSOLE_MEMORY_H
