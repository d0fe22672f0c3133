/*
 * Checks the two ways to obtain a library profile: the constructor normalises its numbers and
 * name, while decoding from JSON takes the values as stored and throws on a wrong shape.
 */
#include "Review/InstalledKronosLibraries.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaro {
namespace {

TEST(InstalledKronosLibrariesTest, ConstructingKeepsSelectableNumbersOnceAscendingAndCutsTheName) {
    // 0, -1 and 10000 fall outside the accepted range while 9999 is still inside it; the second 3
    // is dropped.
    const InstalledKronosLibraries profile({12, 0, 3, 10000, 3, 9999, -1}, std::string(100, 'x'));
    EXPECT_EQ(profile.numbers, (std::vector<std::int64_t>{3, 12, 9999}));
    EXPECT_EQ(profile.instrumentName, std::string(80, 'x'));
    // The name is counted in characters as seen and not trimmed.
    const std::string accented = " e\u0301" + std::string(79, 'y') + "z";
    // Space, accented e, 79 y and z make 82 visible characters in 84 bytes. Cutting to 80 removes
    // the last y and the z, so two bytes go; counting bytes instead would cut four.
    EXPECT_EQ(InstalledKronosLibraries({}, accented).instrumentName, accented.substr(0, accented.size() - 2));
}

TEST(InstalledKronosLibrariesTest, DecodesBothKeysAsStoredAndRefusesAnythingElse) {
    const auto decode = [](const char* text) {
        return nlohmann::json::parse(text).get<InstalledKronosLibraries>();
    };
    const InstalledKronosLibraries stored = decode(R"({"instrumentName":"Bühne","numbers":[12,3,3],"x":1})");
    EXPECT_EQ(stored.numbers, (std::vector<std::int64_t>{12, 3, 3})); // not normalised on reading
    EXPECT_EQ(stored.instrumentName, "Bühne");

    // The first two texts lack one key each, the next three hold a value of the wrong type, and
    // the last is no object. An unknown key such as x above is tolerated.
    for (const char* refused :
         {R"({"numbers":[1]})", R"({"instrumentName":""})", R"({"numbers":[1.5],"instrumentName":""})",
          R"({"numbers":1,"instrumentName":""})", R"({"numbers":[1],"instrumentName":2})", R"([1])"}) {
        EXPECT_THROW(decode(refused), nlohmann::json::exception) << refused;
    }

    const InstalledKronosLibraries profile({4, 2}, "Live");
    EXPECT_EQ(nlohmann::json(profile).get<InstalledKronosLibraries>(), profile);
    EXPECT_EQ(nlohmann::json(profile).size(), 2u);
}

} // namespace
} // namespace tessaro
