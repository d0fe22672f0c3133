#pragma once

#include "Dependencies/ProgramUsage.h"
#include "Document/KronosProject.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGObjectAddress.h"
#include "PCG/PCGProgramMetadata.h"
#include "SampleBanks/ProjectSampleBankResolver.h"
#include "SampleBanks/SampleBankResourceIndex.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/SHA256.h"
#include "Support/UUID.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Reduces a program and everything it depends on (its record with the stored sound edit, drum kits, wave
// sequences, the content of every sample, and in performance use its drum-track pattern and program) to
// one text, so that programs of different sources with equal texts can share one target slot.
//
// One proof serves one reuse analysis on one task: it remembers the source files it parsed, the content
// index of each packaged bank it consulted and the banks the fingerprints relied on, and never forgets
// them. A failed fingerprint leaves it usable. verifySources() at the end proves that nothing it read
// has changed since; until then its results are provisional. It only reads.
class ProgramDependencyProof final {
public:
    // The running digest of one fingerprint: a 36-byte seed, then labelled entries
    // "<label bytes>:<label>:<data bytes>:<data>" with nothing between them.
    class Fingerprint {
    public:
        Fingerprint();
        void add(std::string_view label, ByteView data);
        void add(std::string_view label, std::string_view text);
        // The digest as 64 lower-case hexadecimal digits; call once.
        std::string finish();

    private:
        SHA256 digest_;
    };

    ProgramDependencyProof(KronosProject project, ProjectSampleBankResolver sampling);

    // The dependency fingerprint of the program at `program` in source version `source`. Without
    // `includePerformance` the program's performance use in the project decides. Throws
    // TargetPlanError::missingSourcePCG, FingerprintError::sourceChanged, SoundEditError,
    // SampleReadError (unsupportedLayout for what cannot be proved: EXi piano types, EXs banks, sample
    // switching Tone Adjust, KARMA waveform changes and user GEs in performance use, unknown oscillator
    // modes, zone type 3, unrouted user banks; invalidReference for out-of-range numbers), the errors of
    // the readers and tessaro::Cancelled.
    std::string fingerprint(const PCGObjectAddress& program, const UUID& source,
                            std::optional<bool> includePerformance = std::nullopt);

    // The program's record with its stored sound edit applied, and its engine.
    PCGProgramMetadata metadata(const PCGObjectAddress& program, const UUID& source);

    // The whole PCG of a source and its chunk tree, read and fingerprint-checked once; sources with
    // byte-identical files share one copy.
    std::shared_ptr<const PCGFile> file(const UUID& source);

    // The reference text of one sample: ROM banks by id and number, user banks (sampling RAM first bound
    // to its source's user bank) by their packaged target id, number and content.
    std::string bank(const SampleBankIdentity& identity, std::int64_t number, bool drum, const UUID& source);

    // Throws SamplePackageError::changedFile when a sample file of a relied-on bank is now reached through
    // a link or has other content, FingerprintError::sourceChanged when a source read here changed, the
    // hashing errors and tessaro::Cancelled.
    void verifySources() const;

    // SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
    static std::string hash(ByteView bytes);

    const KronosProject& project() const noexcept { return project_; }
    const ProjectSampleBankResolver& sampling() const noexcept { return sampling_; }
    const std::vector<SamplePackageBank>& dependencyBanks() const noexcept { return dependencyBanks_; }

private:
    void addDependencyBank(const SamplePackageBank& bank);

    KronosProject project_;
    ProjectSampleBankResolver sampling_;
    std::map<UUID, std::shared_ptr<const PCGFile>> files_;
    std::optional<ProgramUsage::PerformanceIndex> performances_; // made on first use
    std::vector<SamplePackageBank> dependencyBanks_;
    std::map<std::string, SampleBankResourceIndex> bankProofs_;
};

} // namespace tessaro
