/*
 * Exercises path resolution, content hashing, manifest JSON and archive checks against small real
 * files in temporary folders. The archive fixtures write files first, derive the manifest and its
 * two fingerprints from them, and then let a test damage either the record or the disk. A changed
 * manifest has to be written before the check runs, because the check reads Archive.json and not
 * the object in memory. Refusals are compared by error case, so which case is reported when
 * several faults coincide is part of what these tests hold fixed.
 */
#include "Document/KronosProject.h"
#include "Project/ProjectSourceArchive.h"
#include "Project/SourceFingerprint.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SHA256.h"
#include "Support/SourceArchiveError.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SourceFolderFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using SourceArchiveCase = SourceArchiveError::Case;

using test::SourceFolderFixture::writeText;

// Hashes by length, not up to a terminator, so the NUL inside the fingerprint prefix below is part
// of the hashed bytes.
std::string hexOf(const std::string& text) {
    return SHA256::hexDigest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(SourceArchiveError, DescriptionsAreTheFixedSentences) {
    EXPECT_STREQ(SourceArchiveError::unsafePath().what(),
                 "Der Quellenbestand enthält einen unsicheren Pfad oder Dateilink.");
    EXPECT_STREQ(SourceArchiveError::changed().what(),
                 "Die Quellversion oder eine gesicherte Datei hat sich verändert.");
    EXPECT_STREQ(SourceArchiveError::invalidManifest().what(),
                 "Der gesicherte Quellenbestand ist unvollständig oder ungültig.");
    EXPECT_STREQ(SourceArchiveError::destinationExists().what(),
                 "Am Ziel liegt bereits ein anderer Quellenbestand.");
}

// ---- relativeURL

TEST(ProjectSourceArchiveRelativeURL, RefusesUnsafePaths) {
    test::TemporaryDirectory root;
    fs::create_directories(root / "a" / "b");
    // Besides absolute and climbing paths, the list holds empty components ("a//b" in the middle,
    // "a/" at the end) and single dots. "a/../b" would normalise to "b" and stay below the root,
    // yet it is refused, so the components have to be judged as written and not after normalising.
    // The last two strings carry explicit lengths because a plain literal would end at its NUL
    // byte.
    const std::vector<std::string> refused = {
        "",
        "/x",
        "/etc/passwd",
        "a\\b",
        "a//b",
        "a/",
        "./a",
        "a/../b",
        "a/./b",
        "..",
        "../x",
        ".",
        "a/..",
        "files/../../x",
        std::string("a/b\0c", 5),
        std::string("\0", 1),
    };
    for (const std::string& path : refused) {
        // PrintToString quotes and escapes the text, which keeps the empty path and the NUL bytes
        // visible in a failure message.
        SCOPED_TRACE(testing::PrintToString(path));
        test::expectErrorCase<SourceArchiveError>(
            [&] { ProjectSourceArchive::relativeURL(path, root.path()); }, SourceArchiveCase::unsafePath);
    }
}

TEST(ProjectSourceArchiveRelativeURL, AcceptsPathsBelowTheRootWhetherOrNotTheyExist) {
    test::TemporaryDirectory root;
    writeText(root / "files" / "Live.PCG", "x");
    // The temporary folder may itself be reached through a link on some systems, so the expected
    // paths are built from the canonical root, as the resolver's results are.
    const fs::path resolvedRoot = fs::canonical(root.path());
    EXPECT_EQ(ProjectSourceArchive::relativeURL("files/Live.PCG", root.path()),
              resolvedRoot / "files/Live.PCG");
    // Neither "new" nor the file in it exists, so the resolver has to accept a path whose tail is
    // still to be created.
    EXPECT_EQ(ProjectSourceArchive::relativeURL("files/new/x.KSF", root.path()),
              resolvedRoot / "files/new/x.KSF");
    EXPECT_FALSE(fs::exists(root / "files" / "new")) << "the resolver must not create anything";
    // Three dots are an ordinary file name. Matching on leading dots instead of on exactly "." and
    // ".." would refuse it wrongly.
    EXPECT_EQ(ProjectSourceArchive::relativeURL("...", root.path()), resolvedRoot / "...");
}

TEST(ProjectSourceArchiveRelativeURL, RefusesSymbolicLinksBelowTheRootEvenWhenTheyStayInside) {
    test::TemporaryDirectory root;
    writeText(root / "real" / "x.KSF", "x");
    // Comparing the resolved target with the root would let this link through, because "real" lies
    // below the root as well. It is the link itself that has to be refused.
    fs::create_directory_symlink(root / "real", root / "files");          // points inside the root
    fs::create_symlink(root / "real" / "x.KSF", root / "real" / "y.KSF"); // final component
    // An existence check that follows links reports false here, so a resolver relying on it would
    // mistake the link for a path still to be created.
    fs::create_symlink(root / "nowhere", root / "dangling");
    // "files/new/z" and "dangling/z" put missing components behind a link, so the link must be
    // noticed even where the full path does not exist.
    for (const std::string path :
         {"files", "files/x.KSF", "files/new/z", "real/y.KSF", "dangling", "dangling/z"}) {
        SCOPED_TRACE(path);
        test::expectErrorCase<SourceArchiveError>(
            [&] { ProjectSourceArchive::relativeURL(path, root.path()); }, SourceArchiveCase::unsafePath);
    }
    // The same file reached through its real folder is accepted, which shows that the refusals
    // above come from the links.
    EXPECT_EQ(ProjectSourceArchive::relativeURL("real/x.KSF", root.path()),
              fs::canonical(root.path()) / "real/x.KSF");
}

// Links are refused below the root, but the root itself may be one. The result then lies under the
// folder the link points to.
TEST(ProjectSourceArchiveRelativeURL, ResolvesARootReachedThroughALink) {
    test::TemporaryDirectory folder;
    writeText(folder / "project" / "Sources" / "a.txt", "x");
    fs::create_directory_symlink(folder / "project", folder / "alias");
    EXPECT_EQ(ProjectSourceArchive::relativeURL("Sources/a.txt", folder / "alias"),
              fs::canonical(folder / "project") / "Sources/a.txt");
}

// ---- content fingerprint

std::vector<SourceArchiveEntry> entriesWithStem(const std::string& stem) {
    // One repeated letter per digest, together with a different byte count per file, makes it easy
    // to match an entry with its line in the expected text.
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd'), e(64, 'e'), f(64, 'f');
    return {{"files/" + stem + ".PCG", a, 10},       {"files/" + stem + ".KSC", b, 20},
            {"files/" + stem + ".KGE", c, 30},       {"files/" + stem + "_UserBank.KSC", d, 40},
            {"files/" + stem + "/B0001.KSF", e, 50}, {"files/Notes.txt", f, 6}};
}

// Files that belong to the PCG are hashed under a role instead of their path, which is what makes
// the fingerprint independent of the PCG's name.
TEST(ProjectSourceArchiveContentFingerprint, HashesTheRoleLinesInByteOrder) {
    // A line reads role length, role, byte count, digest; "USERBANK.KSC" has 12 characters, hence
    // "12:USERBANK.KSC:40:". The finished lines are sorted as text, so "12:", "15:" and "17:" come
    // before "3:", and the three lines starting with "3:" follow as KGE, KSC, PCG. Newlines
    // separate the lines, with none after the last. The prefix is 24 characters plus its NUL,
    // which makes the explicit length 25.
    const std::string expectedText =
        std::string("kronos-source-content-v1\0", 25) + "12:USERBANK.KSC:40:" + std::string(64, 'd') + "\n" +
        "15:files/Notes.txt:6:" + std::string(64, 'f') + "\n" +
        "17:samples/B0001.KSF:50:" + std::string(64, 'e') + "\n" + "3:KGE:30:" + std::string(64, 'c') + "\n" +
        "3:KSC:20:" + std::string(64, 'b') + "\n" + "3:PCG:10:" + std::string(64, 'a');
    std::vector<SourceArchiveEntry> entries = entriesWithStem("Live");
    EXPECT_EQ(ProjectSourceArchive::contentFingerprint(entries, "files/Live.PCG"), hexOf(expectedText));

    // Reversing the list must not change the hash: the order comes from sorting the lines, not
    // from the manifest.
    std::reverse(entries.begin(), entries.end());
    EXPECT_EQ(ProjectSourceArchive::contentFingerprint(entries, "files/Live.PCG"), hexOf(expectedText));
    // With the stem "Set" the paths of the four side and main files and of the sample differ, but
    // their roles are the same. "files/Notes.txt" keeps its full path in both archives.
    EXPECT_EQ(ProjectSourceArchive::contentFingerprint(entriesWithStem("Set"), "files/Set.PCG"),
              hexOf(expectedText))
        << "archives that differ only in the PCG's stem agree";
}

TEST(ProjectSourceArchiveContentFingerprint, RolesMatchExactlyIncludingCase) {
    const std::string digest(64, '0');
    const std::vector<SourceArchiveEntry> entries = {{"files/Live.PCG", digest, 1},
                                                     {"files/live.ksc", digest, 2}};
    // "live.ksc" matches neither the stem "Live" nor the upper-case extension, so it gets no KSC
    // role and enters under its path of 14 characters. Folding case would turn the line into
    // "3:KSC:2:" and change the hash.
    const std::string expectedText = std::string("kronos-source-content-v1\0", 25) +
                                     "14:files/live.ksc:2:" + digest + "\n3:PCG:1:" + digest;
    EXPECT_EQ(ProjectSourceArchive::contentFingerprint(entries, "files/Live.PCG"), hexOf(expectedText));
}

// ---- manifest JSON

TEST(ProjectSourceArchiveManifest, RoundTripsAndRequiresEveryKey) {
    // UINT64_MAX shows that the byte count survives JSON without passing through a double or a
    // signed integer. The JSON layer accepts this value although verifyDirectory refuses counts
    // above 2^63-1.
    const SourceArchiveManifest manifest{1,
                                         *UUID::fromString("12345678-9abc-def0-1234-56789abcdef0"),
                                         "meta",
                                         "content",
                                         "/Volumes/x/Live.PCG",
                                         "files/Live.PCG",
                                         {{"files/Live.PCG", std::string(64, 'a'), UINT64_MAX}}};
    const nlohmann::json json = manifest;
    // The UUID was parsed from lower-case text, and the JSON holds it in upper case.
    EXPECT_EQ(json.at("sourceID"), "12345678-9ABC-DEF0-1234-56789ABCDEF0");
    EXPECT_EQ(JSONCoding::decodeDocument(JSONCoding::encodeDocument(json)).get<SourceArchiveManifest>(),
              manifest);

    for (const std::string key : {"schemaVersion", "sourceID", "metadataFingerprint", "contentFingerprint",
                                  "originalPCGPath", "pcgPath", "files"}) {
        // Starting again from the complete document means that one key at a time is absent, so a
        // default for a single field cannot hide behind another missing key.
        nlohmann::json incomplete = json;
        incomplete.erase(key);
        EXPECT_THROW(incomplete.get<SourceArchiveManifest>(), nlohmann::json::exception) << key;
    }
    nlohmann::json negative = json;
    // A plain conversion to an unsigned integer in this JSON library would wrap -1 to 2^64-1, so
    // the decoder has to refuse negative counts itself.
    negative["files"][0]["byteCount"] = -1;
    EXPECT_THROW(negative.get<SourceArchiveManifest>(), nlohmann::json::exception);
}

// ---- verifyDirectory

// A small archive folder: a PCG with one side file, one sample and its manifest.
struct ArchiveFixture {
    // Must stay declared before directory, whose initialiser uses it; members are initialised in
    // the order of their declaration.
    test::TemporaryDirectory folder;
    fs::path directory = folder / "Sources" / "archive";
    SourceArchiveManifest manifest;

    // Files come first and fingerprints last: one fingerprint is calculated from the files on
    // disk, the other from the list that addFile fills. Nothing is written to Archive.json here,
    // so a test can still alter the manifest.
    ArchiveFixture() {
        addFile("files/Live.PCG", "PCG bytes");
        addFile("files/Live.KSC", "KSC bytes");
        addFile("files/Live/B0001.KSF", "sample");
        manifest.sourceID = *UUID::fromString("12345678-9ABC-DEF0-1234-56789ABCDEF0");
        manifest.pcgPath = "files/Live.PCG";
        // Nothing is created at this path, and the intact archive still passes, so the original
        // location is a record and not something the check needs to find.
        manifest.originalPCGPath = "/somewhere/Live.PCG";
        manifest.metadataFingerprint =
            SourceFingerprint::calculate(SourceFingerprint::metadataFiles(directory / "files/Live.PCG"));
        manifest.contentFingerprint =
            ProjectSourceArchive::contentFingerprint(manifest.files, manifest.pcgPath);
    }

    // Writes the file and appends the matching entry, which keeps disk and list in step. The
    // fingerprints are not refreshed, so a call after construction leaves both of them stale.
    void addFile(const std::string& path, const std::string& content) {
        writeText(directory / path, content);
        manifest.files.push_back({path, hexOf(content), content.size()});
    }

    // To be called after the last change to the manifest; later edits to the object do not reach
    // the check.
    void writeManifest() const {
        writeText(directory / "Archive.json", JSONCoding::encodeDocument(nlohmann::json(manifest)));
    }
};

TEST(ProjectSourceArchiveVerifyDirectory, ReturnsTheManifestOfAnIntactArchive) {
    ArchiveFixture archive;
    // Finder files, AppleDouble companions and empty folders may lie in the archive without being
    // listed. A file that merely has the "._" name gets no such exemption, as a row of the fault
    // table shows.
    writeText(archive.directory / ".DS_Store", "finder");
    // The first four bytes are the AppleDouble signature. The length 8 is needed because the
    // content starts with a NUL.
    writeText(archive.directory / "files" / "._Live.PCG", std::string("\x00\x05\x16\x07rest", 8));
    fs::create_directories(archive.directory / "files" / "empty");
    archive.writeManifest();
    EXPECT_EQ(ProjectSourceArchive::verifyDirectory(archive.directory), archive.manifest);
}

TEST(ProjectSourceArchiveVerifyDirectory, ReportsEachFaultWithItsCase) {
    using Tamper = std::function<void(ArchiveFixture&)>;
    // One fault: its label for the trace, the change that causes it and the case the check must
    // report.
    struct Row {
        const char* fault;
        Tamper tamper;
        SourceArchiveCase expected;
    };
    const std::string digest(64, 'a');
    // Rows that edit the file list leave the recorded content fingerprint stale, so they carry two
    // faults and fix an order. With "wrong byteCount", 6 becomes 7 and the answer is changed, not
    // invalidManifest, so the files are compared with the disk before the content fingerprint is.
    // "KSC bytez" has the same nine bytes of length as the original, so the digest alone reveals
    // that change.
    const std::vector<Row> rows = {
        {"schema version 2", [](ArchiveFixture& a) { a.manifest.schemaVersion = 2; },
         SourceArchiveCase::invalidManifest},
        {"no files", [](ArchiveFixture& a) { a.manifest.files.clear(); }, SourceArchiveCase::invalidManifest},
        {"duplicate path", [](ArchiveFixture& a) { a.manifest.files.push_back(a.manifest.files[1]); },
         SourceArchiveCase::invalidManifest},
        {"pcgPath without entry", [](ArchiveFixture& a) { a.manifest.pcgPath = "files/Other.PCG"; },
         SourceArchiveCase::invalidManifest},
        {"pcgPath that is its own side file",
         [](ArchiveFixture& a) { a.manifest.pcgPath = "files/Live.KSC"; },
         SourceArchiveCase::invalidManifest},
        {"entry outside files/",
         [](ArchiveFixture& a) {
             // The manifest exists inside the archive but outside files/, so it cannot be listed
             // as archived content.
             a.manifest.files.push_back({"Archive.json", std::string(64, 'a'), 1});
         },
         SourceArchiveCase::invalidManifest},
        {"short digest", [](ArchiveFixture& a) { a.manifest.files[1].sha256.pop_back(); },
         SourceArchiveCase::invalidManifest},
        {"byteCount above 2^63-1",
         [](ArchiveFixture& a) { a.manifest.files[1].byteCount = std::uint64_t{1} << 63; },
         SourceArchiveCase::invalidManifest},
        {"climbing entry path",
         [](ArchiveFixture& a) {
             // This path starts with "files/" and would pass a prefix test, yet it leads to the
             // manifest. It is reported as unsafePath, whereas the direct "Archive.json" entry
             // above is invalidManifest.
             a.manifest.files.push_back({"files/../Archive.json", std::string(64, 'a'), 1});
         },
         SourceArchiveCase::unsafePath},
        {"one changed byte",
         [](ArchiveFixture& a) { writeText(a.directory / "files/Live.KSC", "KSC bytez"); },
         SourceArchiveCase::changed},
        {"wrong byteCount", [](ArchiveFixture& a) { a.manifest.files[2].byteCount += 1; },
         SourceArchiveCase::changed},
        {"listed file is a folder",
         [](ArchiveFixture& a) {
             // The name still exists but is no regular file. That counts as changed, while a
             // listed file that is gone altogether surfaces as a FileError in a later test.
             fs::remove(a.directory / "files/Live/B0001.KSF");
             fs::create_directory(a.directory / "files/Live/B0001.KSF");
         },
         SourceArchiveCase::changed},
        {"listed file replaced by a link",
         [](ArchiveFixture& a) {
             // The bytes behind the link are the original ones, so the digest would match. The
             // check has to refuse the link before it trusts the content.
             fs::rename(a.directory / "files/Live.KSC", a.folder / "outside.KSC");
             fs::create_symlink(a.folder / "outside.KSC", a.directory / "files/Live.KSC");
         },
         SourceArchiveCase::unsafePath},
        {"planted link to a listed file",
         [](ArchiveFixture& a) {
             // An unlisted name would be invalidManifest if it were a file. Being a link takes
             // precedence, even with a listed target inside the archive.
             fs::create_symlink(a.directory / "files/Live.KSC", a.directory / "files/x");
         },
         SourceArchiveCase::unsafePath},
        {"planted link in the sample folder",
         [](ArchiveFixture& a) {
             // The link leads back to a folder above the archive, so a scan that followed it would
             // enter the archive again and again.
             fs::create_directory_symlink(a.folder.path(), a.directory / "files/Live/up");
         },
         SourceArchiveCase::unsafePath},
        {"wrong content fingerprint",
         [](ArchiveFixture& a) { a.manifest.contentFingerprint = std::string(64, '0'); },
         SourceArchiveCase::invalidManifest},
        {"extra file", [](ArchiveFixture& a) { writeText(a.directory / "files/extra.txt", "x"); },
         SourceArchiveCase::invalidManifest},
        {"extra file at the top", [](ArchiveFixture& a) { writeText(a.directory / "notes.txt", "x"); },
         SourceArchiveCase::invalidManifest},
        {"dot-underscore file that is no AppleDouble",
         [](ArchiveFixture& a) { writeText(a.directory / "files/._Live.PCG", "plain"); },
         SourceArchiveCase::invalidManifest},
        {"wrong metadata fingerprint",
         [](ArchiveFixture& a) { a.manifest.metadataFingerprint = std::string(64, '0'); },
         SourceArchiveCase::changed},
        {"side file added beside the PCG and listed",
         [](ArchiveFixture& a) {
             // The new file is listed and the content fingerprint recalculated, so these two
             // agree. What remains stale is the metadata fingerprint, taken before the KGE file
             // lay beside the PCG.
             a.addFile("files/Live.KGE", "KGE bytes");
             a.manifest.contentFingerprint =
                 ProjectSourceArchive::contentFingerprint(a.manifest.files, a.manifest.pcgPath);
         },
         SourceArchiveCase::changed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A fresh archive per row keeps the faults apart. The manifest is written after the
        // tampering, so changes to the object and changes to the disk both take effect.
        ArchiveFixture archive;
        row.tamper(archive);
        archive.writeManifest();
        test::expectErrorCase<SourceArchiveError>(
            [&] { ProjectSourceArchive::verifyDirectory(archive.directory); }, row.expected);
    }
}

// Failures to read or parse keep their own error types and are not turned into a
// SourceArchiveError.
TEST(ProjectSourceArchiveVerifyDirectory, LetsFileAndJSONErrorsPassThrough) {
    ArchiveFixture missingFile;
    missingFile.writeManifest();
    fs::remove(missingFile.directory / "files/Live.KSC");
    EXPECT_THROW(ProjectSourceArchive::verifyDirectory(missingFile.directory), FileError);

    ArchiveFixture noManifest;
    EXPECT_THROW(ProjectSourceArchive::verifyDirectory(noManifest.directory), FileError);

    ArchiveFixture malformed;
    // The closing brace is missing, so parsing fails before any key can be looked up. The expected
    // sentence names the file.
    writeText(malformed.directory / "Archive.json", "{\"schemaVersion\": 1");
    EXPECT_EQ(test::caughtSentence([&] { ProjectSourceArchive::verifyDirectory(malformed.directory); }),
              "„Archive.json“ ist kein gültiges JSON-Dokument.");
}

// The PCG counts towards both its listed digest and the metadata fingerprint, so a count of one
// shows that a single pass over the file serves both.
TEST(ProjectSourceArchiveVerifyDirectory, ReadsEachTrustedFileOncePerCheck) {
    ArchiveFixture archive;
    archive.writeManifest();
    // Removes write permission from the files after the manifest has been written. The folders
    // keep theirs, so the temporary directory can still be cleared.
    for (const auto& item : fs::recursive_directory_iterator(archive.directory)) {
        if (item.is_regular_file()) {
            fs::permissions(item.path(),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
    }
    const test::VolumeTrustOverride trust(true);
    for (int check = 0; check < 2; ++check) {
        SCOPED_TRACE(check);
        // A new counter per pass expects one read again the second time, so the second check may
        // not rest on results remembered from the first.
        const test::ChunkReads reads;
        EXPECT_EQ(ProjectSourceArchive::verifyDirectory(archive.directory), archive.manifest);
        for (const std::string name : {"Live.PCG", "Live.KSC", "B0001.KSF", "Archive.json"}) {
            EXPECT_EQ(reads.count(name), 1) << name;
        }
    }
}

// ---- verify and rebased

// A project folder holding one archived source, plus one source that has no archive.
struct ProjectFixture {
    // Declared first because projectURL is built from it.
    test::TemporaryDirectory folder;
    KronosProject project;
    fs::path projectURL = folder / "project.json";

    ProjectFixture() {
        // Has no archive path, and verify accepts the intact project, so a source without an
        // archive is passed over.
        const SourceVersion unarchived{UUID::random(), "meta", "/elsewhere"};
        // The id is drawn before anything is written, since the folder name, the manifest and the
        // archive path all have to contain it.
        SourceVersion archived{UUID::random(), "", "/original"};
        const fs::path directory = folder / "Sources" / archived.id.toString();
        writeText(directory / "files/Live.PCG", "PCG bytes");
        const std::string digest = hexOf("PCG bytes");
        // Both fingerprints start out empty and are filled in below, once the PCG is on disk and
        // in the list. The byte count 9 is the length of "PCG bytes".
        SourceArchiveManifest manifest{
            1, archived.id, "", "", "/original/Live.PCG", "files/Live.PCG", {{"files/Live.PCG", digest, 9}}};
        manifest.metadataFingerprint =
            SourceFingerprint::calculate(SourceFingerprint::metadataFiles(directory / "files/Live.PCG"));
        manifest.contentFingerprint =
            ProjectSourceArchive::contentFingerprint(manifest.files, manifest.pcgPath);
        writeText(directory / "Archive.json", nlohmann::json(manifest).dump());
        // The source repeats both fingerprints of its manifest; verify compares the two records,
        // and the rows below break that agreement.
        archived.metadataFingerprint = manifest.metadataFingerprint;
        archived.archiveRelativePath = "Sources/" + archived.id.toString() + "/files/Live.PCG";
        archived.contentFingerprint = manifest.contentFingerprint;
        project.sources = {unarchived, archived};
    }

    // Returns a reference into the project, so a test's edit is what verify sees.
    SourceVersion& archived() { return project.sources[1]; }
};

TEST(ProjectSourceArchiveVerify, AcceptsMatchingArchivesAndRefusesMismatchedSources) {
    ProjectFixture intact;
    EXPECT_NO_THROW(ProjectSourceArchive::verify(intact.project, intact.projectURL));

    using Tamper = std::function<void(SourceVersion&)>;
    // These rows change the project's record and leave the archive folder intact, so the refusal
    // has to come from comparing the source with its manifest.
    const std::vector<std::pair<const char*, Tamper>> rows = {
        {"archive path names another PCG",
         [](SourceVersion& s) { s.archiveRelativePath = "Sources/" + s.id.toString() + "/files/Other.PCG"; }},
        {"other metadata fingerprint",
         [](SourceVersion& s) { s.metadataFingerprint = std::string(64, '0'); }},
        {"other content fingerprint", [](SourceVersion& s) { s.contentFingerprint = std::string(64, '0'); }},
    };
    for (const auto& [mismatch, tamper] : rows) {
        SCOPED_TRACE(mismatch);
        ProjectFixture fixture;
        tamper(fixture.archived());
        test::expectErrorCase<SourceArchiveError>(
            [&] { ProjectSourceArchive::verify(fixture.project, fixture.projectURL); },
            SourceArchiveCase::invalidManifest);
    }

    ProjectFixture withoutRecordedContent;
    // The recorded content fingerprint is optional. Without one there is nothing to compare, and
    // the source is accepted.
    withoutRecordedContent.archived().contentFingerprint.reset();
    EXPECT_NO_THROW(
        ProjectSourceArchive::verify(withoutRecordedContent.project, withoutRecordedContent.projectURL));
}

TEST(ProjectSourceArchiveVerify, RefusesAManifestOfAnotherSource) {
    ProjectFixture fixture;
    const SourceVersion original = fixture.archived();
    const std::string otherID = UUID::random().toString();
    // The folder, the source's id and its archive path all move to the new id. Archive.json still
    // carries the old sourceID, which leaves that as the one disagreement.
    fs::rename(fixture.folder / "Sources" / original.id.toString(), fixture.folder / "Sources" / otherID);
    fixture.archived().id = *UUID::fromString(otherID);
    fixture.archived().archiveRelativePath = "Sources/" + otherID + "/files/Live.PCG";
    test::expectErrorCase<SourceArchiveError>(
        [&] { ProjectSourceArchive::verify(fixture.project, fixture.projectURL); },
        SourceArchiveCase::invalidManifest);
}

TEST(ProjectSourceArchiveRebased, PointsTheHintsIntoTheArchive) {
    test::TemporaryDirectory root;
    SourceVersion source{UUID::random(), "meta", "/original", std::string("/original/Live.PCG")};
    // Without an archive path there is nowhere to point to, so the source comes back as it was.
    EXPECT_EQ(ProjectSourceArchive::rebased(source, root.path()), source);

    source.archiveRelativePath = "Sources/" + source.id.toString() + "/files/Live.PCG";
    // No file is created under the root, so rebasing works out locations without needing the
    // archive to exist.
    const fs::path expected = fs::canonical(root.path()) / *source.archiveRelativePath;
    SourceVersion rebased = ProjectSourceArchive::rebased(source, root.path());
    EXPECT_EQ(rebased.pcgLocationHint, expected.string());
    EXPECT_EQ(rebased.locationHint, expected.parent_path().string());
    // Putting the old hints back lets one comparison of the whole source cover the remaining
    // fields, including ones added later.
    rebased.pcgLocationHint = source.pcgLocationHint;
    rebased.locationHint = source.locationHint;
    EXPECT_EQ(rebased, source) << "no other field changes";

    // The three paths name another source's folder, leave out the "files" component, and climb out
    // and back in. The last one ends like a proper path, so checking its ending would not be
    // enough.
    for (const std::string& path : {"Sources/" + UUID::random().toString() + "/files/Live.PCG",
                                    "Sources/" + source.id.toString() + "/Live.PCG",
                                    "Sources/" + source.id.toString() + "/files/../../x/files/Live.PCG"}) {
        SCOPED_TRACE(path);
        source.archiveRelativePath = path;
        test::expectErrorCase<SourceArchiveError>([&] { ProjectSourceArchive::rebased(source, root.path()); },
                                                  SourceArchiveCase::unsafePath);
    }
}

} // namespace
} // namespace tessaro
