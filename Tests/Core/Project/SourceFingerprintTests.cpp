#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Services/FileHashEvidence.h"
#include "Support/Files.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::expectErrorCase;

fs::path writeTextFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string sha256HexOf(const std::string& text) {
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string contentDigest(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, std::size_t{1} << 28);
    return SHA256::hexDigest(bytes);
}

// The hashed text built by hand: the label, then each entry, every one closed by a zero byte.
std::string expectedFingerprint(const std::vector<std::string>& sortedEntries) {
    std::string text = "kronos-source-metadata-v1";
    text.push_back('\0');
    for (const std::string& entry : sortedEntries) {
        text += entry;
        text.push_back('\0');
    }
    return sha256HexOf(text);
}

// A PCG "Live.pcg" with its three side files, each holding a little text.
struct LiveSource {
    test::TemporaryDirectory folder;
    fs::path pcg = test::PCGFixture::minimal().write(folder.path(), "Live.pcg");
    fs::path ksc = writeTextFile(folder / "Live.KSC", "#KORG Script Version 1.0\r\n");
    fs::path kge = writeTextFile(folder / "Live.KGE", "karma");
    fs::path userBank = writeTextFile(folder / "Live_UserBank.KSC", "user bank\r\n");

    std::string fingerprint() const {
        return SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    }

    // A source version holding the fingerprint of the files as they are now.
    SourceVersion version() const {
        SourceVersion made;
        made.metadataFingerprint = fingerprint();
        return made;
    }
};

using Look = SourceFingerprint::SideFileLook;

// What a verification of `pcg` against `version` saw of the KSC, KGE and user-bank script.
std::vector<Look> sideFileLooks(const SourceVersion& version, const fs::path& pcg) {
    const SourceFingerprint::SideFileLooks seen = SourceFingerprint::verify(version, pcg);
    return {seen.ksc, seen.kge, seen.userBank};
}

TEST(SourceFingerprint, ListsThePCGThenItsSideFilesInFixedOrder) {
    LiveSource source;
    writeTextFile(source.folder / "live.kge", "differently cased, not a side file here");
    writeTextFile(source.folder / "Live.KMP", "not a side file");

    EXPECT_EQ(SourceFingerprint::metadataFiles(source.pcg),
              (std::vector<fs::path>{source.pcg, source.ksc, source.kge, source.userBank}));

    fs::remove(source.ksc);
    fs::remove(source.kge);
    EXPECT_EQ(SourceFingerprint::metadataFiles(source.pcg),
              (std::vector<fs::path>{source.pcg, source.userBank}));
}

// The side files of "Live.v2.PCG" were once looked for under "Live": a change of its own script went
// unseen, and a neighbour's was fingerprinted instead.
TEST(SourceFingerprint, APCGWithASecondDotInItsNameHasItsOwnSideFiles) {
    test::TemporaryDirectory folder;
    const fs::path pcg = test::PCGFixture::minimal().write(folder.path(), "Live.v2.PCG");
    const fs::path ksc = writeTextFile(folder / "Live.v2.KSC", "#KORG Script Version 1.0\r\n");
    const fs::path kge = writeTextFile(folder / "Live.v2.KGE", "karma");
    const fs::path userBank = writeTextFile(folder / "Live.v2_UserBank.KSC", "user bank\r\n");
    const fs::path neighbour = writeTextFile(folder / "Live.KSC", "#KORG Script Version 1.0\r\n");
    writeTextFile(folder / "Live.KGE", "other karma");
    EXPECT_EQ(SourceFingerprint::metadataFiles(pcg), (std::vector<fs::path>{pcg, ksc, kge, userBank}));

    const std::string original = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    writeTextFile(neighbour, "#KORG Script Version 1.1\r\n");
    EXPECT_EQ(SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg)), original);
    writeTextFile(ksc, "#KORG Script Version 1.1\r\n");
    EXPECT_NE(SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg)), original);
}

TEST(SourceFingerprint, EqualsTheDigestOfTheLabelledSortedEntries) {
    LiveSource source;
    const std::string pcgSize = std::to_string(fs::file_size(source.pcg));
    // Role order KGE < KSC < PCG < USERBANK.KSC, whatever the list order.
    const std::string expected = expectedFingerprint({
        "KGE:5:" + sha256HexOf("karma"),
        "KSC:26:" + sha256HexOf("#KORG Script Version 1.0\r\n"),
        "PCG:" + pcgSize + ":" + contentDigest(source.pcg),
        "USERBANK.KSC:11:" + sha256HexOf("user bank\r\n"),
    });

    EXPECT_EQ(source.fingerprint(), expected);
    EXPECT_EQ(SourceFingerprint::calculate({source.userBank, source.kge, source.pcg, source.ksc}), expected);
}

TEST(SourceFingerprint, SortsSizesAsText) {
    test::TemporaryDirectory folder;
    const std::string hundred(100, 'a');
    const std::string ninetyNine(99, 'b');
    const fs::path small = writeTextFile(folder / "A.KSC", ninetyNine);
    const fs::path large = writeTextFile(folder / "B.KSC", hundred);

    EXPECT_EQ(SourceFingerprint::calculate({small, large}),
              expectedFingerprint({"KSC:100:" + sha256HexOf(hundred), "KSC:99:" + sha256HexOf(ninetyNine)}));
}

TEST(SourceFingerprint, RoleComesFromTheExtensionAndUserBankSuffix) {
    struct Row {
        const char* name;
        const char* role;
    };
    const Row rows[] = {
        {"Live_UserBank.KSC", "USERBANK.KSC"},
        {"LIVE_USERBANK.ksc", "USERBANK.KSC"},
        {"USERBANK.KSC", "KSC"},
        {"Live.ksc", "KSC"},
        {"Live.kge", "KGE"},
        {"Live.Pcg", "PCG"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        const fs::path file = writeTextFile(folder / row.name, "x");
        EXPECT_EQ(SourceFingerprint::calculate({file}),
                  expectedFingerprint({std::string(row.role) + ":1:" + sha256HexOf("x")}));
    }
}

TEST(SourceFingerprint, ChangesWithTheContentOrPresenceOfASideFile) {
    LiveSource source;
    const std::string original = source.fingerprint();

    writeTextFile(source.ksc, "#KORG Script Version 1.1\r\n"); // one byte differs, same size
    const std::string changedScript = source.fingerprint();
    EXPECT_NE(changedScript, original);

    SourceVersion version;
    version.metadataFingerprint = changedScript;
    EXPECT_NO_THROW(SourceFingerprint::verify(version, source.pcg));
    fs::remove(source.userBank);
    EXPECT_NE(source.fingerprint(), changedScript);
    expectErrorCase<FingerprintError>([&] { SourceFingerprint::verify(version, source.pcg); },
                                      FingerprintError::Case::sourceChanged);

    const std::string withoutUserBank = source.fingerprint();
    fs::remove(source.kge);
    const std::string withoutKGE = source.fingerprint();
    writeTextFile(source.kge, ""); // an empty side file still counts
    EXPECT_NE(withoutKGE, withoutUserBank);
    EXPECT_NE(source.fingerprint(), withoutKGE);
}

void setReadOnly(const fs::path& file, bool readOnly) {
    fs::permissions(file, readOnly ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
}

// Within a file-hash scope a fingerprint of unchanged read-only files is remembered; every change still
// shows, since a read-only file must be made writable to change and a writable one is never trusted.
TEST(SourceFingerprint, AnOperationSeesEveryChangeOfTheFilesItFingerprinted) {
    const test::VolumeTrustOverride trusted(true);
    LiveSource source;
    for (const fs::path& file : {source.pcg, source.ksc, source.userBank})
        setReadOnly(file, true); // the KGE stays writable
    const std::string original = source.fingerprint();
    writeTextFile(source.kge, "KARMA");
    const std::string otherKGE = source.fingerprint();
    writeTextFile(source.kge, "karma");

    const FileHashScope scope;
    EXPECT_EQ(source.fingerprint(), original);
    EXPECT_EQ(source.fingerprint(), original);
    writeTextFile(source.kge, "KARMA"); // in place, same size
    EXPECT_EQ(source.fingerprint(), otherKGE);
    writeTextFile(source.kge, "karma");
    EXPECT_EQ(source.fingerprint(), original);

    setReadOnly(source.ksc, false);
    writeTextFile(source.ksc, "#KORG Script Version 1.1\r\n");
    setReadOnly(source.ksc, true);
    const std::string rewritten = source.fingerprint();
    EXPECT_NE(rewritten, original);
    fs::remove(source.userBank);
    EXPECT_NE(source.fingerprint(), rewritten);
}

// A verification inside an operation is answered from the remembered fingerprint while every file of
// the source keeps its stamp and every absent side file stays absent; each change in between is a
// changed source, and undoing it makes the source pass again.
TEST(SourceFingerprint, AVerificationInAnOperationSeesEveryChangeSinceTheLastOne) {
    const test::VolumeTrustOverride trusted(true);
    LiveSource source;
    fs::remove(source.kge);
    const SourceVersion version = source.version();
    const auto verify = [&] { SourceFingerprint::verify(version, source.pcg); };
    const auto expectChanged = [&](const char* change) {
        SCOPED_TRACE(change);
        expectErrorCase<FingerprintError>(verify, FingerprintError::Case::sourceChanged);
    };

    const FileHashScope scope;
    EXPECT_NO_THROW(verify());
    EXPECT_NO_THROW(verify());

    writeTextFile(source.kge, "karma");
    expectChanged("a side file appeared");
    fs::remove(source.kge);
    EXPECT_NO_THROW(verify());

    writeTextFile(source.userBank, "USER BANK\r\n");
    expectChanged("a writable side file was rewritten in place");
    writeTextFile(source.userBank, "user bank\r\n");
    EXPECT_NO_THROW(verify());

    fs::rename(source.ksc, source.folder / "Aside.KSC");
    expectChanged("a side file went");
    fs::rename(source.folder / "Aside.KSC", source.ksc);
    EXPECT_NO_THROW(verify());

    const Bytes original = readWholeFile(source.pcg, std::size_t{1} << 28);
    test::PCGFixture changed = test::PCGFixture::minimal();
    changed.setSlotName(0, 0, "Neu");
    changed.write(source.folder.path(), "Live.pcg");
    expectChanged("the PCG was written again");
    test::writeFixtureFile(source.pcg, original);
    EXPECT_NO_THROW(verify());
}

// A verification tells what it saw of the side files only when its own looks at them found the
// remembered fingerprint; a path it cannot look at leaves all three not told, while the fingerprint still
// leaves that path out as metadataFiles() does.
TEST(SourceFingerprint, AVerificationTellsWhatItsLooksSawOfTheSideFiles) {
    const test::VolumeTrustOverride trusted(true);
    LiveSource source;
    fs::remove(source.kge);
    const SourceVersion version = source.version();
    const auto looks = [&] { return sideFileLooks(version, source.pcg); };
    const std::vector<Look> notTold(3, Look::notTold);
    EXPECT_EQ(looks(), notTold);

    const FileHashScope scope;
    EXPECT_EQ(looks(), notTold);
    EXPECT_EQ(looks(), (std::vector<Look>{Look::present, Look::absent, Look::present}));

    fs::create_symlink("Live.KGE", source.kge); // a link to itself: no look tells what is there
    EXPECT_EQ(looks(), notTold);
    EXPECT_EQ(looks(), notTold);
    fs::remove(source.kge);
    EXPECT_EQ(looks(), (std::vector<Look>{Look::present, Look::absent, Look::present}));
}

// Checks of two sources taken in turn, with a path that is no PCG between them, each look at their own
// side files.
TEST(SourceFingerprint, ChecksOfSourcesInTurnLookAtTheirOwnSideFiles) {
    const test::VolumeTrustOverride trusted(true);
    LiveSource first;
    fs::remove(first.kge);
    LiveSource second;
    fs::remove(second.ksc);
    fs::remove(second.userBank);
    const SourceVersion firstVersion = first.version();
    const SourceVersion secondVersion = second.version();

    const FileHashScope scope;
    sideFileLooks(firstVersion, first.pcg);
    sideFileLooks(secondVersion, second.pcg);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(sideFileLooks(firstVersion, first.pcg),
                  (std::vector<Look>{Look::present, Look::absent, Look::present}));
        expectErrorCase<FingerprintError>([&] { SourceFingerprint::verify(firstVersion, first.ksc); },
                                          FingerprintError::Case::unsupportedInput);
        EXPECT_EQ(sideFileLooks(secondVersion, second.pcg),
                  (std::vector<Look>{Look::absent, Look::present, Look::absent}));
    }
    expectErrorCase<FingerprintError>([&] { SourceFingerprint::verify(firstVersion, second.pcg); },
                                      FingerprintError::Case::sourceChanged);
}

TEST(SourceFingerprint, IgnoresLocationNameAndDate) {
    LiveSource source;
    const std::string original = source.fingerprint();

    fs::last_write_time(source.ksc, fs::last_write_time(source.ksc) - std::chrono::hours(24));
    EXPECT_EQ(source.fingerprint(), original);

    test::TemporaryDirectory elsewhere;
    fs::copy_file(source.pcg, elsewhere / "Encore.PCG");
    fs::copy_file(source.ksc, elsewhere / "Encore.KSC");
    fs::copy_file(source.kge, elsewhere / "Encore.KGE");
    fs::copy_file(source.userBank, elsewhere / "Encore_UserBank.KSC");
    EXPECT_EQ(SourceFingerprint::calculate(SourceFingerprint::metadataFiles(elsewhere / "Encore.PCG")),
              original);
}

TEST(SourceFingerprint, RefusesInputThatIsNoSource) {
    LiveSource source;
    const fs::path kmp = writeTextFile(source.folder / "Live.KMP", "multisample");
    const fs::path missing = source.folder / "Gone.PCG";

    expectErrorCase<FingerprintError>([&] { SourceFingerprint::metadataFiles(missing); },
                                      FingerprintError::Case::unsupportedInput);
    expectErrorCase<FingerprintError>([&] { SourceFingerprint::metadataFiles(source.ksc); },
                                      FingerprintError::Case::unsupportedInput);
    expectErrorCase<FingerprintError>([&] { SourceFingerprint::metadataFiles(source.folder / "Live"); },
                                      FingerprintError::Case::unsupportedInput);
    expectErrorCase<FingerprintError>([&] { SourceFingerprint::calculate({}); },
                                      FingerprintError::Case::unsupportedInput);
    // The extension check covers the whole list first: the missing PCG is never opened.
    expectErrorCase<FingerprintError>(
        [&] {
            SourceFingerprint::calculate({missing, source.pcg, kmp});
        },
        FingerprintError::Case::unsupportedInput);
}

TEST(SourceFingerprint, PassesOnTheFileSystemErrorOfAVanishedFile) {
    LiveSource source;
    const std::vector<fs::path> files = SourceFingerprint::metadataFiles(source.pcg);
    fs::remove(source.kge);

    try {
        SourceFingerprint::calculate(files);
        ADD_FAILURE() << "no error was thrown";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), source.kge);
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

} // namespace
} // namespace tessaro
