// Which file names are firmware, and the kind code each is sent with.
#include <gtest/gtest.h>

#include "firmware/firmware_kinds.h"

namespace tessaly {
namespace {

TEST(FirmwareKinds, NamesAndKindCodes) {
    struct Case {
        const char* path;
        int index;  // -1: not firmware
    };
    const Case cases[] = {
        {"MLO", 0},           {"Nand_MLO", 0},      {"R8V1", 1},         {"Nand_R8V1", 1},
        {"R8V2", 2},          {"Nand_R8V2", 2},     {"R8V3", 3},         {"R8V4", 4},
        {"Nand_R8V4", 4},     {"/tmp/RUD8A/MLO", 0}, {"/a/b/Nand_R8V3", 3},
        // Exact and case-sensitive: near misses are not firmware.
        {"mlo", -1},          {"MLO.bin", -1},      {"MLO ", -1},        {"nand_MLO", -1},
        {"Nand_", -1},        {"Nand_R8V5", -1},    {"R8V0", -1},        {"Nand_Nand_MLO", -1},
        {"xNand_MLO", -1},    {"", -1},             {"/tmp/RUD8A/fw/", -1}, {"MLO/", -1},
        {"a.txt", -1},        {"firmware.bin", -1},
#ifdef _WIN32
        // Both separators end a folder's name on Windows.
        {"C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Temp\\RUD8A\\MLO", 0}, {"fw\\Nand_R8V3", 3},
        {"C:/fw\\R8V1", 1}, {"fw\\", -1},
#else
        // On Linux '\' is a character of a name like any other.
        {"fw\\MLO", -1},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ClassifyFirmwareName(c.path), c.index);
    }
    EXPECT_EQ(FirmwareKindCode(0), 0xAB);
    EXPECT_EQ(FirmwareKindCode(ClassifyFirmwareName("Nand_R8V2")), 0xAD);
    EXPECT_EQ(FirmwareKindCode(4), 0xAF);
}

}  // namespace
}  // namespace tessaly
