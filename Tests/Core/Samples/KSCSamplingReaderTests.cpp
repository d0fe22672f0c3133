/*
 * Checks how KSCSamplingReader turns a bank script into an index and resolves a multisample number
 * to a file. KSCFixture writes the script first and the KMPs afterwards, because their place
 * depends on the script's path. read() takes the bank UUID and the listed KMPs from the script and
 * opens those that exist to learn their numbers. resolveKMP() then checks bank and number, with an
 * index of its own or one handed in. A listed but absent KMP is merely recorded by read(), yet
 * refused by resolveKMP().
 */
#include "Samples/KSCSamplingReader.h"
#include "Samples/KSCText.h"
#include "Samples/SampleReadError.h"
#include "Support/Files.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::expectErrorCase;
using test::KMPFixture;
using test::KSCFixture;

constexpr std::string_view kSamplingBankHex = KSCFixture::kBankHex;

// A bank of two present multisamples (numbers 7 and 3), one missing KMP and one sample entry.
fs::path writeBank(const test::TemporaryDirectory& folder, std::string_view lineEnd) {
    // The bare line naming MS000007.KMP lacks the entry prefix and so must not count as a second
    // listing. MS000009.KMP is listed but not written below, which makes it the missing one.
    const fs::path script = KSCFixture()
                                .entry("MS000007.KMP")
                                .line("MS000007.KMP")
                                .entry("MS000003.kmp")
                                .entry("MS000009.KMP")
                                .entry("MS000007_000.KSF")
                                .write(folder.path(), "Bank.KSC", lineEnd);
    KSCFixture::writeKMP(script, KSCFixture::multisample(7, "Strings"), "MS000007.KMP");
    KSCFixture::writeKMP(script, KSCFixture::multisample(3, "Piano"), "MS000003.kmp");
    return script;
}

TEST(KSCSamplingReader, ReadsEntriesAndTheKMPsThatExist) {
    test::TemporaryDirectory folder;
    const KSCSamplingIndex index = KSCSamplingReader::read(writeBank(folder, "\r\n"));

    EXPECT_EQ(index.bankUUID, kSamplingBankHex);
    EXPECT_EQ(index.kmpFilenames, (std::vector<std::string>{"MS000007.KMP", "MS000003.kmp", "MS000009.KMP"}));
    // The numbers are read from inside the KMPs, not from their names, so the absent MS000009.KMP
    // has none here. The map sorts by number, which puts 3 before 7 although the script lists them
    // the other way round.
    EXPECT_EQ(index.kmpByNumber,
              (std::map<std::uint32_t, std::string>{{3, "MS000003.kmp"}, {7, "MS000007.KMP"}}));
    EXPECT_EQ(index.missingKMPFilenames, std::vector<std::string>{"MS000009.KMP"});
}

TEST(KSCSamplingReader, CRLFAndLFLineEndsGiveTheSameIndex) {
    test::TemporaryDirectory crlf;
    test::TemporaryDirectory lf;
    EXPECT_EQ(KSCSamplingReader::read(writeBank(crlf, "\r\n")), KSCSamplingReader::read(writeBank(lf, "\n")));
}

TEST(KSCSamplingReader, BankUUIDRule) {
    // Blanks and the tab around the value are dropped, and the upper-case spelling comes back in
    // the normalised form.
    EXPECT_EQ(KSCSamplingReader::parseBankUUID("#v2\n#uuid:  0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D \t\n"),
              kSamplingBankHex);
    // Only "#uuid:" at the first character counts; the user-bank prefixes are other lines.
    EXPECT_EQ(
        KSCSamplingReader::parseBankUUID(
            " #uuid:x\n#>uuid:x.1.0.Bank\n#>>uuid:x.MS1.1.0.A\n#uuid:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"),
        kSamplingBankHex);
    // In turn: no UUID line, a value without hyphens, two lines even though they agree, an
    // upper-case tag, and braces round the value. Hyphens are required here, although resolveKMP()
    // accepts a bank UUID without them.
    const std::vector<std::string> refused{
        "#v2\n",
        "#uuid:0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d\n",
        "#uuid:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\n#uuid:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\n",
        "#UUID:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\n",
        "#uuid:{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}\n",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        expectErrorCase<SampleReadError>([&] { KSCSamplingReader::parseBankUUID(text); },
                                         SampleReadError::Case::unsupportedLayout);
    }
}

TEST(KSCSamplingReader, EntryRecognition) {
    test::TemporaryDirectory folder;
    // One of these five lines is a KMP entry. The first has a lower-case "user", the second a
    // blank after the extension, .WAV is neither kind of file, and A.ksf is a sample. The leading
    // blank in the remaining entry is dropped, its lower case kept.
    const fs::path script = KSCFixture()
                                .line("#>user.0.2.MS000001.KMP")
                                .line("#>User.0.2.MS000002.KMP ")
                                .entry(" ms000001.kmp")
                                .entry("MS000001.WAV")
                                .entry("A.ksf")
                                .write(folder.path());
    const KSCSamplingIndex index = KSCSamplingReader::read(script);
    EXPECT_EQ(index.kmpFilenames, std::vector<std::string>{"ms000001.kmp"});
    EXPECT_EQ(index.missingKMPFilenames, std::vector<std::string>{"ms000001.kmp"});

    // A bank may list samples alone; that is not the same as a script with no entry, which is
    // refused.
    const KSCSamplingIndex samplesOnly = KSCSamplingReader::read(
        KSCFixture().entry("A.KSF").entry("B.KSF").write(folder.path(), "Samples.KSC"));
    EXPECT_TRUE(samplesOnly.kmpFilenames.empty());
    EXPECT_TRUE(samplesOnly.kmpByNumber.empty());
}

// One refusal to provoke. script builds the text, and bankFiles then adds the KMPs, for which it
// needs the path of the written script.
struct RefusedScript {
    std::string name;
    std::function<KSCFixture()> script;
    std::function<void(const fs::path& script)> bankFiles;
    SampleReadError::Case expected;
};

TEST(KSCSamplingReader, RefusedScripts) {
    const auto none = [](const fs::path&) {};
    const std::vector<RefusedScript> cases{
        {"no entry at all", [] { return KSCFixture().line("MS000001.KMP"); }, none,
         SampleReadError::Case::invalidReference},
        {"KMP name with a folder part", [] { return KSCFixture().entry("Other/MS000001.KMP"); }, none,
         SampleReadError::Case::invalidReference},
        {"KSF name with a backslash", [] { return KSCFixture().entry("..\\A.KSF"); }, none,
         SampleReadError::Case::invalidReference},
        {"KMP name holding NUL", [] { return KSCFixture().entry(std::string("MS\0.KMP", 7)); }, none,
         SampleReadError::Case::invalidReference},
        {"KSF listed twice", [] { return KSCFixture().entry("A.KSF").entry("A.KSF"); }, none,
         SampleReadError::Case::invalidReference},
        {"two KMPs of one number", [] { return KSCFixture().entry("A.KMP").entry("B.KMP"); },
         [](const fs::path& script) {
             // The names differ but both files hold number 4, so the number would no longer lead
             // to one file.
             KSCFixture::writeKMP(script, KSCFixture::multisample(4), "A.KMP");
             KSCFixture::writeKMP(script, KSCFixture::multisample(4), "B.KMP");
         },
         SampleReadError::Case::invalidReference},
        {"present KMP damaged", [] { return KSCFixture().entry("A.KMP"); },
         [](const fs::path& script) {
             KMPFixture broken = KSCFixture::multisample(4);
             broken.setZoneCount(0);
             KSCFixture::writeKMP(script, broken, "A.KMP");
         },
         SampleReadError::Case::unsupportedLayout},
        {"no uuid line",
         [] {
             KSCFixture script;
             // Removes the third line, where the fixture keeps its UUID, and adds a valid entry so
             // that the missing UUID is the sole reason for the refusal.
             script.lines.erase(script.lines.begin() + 2);
             return script.entry("A.KSF");
         },
         none, SampleReadError::Case::unsupportedLayout},
    };
    for (const RefusedScript& refused : cases) {
        SCOPED_TRACE(refused.name);
        test::TemporaryDirectory folder;
        const fs::path script = refused.script().write(folder.path());
        refused.bankFiles(script);
        expectErrorCase<SampleReadError>([&] { KSCSamplingReader::read(script); }, refused.expected);
    }
}

TEST(KSCSamplingReader, OversizedScriptsAreRefusedBeforeTheyAreSplit) {
    test::TemporaryDirectory folder;
    const fs::path tooLong = KSCFixture().entry("A.KSF").write(folder.path(), "Long.KSC");
    fs::resize_file(tooLong, KSCText::kMaximumScriptBytes + 1);
    expectErrorCase<SampleReadError>([&] { KSCSamplingReader::read(tooLong); },
                                     SampleReadError::Case::unsupportedLayout);

    KSCFixture manyLines;
    // A carriage return ends a line, so this run alone gives more lines than allowed at one byte
    // per line.
    manyLines.entry("A.KSF").line(std::string(KSCText::kMaximumScriptLines, '\r'));
    const fs::path tooManyLines = manyLines.write(folder.path(), "Lines.KSC");
    expectErrorCase<SampleReadError>([&] { KSCSamplingReader::read(tooManyLines); },
                                     SampleReadError::Case::unsupportedLayout);
    // readBankUUID() looks for a single line of the script, yet applies the same limit.
    expectErrorCase<SampleReadError>([&] { KSCSamplingReader::readBankUUID(tooManyLines); },
                                     SampleReadError::Case::unsupportedLayout);
}

TEST(KSCSamplingReader, MissingScriptPassesTheFileSystemErrorOn) {
    test::TemporaryDirectory folder;
    EXPECT_THROW(KSCSamplingReader::read(folder / "Missing.KSC"), FileError);
}

// A name too long for the file system once gave "Systemfehler 36." and echoed all of its characters.
TEST(KSCSamplingReader, AListedNameTooLongForTheFileSystemIsToldShortened) {
    test::TemporaryDirectory folder;
    // 5,000 letters plus the extension make 5,004 characters, far above the 255 bytes common for a
    // file name. The message quotes the first 64 and an ellipsis.
    const std::string name = std::string(5'000, 'M') + ".KMP";
    const fs::path script = KSCFixture().entry(name).write(folder.path());
    EXPECT_EQ(test::caughtSentence([&] { KSCSamplingReader::read(script); }),
              "Lesen von „" + std::string(64, 'M') + "…“ nicht möglich: Der Name ist zu lang.");
}

TEST(KSCSamplingReader, ResolveKMPAcrossLetterCaseAndHyphens) {
    test::TemporaryDirectory folder;
    const fs::path script = writeBank(folder, "\r\n");
    const UUID source = UUID::random();
    for (const std::string_view given : {std::string_view("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
                                         std::string_view("0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d"),
                                         std::string_view("0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D")}) {
        SCOPED_TRACE(given);
        const ResolvedKMP resolved = KSCSamplingReader::resolveKMP(7, given, source, script);
        EXPECT_EQ(resolved.reference, KMPReference(source, kSamplingBankHex, 7));
        // The KMPs of Bank.KSC lie in the folder Bank beside it, named after the script without
        // its extension.
        EXPECT_EQ(resolved.fileURL, folder / "Bank" / "MS000007.KMP");
        EXPECT_EQ(resolved.contents.displayName, "Strings");
    }
}

TEST(KSCSamplingReader, ResolveKMPRefusals) {
    test::TemporaryDirectory folder;
    const fs::path script = writeBank(folder, "\n");
    const UUID source = UUID::random();
    // Taken while the files are still in place, so that the later calls work with an index that
    // has gone stale.
    const KSCSamplingIndex index = KSCSamplingReader::read(script);
    const auto refused = [&](const std::function<void()>& resolve) {
        expectErrorCase<SampleReadError>(resolve, SampleReadError::Case::invalidReference);
    };
    // The last digit is e instead of d, so the bank does not match although number 7 exists.
    refused(
        [&] { KSCSamplingReader::resolveKMP(7, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e", source, script); });
    refused(
        [&] { KSCSamplingReader::resolveKMP(9, kSamplingBankHex, source, script); }); // listed, file missing
    refused([&] { KSCSamplingReader::resolveKMP(8, kSamplingBankHex, source, script); }); // not listed

    // With an index read earlier: a file now holding another number, or gone.
    KSCFixture::writeKMP(script, KSCFixture::multisample(4, "Moved"), "MS000003.kmp");
    // The index still maps 3 to MS000003.kmp, but the file now says 4. resolveKMP() must therefore
    // read the number again from the file and not rely on the index.
    refused([&] { KSCSamplingReader::resolveKMP(3, kSamplingBankHex, source, script, index); });
    fs::remove(folder / "Bank" / "MS000003.kmp");
    // An absent file gives invalidReference here, not the FileError of the file system.
    refused([&] { KSCSamplingReader::resolveKMP(3, kSamplingBankHex, source, script, index); });
    EXPECT_EQ(KSCSamplingReader::resolveKMP(7, kSamplingBankHex, source, script, index).reference.index, 7u);
}

} // namespace
} // namespace tessaro
