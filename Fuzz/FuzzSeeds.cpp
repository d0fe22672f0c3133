// Writes the seed corpus of every fuzz target, built with the test fixture builders:
//   FuzzSeeds <folder>   creates <folder>/<target>/seed-<n> for each target.
#include "Fuzz/EditedFolder.h"
#include "Fuzz/PCGEdits.h"
#include "Library/LibraryEditRequest.h"
#include "Project/ProjectRepository.h"
#include "SampleBanks/SampleBankRoute.h"
#include "Samples/UserBankKSCReader.h"
#include "Support/Files.h"
#include "Support/Latin1.h"
#include "TargetLibrary/SecondaryLibraryRequest.h"
#include "Tests/Support/HostileDocuments.h"
#include "Tests/Support/KGEFixture.h"
#include "Tests/Support/KMPFixture.h"
#include "Tests/Support/KSCFixture.h"
#include "Tests/Support/KSFFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/UpdatePackageFixture.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaro::fuzz {
namespace {

namespace fs = std::filesystem;
using Seeds = std::vector<Bytes>;

// Takes its length from the view, so NUL bytes inside the value are kept.
Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

// Where `needle` first stands in `haystack`, for edits aimed at a known field.
std::uint32_t offsetOf(ByteView haystack, std::string_view needle) {
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    // A missing needle gives the haystack's length, which PCGEditedFile then wraps to offset 0
    // when the haystack is the whole base file.
    return static_cast<std::uint32_t>(found - haystack.begin());
}

// Yields five edit scripts per base and a sixth for those after the first: 5 + 6 + 6 = 17 seeds
// for three bases. The seeds are scripts rather than PCG files, so they stay short and a mutation
// hits an offset, a flag or a replaced byte.
Seeds pcgSeeds() {
    Seeds seeds;
    for (std::uint8_t base = 0; base < PCGEditedFile::baseCount(); ++base) {
        // These are the pristine bytes, the same ones a target's first edit is applied to, so
        // offsets found here hold there.
        const ByteView bytes = PCGEditedFile::base(base);
        seeds.push_back(PCGEditedFile::script(base, 0, {}));
        // A renamed slot with its checksum repaired, and the same edit left unrepaired.
        const std::uint32_t slotName = offsetOf(bytes, "Piano");
        // Both names have five letters, so the edit covers the old name exactly. The byte sum
        // rises from 503 to 512, and the repair adds that 9 to the checksum of each checksummed
        // chunk around the name.
        seeds.push_back(
            PCGEditedFile::script(base, PCGEditedFile::kRepairChecksums, {{slotName, text("Forte")}}));
        seeds.push_back(PCGEditedFile::script(base, 0, {{slotName, text("Forte")}}));
        // A chunk size grown past the file, and a file cut inside its last chunk.
        seeds.push_back(PCGEditedFile::script(base, 0, {{20, Bytes{0x7F, 0xFF, 0xFF, 0xFF}}}));
        // The file is cut at the offset of the edit itself, so the zero byte never reaches a
        // reader. It only marks the new end, 100 bytes before the old one.
        seeds.push_back(PCGEditedFile::script(base, PCGEditedFile::kCutAtLastEdit,
                                              {{static_cast<std::uint32_t>(bytes.size() - 100), Bytes{0}}}));
        // Base 0 has set lists but no program bank. "Grand" would not be found there, and the
        // edits below would wrap round to bytes near the start of the file.
        if (base > 0) {
            const std::uint32_t program = offsetOf(bytes, "Grand");
            // Both offsets count from the first letter of the program's name. The edits do not
            // overlap and the cut flag is unset, so their order does not matter.
            seeds.push_back(
                PCGEditedFile::script(base, PCGEditedFile::kRepairChecksums,
                                      {{program + 2558, Bytes{3}}, {program + 1814, Bytes{0x08, 0x01}}}));
        }
    }
    return seeds;
}

// Covers the default fixture, a plain ramp, a file that shares the audio of another and one with a
// loop. sampleBindingSeeds() uses the same list again.
Seeds ksfSeeds() {
    test::KSFFixture shared(2, "Shared");
    shared.shareAudioOf("MS000001.KSF");
    test::KSFFixture looped(3, "Loop", test::KSFFixture::ramp(64));
    looped.setLoop(0, 4, 8, 63);
    return {test::KSFFixture().bytes(),
            test::KSFFixture(1, "Ramp", test::KSFFixture::ramp(32), 44'100).bytes(), shared.bytes(),
            looped.bytes()};
}

// Varies the sample list: the default one, one with a skipped sample between two files, and an
// empty one under 65535, the highest number 16 bits can hold.
Seeds kmpSeeds() {
    return {
        test::KMPFixture().bytes(),
        test::KMPFixture(7, "Pad", {"A.KSF", std::string(test::KMPFixture::kSkippedSample), "B.KSF"}).bytes(),
        test::KMPFixture(65535, "Empty", {}).bytes()};
}

Seeds kgeSeeds() {
    return {test::KGEFixture::build(), test::KGEFixture::build({1, 0, 1, 0}),
            test::KGEFixture::build({2, 1, 2, 1})};
}

Seeds kscSeeds() {
    return {test::KSCFixture().entry("MS000001.KMP").entry("MS000001.KSF").bytes(),
            test::KSCFixture().entry("A.KMP").entry("B.KMP").line("# comment").bytes("\n"),
            test::KSCFixture("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D").entry("Only.KSF").bytes()};
}

// The script is written first because the KMP files are placed by its path. It lists MS7 before
// MS2, so the numbers fall in script order.
Seeds userBankSeeds() {
    const test::TemporaryDirectory folder;
    const fs::path script =
        test::KSCFixture().entry("MS7.KMP").entry("MS2.KMP").write(folder.path(), "Set.KSC");
    test::KSCFixture::writeKMP(script, test::KSCFixture::multisample(7, "Strings"), "MS7.KMP");
    test::KSCFixture::writeKMP(script, test::KSCFixture::multisample(2, "Piano"), "MS2.KMP");
    // The bytes are in the returned list before the temporary folder goes out of scope.
    return {UserBankKSCReader::metadataData(folder / "Set_UserBank.KSC")};
}

// One seed holds no pattern at all; the other holds two, led by 7 and then 3, so they do not
// arrive in rising order.
Seeds drumPatternSeeds() {
    using test::FixtureDrumPattern;
    return {test::drumPatternBytes({}),
            test::drumPatternBytes({{7, test::drumPatternHeader(1), test::drumPatternEvents(2, 11, 40)},
                                    {3, test::drumPatternHeader(9), test::drumPatternEvents(1, 2, 80)}})};
}

// The two hex strings differ only in their last digit, so changing one character is enough to make
// them equal.
Seeds routeSeeds() {
    const SampleBankRoute route{*UUID::fromString("6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F00"),
                                "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4c", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4e"};
    return {text(nlohmann::json(route).dump())};
}

// Goes from a complete project to an empty object and one with nothing but a version, which lead
// mutations towards absent fields. The last two are nested deeply instead.
Seeds projectSeeds() {
    return {ProjectRepository::encode(test::ProjectFixture::complete()), text("{}"),
            text("{\"schemaVersion\":1}"), text(test::deeplyNestedDocument(test::kHostileNestingLevels[0])),
            text(test::deeplyNestedDocument(test::kHostileNestingLevels[1]))};
}

// The documents of a written folder, each behind its index byte (see EditedFolder).
Seeds folderSeeds(fs::path (*write)(const fs::path&)) {
    // Declared before the EditedFolder is made, so the files are still there while its constructor
    // reads them.
    const test::TemporaryDirectory workspace;
    // The seeds are copies of what the constructor read and do not need the folder any more. Their
    // index bytes fit a target that writes its folder with the same function, because the
    // documents are sorted.
    return EditedFolder(write(workspace.path())).seeds();
}

// The collection script of a written compact set, which a whole set's scripts take in.
Seeds mergedLoadScriptSeeds() {
    const test::TemporaryDirectory workspace;
    const fs::path set = writeCompactSet(workspace.path());
    // Reads at most 1 MiB. The second seed is the two header lines alone, a script without
    // entries.
    return {readWholeFile(set / "Samples" / "Collection.KSC", std::size_t{1} << 20),
            text("#KORG Script Version 1.0\r\n#v2\r\n")};
}

Seeds libraryDragSeeds() {
    // The result is dereferenced at once, so this literal has to remain a valid UUID.
    const UUID project = *UUID::fromString("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    LibraryEditRequest sound;
    sound.projectID = project;
    sound.sourceID = UUID::fromString("6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F00");
    sound.sourcePath = "/Sets/Live.PCG";
    sound.address = {PCGObjectKind::program, 17, 2};
    // Differs from the address above in both numbers, so a reader that mixes up the two fields
    // gives a visibly different request.
    sound.physicalSource = PCGObjectAddress{PCGObjectKind::program, 18, 5};
    sound.mode = LibraryEditMode::move;
    sound.sourceFingerprint = std::string(64, 'a');
    SecondaryLibraryRequest kit;
    kit.projectID = project;
    kit.sourcePath = "/Sets/Live.PCG";
    kit.address = {PCGSecondaryKind::drumKit, 1, 3};
    kit.mode = LibraryEditMode::copy;
    // Deep enough to crash the window once, yet within the size a drag text may have.
    const std::string deep = test::deeplyNestedDocument(131'000);
    // Each nested document stands behind the prefix of its own request type, so the text starts as
    // a drag text of that type would.
    return {text(sound.dragText()), text(kit.dragText()),
            text(std::string(LibraryEditRequest::kDragPrefix) + deep),
            text(std::string(SecondaryLibraryRequest::kDragPrefix) + deep)};
}

Seeds releasedSlotSeeds() {
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NUL bytes. A view made from a plain literal would end at
    // the first one: the first seed would stop after "U-A:5" and the third would be empty. The NUL
    // stands in the middle, at the end and at the start in turn.
    return {text("U-A:0-2, U-A:5\0U-G:127"sv), text("U-AA:0-127\0"sv), text("\0U-A:0"sv)};
}

// One seed for each of three payload prefixes. The grid seed pairs 4 with a UUID and 5 with a
// dash, so both forms of a pair occur.
Seeds slotDragSeeds() {
    return {
        text("kronos-sources:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D:3:0,1,127"),
        text("kronos-draft-grid:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D:6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F00:"
             "4=6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F01,5=-"),
        text("kronos-drafts:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D:6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F00:"
             "6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F01")};
}

// The sample seeds behind a kind byte: 0 for a KMP, 1 for a KSF.
Seeds sampleBindingSeeds() {
    Seeds seeds;
    // The kinds are spelled as std::uint8_t because an int could not go into the braces of
    // Bytes{kind} without narrowing. The loop gives 3 + 4 = 7 seeds.
    for (const auto& [kind, files] :
         {std::pair{std::uint8_t{0}, kmpSeeds()}, std::pair{std::uint8_t{1}, ksfSeeds()}}) {
        for (const Bytes& file : files) {
            Bytes seed{kind};
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back(std::move(seed));
        }
    }
    return seeds;
}

Seeds updateFeedSeeds() {
    // Parentheses matter here: this is 64 bytes of value 7, while braces would make two bytes, 64
    // and 7.
    const Bytes signature(64, 7);
    return {text(test::updateFeed("2.0", 6, "https://updates.example/Tessaro-6.tar", 4096, signature)),
            text(test::updateFeed("2.0", 6, "https://updates.example/Tessaro-6.tar", 4096, signature,
                                  "Neu: Sets in einem Schritt exportieren.")),
            text("{\"version\":\"1\",\"build\":1,\"url\":\"https://u/p\",\"length\":1,\"signature\":\"\"}")};
}

// Besides two plain packages of different builds there is one with extra entries, a directory
// (type '5' in ustar) followed by a file inside it, and a bare archive that holds a single regular
// file.
Seeds updateArchiveSeeds() {
    return {test::updatePackage("2.0", 6, "build 6"),
            test::updatePackage("2.0", 6, "build 6",
                                {{"bin/TessaroCore_TessaroCore.bundle/", {}, '5', 0755},
                                 {"bin/TessaroCore_TessaroCore.bundle/Patterns.json", text("{}")}}),
            test::updatePackage("1.0", 4, "build 4"),
            test::ustarArchive({{"bin/Tessaro", text("#!/bin/sh\n"), '0', 0644}})};
}

// Numbers the files from 0 in list order, so inserting a seed in the middle of a list renames
// those after it. Parent folders are created as needed, so the corpus folder need not exist yet.
void write(const fs::path& folder, const std::string& target, const Seeds& seeds) {
    fs::create_directories(folder / target);
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        test::writeFixtureFile(folder / target / fmt::format("seed-{}", index), ByteView(seeds[index]));
    }
}

} // namespace
} // namespace tessaro::fuzz

// Takes exactly one argument and returns 2 otherwise, before anything is written. The target
// strings become the names of the subfolders.
int main(int argc, char** argv) {
    using namespace tessaro::fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: FuzzSeeds <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Built once, since four targets take the same edit scripts.
    const Seeds pcg = pcgSeeds();
    for (const char* target : {"PCGContainerFuzz", "PCGValidationFuzz", "PCGCatalogFuzz", "PCGRecordsFuzz"}) {
        write(folder, target, pcg);
    }
    write(folder, "KSFFuzz", ksfSeeds());
    write(folder, "KMPFuzz", kmpSeeds());
    write(folder, "KGEFuzz", kgeSeeds());
    write(folder, "KSCFuzz", kscSeeds());
    write(folder, "UserBankKSCFuzz", userBankSeeds());
    write(folder, "ProjectDocumentFuzz", projectSeeds());
    write(folder, "ReleasedSlotListFuzz", releasedSlotSeeds());
    write(folder, "DrumPatternFuzz", drumPatternSeeds());
    write(folder, "SampleBankRouteFuzz", routeSeeds());
    write(folder, "SlotDragPayloadFuzz", slotDragSeeds());
    write(folder, "SampleBindingFuzz", sampleBindingSeeds());
    write(folder, "UpdateFeedFuzz", updateFeedSeeds());
    write(folder, "UpdateArchiveFuzz", updateArchiveSeeds());
    // The folder targets pass the writer itself; folderSeeds() runs it in a temporary workspace of
    // its own, so the four sets cannot collide.
    write(folder, "ExportPackageReopenFuzz", folderSeeds(writeExportPackage));
    write(folder, "WholeSetVerifyFuzz", folderSeeds(writeWholeSet));
    write(folder, "SamplingModeVerifyFuzz", folderSeeds(writeSamplingModeSet));
    write(folder, "CompactSetVerifyFuzz", folderSeeds(writeCompactSet));
    write(folder, "MergedLoadScriptFuzz", mergedLoadScriptSeeds());
    write(folder, "LibraryDragTextFuzz", libraryDragSeeds());
    return 0;
}
