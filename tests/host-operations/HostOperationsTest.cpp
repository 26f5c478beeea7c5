// The list of host operations made from include/ (VarnelHostOperations.h) against the interfaces
// as the compiler reads them: each row names an operation of its interface with its exact type,
// the rows of an interface are all its operations, and they come in the order of its table, which
// the console fixtures' C tables take from the list.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"
#include "VarnelHostOperations.h"

namespace {

// Each row's operation has the row's type: its return type and parameter types, nothing else.
#define VARNEL_SAME_TYPE(interface, returnType, name, types, trailing)                        \
    static_assert(std::is_same_v<decltype(&interface::name), returnType(interface::*) types>, \
                  #interface "::" #name " has the list's type");
// clang-format off
VARNEL_HOST_OPERATIONS(VARNEL_SAME_TYPE)
// clang-format on
#undef VARNEL_SAME_TYPE

template <typename T>
T Nothing() {
    return T();
}

// An implementation of an interface that overrides exactly the listed operations: it can be made
// only when the list leaves out none of the interface's operations.
#define VARNEL_OVERRIDE(interface, returnType, name, types, trailing) \
    returnType name types override { return Nothing<returnType>(); }
#define VARNEL_LISTED_ONLY(interface)                         \
    class Listed##interface final : public interface {        \
    public:                                                   \
        VARNEL_HOST_OPERATIONS_OF(interface, VARNEL_OVERRIDE) \
    };                                                        \
    static_assert(!std::is_abstract_v<Listed##interface>, #interface ": the list has all its operations");
// clang-format off
VARNEL_HOST_INTERFACES(VARNEL_LISTED_ONLY)
// clang-format on
#undef VARNEL_LISTED_ONLY
#undef VARNEL_OVERRIDE

// The slot of a virtual operation in its table, from a pointer to it in the Itanium C++ ABI of
// this build (the offset into the table plus one), or -1 for a pointer to a function that is not
// virtual.
template <typename Member>
int SlotOf(Member member) {
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(raw) == sizeof(member), "a member pointer of the Itanium C++ ABI");
    memcpy(&raw, &member, sizeof(raw));
    if ((raw.pointer & 1) == 0 || raw.adjustment != 0) {
        return -1;
    }
    return static_cast<int>((raw.pointer - 1) / sizeof(void*));
}

// The interface of each row and the slot its operation has in that interface's table.
struct Row {
    const char* interface;
    const char* name;
    int slot;
};

#define VARNEL_ROW(interface, returnType, name, types, trailing) {#interface, #name, SlotOf(&interface::name)},
const Row kRows[] = {VARNEL_HOST_OPERATIONS(VARNEL_ROW)};
#undef VARNEL_ROW

TEST(HostOperations, ListsEachInterfacesOperationsInTheOrderOfItsTable) {
    int expected = 0;
    for (size_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i) {
        if (i > 0 && strcmp(kRows[i].interface, kRows[i - 1].interface) != 0) {
            expected = 0;
        }
        EXPECT_EQ(kRows[i].slot, expected) << kRows[i].interface << "::" << kRows[i].name;
        ++expected;
    }
}

}  // namespace
