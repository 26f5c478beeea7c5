// The names of the SMBus devices and SMC registers, and what a write would do to the console.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "SmcModel.h"

namespace {

using namespace varnel::host;

struct NameCase {
    uint8_t number;
    const char* name;  // null: unknown.
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << "0x" << std::hex << unsigned{c.number}; }

// The name expected, or null for a number without one.
void ExpectName(const char* name, const char* expected) {
    if (expected == nullptr) {
        EXPECT_EQ(name, nullptr);
    } else {
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, expected);
    }
}

class SmbusDevices : public testing::TestWithParam<NameCase> {};

TEST_P(SmbusDevices, AreNamedByAddress) { ExpectName(SmbusDeviceName(GetParam().number), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Addresses, SmbusDevices,
                         testing::Values(NameCase{0x20, "SMC"}, NameCase{0x21, "SMC"},
                                         NameCase{0x98, "temperature monitor"}, NameCase{0x99, "temperature monitor"},
                                         NameCase{0xA8, "EEPROM"}, NameCase{0x8A, "video encoder (Conexant)"},
                                         NameCase{0xD4, "video encoder (Focus)"},
                                         NameCase{0xE0, "video encoder (Xcalibur)"}, NameCase{0x00, nullptr},
                                         NameCase{0x10, nullptr}, NameCase{0x15, nullptr}, NameCase{0x22, nullptr},
                                         NameCase{0xFF, nullptr}));

class SmcRegisters : public testing::TestWithParam<NameCase> {};

TEST_P(SmcRegisters, AreNamedByNumber) { ExpectName(SmcRegisterName(GetParam().number), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Registers, SmcRegisters,
                         testing::Values(NameCase{0x01, "version"}, NameCase{0x02, "power"},
                                         NameCase{0x03, "tray state"}, NameCase{0x04, "A/V pack"},
                                         NameCase{0x05, "fan mode"}, NameCase{0x06, "fan speed"},
                                         NameCase{0x07, "LED mode"}, NameCase{0x08, "LED states"},
                                         NameCase{0x09, "CPU temperature"}, NameCase{0x0A, "board temperature"},
                                         NameCase{0x0C, "tray eject"}, NameCase{0x0E, "scratch"},
                                         NameCase{0x10, "fan speed reading"}, NameCase{0x11, "interrupt reason"},
                                         NameCase{0x19, "reset on eject"}, NameCase{0x1A, "interrupt enable"},
                                         NameCase{0x20, "challenge response 1"}, NameCase{0x21, "challenge response 2"},
                                         NameCase{0x00, nullptr}, NameCase{0x0B, nullptr}, NameCase{0x0D, nullptr},
                                         NameCase{0x22, nullptr}, NameCase{0xFF, nullptr}));

struct WriteCase {
    uint8_t reg;
    uint32_t value;
    const char* consequence;  // null: the console itself would not change.
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << "register 0x" << std::hex << unsigned{c.reg} << " value 0x" << c.value;
}

class SmcWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(SmcWrites, SayWhatTheyWouldDoToTheConsole) {
    const WriteCase& c = GetParam();
    std::optional<std::string> consequence = SmcWriteConsequence(c.reg, c.value);
    if (c.consequence == nullptr) {
        EXPECT_FALSE(consequence.has_value()) << *consequence;
    } else {
        ASSERT_TRUE(consequence.has_value());
        EXPECT_EQ(*consequence, c.consequence);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SmcWrites,
    testing::Values(
        WriteCase{0x02, 0x01, "would reset the console"},
        WriteCase{0x02, 0x40, "would power the console off and on again"},
        WriteCase{0x02, 0x80, "would power the console off"}, WriteCase{0x02, 0x00, nullptr},
        WriteCase{0x02, 0x81, nullptr}, WriteCase{0x02, 0x101, nullptr}, WriteCase{0x0C, 0, "would eject the tray"},
        WriteCase{0x0C, 1, "would close the tray"}, WriteCase{0x0C, 2, nullptr},
        WriteCase{0x05, 0, "would give the fan back to the SMC's automatic control"},
        WriteCase{0x05, 1, "would set the fan to manual control (speed from register 0x06)"},
        WriteCase{0x05, 2, nullptr}, WriteCase{0x06, 0, "would set the fan speed to 0 %"},
        WriteCase{0x06, 20, "would set the fan speed to 40 %"}, WriteCase{0x06, 50, "would set the fan speed to 100 %"},
        WriteCase{0x06, 51, "would set the fan speed to 51, beyond the SMC's 0 to 50 (0 to 100 %)"},
        WriteCase{0x06, 0xFFFFFFFF, "would set the fan speed to 4294967295, beyond the SMC's 0 to 50 (0 to 100 %)"},
        WriteCase{0x19, 0, "would make opening the tray reset the console"},
        WriteCase{0x19, 1, "would stop opening the tray from resetting the console"}, WriteCase{0x19, 2, nullptr},
        // The LED, the scratch flags, the other registers and unknown ones leave the console be.
        WriteCase{0x07, 1, nullptr}, WriteCase{0x08, 0xF0, nullptr}, WriteCase{0x0E, 0x08, nullptr},
        WriteCase{0x01, 0, nullptr}, WriteCase{0x1A, 1, nullptr}, WriteCase{0x20, 0x12, nullptr},
        WriteCase{0x21, 0x34, nullptr}, WriteCase{0x09, 40, nullptr}, WriteCase{0x00, 0x80, nullptr},
        WriteCase{0xFF, 0x01, nullptr}));

}  // namespace
