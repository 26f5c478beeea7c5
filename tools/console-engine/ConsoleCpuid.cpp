/*
 * Answers CPUID from fixed values, with leaf 2 served by the default case.
 */
#include "ConsoleCpuid.h"

namespace varnel::console {

CpuidAnswer ConsoleCpuid(uint32_t leaf) {
    switch (leaf) {
        // The answer's fields put ECX before EDX, unlike the order the vendor string is read in.
        case 0: return {kCpuidMaxBasicLeaf, kCpuidVendorEbx, kCpuidVendorEcx, kCpuidVendorEdx};
        case 1: return {kCpuidSignature, kCpuidBrandEbx, kCpuidFeaturesEcx, kCpuidFeaturesEdx};
        default: return {kCpuidCacheEax, 0, 0, kCpuidCacheEdx};
    }
}

}  // namespace varnel::console
