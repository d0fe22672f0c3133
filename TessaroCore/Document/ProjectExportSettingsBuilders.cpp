/*
 * Builds export settings either from lists the caller has chosen or, for a new empty base, from
 * the banks found in the PCG bytes. In the second case the bytes are parsed into a chunk tree, the
 * bank codes of each container are collected, and each user bank is expanded into single
 * addresses, while internal and preset banks are left out. The builders keep no state and return a
 * new record each time. All of them fill that record by position, so their initializers depend on
 * the order in which ProjectExportSettings declares its fields.
 */
#include "Document/ProjectExportSettingsBuilders.h"

#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGErrors.h"

#include <algorithm>
#include <numeric>

namespace tessaro::ProjectExportSettingsBuilders {

namespace {

constexpr std::int64_t kProgramsPerBank = 128;
constexpr std::int64_t kCombisPerBank = 128;

// The code in the bank header of each child of the root's first `containerTag`, in file order; none when
// the file has no such container.
std::vector<std::uint32_t> bankCodes(const PCGChunk& root, std::string_view containerTag, ByteView data) {
    std::vector<std::uint32_t> codes;
    const PCGChunk* container = PCGBankLookup::firstChild(root, containerTag);
    // A missing container is not an error: the empty list makes the append functions add nothing,
    // so that kind of object simply has no released places.
    if (container == nullptr) {
        return codes;
    }
    for (const PCGChunk& bank : container->children) {
        const std::optional<PCGBankHeader> header = PCGBankHeader::read(bank, data);
        // One unreadable header rejects the whole file, since skipping the bank would silently
        // leave its places out of the release list.
        if (!header) {
            throw PCGSetListError::unsupportedLayout();
        }
        codes.push_back(header->code);
    }
    return codes;
}

// The user object banks among `codes`, each with all its slots. A code the instrument never writes
// means the file is not what it claims to be.
void appendUserSlots(std::vector<PCGObjectAddress>& addresses, PCGObjectKind kind,
                     const std::vector<std::uint32_t>& codes) {
    const std::int64_t slots = kind == PCGObjectKind::program ? kProgramsPerBank : kCombisPerBank;
    for (const std::uint32_t code : codes) {
        const std::optional<int> bankID = kind == PCGObjectKind::program ? PCGBankCode::programBankID(code)
                                                                         : PCGBankCode::combiBankID(code);
        if (!bankID) {
            throw PCGSetListError::unsupportedLayout();
        }
        // Index 0 stands in for the whole bank: one test decides for all its slots before any is
        // added.
        if (!PCGObjectAddress{kind, *bankID, 0}.isSupportedTarget()) {
            continue; // an internal bank: never released
        }
        // Addresses are grouped by bank in the order of the codes, with the index ascending inside
        // each bank; two user banks give 256 entries.
        for (std::int64_t index = 0; index < slots; ++index) {
            addresses.push_back({kind, *bankID, index});
        }
    }
}

// Finds the bank number for a code by trying the forward mapping on each bank, so the codes are
// defined in one place only. Bank 0 is the preset bank and the user banks start at 1, hence the
// inclusive upper bound. An unknown code gives nullopt, which the caller turns into an error.
std::optional<std::int64_t> secondaryBank(std::uint32_t code) {
    for (std::int64_t bank = 0; bank <= PCGSecondaryLayout::kUserBanks; ++bank) {
        if (PCGBankCode::secondaryCode(static_cast<int>(bank)) == code) {
            return bank;
        }
    }
    return std::nullopt;
}

void appendUserPlaces(std::vector<PCGSecondaryAddress>& addresses, PCGSecondaryKind kind,
                      const std::vector<std::uint32_t>& codes) {
    for (const std::uint32_t code : codes) {
        const std::optional<std::int64_t> bank = secondaryBank(code);
        if (!bank) {
            throw PCGSetListError::unsupportedLayout();
        }
        // The preset bank has a valid code, so it is told apart from an unknown one and skipped
        // without failing.
        if (*bank == 0) {
            continue; // the preset bank
        }
        // The number of places depends on the kind: a user bank of wave sequences adds indexes 0
        // to 31, one of drum kits 0 to 15.
        for (std::int64_t index = 0; index < PCGSecondaryLayout::userBankRecords(kind); ++index) {
            addresses.push_back({kind, *bank, index});
        }
    }
}

// Returns `count` consecutive numbers beginning with `first`: numbersFrom(2048, 1536) ends at
// 3583. The count must not be negative, because the cast to std::size_t would make it a huge
// length.
std::vector<std::int64_t> numbersFrom(std::int64_t first, std::int64_t count) {
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

} // namespace

ProjectExportSettings forExportPlan(const SourceVersion& target, const std::filesystem::path& targetPCG,
                                    std::vector<PCGObjectAddress> availableAddresses,
                                    std::int64_t startSetlist,
                                    std::vector<PCGSecondaryAddress> secondaryAddresses,
                                    std::vector<std::int64_t> drumPatternTargets,
                                    const std::set<std::int64_t>& geTargets, SetlistSettingsPolicy policy) {
    // Only the file name of the target path is used, so a PCG at "/sets/live/Gig.PCG" becomes
    // "ExportBase/Gig.PCG" and the stored path stays relative whatever folder the target lies in.
    return forArchivedTarget(target, "ExportBase/" + targetPCG.filename().string(),
                             std::move(availableAddresses), startSetlist, std::move(secondaryAddresses),
                             std::move(drumPatternTargets), geTargets, policy);
}

ProjectExportSettings forArchivedTarget(const SourceVersion& target, std::string archiveRelativePath,
                                        std::vector<PCGObjectAddress> availableAddresses,
                                        std::int64_t startSetlist,
                                        std::vector<PCGSecondaryAddress> secondaryAddresses,
                                        std::vector<std::int64_t> drumPatternTargets,
                                        const std::set<std::int64_t>& geTargets,
                                        SetlistSettingsPolicy policy) {
    return ProjectExportSettings{target,
                                 std::move(archiveRelativePath),
                                 std::move(availableAddresses),
                                 startSetlist,
                                 std::move(secondaryAddresses),
                                 std::move(drumPatternTargets),
                                 {geTargets.begin(), geTargets.end()},
                                 policy == SetlistSettingsPolicy::preserveBase};
}

ProjectExportSettings forNewEmptyBase(const SourceVersion& base, std::string_view folderName,
                                      ByteView pcgBytes) {
    // The tree is read once and serves all four containers; the bytes are passed along as well
    // because the bank headers are read from them.
    const PCGChunk root = PCGChunkReader::read(pcgBytes);
    std::vector<PCGObjectAddress> slots;
    // Programs go in before combis, and below wave sequences before drum kits; equality of
    // settings compares lists in order, so swapping these calls would make otherwise equal
    // settings differ.
    appendUserSlots(slots, PCGObjectKind::program, bankCodes(root, "PRG1", pcgBytes));
    appendUserSlots(slots, PCGObjectKind::combi, bankCodes(root, "CMB1", pcgBytes));
    std::vector<PCGSecondaryAddress> places;
    appendUserPlaces(places, PCGSecondaryKind::waveSequence, bankCodes(root, "WSQ1", pcgBytes));
    appendUserPlaces(places, PCGSecondaryKind::drumKit, bankCodes(root, "DKT1", pcgBytes));
    return ProjectExportSettings{base,
                                 std::string(folderName) + "/Empty.PCG",
                                 std::move(slots),
                                 0,
                                 std::move(places),
                                 numbersFrom(0, kUserDrumPatterns),
                                 numbersFrom(kFirstUserGE, kUserGEs),
                                 true};
}

ProjectExportSettings forWholeSetRelease(const SourceVersion& base, std::string archiveRelativePath,
                                         std::vector<PCGObjectAddress> released,
                                         std::vector<PCGSecondaryAddress> secondaryAddresses) {
    // Sorting makes the stored list independent of the order in which the slots were released. The
    // list was taken by value, so the caller's copy is not reordered.
    std::sort(released.begin(), released.end());
    return ProjectExportSettings{
        base, std::move(archiveRelativePath), std::move(released), 0, std::move(secondaryAddresses), {}, {},
        true};
}

ProjectExportSettings forLibraryEdit(const SourceVersion& base, std::string archiveRelativePath,
                                     std::vector<PCGObjectAddress> released,
                                     const std::optional<ProjectExportSettings>& previous) {
    std::sort(released.begin(), released.end());
    // Without earlier settings a default record supplies set list 0 and empty lists. Base, path,
    // released slots and the preserve flag are never taken from `previous`; the flag becomes true
    // even if it was false there.
    const ProjectExportSettings kept = previous.value_or(ProjectExportSettings{});
    return ProjectExportSettings{base,
                                 std::move(archiveRelativePath),
                                 std::move(released),
                                 kept.startSetlist,
                                 kept.secondaryAddresses,
                                 kept.drumPatternTargets,
                                 kept.geTargets,
                                 true};
}

} // namespace tessaro::ProjectExportSettingsBuilders
