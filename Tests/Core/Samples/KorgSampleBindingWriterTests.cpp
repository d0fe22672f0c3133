/*
 * Checks how a KMP or KSF file is renumbered and renamed through byte patches. `patches` lists the
 * ranges to change, `process` writes a copy with them applied or, without a target, gives the
 * digest of the file with them undone, and `validate` holds an exported file against its record.
 * SourceBank writes a small bank to a temporary folder, and MergedBank exports that bank through
 * the first two calls to get records for the third. Where reads matter, FileHashScope opens the
 * operation that remembers digests and ChunkReads counts or hooks the reads, so the order in which
 * a test creates them is part of the check.
 */
#include "Samples/KorgSampleBindingWriter.h"
#include "Samples/SampleFile.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SHA256.h"
#include "Tests/Support/ChunkReads.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/FileExpectations.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::KMPFixture;
using test::KSFFixture;
using SampleReadCase = SampleReadError::Case;
using KorgSampleBindingWriter::PatchDirection;

// Adds neither padding nor a terminator, so as a name field it suits names that fill all twelve
// bytes, such as "S0000001.KSF" (8 + 1 + 3). Shorter names go through nameField.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes nameField(std::string_view name) {
    const auto field = test::sampleFileNameField(name);
    return Bytes(field.begin(), field.end());
}

// The limit is 16 MiB (16 << 20 = 16,777,216 bytes), well above the largest fixture here, which
// holds about 3 MB of audio.
Bytes fileBytes(const fs::path& file) {
    return readWholeFile(file, std::size_t{16} << 20);
}

// The keys are lower case while the bank also stores "B.KSF" and "C.KSF", so the expected patches
// come out only if a stored name is folded to lower case before it is looked up.
const std::map<std::string, std::string> kNames{
    {"a.ksf", "S0000001.KSF"}, {"b.ksf", "S0000002.KSF"}, {"c.ksf", "S0000003.KSF"}};

// A source bank of one multisample (zones A, B, skipped, C) whose sample C shares the audio of A.
struct SourceBank {
    // Declared first because the constructor writes into it; being destroyed last, it also
    // outlives the paths that point into it.
    test::TemporaryDirectory folder;
    fs::path kmp;
    fs::path a;
    fs::path b;
    fs::path c;
    // Zone order matters to the tests: the skipped zone is the third, so the names to patch are
    // those of zones 0, 1 and 3.
    KMPFixture multisample{12, "Piano", {"a.ksf", "B.KSF", std::string(KMPFixture::kSkippedSample), "C.KSF"}};

    SourceBank() {
        const fs::path bank = folder / "Live";
        fs::create_directories(bank / "MS012");
        kmp = multisample.write(bank, "MS012.KMP");
        // The file is "a.ksf" on disk while C links to "A.KSF", so the link and the file agree
        // only when case is ignored.
        a = KSFFixture(1200, "A", KSFFixture::ramp(40)).write(bank / "MS012", "a.ksf");
        // The second ramp argument gives B other audio than A and C, which both use the plain ramp
        // of 40.
        b = KSFFixture(1201, "B", KSFFixture::ramp(40, 7)).write(bank / "MS012", "B.KSF");
        c = KSFFixture(1203, "C", KSFFixture::ramp(40)).shareAudioOf("A.KSF").write(bank / "MS012", "C.KSF");
    }
};

TEST(KorgSampleBindingWriter, PatchesTheNumberAndEveryZoneNameButSkippedOnes) {
    const SourceBank bank;
    const std::vector<SampleBindingPatch> patches = KorgSampleBindingWriter::patches(bank.kmp, 258, kNames);

    // The offsets are taken from the fixture's own chunks, not from the code under test, so a
    // wrong offset in a patch cannot confirm itself.
    const auto number = static_cast<std::int64_t>(test::samplePayloadOffset(bank.multisample.chunks, "MNO1"));
    const auto zones = static_cast<std::int64_t>(test::samplePayloadOffset(bank.multisample.chunks, "RLP1"));
    // Number 12 becomes 258 = 1 * 256 + 2, stored with the high byte first as 0, 0, 1, 2. A zone
    // entry takes 18 bytes with its name at byte 6, so the names lie at 6, 24, 42 and 60; the
    // skipped zone at 42 gets no patch. The list compares in order, by ascending offset.
    const std::vector<SampleBindingPatch> expected{
        {number, Bytes{0, 0, 0, 12}, Bytes{0, 0, 1, 2}},
        {zones + 6, nameField("a.ksf"), bytesOf("S0000001.KSF")},
        {zones + 24, nameField("B.KSF"), bytesOf("S0000002.KSF")},
        {zones + 60, nameField("C.KSF"), bytesOf("S0000003.KSF")},
    };
    EXPECT_EQ(patches, expected);
}

TEST(KorgSampleBindingWriter, PatchesASampleAndItsSharedAudioLink) {
    const SourceBank bank;
    // A holds its own audio, so its number is the one field that binds it to the bank.
    EXPECT_EQ(KorgSampleBindingWriter::patches(bank.a, 1, kNames).size(), 1u);
    const std::vector<SampleBindingPatch> shared = KorgSampleBindingWriter::patches(bank.c, 3, kNames);
    ASSERT_EQ(shared.size(), 2u);
    // Index 1 is the link, since the number comes before it in the list. The old bytes are the
    // stored "A.KSF" in its own case, although the table's key is "a.ksf".
    EXPECT_EQ(shared[1].before, nameField("A.KSF"));
    EXPECT_EQ(shared[1].after, bytesOf("S0000001.KSF"));
}

// Made from bytes read before, the patches are those read from the file; a head that stops before a
// binding field is no file the reader accepted.
TEST(KorgSampleBindingWriter, PatchesFromHeldBytesEqualThoseReadFromTheFile) {
    const SourceBank bank;
    for (const fs::path& file : {bank.kmp, bank.c}) {
        const Bytes bytes = fileBytes(file);
        // The min keeps the end iterator inside the buffer when a file is shorter than the head.
        const Bytes head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                            bytes.size(), SampleFile::kHeadBytes)));
        // A KSF needs just its head here, a KMP is passed whole. The full file size goes along in
        // both cases, as the held bytes alone may not tell it.
        const Bytes& held = file == bank.kmp ? bytes : head;
        EXPECT_EQ(KorgSampleBindingWriter::patches(file, held, bytes.size(), 7, kNames),
                  KorgSampleBindingWriter::patches(file, 7, kNames))
            << file;
        const ByteView cut = ByteView(bytes).first(40);
        test::expectErrorCase<SampleReadError>(
            [&] { KorgSampleBindingWriter::patches(file, cut, bytes.size(), 7, kNames); },
            SampleReadCase::unsupportedLayout);
    }
}

// The renamings as a list give the map's patches; where a list changes one old name twice, the last change
// counts, as the last assignment to a map would; a name the list lacks is refused.
TEST(KorgSampleBindingWriter, PatchesFromARenamingListEqualThoseFromTheMap) {
    const SourceBank bank;
    const Bytes bytes = fileBytes(bank.kmp);
    // "c.ksf" is listed first with S0000009.KSF and last with S0000003.KSF. A search that stopped
    // at the first match would patch in the 9 and differ from the map's result.
    const std::vector<KorgSampleBindingWriter::NameChange> changes{{"c.ksf", "S0000009.KSF"},
                                                                   {"a.ksf", "S0000001.KSF"},
                                                                   {"b.ksf", "S0000002.KSF"},
                                                                   {"c.ksf", "S0000003.KSF"}};
    EXPECT_EQ(KorgSampleBindingWriter::patches(bank.kmp, bytes, bytes.size(), 258, changes),
              KorgSampleBindingWriter::patches(bank.kmp, 258, kNames));
    // The last two entries name b and c, so the lookup for the first zone's "a.ksf" finds nothing.
    // The span refers to `changes` and copies no entry.
    const std::span<const KorgSampleBindingWriter::NameChange> lacking = std::span(changes).last(2);
    test::expectErrorCase<SampleReadError>(
        [&] { KorgSampleBindingWriter::patches(bank.kmp, bytes, bytes.size(), 258, lacking); },
        SampleReadCase::invalidReference);
}

// Held bytes are a KSF's when the name's extension upper-cases to "KSF", as the path's own extension: then
// its "SNO1" is patched; under any other name the same bytes hold no binding field.
TEST(KorgSampleBindingWriter, TellsAKSFByTheExtensionOfItsName) {
    const SourceBank bank;
    const Bytes bytes = fileBytes(bank.a);
    // The bytes C5 BF are the UTF-8 form of the long s (U+017F), whose upper case is a plain S, so
    // that name counts as KSF. Its literal is split because an "f" right after the escape would be
    // read as another hex digit. A name that is all extension, like ".KSF", has no extension to
    // std::filesystem, and "x.KSF/" ends in an empty file name.
    const std::vector<std::pair<std::string, bool>> cases{
        {"x.KSF", true},       {"x.ksf", true},   {"Bank.d/x.kSf", true}, {"x.k\xC5\xBF" "f", true},
        {".KSF", false},       {"Bank/.ksf", false}, {"x.KSF.bak", false}, {"x.KSF/", false},
        {"Bank.KSF/x", false}, {"x.KMP", false},  {"xKSF", false},        {"x.\xC3\xA4", false}};
    for (const auto& [name, isKSF] : cases) {
        SCOPED_TRACE(name);
        // No file exists under these names, so the result must come from the name and the held
        // bytes. A name that is no KSF's gives an empty list, not an error.
        const std::vector<SampleBindingPatch> patches =
            KorgSampleBindingWriter::patches(bank.folder / name, bytes, bytes.size(), 7, kNames);
        EXPECT_EQ(patches.size(), isKSF ? 1u : 0u);
    }
}

TEST(KorgSampleBindingWriter, RefusesNamesMissingFromTheRenamingTable) {
    const SourceBank bank;
    std::map<std::string, std::string> names = kNames;
    // B's zone then has no new name. One missing entry refuses the whole call, so no list comes
    // back that would leave one zone on its old name.
    names.erase("b.ksf");
    test::expectErrorCase<SampleReadError>([&] { KorgSampleBindingWriter::patches(bank.kmp, 1, names); },
                                           SampleReadCase::invalidReference);
}

TEST(KorgSampleBindingWriter, MakesTwelveByteNameFieldsOfBareASCIINames) {
    // Twelve characters fill the field exactly; "A.KSF" has five and comes back padded to the same
    // field the fixtures write.
    EXPECT_EQ(KorgSampleBindingWriter::filename("S0000001.KSF"), bytesOf("S0000001.KSF"));
    EXPECT_EQ(KorgSampleBindingWriter::filename("A.KSF"), nameField("A.KSF"));
    // "S00000001.KSF" is one character too long, at 1 + 8 + 4 = 13. The last name is built with an
    // explicit length of 3 so that its zero byte stays inside; made from the bare literal it would
    // end at "A".
    for (const std::string& name :
         {std::string("S00000001.KSF"), std::string("a/b.KSF"), std::string(), std::string("a\\b.KSF"),
          std::string("\xC3\xA4.KSF"), std::string("A\0B", 3)}) {
        SCOPED_TRACE(name);
        test::expectErrorCase<SampleReadError>([&] { KorgSampleBindingWriter::filename(name); },
                                               SampleReadCase::invalidReference);
    }
}

TEST(KorgSampleBindingWriter, ApplyingThenRestoringGivesTheSourceDigest) {
    const SourceBank bank;
    const std::vector<SampleBindingPatch> patches = KorgSampleBindingWriter::patches(bank.kmp, 258, kNames);
    const fs::path target = bank.folder / "M0000258.KMP";

    // The returned digest is that of the bytes written, with the patches in them, not that of the
    // source.
    const std::string applied =
        KorgSampleBindingWriter::process(bank.kmp, target, patches, PatchDirection::apply);

    EXPECT_EQ(applied, SHA256::hexDigest(fileBytes(target)));
    // Laying the new bytes over the fixture's own gives the expected copy independently of
    // `process`, and shows that no byte outside the patches changed.
    Bytes expected = bank.multisample.bytes();
    for (const SampleBindingPatch& patch : patches) {
        std::ranges::copy(patch.after, expected.begin() + patch.offset);
    }
    EXPECT_EQ(fileBytes(target), expected);
    // Without a target the restore writes nothing: it reads the copy, puts the old bytes back in
    // the stream and returns the digest, which has to be the source's.
    EXPECT_EQ(KorgSampleBindingWriter::process(target, std::nullopt, patches, PatchDirection::restore),
              FileStager::hashFile(bank.kmp));
    // The exact listing also proves that neither step left a temporary file behind.
    EXPECT_EQ(test::folderEntries(bank.folder.path()), (std::set<std::string>{"Live", "M0000258.KMP"}));
}

// A merge proves each copy by undoing its patches, and its read-back of the finished set proves the same
// copy again: inside one operation the copy is read once for that, and its digest, proven as it was
// written, is not read again. A copy changed in between, or other patches, are read anew.
TEST(KorgSampleBindingWriter, ReadsAnUnchangedCopyOncePerOperation) {
    const SourceBank bank;
    const std::vector<SampleBindingPatch> patches = KorgSampleBindingWriter::patches(bank.kmp, 258, kNames);
    const fs::path target = bank.folder / "M0000258.KMP";
    const std::string source = FileStager::hashFile(bank.kmp);

    // The scope opens before the copy is written, so the digest taken during the write is already
    // held when hashFile asks for it.
    const test::VolumeTrustOverride trust(true);
    const FileHashScope operation;
    const std::string applied =
        KorgSampleBindingWriter::process(bank.kmp, target, patches, PatchDirection::apply);
    // Created after the copy is written, so reads made by the write itself do not enter the
    // counts.
    const test::ChunkReads reads;
    EXPECT_EQ(FileStager::hashFile(target), applied);
    EXPECT_EQ(reads.count("M0000258.KMP"), 0);

    EXPECT_EQ(KorgSampleBindingWriter::process(target, std::nullopt, patches, PatchDirection::restore),
              source);
    // The first restore may take several chunk reads, so the test keeps the count and expects it
    // to stay the same, instead of expecting the number 1.
    const int once = reads.count("M0000258.KMP");
    EXPECT_GT(once, 0);
    EXPECT_EQ(KorgSampleBindingWriter::process(target, std::nullopt, patches, PatchDirection::restore),
              source);
    EXPECT_EQ(reads.count("M0000258.KMP"), once);

    // With an empty list there is nothing to undo, so the result is the copy's own digest. The
    // result remembered for the other patches must not answer here, which the higher count shows.
    EXPECT_EQ(KorgSampleBindingWriter::process(target, std::nullopt, {}, PatchDirection::restore), applied);
    const int other = reads.count("M0000258.KMP");
    EXPECT_GT(other, once);

    Bytes changed = fileBytes(target);
    changed.front() ^= 0xFF; // the first chunk's tag, which no patch touches
    // Writing over the copy needs the owner's write permission, so it is added first, whatever
    // mode the copy was given.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    test::writeFixtureFile(target, changed);
    // The old and new bytes of the patches still fit, so the restore succeeds instead of throwing;
    // the changed first byte goes into the digest and makes it differ.
    EXPECT_NE(KorgSampleBindingWriter::process(target, std::nullopt, patches, PatchDirection::restore),
              source);
    EXPECT_GT(reads.count("M0000258.KMP"), other);
}

// Inside an operation that knows the source's digest, a copy is proven by comparing it with the source
// once more, and undoing its patches then gives back the source without reading the copy. Patches that
// change no byte make the source's digest the copy's. Either way the copy and its digest are what a write
// without any memo gives.
TEST(KorgSampleBindingWriter, ProvesACopyByComparisonAndKnowsWhatUndoingItGives) {
    const SourceBank bank;
    const test::VolumeTrustOverride trust(true);
    // The first row changes the number and the names. The second writes 1201 over 1201 in a sample
    // without a link, so its patch has equal bytes before and after.
    const std::vector<std::tuple<std::string, fs::path, std::vector<SampleBindingPatch>>> rows{
        {"renamed and renumbered", bank.kmp, KorgSampleBindingWriter::patches(bank.kmp, 258, kNames)},
        {"its own number again", bank.b, KorgSampleBindingWriter::patches(bank.b, 1201, kNames)},
    };
    for (const auto& [name, source, patches] : rows) {
        SCOPED_TRACE(name);
        const fs::path longWay = bank.folder / "LONG";
        // Written outside any FileHashScope, so this digest and copy come from the full work and
        // serve as the reference for the copy made below.
        const std::string expected =
            KorgSampleBindingWriter::process(source, longWay, patches, PatchDirection::apply);
        const fs::path target = bank.folder / "COPY";
        {
            const FileHashScope operation;
            // Hashing the source first is what gives the scope a known source digest; the write
            // that follows can then build on it.
            const std::string sourceDigest = FileStager::hashFile(source);
            EXPECT_EQ(KorgSampleBindingWriter::process(source, target, patches, PatchDirection::apply),
                      expected);
            const test::ChunkReads reads;
            EXPECT_EQ(
                KorgSampleBindingWriter::process(target, std::nullopt, patches, PatchDirection::restore),
                sourceDigest);
            EXPECT_EQ(reads.count("COPY"), 0);
        }
        EXPECT_EQ(fileBytes(target), fileBytes(longWay));
        EXPECT_EQ(SHA256::hexDigest(fileBytes(target)), expected);
        // Both targets go before the next row, because `process` refuses a target that exists.
        fs::remove(target);
        fs::remove(longWay);
    }
}

// The source's digest stands for a copy only while the source keeps its stamp: a source rewritten while it
// is copied gives a copy whose digest is its own, never the one taken before.
TEST(KorgSampleBindingWriter, ACopyOfASourceChangedWhileCopiedCarriesItsOwnDigest) {
    const test::TemporaryDirectory folder;
    // The ramp makes about 3 MB of audio, which takes several reads. The last byte, the one that
    // will differ, is therefore still unread when the hook first fires.
    const fs::path source =
        KSFFixture(7, "Long", KSFFixture::ramp(1'500'000)).write(folder.path(), "LONG.KSF");
    fs::permissions(source, fs::perms::owner_write, fs::perm_options::add);
    // An empty name table is enough, as this sample has no link to look up.
    const std::vector<SampleBindingPatch> patches = KorgSampleBindingWriter::patches(source, 7, {});
    // Patches that change nothing are the case in which the source's digest could stand for the
    // copy's, so the test has a point only if this holds.
    ASSERT_TRUE(
        std::ranges::all_of(patches, [](const SampleBindingPatch& p) { return p.before == p.after; }));
    Bytes changed = fileBytes(source);
    changed.back() ^= 0xFF;

    const test::VolumeTrustOverride trust(true);
    const FileHashScope operation;
    // Taken before the hook is installed; otherwise this read would already trigger the rewrite
    // and the digest would not be the old one.
    const std::string before = FileStager::hashFile(source);
    bool rewritten = false;
    const test::ChunkReads reads([&](const fs::path& file) {
        // The flag limits the rewrite to the first read of the source, and the path test keeps
        // reads of other files from setting it off.
        if (!rewritten && file == source) {
            rewritten = true;
            test::writeFixtureFile(source, changed);
        }
    });
    const fs::path target = folder / "COPY.KSF";
    const std::string copied =
        KorgSampleBindingWriter::process(source, target, patches, PatchDirection::apply);
    EXPECT_TRUE(rewritten);
    EXPECT_NE(copied, before);
    // The digest is compared with the bytes that reached the target, which holds whichever state
    // of the source each piece was read from.
    EXPECT_EQ(copied, SHA256::hexDigest(fileBytes(target)));
}

// An empty list is valid and gives a byte-for-byte copy with the source's digest, unlike a list
// that holds an empty patch, which is refused.
TEST(KorgSampleBindingWriter, WithoutPatchesCopiesPlainly) {
    const SourceBank bank;
    const fs::path target = bank.folder / "COPY.KSF";
    EXPECT_EQ(KorgSampleBindingWriter::process(bank.b, target, {}, PatchDirection::apply),
              FileStager::hashFile(bank.b));
    EXPECT_EQ(fileBytes(target), fileBytes(bank.b));
}

TEST(KorgSampleBindingWriter, RefusesPatchesThatDoNotFitAndLeavesNoTarget) {
    const SourceBank bank;
    const std::vector<SampleBindingPatch> good = KorgSampleBindingWriter::patches(bank.kmp, 258, kNames);
    // Each row starts from a fresh copy of the good list: index 0 is the number, 1 to 3 are the
    // names of A, B and C. One change then breaks one rule.
    const auto with = [&](const std::function<void(std::vector<SampleBindingPatch>&)>& change) {
        std::vector<SampleBindingPatch> patches = good;
        change(patches);
        return patches;
    };
    const std::int64_t size = static_cast<std::int64_t>(bank.multisample.bytes().size());
    // The second row starts B's patch 4 bytes into the 12 of A's, so the ranges overlap although
    // the offsets still ascend. Past the end, 4 bytes at size - 2 run over by 2. That patch is
    // appended and the one at -1 is put in front, so both lists stay in order and fail for their
    // range alone.
    const std::vector<std::pair<std::string, std::vector<SampleBindingPatch>>> rows{
        {"two patches at one offset", with([](auto& p) { p.insert(p.begin() + 1, p[1]); })},
        {"a patch inside the previous one", with([](auto& p) { p[2].offset = p[1].offset + 4; })},
        {"out of order", with([](auto& p) { std::swap(p[1], p[2]); })},
        {"other bytes at the patch", with([](auto& p) { p[1].before = nameField("Z.KSF"); })},
        {"empty", with([](auto& p) { p[1].before.clear(), p[1].after.clear(); })},
        {"unequal lengths", with([](auto& p) { p[1].after.push_back(0); })},
        {"past the end", with([&](auto& p) {
             p.push_back({size - 2, Bytes{0, 0, 0, 0}, Bytes{1, 1, 1, 1}});
         })},
        {"negative offset", with([](auto& p) {
             p.insert(p.begin(), {-1, Bytes{0}, Bytes{1}});
         })},
    };
    for (const auto& [name, patches] : rows) {
        SCOPED_TRACE(name);
        // The structured binding is captured under a new name because not every compiler lets a
        // lambda capture one directly.
        test::expectErrorCase<SampleReadError>(
            [&, &patches = patches] {
                KorgSampleBindingWriter::process(bank.kmp, bank.folder / "OUT.KMP", patches,
                                                 PatchDirection::apply);
            },
            SampleReadCase::invalidReference);
        // All rows share one bank folder, so a leftover from any row would show here.
        EXPECT_EQ(test::folderEntries(bank.folder.path()), std::set<std::string>{"Live"});
    }
}

TEST(KorgSampleBindingWriter, GivesAnExistingTargetAndAFailedCreateTheirOwnErrors) {
    const SourceBank bank;
    const fs::path existing = test::writeFixtureFile(bank.folder / "OUT.KMP", "kept");
    // File system failures arrive as file errors with their errno, apart from the SampleReadError
    // used for patches that do not fit. The existing target keeps its content.
    EXPECT_EQ(test::caughtFileErrorNumber(
                  [&] { KorgSampleBindingWriter::process(bank.kmp, existing, {}, PatchDirection::apply); }),
              EEXIST);
    EXPECT_EQ(test::fileText(existing), "kept");
    // The parent folder is missing and is not created on the way.
    EXPECT_EQ(test::caughtFileErrorNumber([&] {
                  KorgSampleBindingWriter::process(bank.kmp, bank.folder / "Missing" / "OUT.KMP", {},
                                                   PatchDirection::apply);
              }),
              ENOENT);
}

TEST(KorgSampleBindingWriter, LeavesNothingWhenCancelledOrOvertakenAtTheTarget) {
    const SourceBank bank;
    const fs::path target = bank.folder / "OUT.KSF";
    {
        // The target is free when `process` starts and appears during the first read, so a check
        // at the start is not enough: putting the copy in place must itself refuse to overwrite.
        const test::ChunkReads reads([&](const fs::path&) {
            if (!fs::exists(target)) {
                test::writeFixtureFile(target, "planted");
            }
        });
        EXPECT_EQ(test::caughtFileErrorNumber(
                      [&] { KorgSampleBindingWriter::process(bank.b, target, {}, PatchDirection::apply); }),
                  EEXIST);
    }
    EXPECT_EQ(test::fileText(target), "planted");
    // Left in place, the planted file would end the next call with EEXIST before cancellation
    // could be seen.
    fs::remove(target);

    std::stop_source stop;
    const CancellationScope scope(stop.get_token());
    // The stop is requested from within a read, so the copy is already under way when it is
    // noticed and has to clean up after itself.
    const test::ChunkReads reads([&](const fs::path&) { stop.request_stop(); });
    EXPECT_THROW(KorgSampleBindingWriter::process(bank.b, target, {}, PatchDirection::apply), Cancelled);
    EXPECT_EQ(test::folderEntries(bank.folder.path()), std::set<std::string>{"Live"});
}

// The merged bank of the source bank: every file renamed and renumbered, as the export records it.
struct MergedBank {
    const SourceBank source;
    test::TemporaryDirectory exported;
    std::vector<SingleBankFile> files;

    // The order fixes the indices the tests use: 0 is the multisample, 1 to 3 are A, B and C. The
    // target numbers and file names agree with kNames, since the patched names must lead to the
    // exported files.
    MergedBank() {
        add(source.kmp, "Samples/M0000001.KMP", 12, 1);
        add(source.a, "Samples/S0000001.KSF", 1200, 1);
        add(source.b, "Samples/S0000002.KSF", 1201, 2);
        add(source.c, "Samples/S0000003.KSF", 1203, 3);
    }

    void add(const fs::path& sourceFile, const std::string& path, std::int64_t original,
             std::int64_t target) {
        // Digest and patches are taken from the source before anything is exported, so the record
        // tells how to get from the copy back to that source.
        SingleBankFile file{sourceFile.string(),
                            path,
                            "bank-1",
                            original,
                            target,
                            FileStager::hashFile(sourceFile),
                            KorgSampleBindingWriter::patches(sourceFile, target, kNames)};
        fs::create_directories((exported / path).parent_path());
        // Has to run before the record is moved into the list, as it still uses the record's
        // patches.
        KorgSampleBindingWriter::process(sourceFile, exported / path, file.patches, PatchDirection::apply);
        files.push_back(std::move(file));
    }

    // The record is passed apart from the list so that a test can hand in altered versions of both
    // while the exported file stays as it was written.
    void validate(const SingleBankFile& record, const std::vector<SingleBankFile>& all) const {
        KorgSampleBindingWriter::validate(exported / record.path, record, all);
    }
};

TEST(KorgSampleBindingWriter, ValidatesEveryFileOfAMergedBank) {
    const MergedBank bank;
    for (const SingleBankFile& file : bank.files) {
        SCOPED_TRACE(file.path);
        EXPECT_NO_THROW(bank.validate(file, bank.files));
        // Undoing the recorded patches on the exported file must lead back to the digest stored
        // for its source.
        EXPECT_EQ(KorgSampleBindingWriter::process(bank.exported / file.path, std::nullopt, file.patches,
                                                   PatchDirection::restore),
                  file.sourceSHA256);
    }
}

TEST(KorgSampleBindingWriter, ValidationCatchesRecordsThatDoNotDescribeTheFile) {
    const MergedBank bank;
    // The change is made to a copy of the list and the record is then taken from it, so both tell
    // the same story and the mismatch is with the file or among the records.
    const auto changed = [&](std::size_t index,
                             const std::function<void(std::vector<SingleBankFile>&)>& change) {
        std::vector<SingleBankFile> files = bank.files;
        change(files);
        return std::pair{files[index], files};
    };
    // In the first row index 2 is the patch for B's zone. A doubled record makes a partner
    // ambiguous: B for a zone, A for the audio C shares. Moving B to "bank-2" leaves its zone
    // without a partner in "bank-1". Number 1201 contradicts the 1200 in the patch's old bytes,
    // and 9 contradicts the 1 in its new ones.
    const std::vector<std::pair<std::string, std::pair<SingleBankFile, std::vector<SingleBankFile>>>> rows{
        {"a zone patch removed", changed(0, [](auto& f) { f[0].patches.erase(f[0].patches.begin() + 2); })},
        {"a patch listed twice", changed(0, [](auto& f) { f[0].patches.push_back(f[0].patches[1]); })},
        {"two partners for a zone", changed(0, [](auto& f) { f.push_back(f[2]); })},
        {"two partners for shared audio", changed(3, [](auto& f) { f.push_back(f[1]); })},
        {"no partner in the bank", changed(0, [](auto& f) { f[2].bankUUID = "bank-2"; })},
        {"another original number", changed(1, [](auto& f) { f[1].originalNumber = 1201; })},
        {"another target number", changed(1, [](auto& f) { f[1].targetNumber = 9; })},
        {"a partner exported under another name",
         changed(0, [](auto& f) { f[1].path = "Samples/S0000009.KSF"; })},
    };
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        const auto& [record, files] = row;
        test::expectErrorCase<SampleReadError>(
            [&, &record = record, &files = files] { bank.validate(record, files); },
            SampleReadCase::invalidReference);
    }
}

TEST(SampleBindingPatch, IsStoredWithThreeRequiredKeysAndBase64Bytes) {
    const SampleBindingPatch patch{42, Bytes{0, 0, 0, 12}, Bytes{0, 0, 1, 2}};
    const nlohmann::json json = patch;
    // Four bytes make eight Base64 characters, two of them padding: 0, 0, 0, 12 is "AAAADA==" and
    // 0, 0, 1, 2 is "AAABAg==".
    EXPECT_EQ(json, nlohmann::json::parse(R"({"offset": 42, "before": "AAAADA==", "after": "AAABAg=="})"));
    EXPECT_EQ(json.get<SampleBindingPatch>(), patch);
    // One key is removed at a time, so a default for any of the three would show up as a missing
    // exception.
    for (const char* key : {"offset", "before", "after"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW(missing.get<SampleBindingPatch>(), nlohmann::json::exception) << key;
    }
}

} // namespace
} // namespace tessaro
