/*
 * Checks that an export requirement survives JSON unchanged and that decoding is strict about
 * family names and keys. It also fixes when a requirement blocks the software, which depends on
 * its family and on whether it is verified.
 */
#include "Document/ExportRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

TEST(ExportRequirement, RoundTripsWithAndWithoutASource) {
    ExportRequirement projectWide{"project/instrument/KRONOS-X-OS3.2.1",
                                  std::nullopt,
                                  ExportRequirementFamily::instrument,
                                  "KRONOS-X-OS3.2.1",
                                  false,
                                  "Instrumenttest fehlt"};
    const nlohmann::json json = projectWide;
    // Without a source the key is left out, not written as null, and the absent key reads back as
    // no source.
    EXPECT_FALSE(json.contains("sourceID"));
    EXPECT_EQ(json.at("family"), "instrument");
    EXPECT_EQ(json.get<ExportRequirement>(), projectWide);

    ExportRequirement sourced = projectWide;
    // Given in lower case but stored in upper case, so the stored text must not be compared with
    // the input text directly.
    sourced.sourceID = UUID::fromString("0a1b2c3d-0000-4000-8000-00000000000f");
    sourced.family = ExportRequirementFamily::dynamicReferences;
    const nlohmann::json stored = sourced;
    EXPECT_EQ(stored.at("sourceID"), "0A1B2C3D-0000-4000-8000-00000000000F");
    EXPECT_EQ(stored.at("family"), "dynamicReferences");
    EXPECT_EQ(stored.get<ExportRequirement>(), sourced);
}

TEST(ExportRequirement, RefusesAnUnknownFamilyOrAMissingKey) {
    nlohmann::json json = ExportRequirement{
        "project/pcg/project", std::nullopt, ExportRequirementFamily::pcg, "project", true, "PCG"};
    json["family"] = "Instrument";
    EXPECT_THROW(json.get<ExportRequirement>(), nlohmann::json::exception);
    // The family is made valid again, so that the missing key is the one remaining reason to
    // throw.
    json["family"] = "pcg";
    json.erase("verified");
    EXPECT_THROW(json.get<ExportRequirement>(), nlohmann::json::exception);
}

TEST(ExportRequirement, OnlyOpenNonInstrumentRequirementsBlockSoftware) {
    ExportRequirement requirement{"id", std::nullopt, ExportRequirementFamily::instrument, "", false, ""};
    // An open instrument requirement does not block, although it is unverified.
    EXPECT_FALSE(requirement.isSoftwareBlocker());
    requirement.family = ExportRequirementFamily::sampleBank;
    EXPECT_TRUE(requirement.isSoftwareBlocker());
    requirement.verified = true;
    EXPECT_FALSE(requirement.isSoftwareBlocker());
}

} // namespace
} // namespace tessaro
