/*
 * Decodes the placed sounds into a list of what they need and drives the whole secondary plan.
 * prepare() checks the released places, then runs one Planning object in fixed order: read the
 * target, decode the sounds, assign places, confirm the sources, finish. The decoders share plan_,
 * needs_, patternNeeds_ and the caches of sources and sampling-RAM banks; they rewrite bank ids
 * and drum-track addresses at once, but leave wave sequence, drum kit and pattern numbers to the
 * assignment. Many problems become unverified requirements through log(), while changed sources
 * and wrong record sizes throw.
 */
#include "Transfer/PCGSecondaryTransferPlanning.h"

#include "Document/DraftDependencyError.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGProgramLayout.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/SampleReadError.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"
#include "Support/Text.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <unordered_set>

namespace tessaro {

namespace SecondaryTransfer {

namespace {

// Record layout of programs and combis read by the decoding.
constexpr std::size_t kProgramRecordBytes = 4960;
constexpr std::size_t kCombiRecordBytes = 7810;
constexpr std::size_t kNameBytes = 24;
constexpr std::size_t kDrumPatternNumberOffset = 1292; // 16 bits
constexpr std::size_t kDrumPatternBankOffset = 1294;   // 0 preset, 1 user
// The last of the four combi modules has its number at 1814 + 3 · 744 = 4046.
constexpr std::size_t kKarmaGEOffset = 1814;           // 16 bits, module m at + 744·m
constexpr std::size_t kKarmaWaveformOffset = 1833;     // bit 7, module m at + 744·m
constexpr std::size_t kKarmaModuleBytes = 744;
constexpr std::uint8_t kKarmaWaveformBit = 0x80;
constexpr int kCombiKarmaModules = 4;
constexpr std::int64_t kFirstUserGE = 2048;
constexpr std::int64_t kPresetPatterns = 1000;
constexpr std::size_t kOscillatorModeOffset = 2558; // bits 0–2
constexpr std::size_t kDrumKitNumberOffset = 2792;  // oscillator o at + 466·o
// Sixteen blocks of 188 bytes reach exactly the end of a combi record: 4802 + 3008 = 7810.
constexpr std::size_t kTimbreBlocksOffset = 4802;
constexpr std::size_t kTimbreBlockBytes = 188;
constexpr std::size_t kTimbres = 16;
constexpr std::size_t kTimbreStatusByte = 2;              // bits 5–7
constexpr std::size_t kTimbreToneAdjustExcludedByte = 34; // bit 7
constexpr std::size_t kTimbreToneAdjustOffset = 54;       // 33 entries of 4 bytes
constexpr std::size_t kToneAdjustEntries = 33;
constexpr std::size_t kToneAdjustEntryBytes = 4;
// General MIDI program banks: their programs are built in and never carried.
constexpr std::int64_t kFirstGMBank = 6;
constexpr std::int64_t kLastGMBank = 16;
constexpr std::int64_t kIndexesPerBank = 128;

bool isGMBank(std::int64_t bank) noexcept {
    return bank >= kFirstGMBank && bank <= kLastGMBank;
}

// The program name as the piano requirement shows it: the name field up to its first zero byte, white
// space and line breaks trimmed.
std::string programName(ByteView record) {
    return trimmedWhitespaceAndNewlines(Latin1::decodeField(record.first(kNameBytes)));
}

} // namespace

// Little-endian 16-bit read: bytes 2C 01 give 300. The caller must make sure that offset + 1 lies
// inside the record; decode() does so by checking the record size first.
std::uint16_t numberAt(ByteView record, std::size_t offset) {
    return static_cast<std::uint16_t>(record[offset] | record[offset + 1] << 8);
}

// The inverse of numberAt. Bits above the lowest 16 are dropped, so the number has to be below
// 65536.
void putNumber(std::span<std::uint8_t> record, std::size_t offset, std::uint64_t number) {
    record[offset] = static_cast<std::uint8_t>(number & 0xFF);
    record[offset + 1] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
}

// What the decoders of one sound share. It holds references into the snapshot, so it must not
// outlive the object passed to decode().
struct Planning::Sound {
    const ProjectObjectSnapshot& object;
    const UUID& source;
    const PCGObjectAddress& address;
    std::string path; // "program/<bank>/<index>" or "combi/<bank>/<index>"
    // Set by decode() once the record is prepared; KARMA, drum pattern and program tone adjust are
    // examined only when it is true.
    bool performance = false;
};

// Indexes both sets of placements by source address, so that drum-track references can be looked
// up. emplace keeps the first target when an address occurs twice.
Planning::Planning(const KronosProject& project, const ProjectObjectPreparation& objects,
                   std::span<const SampleBankRoute> bankRoutes,
                   const std::optional<std::string>& targetFingerprint)
    : project_(project), bankRoutes_(bankRoutes), targetFingerprint_(targetFingerprint),
      performances_(project), library_(project) {
    for (const TargetPlacement& placement : objects.referencePlacements) {
        referenceTargets_.emplace(LibraryObjectID{placement.sourceVersionID, placement.sourceAddress},
                                  placement.targetAddress);
    }
    for (const ProjectObjectSnapshot& snapshot : objects.snapshots) {
        const TargetPlacement& placement = snapshot.placement;
        placedTargets_.emplace(LibraryObjectID{placement.sourceVersionID, placement.sourceAddress},
                               placement.targetAddress);
    }
}

void Planning::readTarget(const std::filesystem::path& targetURL) {
    target_ = PCGChunkReader::readShared(targetURL);
}

// Returns the parsed PCG of a source version, reading it on first use. The fingerprint is checked
// before the read, so a source that fails the check is not cached, and confirmSources() checks it
// again at the end.
const PCGFile& Planning::source(const UUID& sourceID) {
    if (const auto cached = sources_.find(sourceID); cached != sources_.end()) {
        return *cached->second;
    }
    const auto& sources = project_.sources;
    const auto version = std::find_if(sources.begin(), sources.end(),
                                      [&](const SourceVersion& entry) { return entry.id == sourceID; });
    if (version == sources.end() || !version->pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    SourceFingerprint::verify(*version, *version->pcgLocationHint);
    return *sources_.emplace(sourceID, PCGChunkReader::readShared(*version->pcgLocationHint)).first->second;
}

// Checks again the versions that source() has read, so it has to run after the assign methods,
// which still read sources. The path needs no test, because source() caches a version only when it
// has one.
void Planning::confirmSources() const {
    for (const SourceVersion& version : project_.sources) {
        if (sources_.contains(version.id)) {
            SourceFingerprint::verify(version, *version.pcgLocationHint);
        }
    }
}

// Records one finding. The id combines source, family and address, and the first finding under it
// wins even over a later failure, so a step that can fail must log its blocker before the success
// entry of the same id.
void Planning::log(const UUID& sourceID, ExportRequirementFamily family, const std::string& address,
                   bool verified, std::string detail) {
    std::string id = fmt::format("{}/{}/decoded-{}", sourceID.toString(), toString(family), address);
    if (!requirementIDs_.insert(id).second) {
        return; // the first finding under an id stands
    }
    plan_.requirements.push_back({std::move(id), sourceID, family, address, verified, std::move(detail)});
}

PCGSecondaryTransferPlan::Key Planning::resourceKey(const UUID& sourceID,
                                                    const PCGSecondaryAddress& address) const {
    return PCGSecondaryTransferPlan::resourceKey(project_, sourceID, address);
}

// Rewrites one bank id inside `bytes` in up to two steps and returns the identity that now stands
// there. First a sampling-RAM id is bound to the source's own user bank; then a user id, just
// bound or original, follows a matching route. A RAM reference bound to one bank that is itself
// routed to a second thus ends at the second, with its stereo bit kept. ROM and other kinds pass
// unchanged.
SampleBankIdentity Planning::relocate(SampleBankIdentity identity, const UUID& sourceID,
                                      const std::string& owner, std::span<std::uint8_t> bytes,
                                      std::size_t atBit) {
    using Kind = SampleBankIdentity::Domain::Kind;
    const auto offset = static_cast<std::int64_t>(atBit);
    if (identity.domain().kind == Kind::samplingRAM) {
        // Success and failure are both remembered per source, so the scripts are read once however
        // many references there are.
        if (!samplingRAMBanks_.contains(sourceID) && !failedSamplingRAM_.contains(sourceID)) {
            const auto& sources = project_.sources;
            const auto version =
                std::find_if(sources.begin(), sources.end(),
                             [&](const SourceVersion& entry) { return entry.id == sourceID; });
            try {
                if (version == sources.end()) {
                    throw DraftDependencyError::missingSource();
                }
                samplingRAMBanks_.emplace(sourceID, PCGSamplingRAMRelocator::bank(*version));
                log(sourceID, ExportRequirementFamily::sampleBank, "SamplingRAM/UUID", true,
                    "Alte RAM-Verweise werden an die passende Quellbank gebunden; Nummern und "
                    "Stereo-Kennung bleiben erhalten");
            } catch (const Error&) {
                // Why the source's own bank cannot be named is not shown; each reference gets its blocker.
                failedSamplingRAM_.insert(sourceID);
            }
        }
        const auto bank = samplingRAMBanks_.find(sourceID);
        if (bank == samplingRAMBanks_.end()) {
            // The bytes stay as they were. No exception is thrown, so the caller still records the
            // sample with its sampling-RAM bank.
            log(sourceID, ExportRequirementFamily::sampleBank, "SamplingRAM/" + owner, false,
                "Sampling-RAM-Verweis ohne passende vollständige KSC und UserBank-Metadaten");
            return identity;
        }
        identity = PCGSamplingRAMRelocator::replaceAny(bytes, offset, identity, bank->second);
    }
    if (identity.domain().kind == Kind::user) {
        const auto route =
            std::find_if(bankRoutes_.begin(), bankRoutes_.end(), [&](const SampleBankRoute& r) {
                return r.sourceID == sourceID && r.originalBankUUID == identity.canonicalHex();
            });
        // A route to the same bank needs no write. The comparison uses the id without the stereo
        // bit, and replaceAny puts that bit back.
        if (route != bankRoutes_.end() && route->targetBankUUID != identity.canonicalHex()) {
            identity = PCGSamplingRAMRelocator::replaceAny(bytes, offset, identity,
                                                           SampleBankIdentity(route->targetBankUUID));
        }
    }
    return identity;
}

// Prepares one placed sound and runs the decoders over it. Edits are applied first, so what is
// decoded is the edited record and not the raw source bytes. A combi yields findings and pattern
// needs but no prepared record; a program's record is stored at the end.
void Planning::decode(const ProjectObjectSnapshot& object) {
    const TargetPlacement& placement = object.placement;
    Sound sound{object, placement.sourceVersionID, placement.sourceAddress,
                sampleOwner(placement.sourceAddress)};
    const bool combi = sound.address.kind == PCGObjectKind::combi;

    Bytes prepared = combi
                         ? ProjectCombiEditor::exportedRecord(project_.soundEdits, project_.combiEdits,
                                                              sound.source, sound.address, object.sourceBytes)
                         : ProjectSoundEditor::apply(project_.soundEdits, sound.source, sound.address,
                                                     object.sourceBytes, object.sourceBytes);
    std::optional<PCGProgramEngine> engine;
    if (!combi) {
        const PCGFile& file = source(sound.source);
        engine = PCGProgramMetadata::read(sound.address, file.data, file.root).engine;
        // Numbers must still be those of the source here, because decodeHD1 reads them as
        // addresses in sound.source and follows the library redirects itself through
        // resourceKey().
        if (project_.secondaryLibrary) {
            prepared = project_.secondaryLibrary->preparingProgram(
                prepared, sound.source, sound.address, *engine, SecondaryLibraryState::Numbering::asInSource);
        }
    }
    // The decoders below use fixed offsets without bounds checks, so a record of another size has
    // to stop here.
    if (prepared.size() != (combi ? kCombiRecordBytes : kProgramRecordBytes)) {
        throw SampleReadError::unsupportedLayout();
    }

    sound.performance = combi || performances_.contains(sound.address, sound.source);
    if (sound.performance) {
        decodeKarma(sound, prepared, combi ? kCombiKarmaModules : 1);
        decodeDrumPattern(sound, prepared);
    }
    if (combi) {
        decodeTimbres(sound, prepared);
        return;
    }
    decodeDrumTrackProgram(sound, prepared);
    decodeOscillators(sound, prepared, *engine);
    // Stored after the decoders, which change the drum-track address and bank ids in place. The
    // numbers of wave sequences, kits and user patterns are still the source's until the assign
    // methods replace them.
    plan_.preparedPrograms.insert_or_assign(object.id(), std::move(prepared));
}

// Each module's GE is noted for the source, preset or user. The GE finding is kept once per source
// and number, since its address lacks the sound path, whereas the waveform finding is per sound
// and module.
void Planning::decodeKarma(const Sound& sound, ByteView record, int modules) {
    for (int module = 0; module < modules; ++module) {
        const std::size_t moduleOffset = kKarmaModuleBytes * static_cast<std::size_t>(module);
        const std::int64_t ge = numberAt(record, kKarmaGEOffset + moduleOffset);
        plan_.karmaReferences[sound.source].insert(ge);
        if (ge < kFirstUserGE) {
            log(sound.source, ExportRequirementFamily::karma, fmt::format("GE/{}", ge), true,
                fmt::format("Preset-GE {} behält seine feste Instrumentadresse", ge));
        } else {
            log(sound.source, ExportRequirementFamily::karma, fmt::format("GE/{}", ge), false,
                fmt::format("User-GE {} benötigt eine kompatible KGE-Zuordnung", ge));
        }
        // A set bit 7 blocks, because the effect of the GE is not evaluated here: 0x85 sends, 0x05
        // does not.
        const bool sends = (record[kKarmaWaveformOffset + moduleOffset] & kKarmaWaveformBit) != 0;
        log(sound.source, ExportRequirementFamily::dynamicReferences,
            fmt::format("{}/KARMA{}", sound.path, module), !sends,
            sends ? "KARMA-Waveform-Sendefilter ist freigegeben; ob der GE MS/WS-Wechsel erzeugt, ist noch "
                    "nicht ausgewertet"
                  : "KARMA-Waveform-Übertragung ist im gespeicherten Modul deaktiviert");
    }
}

// Preset patterns are settled here: 999 is accepted and 1000 is not. User patterns get no finding
// yet; they are queued for assignPatterns(), which logs the result.
void Planning::decodeDrumPattern(const Sound& sound, ByteView record) {
    const std::int64_t number = numberAt(record, kDrumPatternNumberOffset);
    const std::string address = sound.path + "/pattern";
    switch (record[kDrumPatternBankOffset]) {
    case 0:
        log(sound.source, ExportRequirementFamily::drumTrack, address, number < kPresetPatterns,
            fmt::format("Preset-Drum-Pattern {} behält seine feste Instrumentadresse", number));
        break;
    case 1:
        patternNeeds_.emplace_back(PatternKey{sound.source, number}, sound.object.id());
        break;
    default:
        log(sound.source, ExportRequirementFamily::drumTrack, address, false, "Unbekannte Drum-Pattern-Bank");
    }
}

// Redirects the program that the drum track plays to its place in the target, writing index and
// bank into the record. The address is looked up under the sound's own source, first among the
// reference placements and then among the sounds placed now, so a program found in both follows
// the reference. If neither has it, the record keeps the old address and a blocker is logged.
void Planning::decodeDrumTrackProgram(const Sound& sound, std::span<std::uint8_t> record) {
    const PCGObjectAddress played = PCGProgramMetadata::drumTrackProgram(record);
    const std::int64_t bank = played.bankID;
    const std::int64_t index = played.index;
    const std::string address = sound.path + "/program";
    // Built-in programs need no copy, so their address is kept; an index of 128 or more falls
    // through to the lookups.
    if (isGMBank(bank) && index < kIndexesPerBank) {
        log(sound.source, ExportRequirementFamily::drumTrack, address, true,
            "GM-Drum-Program bleibt unverändert");
        return;
    }
    const LibraryObjectID program{sound.source, {PCGObjectKind::program, bank, index}};
    const auto write = [&](const PCGObjectAddress& target) {
        record[PCGProgramLayout::kDrumTrackIndexOffset] = static_cast<std::uint8_t>(target.index);
        record[PCGProgramLayout::kDrumTrackBankOffset] = static_cast<std::uint8_t>(target.bankID);
    };
    if (const auto reference = referenceTargets_.find(program); reference != referenceTargets_.end()) {
        write(reference->second);
        log(sound.source, ExportRequirementFamily::drumTrack, address, true,
            "Drum-Track-Verweis folgt dem ausdrücklich ersetzten Bibliotheksklang");
    } else if (const auto placed = placedTargets_.find(program); placed != placedTargets_.end()) {
        write(placed->second);
        log(sound.source, ExportRequirementFamily::drumTrack, address, true,
            "Drum-Track-Program ist in der gemeinsamen Kopiertabelle enthalten");
    } else {
        log(sound.source, ExportRequirementFamily::drumTrack, address, false,
            "Drum-Track-Program fehlt in der Kopiertabelle");
    }
}

void Planning::decodeOscillators(const Sound& sound, Bytes& record, PCGProgramEngine engine) {
    if (engine == PCGProgramEngine::hd1) {
        decodeHD1(sound, record);
    } else {
        decodeEXi(sound, record);
    }
    decodeToneAdjust(sound, record, engine);
}

// Collects what an HD-1 program plays. The low three bits pick the case: 0 and 1 use zones on one
// or two oscillators, 2 and 5 use drum kits on one or two. A byte of 0x0D gives mode 5 and so two
// kit numbers. Any other mode is blocked by the first finding and nothing more is read.
void Planning::decodeHD1(const Sound& sound, Bytes& record) {
    using namespace PCGProgramReader;
    const int mode = record[kOscillatorModeOffset] & 0x07;
    log(sound.source, ExportRequirementFamily::drumKit, sound.path,
        mode == 0 || mode == 1 || mode == 2 || mode == 5,
        fmt::format("HD-1-Oszillatormodus {} ist explizit ausgewertet", mode));
    const std::size_t oscillators = mode == 1 || mode == 5 ? 2 : 1;
    if (mode == 2 || mode == 5) {
        for (std::size_t oscillator = 0; oscillator < oscillators; ++oscillator) {
            const std::size_t offset = kDrumKitNumberOffset + kOscillatorBlockBytes * oscillator;
            try {
                const PCGSecondaryAddress kit =
                    PCGSecondaryAddress::fromNumeric(PCGSecondaryKind::drumKit, numberAt(record, offset));
                needs_.push_back({resourceKey(sound.source, kit), sound.object.id(), offset});
            } catch (const SampleReadError&) {
                // A kit number the profile does not hold, or one in a library redirect cycle, would
                // otherwise leave the program pointing at nothing without a word.
                log(sound.source, ExportRequirementFamily::drumKit,
                    fmt::format("{}/{}", sound.path, oscillator), false,
                    "Drumkit-Nummer außerhalb des Profils");
            } catch (const TargetPlanError&) {
                log(sound.source, ExportRequirementFamily::drumKit,
                    fmt::format("{}/{}", sound.path, oscillator), false,
                    "Drumkit-Nummer außerhalb des Profils");
            }
        }
        return;
    }
    if (mode != 0 && mode != 1) {
        return;
    }
    for (std::size_t oscillator = 0; oscillator < oscillators; ++oscillator) {
        for (std::size_t zone = 0; zone < kZonesPerOscillator; ++zone) {
            const std::size_t at = zoneOffset(oscillator, zone);
            const std::int64_t number = numberAt(record, at + kZoneNumberOffset);
            // 1 is a multisample, 2 a wave sequence and 3 is blocked; a zone with 0 adds nothing.
            switch (record[at + kZoneModeOffset] & kZoneModeMask) {
            case 1:
                try {
                    const SampleBankIdentity bank(
                        hexLower(ByteView(record).subspan(at + kZoneBankOffset, kZoneBankBytes)));
                    // relocate() counts in bits, so the byte offset is multiplied by 8. Only the
                    // bank id is rewritten; the multisample number is carried over unchanged.
                    const SampleBankIdentity relocated =
                        relocate(bank, sound.source, sound.path, record, 8 * (at + kZoneBankOffset));
                    plan_.samples.push_back({sound.source, sound.path, relocated, number, false});
                } catch (const SampleReadError&) {
                    log(sound.source, ExportRequirementFamily::sampleBank,
                        fmt::format("{}/{}", sound.path, at), false, "Ungültige Multisample-Bank-ID");
                }
                break;
            case 2:
                try {
                    const PCGSecondaryAddress sequence =
                        PCGSecondaryAddress::fromNumeric(PCGSecondaryKind::waveSequence, number);
                    needs_.push_back(
                        {resourceKey(sound.source, sequence), sound.object.id(), at + kZoneNumberOffset});
                } catch (const SampleReadError&) {
                    log(sound.source, ExportRequirementFamily::waveSequence,
                        fmt::format("{}/{}/{}", sound.path, oscillator, zone), false,
                        "WaveSequence-Nummer außerhalb des Profils");
                } catch (const TargetPlanError&) {
                    log(sound.source, ExportRequirementFamily::waveSequence,
                        fmt::format("{}/{}/{}", sound.path, oscillator, zone), false,
                        "WaveSequence-Nummer außerhalb des Profils");
                }
                break;
            case 3:
                log(sound.source, ExportRequirementFamily::sampleBank, fmt::format("{}/{}", sound.path, at),
                    false, "Unbekannter HD-1-Zonenmodus");
                break;
            default:
                break;
            }
        }
    }
}

// Collects the samples and piano types of an EXi program. The engine finding comes last, since
// `decoded` can still turn false while the samples are relocated; samples added before the failure
// stay in the plan, and the blocker covers the rest.
void Planning::decodeEXi(const Sound& sound, Bytes& record) {
    const PCGProgramMetadata metadata{record, PCGProgramEngine::exi};
    bool decoded = true;
    std::vector<PCGSecondarySample> samples;
    try {
        samples = metadata.exiSamples();
    } catch (const SampleReadError&) {
        decoded = false;
    }
    if (decoded) {
        const std::string name = programName(record);
        const std::optional<ExternalLibraryProfile>& profile = project_.externalLibraryProfile;
        // The address has no sound path, so each type appears once per source and names the first
        // program that needed it. Without a profile the type stays unconfirmed.
        for (const int pianoType : metadata.pianoTypes()) {
            const bool confirmed = profile && profile->confirmsPiano(pianoType, targetFingerprint_);
            log(sound.source, ExportRequirementFamily::externalBank,
                fmt::format("SGX-2/PianoType/{}", pianoType), confirmed,
                fmt::format("Pianotyp {} wird unter anderem für „{}“ benötigt. {}", pianoType, name,
                            confirmed ? "Für dieses Ziel als verfügbar bestätigt."
                                      : "Bitte nur bestätigen, wenn die zugehörigen Pianodaten auf "
                                        "deinem Kronos vorhanden sind."));
        }
        for (const PCGSecondarySample& sample : samples) {
            try {
                const SampleBankIdentity bank =
                    relocate(sample.bank, sound.source, sound.path, record, sample.bankBitOffset);
                plan_.samples.push_back({sound.source, sound.path, bank, sample.number, false});
            } catch (const SampleReadError&) {
                decoded = false;
                break;
            }
        }
    }
    log(sound.source, ExportRequirementFamily::engine, sound.path, decoded,
        decoded ? "EXi-Algorithmen, STR-1-/MOD-7-PCM und implizite SGX-2-/EP-1-Auswahl ausgewertet"
                : "EXi-Algorithmus verwendet noch nicht unterstützte implizite Library-/PCM-Parameter");
}

// Tone adjust of a program counts only in a performance; otherwise `changes` is false without
// copying the record, and the finding is logged as verified.
void Planning::decodeToneAdjust(const Sound& sound, ByteView record, PCGProgramEngine engine) {
    const bool changes = sound.performance && PCGProgramMetadata{Bytes(record.begin(), record.end()), engine}
                                                  .programToneAdjustChangesSampleSelection();
    const bool hd1 = engine == PCGProgramEngine::hd1;
    std::string detail;
    if (hd1) {
        detail = changes ? "Tone Adjust kann MS/WS/DKit-Bank oder Nummer verändern; dynamischer Zielbereich "
                           "benötigt eine zusätzliche Planung"
                         : "HD-1-Tone-Adjust geprüft: keine zusätzliche lokale Auswahlabhängigkeit (keine "
                           "Select-Zuweisung, feste ROM-Bank oder Program-Schalter auf PROG-Rückstellung)";
    } else {
        detail = changes
                     ? "EXi-Tone-Adjust enthält eine ressourcenverändernde oder nicht unterstützte Zuweisung"
                     : "EXi-Tone-Adjust zum konkreten Algorithmus geprüft; keine zusätzliche Ressourcenwahl";
    }
    log(sound.source, ExportRequirementFamily::dynamicReferences, sound.path + "/ToneAdjust", !changes,
        std::move(detail));
}

// Judges the tone adjust of the timbres against the programs they refer to. The source of such a
// program is read if need be, and edits are applied to it, so the answer fits the program as
// edited rather than as stored.
void Planning::decodeTimbres(const Sound& sound, ByteView record) {
    for (std::size_t timbre = 0; timbre < kTimbres; ++timbre) {
        const ByteView block =
            record.subspan(kTimbreBlocksOffset + kTimbreBlockBytes * timbre, kTimbreBlockBytes);
        // The top three bits give the status, so 0x4A is status 2. Values other than 1 and 2, or a
        // set bit 7 in byte 34, leave the timbre without a finding.
        const int status = block[kTimbreStatusByte] >> 5;
        if ((status != 1 && status != 2) || (block[kTimbreToneAdjustExcludedByte] & 0x80) != 0) {
            continue;
        }
        const std::int64_t bank = block[1];
        const std::int64_t index = block[0];
        bool changes = false;
        // No source record is read for a GM program, so the assignments alone decide. Each is the
        // first byte of its entry; the last one lies at 54 + 4 · 32 = 182.
        if (isGMBank(bank)) {
            std::array<std::uint8_t, kToneAdjustEntries> assignments{};
            for (std::size_t entry = 0; entry < kToneAdjustEntries; ++entry) {
                assignments[entry] = block[kTimbreToneAdjustOffset + kToneAdjustEntryBytes * entry];
            }
            changes = PCGProgramMetadata::hd1ToneAdjustChangesSampleSelection(assignments);
        } else {
            const LibraryObjectID program =
                library_.resolved(LibraryObjectID{sound.source, {PCGObjectKind::program, bank, index}});
            const PCGFile& file = source(program.sourceID);
            PCGProgramMetadata metadata = PCGProgramMetadata::read(program.address, file.data, file.root);
            metadata.bytes = ProjectSoundEditor::apply(project_.soundEdits, program.sourceID, program.address,
                                                       metadata.bytes, metadata.bytes);
            changes = metadata.combiToneAdjustChangesSampleSelection(block);
        }
        log(sound.source, ExportRequirementFamily::dynamicReferences,
            fmt::format("{}/ToneAdjust-Timbre{}", sound.path, timbre), !changes,
            changes ? "Timbre-Tone-Adjust erlaubt MS/WS/DKit-Auswahl; deren Zielbereich ist noch nicht "
                      "vollständig zugeordnet"
                    : "Timbre-Tone-Adjust geprüft: keine zusätzliche lokale Auswahlabhängigkeit; eigene "
                      "Combi-Schalterwerte und aktuelle Program-Fassung berücksichtigt");
    }
}

// Moves the needs and the plan out, so it can be called just once, after the assign methods, which
// still read needs_.
PCGSecondaryTransferPlan Planning::finish() {
    for (const auto& [sourceID, bank] : samplingRAMBanks_) {
        plan_.samplingRAMMappings.push_back({sourceID, bank.canonicalHex()});
    }
    plan_.needs = std::move(needs_);
    return std::move(plan_);
}

} // namespace SecondaryTransfer

// Equal keys give false both ways, as a sorted map needs. Among keys competing for released slots,
// the first in this order gets the lowest number.
bool PCGSecondaryTransferPlan::keyOrder(const Key& left, const Key& right) noexcept {
    if (left.sourceID != right.sourceID) {
        return left.sourceID < right.sourceID;
    }
    if (left.address.kind != right.address.kind) {
        return toString(left.address.kind) < toString(right.address.kind);
    }
    return left.address.numericIndex() < right.address.numericIndex();
}

// References that reach the same library entry by different redirects return equal keys, so they
// share one place in the target.
PCGSecondaryTransferPlan::Key PCGSecondaryTransferPlan::resourceKey(const KronosProject& project,
                                                                    const UUID& sourceID,
                                                                    const PCGSecondaryAddress& address) {
    if (!project.secondaryLibrary) {
        return {sourceID, address};
    }
    const SecondaryLibraryID resolved = project.secondaryLibrary->resolved({sourceID, address});
    return {resolved.sourceID, resolved.address};
}

// Released places are checked before any file is touched. All sounds are decoded before places are
// given, because sharing and slot order depend on the complete set of keys; sources are confirmed
// last, since the assignment still reads them.
PCGSecondaryTransferPlan PCGSecondaryTransferPlan::prepare(
    const ProjectObjectPreparation& objects, const KronosProject& project,
    const std::filesystem::path& targetURL, std::span<const PCGSecondaryAddress> available,
    std::span<const std::int64_t> availablePatterns, std::span<const SampleBankRoute> bankRoutes,
    const std::optional<std::string>& targetFingerprint) {
    constexpr std::int64_t kHighestPattern = 999;
    std::unordered_set<PCGSecondaryAddress> released;
    for (const PCGSecondaryAddress& address : available) {
        if (!address.valid() || address.bank < 1 || !released.insert(address).second) {
            throw TargetPlanError::invalidAvailableAddress();
        }
    }
    std::unordered_set<std::int64_t> patterns;
    for (const std::int64_t number : availablePatterns) {
        if (number < 0 || number > kHighestPattern || !patterns.insert(number).second) {
            throw TargetPlanError::invalidAvailableAddress();
        }
    }

    SecondaryTransfer::Planning planning(project, objects, bankRoutes, targetFingerprint);
    planning.readTarget(targetURL);
    for (const ProjectObjectSnapshot& object : objects.snapshots) {
        throwIfCancelled();
        planning.decode(object);
    }
    planning.assignSecondary(available);
    planning.assignPatterns(availablePatterns);
    planning.confirmSources();
    return planning.finish();
}

} // namespace tessaro
