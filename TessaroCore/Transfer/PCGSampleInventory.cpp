/*
 * Lists the samples the demanded programs need, following zones, drum kits, wave sequences, EXi
 * data and drum tracks. collect() starts with the secondary library's list, then opens the file of
 * each source that has demanded programs and hands these one by one to a SourceWalk, which appends
 * to the shared result. The walk carries the current owner and the source's sampling bank from
 * call to call, so program() sets the owner before anything is added. The source's fingerprint is
 * verified before and after its walk, and a mismatch ends the whole collection.
 */
#include "Transfer/PCGSampleInventory.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Transfer/PCGSamplingRAMRelocator.h"
#include "Transfer/PCGSecondaryTransferPlan.h"
#include "Transfer/SecondaryLibrarySamples.h"

#include <fmt/format.h>
#include <optional>
#include <unordered_set>

namespace tessaro::PCGSampleInventory {

namespace {

constexpr std::size_t kOscillatorModeOffset = 2558; // bits 0–2, read from the source record

// The samples of the programs of one source, walked in one pass over its file.
class SourceWalk {
public:
    // Only references are kept, so project, source, file and result must outlive the walk.
    SourceWalk(const KronosProject& project, const SourceVersion& source, const PCGFile& file,
               std::vector<PCGSampleRequirement>& result)
        : project_(project), source_(source), file_(file), result_(result) {}

    // The samples of one program, from its prepared record; the oscillator mode is the source record's.
    void program(const PCGObjectAddress& address, const PCGProgramMetadata& sourceRecord,
                 const Bytes& prepared) {
        owner_ = sampleOwner(address);
        if (sourceRecord.engine == PCGProgramEngine::exi) {
            // The prepared bytes are wrapped in new metadata so that the samples come from the
            // edited record and not from the one stored in the file.
            for (const PCGSecondarySample& sample :
                 PCGProgramMetadata{prepared, PCGProgramEngine::exi}.exiSamples()) {
                add(sample.bank, sample.number, false);
            }
            return;
        }
        using namespace PCGProgramReader;
        // Only the low three bits count: a byte of 0x0D gives mode 5, which means two oscillators
        // and one drum kit number for each.
        const int mode = sourceRecord.bytes.at(kOscillatorModeOffset) & 0x07;
        const std::size_t oscillators = mode == 1 || mode == 5 ? 2 : 1;
        if (mode == 2 || mode == 5) {
            for (std::size_t oscillator = 0; oscillator < oscillators; ++oscillator) {
                // In these modes the number field of zone 0 names the drum kit, and the other
                // zones are not read.
                secondary(PCGSecondaryKind::drumKit, number(prepared, zoneOffset(oscillator, 0)));
            }
            return;
        }
        // Modes 3, 4, 6 and 7 add no samples.
        if (mode != 0 && mode != 1) {
            return;
        }
        for (std::size_t oscillator = 0; oscillator < oscillators; ++oscillator) {
            for (std::size_t zone = 0; zone < kZonesPerOscillator; ++zone) {
                const std::size_t at = zoneOffset(oscillator, zone);
                // A zone whose mode is neither 1 nor 2 contributes nothing.
                const int zoneMode = prepared[at + kZoneModeOffset] & kZoneModeMask;
                if (zoneMode == 1) {
                    const SampleBankIdentity bank(
                        hexLower(ByteView(prepared).subspan(at + kZoneBankOffset, kZoneBankBytes)));
                    add(bank, number(prepared, at), false);
                } else if (zoneMode == 2) {
                    secondary(PCGSecondaryKind::waveSequence, number(prepared, at));
                }
            }
        }
    }

private:
    static std::int64_t number(const Bytes& record, std::size_t zone) {
        const std::size_t at = zone + PCGProgramReader::kZoneNumberOffset;
        // The number is stored low byte first: bytes 0x34 and 0x12 give 0x1234, which is 4660.
        return record[at] | record[at + 1] << 8;
    }

    void secondary(PCGSecondaryKind kind, std::int64_t flatNumber) {
        const PCGSecondaryAddress address = PCGSecondaryAddress::fromNumeric(kind, flatNumber);
        if (project_.secondaryLibrary) {
            const SecondaryLibraryID asked{source_.id, address};
            // An address that resolves to itself has no redirect, so its record is read from the
            // source file below.
            if (project_.secondaryLibrary->resolved(asked) != asked) {
                return; // redirected: the replacement's samples come from the library's list
            }
        }
        const Bytes record = PCGSecondaryReader::record(address, file_.data, file_.root).bytes;
        for (const PCGSecondarySample& sample : PCGSecondaryReader::samples(record, kind)) {
            // The drum flag is set only for samples reached through a drum kit; wave sequences
            // pass false, as plain zones do.
            add(sample.bank, sample.number, kind == PCGSecondaryKind::drumKit);
        }
    }

    void add(const SampleBankIdentity& bank, std::int64_t number, bool drum) {
        // References outside sampling RAM keep their bank as it is; the others are renamed to the
        // source's own bank below.
        if (bank.domain().kind != SampleBankIdentity::Domain::Kind::samplingRAM) {
            result_.push_back({source_.id, owner_, bank, number, drum});
            return;
        }
        const std::optional<SampleBankIdentity>& own = samplingBank();
        if (!own) {
            return;
        }
        std::string hex = own->canonicalHex();
        if (bank.stereo()) {
            const std::uint8_t last = own->rawBytes().back();
            // Setting the lowest bit of the last byte marks the bank as stereo: an own bank ending
            // in 4a becomes one ending in 4b, and the other hex digits stay.
            hex.replace(hex.size() - 2, 2, fmt::format("{:02x}", last | 1));
        }
        try {
            result_.push_back({source_.id, owner_, SampleBankIdentity(hex), number, drum});
        } catch (const SampleReadError&) {
            // Only this sample is left out.
        }
    }

    // The source's own sampling bank, asked once; absent when it cannot be established.
    const std::optional<SampleBankIdentity>& samplingBank() {
        if (!samplingBankAsked_) {
            // The flag is set before the attempt, so a failure is remembered too and the lookup is
            // not repeated for each sample.
            samplingBankAsked_ = true;
            try {
                samplingBank_ = PCGSamplingRAMRelocator::bank(source_);
            } catch (const Error&) {
                samplingBank_.reset();
            }
        }
        return samplingBank_;
    }

    const KronosProject& project_;
    const SourceVersion& source_;
    const PCGFile& file_;
    std::vector<PCGSampleRequirement>& result_;
    std::string owner_;
    bool samplingBankAsked_ = false;
    std::optional<SampleBankIdentity> samplingBank_;
};

} // namespace

std::vector<PCGSampleRequirement> collect(const KronosProject& project,
                                          std::span<const TargetDemand> demands) {
    std::vector<PCGSampleRequirement> result = SecondaryLibrarySamples::collect(project);
    // Built once for the whole project, because the loop below asks it for programs of every
    // walked source.
    const ProgramUsage::PerformanceIndex performances(project);
    for (const SourceVersion& source : project.sources) {
        std::vector<PCGObjectAddress> work;
        for (const TargetDemand& demand : demands) {
            if (demand.sourceVersionID == source.id && demand.sourceAddress.kind == PCGObjectKind::program) {
                work.push_back(demand.sourceAddress);
            }
        }
        // Leaving here, before the fingerprint check, means that a source without demanded
        // programs is neither verified nor read.
        if (work.empty() || !source.pcgLocationHint) {
            continue;
        }
        const std::filesystem::path pcg = *source.pcgLocationHint;
        SourceFingerprint::verify(source, pcg);
        // This pointer keeps the parsed file alive for the walk, which holds only a reference to
        // it.
        const std::shared_ptr<const PCGFile> shared = PCGChunkReader::readShared(pcg);
        const PCGFile& file = *shared;
        SourceWalk walk(project, source, file, result);
        std::unordered_set<PCGObjectAddress> taken;
        // Drum-track programs join the end of the list while it is walked.
        for (std::size_t next = 0; next < work.size(); ++next) {
            throwIfCancelled();
            // The address is copied and the list walked by index because push_back below may move
            // the vector's storage.
            const PCGObjectAddress address = work[next];
            // The taken set also ends cycles: if two programs name each other as drum track, each
            // is walked once and the second request is dropped.
            if (isLibraryAlias(project, source.id, address) || !taken.insert(address).second) {
                continue;
            }
            const PCGProgramMetadata record =
                namingFile(pcg, [&] { return PCGProgramMetadata::read(address, file.data, file.root); });
            Bytes prepared =
                ProjectSoundEditor::apply(project.soundEdits, source.id, address, record.bytes, record.bytes);
            // The library works on the bytes the sound edit returned, so this step has to follow
            // it.
            if (project.secondaryLibrary) {
                prepared =
                    project.secondaryLibrary->preparingProgram(prepared, source.id, address, record.engine,
                                                               SecondaryLibraryState::Numbering::asInSource);
            }
            if (performances.contains(address, source.id)) {
                // The drum track is taken from the stored record and queued before the walk, so a
                // sample error in this program does not lose it.
                const PCGObjectAddress drumTrack = record.drumTrackProgram();
                if (drumTrack.isSupportedSource()) {
                    work.push_back(drumTrack);
                }
            }
            // Only these two error types are confined to one program; anything else thrown by the
            // walk ends collect() without a result.
            try {
                walk.program(address, record, prepared);
            } catch (const SampleReadError&) {
                // The rest of this program is skipped; what it gave so far stays.
            } catch (const TargetPlanError&) {
            }
        }
        // If the source changed while it was being read, this throws and the samples gathered so
        // far are discarded with the result.
        SourceFingerprint::verify(source, pcg);
    }
    return result;
}

} // namespace tessaro::PCGSampleInventory
