/*
 * Checks the small value types of a secondary transfer without any PCG file: which requirements of
 * a plan block it, when a copy needs writing, how owners of samples are named, and how a sampling
 * memory mapping is stored as JSON. The tests fill the values by hand and are independent of each
 * other.
 */
#include "Support/JSONCoding.h"
#include "Transfer/PCGSamplingRAMMapping.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaro {
namespace {

ExportRequirement requirement(std::string id, bool verified, ExportRequirementFamily family) {
    return {std::move(id), std::nullopt, family, "address", verified, "Satz."};
}

TEST(PCGSecondaryTransferPlan, ListsTheOpenRequirementsInTheirRecordedOrder) {
    PCGSecondaryTransferPlan plan;
    EXPECT_TRUE(plan.blockers().empty());
    // Verified and open entries alternate. The open ones are deliberately not in alphabetical
    // order, so sorting by id would put drumTrack first and fail.
    plan.requirements = {requirement("s/drumKit/a", true, ExportRequirementFamily::drumKit),
                         requirement("s/karma/b", false, ExportRequirementFamily::karma),
                         requirement("s/waveSequence/c", true, ExportRequirementFamily::waveSequence),
                         requirement("s/instrument/d", false, ExportRequirementFamily::instrument),
                         requirement("s/drumTrack/e", false, ExportRequirementFamily::drumTrack)};
    std::vector<std::string> ids;
    for (const ExportRequirement& blocker : plan.blockers()) {
        ids.push_back(blocker.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"s/karma/b", "s/instrument/d", "s/drumTrack/e"}));
}

TEST(PCGSecondaryCopy, NeedsAWriteOnlyWhereThePreparedRecordDiffersFromTheTarget) {
    PCGSecondaryCopy copy;
    copy.expectedSource = Bytes(2216, 1);
    copy.preparedSource = Bytes(2216, 2);
    // Only the prepared record and the target decide; expectedSource differs from both and must
    // not cause a write.
    copy.expectedTarget = copy.preparedSource;
    EXPECT_FALSE(copy.requiresWrite());
    copy.expectedTarget.back() = 3;
    EXPECT_TRUE(copy.requiresWrite());
    // Removing the altered last byte leaves 2215 bytes that all equal the prepared ones, so this
    // difference is one of length alone.
    copy.expectedTarget.pop_back();
    EXPECT_TRUE(copy.requiresWrite());
}

TEST(PCGSampleRequirementOwner, NamesPlacedSoundsByAddressAndSecondaryObjectsByFlatNumber) {
    EXPECT_EQ(sampleOwner(PCGObjectAddress{PCGObjectKind::program, 17, 5}), "program/17/5");
    EXPECT_EQ(sampleOwner(PCGObjectAddress{PCGObjectKind::combi, 0, 127}), "combi/0/127");
    // Flat numbers continue across banks: 150 + 10 = 160 for the sequence and 40 + 1 = 41 for the
    // kit, while bank 0 keeps its index, as kit 39 shows.
    EXPECT_EQ(sampleOwner(PCGSecondaryAddress{PCGSecondaryKind::waveSequence, 1, 10}), "waveSequence/160");
    EXPECT_EQ(sampleOwner(PCGSecondaryAddress{PCGSecondaryKind::drumKit, 1, 1}), "drumKit/41");
    EXPECT_EQ(sampleOwner(PCGSecondaryAddress{PCGSecondaryKind::drumKit, 0, 39}), "drumKit/39");
}

TEST(PCGSamplingRAMMapping, IsStoredUnderBothKeysAndNeedsBoth) {
    const PCGSamplingRAMMapping mapping{*UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
                                        "0123456789abcdef0fedcba987654320"};
    const nlohmann::json json = mapping;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"sourceID": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                                              "targetBankUUID": "0123456789abcdef0fedcba987654320"})"));
    EXPECT_EQ(json.get<PCGSamplingRAMMapping>(), mapping);
    for (const char* key : {"sourceID", "targetBankUUID"}) {
        SCOPED_TRACE(key);
        // A fresh copy per key, so exactly one key is absent each time.
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW(missing.get<PCGSamplingRAMMapping>(), nlohmann::json::exception);
        // A key that is present but null must be refused just like an absent one.
        missing[key] = nullptr;
        EXPECT_THROW(missing.get<PCGSamplingRAMMapping>(), nlohmann::json::exception);
    }
}

} // namespace
} // namespace tessaro
