#pragma once

#include "Dependencies/ProgramUsage.h"
#include "Document/LibraryPhysicalAddress.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "Samples/SampleBankIdentity.h"
#include "Transfer/PCGSecondaryTransferPlan.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The working state of one PCGSecondaryTransferPlan::prepare call, split over the files of the planning:
// decoding placed sounds, assigning wave sequences, drum kits and drum patterns. Internal to Transfer/.
namespace tessaro::SecondaryTransfer {

// 16-bit numbers inside instrument records are stored low byte first.
std::uint16_t numberAt(ByteView record, std::size_t offset);
void putNumber(std::span<std::uint8_t> record, std::size_t offset, std::uint64_t number);

// A user drum pattern of a source.
struct PatternKey {
    UUID source;
    std::int64_t number = 0;

    // Ascending source text, then number.
    bool operator<(const PatternKey& other) const noexcept {
        return source != other.source ? source < other.source : number < other.number;
    }
};

struct KeyOrder {
    bool operator()(const PCGSecondaryTransferPlan::Key& left,
                    const PCGSecondaryTransferPlan::Key& right) const noexcept {
        return PCGSecondaryTransferPlan::keyOrder(left, right);
    }
};

class Planning {
public:
    Planning(const KronosProject& project, const ProjectObjectPreparation& objects,
             std::span<const SampleBankRoute> bankRoutes,
             const std::optional<std::string>& targetFingerprint);

    void readTarget(const std::filesystem::path& targetURL);
    void decode(const ProjectObjectSnapshot& object); // one placed sound
    void assignSecondary(std::span<const PCGSecondaryAddress> available);
    void assignPatterns(std::span<const std::int64_t> availablePatterns);
    void confirmSources() const; // every source read is still what it was
    PCGSecondaryTransferPlan finish();

private:
    struct Sound; // the placed sound being decoded

    // A source PCG, fingerprinted and read on first use.
    const PCGFile& source(const UUID& sourceID);
    // What an unverified requirement says of a wave sequence or drum kit of the key that cannot be read:
    // the place as the instrument numbers it, in the file of its source.
    std::string unreadable(const PCGSecondaryTransferPlan::Key& key) const;
    // Appends the requirement "<source>/<family>/decoded-<address>" unless one with its id is there.
    void log(const UUID& sourceID, ExportRequirementFamily family, const std::string& address, bool verified,
             std::string detail);
    // Binds a sampling-RAM reference to the source's own bank and moves a routed user bank, rewriting
    // `bytes` at `atBit`; the identity now there.
    SampleBankIdentity relocate(SampleBankIdentity identity, const UUID& sourceID, const std::string& owner,
                                std::span<std::uint8_t> bytes, std::size_t atBit);
    PCGSecondaryTransferPlan::Key resourceKey(const UUID& sourceID, const PCGSecondaryAddress& address) const;

    void decodeKarma(const Sound& sound, ByteView record, int modules);
    void decodeDrumPattern(const Sound& sound, ByteView record);
    void decodeDrumTrackProgram(const Sound& sound, std::span<std::uint8_t> record);
    void decodeOscillators(const Sound& sound, Bytes& record, PCGProgramEngine engine);
    void decodeHD1(const Sound& sound, Bytes& record);
    void decodeEXi(const Sound& sound, Bytes& record);
    void decodeToneAdjust(const Sound& sound, ByteView record, PCGProgramEngine engine);
    void decodeTimbres(const Sound& sound, ByteView record);

    const KronosProject& project_;
    std::span<const SampleBankRoute> bankRoutes_;
    std::optional<std::string> targetFingerprint_;
    ProgramUsage::PerformanceIndex performances_;
    LibraryPhysicalIndex library_;
    // Where a program of a source lands when the drum track follows it: the first reference placement,
    // and the first placed sound.
    std::unordered_map<LibraryObjectID, PCGObjectAddress> referenceTargets_;
    std::unordered_map<LibraryObjectID, PCGObjectAddress> placedTargets_;

    std::shared_ptr<const PCGFile> target_; // read before anything is decoded
    std::map<UUID, std::shared_ptr<const PCGFile>> sources_;
    PCGSecondaryTransferPlan plan_;
    std::unordered_set<std::string> requirementIDs_;
    std::vector<PCGSecondaryTransferPlan::Need> needs_;
    std::vector<std::pair<PatternKey, UUID>> patternNeeds_;
    std::map<UUID, SampleBankIdentity> samplingRAMBanks_;
    std::unordered_set<UUID> failedSamplingRAM_;
};

} // namespace tessaro::SecondaryTransfer
