/*
 * Checks how the findings, blockers and links given to a SlotDependencyReportBuilder come out of
 * finish() as one report. A test fills a builder, moves it into finish() and reads the result, so
 * the builder is not used again afterwards. The recurring rule is that text is compared by its
 * composed Unicode form but stored with the bytes it arrived in; kComposed and kDecomposed supply
 * the two spellings.
 */
#include "Dependencies/SlotDependencyReport.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessaro {
namespace {

using namespace std::string_literals;

// "ü" composed (U+00FC) and decomposed (u, U+0308): one text to the user, two byte strings.
const std::string kComposed = "/Karte/M\xC3\xBC"
                              "ller/A.KSF";
const std::string kDecomposed = "/Karte/Mu\xCC\x88"
                                "ller/A.KSF";

DependencyNodeKey key(const UUID& source, std::string kind, std::string address) {
    return {source, std::move(kind), std::move(address)};
}

// A report with a blocker but no findings and one with fifty findings but no blocker both refuse
// export, so neither count decides it.
TEST(SlotDependencyReport, IsNeverExportable) {
    SlotDependencyReportBuilder empty("Slot");
    empty.addBlocker("Song oder unbekannter Slot-Verweis");
    EXPECT_FALSE(std::move(empty).finish().exportable());

    SlotDependencyReportBuilder full("Slot");
    for (int index = 0; index < 50; ++index) {
        full.addFinding("program", "17/" + std::to_string(index), "");
    }
    const SlotDependencyReport report = std::move(full).finish();
    EXPECT_EQ(report.findings.size(), 50u);
    EXPECT_FALSE(report.exportable());
}

TEST(SlotDependencyReport, AFindingsIdentityIsItsKindAndAddress) {
    // The literal is split because "\0" directly followed by 17 would be read as the octal escape
    // \017. The s suffix keeps the NUL inside the string, giving 7 + 1 + 4 = 12 bytes.
    EXPECT_EQ((DependencyFinding{"program", "17/5", ""}.id()), "program\0"s
                                                               "17/5");
    // Spelling and detail both differ here, yet the ids match: the detail is no part of the
    // identity.
    EXPECT_EQ((DependencyFinding{"shared-audio", kComposed, "SMF1 von a.KSF"}.id()),
              (DependencyFinding{"shared-audio", kDecomposed, "SMF1 von b.KSF"}.id()));
    EXPECT_NE((DependencyFinding{"program", "17/5", ""}.id()), (DependencyFinding{"combi", "17/5", ""}.id()));

    SlotDependencyReportBuilder builder("Slot");
    builder.addFinding("sample", kDecomposed, "1000 Frames · 44100 Hz");
    EXPECT_TRUE(builder.hasFinding("sample", kComposed));
    EXPECT_FALSE(builder.hasFinding("shared-audio", kComposed));
    const SlotDependencyReport report = std::move(builder).finish();
    EXPECT_EQ(report.findings.front().address, kDecomposed); // kept as found
}

TEST(SlotDependencyReport, KeysAndLinksCompareByCanonicalText) {
    const UUID source = UUID::random();
    EXPECT_EQ(key(source, "sample", kComposed), key(source, "sample", kDecomposed));
    // Equal keys must hash alike, or an unordered container could hold both spellings as separate
    // entries.
    EXPECT_EQ(std::hash<DependencyNodeKey>()(key(source, "sample", kComposed)),
              std::hash<DependencyNodeKey>()(key(source, "sample", kDecomposed)));
    EXPECT_NE(key(source, "program", "17/5"), key(UUID::random(), "program", "17/5"));
    EXPECT_NE(key(source, "program", "17/5"), key(source, "builtin-program", "17/5"));

    const DependencyLink sampleZone{key(source, "multisample", "ab/1"), key(source, "sample", kComposed),
                                    "sample-zone-0"};
    DependencyLink sameSpelledOtherwise = sampleZone;
    sameSpelledOtherwise.required.address = kDecomposed;
    DependencyLink otherRelation = sampleZone;
    otherRelation.relation = "sample-zone-1";

    SlotDependencyReportBuilder builder("Slot");
    // Four insertions leave two links: the second differs from the first only in spelling and the
    // fourth repeats it, while the third has another relation.
    builder.addLink(sampleZone);
    builder.addLink(sameSpelledOtherwise);
    builder.addLink(otherRelation);
    builder.addLink(sampleZone);
    const SlotDependencyReport report = std::move(builder).finish();
    ASSERT_EQ(report.links.size(), 2u);
    EXPECT_EQ(report.links[0].required.address, kComposed); // the first insertion is kept
    EXPECT_EQ(report.links[1].relation, "sample-zone-1");
}

TEST(SlotDependencyReport, BlockersEndDistinctAndSortedByCanonicalText) {
    SlotDependencyReportBuilder builder("Slot");
    for (const char* blocker : {"b", "a", "b"}) {
        builder.addBlocker(blocker);
    }
    EXPECT_EQ(std::move(builder).finish().blockers, (std::vector<std::string>{"a", "b"}));

    // Ordered as composed text: "ü" (U+00FC) comes after "v", though its decomposed bytes start with "u";
    // of two spellings the first raised is kept.
    const std::string decomposed = "KSF u\xCC\x88";
    SlotDependencyReportBuilder spelled("Slot");
    // The s suffixes are needed because a braced list in a range-for must have a single element
    // type, here std::string.
    for (const std::string& blocker : {"KSF v"s, decomposed, "KSF \xC3\xBC"s, "KSF t"s}) {
        spelled.addBlocker(blocker);
    }
    EXPECT_EQ(std::move(spelled).finish().blockers, (std::vector<std::string>{"KSF t", "KSF v", decomposed}));
}

} // namespace
} // namespace tessaro
