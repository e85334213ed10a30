// The version macros and tamrik::version(): the project's one version.

#include <string>

#include <gtest/gtest.h>

#include "tamrik/bmp.h"

// Checks that the library's version function, the header's version string and the header's four
// numbers joined by dots spell the same text, so changing one alone fails here.
TEST(Version, MacrosAndTheLibraryGiveTheProjectsVersion) {
    EXPECT_STREQ(tamrik::version(), TAMRIK_PROJECT_VERSION);
    EXPECT_STREQ(TAMRIK_BMP_VERSION_STRING, TAMRIK_PROJECT_VERSION);
    const std::string numbers =
        std::to_string(TAMRIK_BMP_VERSION_MAJOR) + "." + std::to_string(TAMRIK_BMP_VERSION_MINOR) + "." +
        std::to_string(TAMRIK_BMP_VERSION_PATCH) + "." + std::to_string(TAMRIK_BMP_VERSION_TWEAK);
    EXPECT_EQ(numbers, TAMRIK_PROJECT_VERSION);
}
