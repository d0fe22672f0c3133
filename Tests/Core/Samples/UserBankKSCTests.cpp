/*
 * Checks how user bank scripts are read into an index of multisample names, and how such a script
 * is put together when it does not exist. Reading tests pass script text through a temporary file
 * and compare the index or the error case. Building tests lay out a bank script with its KMP and
 * KSF files, then ask for the neighbouring "_UserBank.KSC" and compare the bytes. Both paths meet
 * in read, which also accepts a missing script and indexes what would have been built. An existing
 * script is returned as it is, without being parsed.
 */
#include "Samples/KSCText.h"
#include "Samples/SampleReadError.h"
#include "Samples/UserBankKSCReader.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::expectErrorCase;
using test::KSCFixture;

// Two spellings of one bank: script lines carry the grouped UUID, while the expected addresses use
// kHex. A script line that carries kHex is refused.
constexpr std::string_view kUUID = KSCFixture::kBankUUID;
constexpr std::string_view kHex = KSCFixture::kBankHex;
const std::string kHeader = "#KORG Script Version 1.0\n#v2\n";

// Kind and number are joined without a dot: "MS" and "1.1.0.A" give "#>>uuid:", the UUID, then
// ".MS1.1.0.A" and a line feed.
std::string sampleLine(std::string_view kind, std::string_view rest, std::string_view uuid = kUUID) {
    return "#>>uuid:" + std::string(uuid) + "." + std::string(kind) + std::string(rest) + "\n";
}

UserBankKSCIndex readText(const std::string& text) {
    test::TemporaryDirectory folder;
    // The folder is deleted on return, so the index has to own all it needs.
    return UserBankKSCReader::read(test::writeFixtureFile(folder / "Set_UserBank.KSC", text));
}

UserBankMultisample multisample(std::uint32_t number, std::string name) {
    return UserBankMultisample{SampleBankAddress(kHex, number), std::move(name)};
}

TEST(SampleBankAddress, NormalisesTheBankUUID) {
    const SampleBankAddress address("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", 12);
    EXPECT_EQ(address.bankUUID, kHex);
    EXPECT_EQ(address, SampleBankAddress(kHex, 12));
    // Equal addresses must hash alike, or a hashed container would miss an entry stored under the
    // other spelling.
    EXPECT_EQ(std::hash<SampleBankAddress>()(address),
              std::hash<SampleBankAddress>()(SampleBankAddress(kHex, 12)));
    EXPECT_NE(address, SampleBankAddress(kHex, 13));
}

TEST(UserBankKSCReader, ReadsMultisampleNamesAlikeForLFAndCRLF) {
    // The first line packs several tolerances together: leading blanks before "#", zeros before
    // the number (0007 is 7), blanks around the name, and dots inside it, which stay part of the
    // name.
    const std::string script = kHeader + "  " + sampleLine("MS", "0007.1.0. Grand.Piano v1.2 ") +
                               sampleLine("MS", "65535.1.0.Last", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D") +
                               sampleLine("DS", "3.1.0.Kick") + sampleLine("XS", "4.1.0.Other") +
                               sampleLine("DS", "5.1") + "#>uuid:" + std::string(kUUID) +
                               ".2.1.Sampling Bank\n\n";
    // Five sample lines give two entries: DS and XS lines add nothing, not even the DS line that
    // is cut short. 65535 is the highest number accepted; the refusal table below tries 65536.
    UserBankKSCIndex expected;
    expected.multisamples.emplace(SampleBankAddress(kHex, 7), multisample(7, "Grand.Piano v1.2"));
    expected.multisamples.emplace(SampleBankAddress(kHex, 65535), multisample(65535, "Last"));

    EXPECT_EQ(readText(script), expected);
    std::string crlf;
    for (const char c : script) {
        // Turns each LF into CRLF, so the same script must give the same index with both line
        // endings.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(readText(crlf), expected);
}

TEST(UserBankKSCReader, DrumSamplesAloneGiveAnEmptyIndex) {
    // One drum-sample line is enough for a valid script, whereas a header with only a bank line is
    // refused in the table below.
    EXPECT_TRUE(readText(kHeader + sampleLine("DS", "1.1.0.Kick")).multisamples.empty());
}

TEST(UserBankKSCReader, RefusedScripts) {
    const std::string bankLine = "#>uuid:" + std::string(kUUID) + ".0.0.Sampling Bank\n";
    const std::string valid = sampleLine("MS", "1.1.0.A");
    // Layout errors concern the script as a whole, reference errors a single line. "Address twice"
    // writes the number as 1 and then 01, which are the same address once parsed. In the last row
    // the faulty sample line comes before "#v1", and its error is the one reported.
    const std::vector<std::tuple<std::string, std::string, SampleReadError::Case>> cases{
        {"two lines", "#KORG Script Version 1.0\n#v2", SampleReadError::Case::unsupportedLayout},
        {"wrong first line", "#KORG Script Version 2.0\n#v2\n" + valid,
         SampleReadError::Case::unsupportedLayout},
        {"header and bank line only", kHeader + bankLine, SampleReadError::Case::unsupportedLayout},
        {"number above 65535", kHeader + sampleLine("MS", "65536.1.0.A"),
         SampleReadError::Case::invalidReference},
        {"empty number", kHeader + sampleLine("MS", ".1.0.A"), SampleReadError::Case::invalidReference},
        {"signed number", kHeader + sampleLine("MS", "+1.1.0.A"), SampleReadError::Case::invalidReference},
        {"ungrouped uuid", kHeader + sampleLine("MS", "1.1.0.A", kHex),
         SampleReadError::Case::invalidReference},
        {"multisample line of four parts", kHeader + sampleLine("MS", "1.1.0"),
         SampleReadError::Case::invalidReference},
        {"third field not 1", kHeader + sampleLine("MS", "1.2.0.A"), SampleReadError::Case::invalidReference},
        {"drum-sample third field 2", kHeader + valid + sampleLine("DS", "1.2.0.A"),
         SampleReadError::Case::invalidReference},
        {"address twice", kHeader + valid + sampleLine("MS", "01.1.0.A"),
         SampleReadError::Case::invalidReference},
        {"first bad line decides", kHeader + sampleLine("MS", "1.1.1.A") + "#v1\n",
         SampleReadError::Case::invalidReference},
    };
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        // The init-capture gives the lambda an ordinary reference, as structured bindings could
        // not be captured directly before C++20.
        expectErrorCase<SampleReadError>([&, &text = text] { readText(text); }, expected);
    }
}

TEST(UserBankKSCReader, ExistingScriptIsReturnedByteForByte) {
    test::TemporaryDirectory folder;
    // Neither a script nor valid UTF-8, so any parsing or text conversion on the way would show in
    // the comparison.
    const std::string malformed = "no script\r\n\xff";
    const fs::path script = test::writeFixtureFile(folder / "Set_UserBank.KSC", malformed);
    const Bytes bytes = UserBankKSCReader::metadataData(script);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), malformed);
    // The same file fails once it is parsed, so getting the bytes back says nothing about their
    // being valid.
    expectErrorCase<SampleReadError>([&] { UserBankKSCReader::read(script); },
                                     SampleReadError::Case::unsupportedLayout);
}

TEST(UserBankKSCReader, MissingScriptOfAnotherNameIsRefused) {
    test::TemporaryDirectory folder;
    KSCFixture().entry("A.KMP").write(folder.path(), "Set.KSC");
    // The ending "_UserBank.KSC" counts letter by letter: one name lacks it and two differ from it
    // only in case.
    for (const char* name : {"Set.KSC.missing", "Set_userbank.KSC", "Set_UserBank.ksc"}) {
        expectErrorCase<SampleReadError>([&] { UserBankKSCReader::metadataData(folder / name); },
                                         SampleReadError::Case::invalidReference);
    }
}

// A bank script "Set.KSC" in upper-case UUID spelling with multisamples 7, 2 and 30; its KSF file is
// named only in a "#" line.
fs::path writeBankOfThree(const test::TemporaryDirectory& folder, std::string_view name30 = "Pad") {
    // An entry adds a "#" line and line adds a plain load line. The multisamples are listed as 7,
    // 2, 30, so that neither script order nor text order, which would put MS30 before MS7, matches
    // the numeric order expected of the build.
    const fs::path script = KSCFixture("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")
                                .entry("MS7.KMP")
                                .entry("MS2.KMP")
                                .entry("MS30.KMP")
                                .entry("MS7_000.KSF")
                                .line("MS7.KMP")
                                .write(folder.path(), "Set.KSC");
    // The KMP files are written after the script, because writeKMP finds its place from the
    // script's path.
    KSCFixture::writeKMP(script, KSCFixture::multisample(7, "Strings"), "MS7.KMP");
    KSCFixture::writeKMP(script, KSCFixture::multisample(2, "Piano"), "MS2.KMP");
    KSCFixture::writeKMP(script, KSCFixture::multisample(30, name30), "MS30.KMP");
    return script;
}

TEST(UserBankKSCReader, BuildsAMissingScriptFromTheBank) {
    test::TemporaryDirectory folder;
    writeBankOfThree(folder);
    const fs::path metadata = folder / "Set_UserBank.KSC";

    const Bytes built = UserBankKSCReader::metadataData(metadata);

    // Built lines end in CRLF and keep the UUID spelling of the bank script. The closing 3.0
    // counts three multisamples and no drum samples: MS7_000.KSF has no load line and is left out.
    const std::string expected = "#KORG Script Version 1.0\r\n#v2\r\n"
                                 "#>>uuid:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.MS2.1.0.Piano\r\n"
                                 "#>>uuid:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.MS7.1.0.Strings\r\n"
                                 "#>>uuid:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.MS30.1.0.Pad\r\n"
                                 "#>uuid:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.3.0.Sampling Bank\r\n";
    EXPECT_EQ(std::string(built.begin(), built.end()), expected);
    EXPECT_FALSE(fs::exists(metadata)); // building writes nothing

    // Works with the script still missing: the text is built again in memory, and its upper-case
    // UUID ends up under the kHex address.
    UserBankKSCIndex index = UserBankKSCReader::read(metadata);
    EXPECT_EQ(index.multisamples.size(), 3u);
    EXPECT_EQ(index.multisamples.at(SampleBankAddress(kHex, 30)), multisample(30, "Pad"));
}

TEST(UserBankKSCReader, BuildListsDrumSamplesOfTheLoadLinesInScriptOrder) {
    test::TemporaryDirectory folder;
    // Kick.KSF comes first among the entries, but snare.ksf comes first among the load lines, and
    // the load lines decide.
    const fs::path script = KSCFixture()
                                .entry("MS1.KMP")
                                .entry("Kick.KSF")
                                .line("snare.ksf")
                                .line("MS1.KMP")
                                .line("Kick.KSF")
                                .write(folder.path(), "Set.KSC");
    KSCFixture::writeKMP(script, KSCFixture::multisample(1, "Kit"), "MS1.KMP");
    const fs::path bank = KSCFixture::bankFolder(script);
    // Number and name in the built line come from the file's content: snare.ksf gives "DS12" and
    // "Snare".
    test::KSFFixture(12, "Snare").write(bank, "snare.ksf");
    test::KSFFixture(4, "Kick").write(bank, "Kick.KSF");

    const Bytes built = UserBankKSCReader::metadataData(folder / "Set_UserBank.KSC");

    const std::string u = "#>>uuid:" + std::string(kUUID);
    // DS12 stands before DS4, so drum samples are not sorted by number as multisamples are. The
    // closing 1.2 means one multisample and two drum samples.
    const std::string expected = "#KORG Script Version 1.0\r\n#v2\r\n" + u + ".MS1.1.0.Kit\r\n" + u +
                                 ".DS12.1.0.Snare\r\n" + u + ".DS4.1.0.Kick\r\n#>uuid:" + std::string(kUUID) +
                                 ".1.2.Sampling Bank\r\n";
    EXPECT_EQ(std::string(built.begin(), built.end()), expected);
    // The two drum samples are in the script but not in the index, which leaves the one
    // multisample.
    EXPECT_EQ(UserBankKSCReader::read(folder / "Set_UserBank.KSC").multisamples.size(), 1u);
}

TEST(UserBankKSCReader, BuildRefusals) {
    {
        SCOPED_TRACE("listed KMP missing");
        test::TemporaryDirectory folder;
        // Writes the complete bank first and then takes one file away, so the script still lists
        // MS2.KMP.
        fs::remove(test::KSCFixture::bankFolder(writeBankOfThree(folder)) / "MS2.KMP");
        expectErrorCase<SampleReadError>(
            [&] { UserBankKSCReader::metadataData(folder / "Set_UserBank.KSC"); },
            SampleReadError::Case::invalidReference);
    }
    {
        SCOPED_TRACE("drum-sample load line with a folder part");
        test::TemporaryDirectory folder;
        // A load line must be a bare file name; "../A.KSF" would lead out of the bank folder.
        KSCFixture().entry("A.KSF").line("../A.KSF").write(folder.path(), "Set.KSC");
        expectErrorCase<SampleReadError>(
            [&] { UserBankKSCReader::metadataData(folder / "Set_UserBank.KSC"); },
            SampleReadError::Case::invalidReference);
    }
    {
        SCOPED_TRACE("multisample name holding a separator");
        test::TemporaryDirectory folder;
        // The literal is split because a hex escape takes every hex digit that follows: "\x1e2"
        // would be read as one escape too large for a char.
        writeBankOfThree(folder, "Pad\x1e"
                                 "2");
        // A name that cannot be written as script text raises KSCTextError, not the
        // SampleReadError of the other two cases, so callers of metadataData have both to expect.
        expectErrorCase<KSCTextError>([&] { UserBankKSCReader::metadataData(folder / "Set_UserBank.KSC"); },
                                      KSCTextError::Case::unsupportedText);
    }
}

} // namespace
} // namespace tessaro
