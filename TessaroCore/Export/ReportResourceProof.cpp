/*
 * Works out anew which sample banks and piano types the project's slots need, and demands exactly
 * one matching requirement in the export report for each. `verify` reads the report, the plan and
 * the snapshot's schema version, then starts a `ResourceWalk`. The walk queues the object of each
 * slot, follows combis to programs and programs to their samples, and collects text keys that
 * `match` finally looks up, so matching has to come last. In a complete set an unreadable
 * reference is an error and each match must be verified; otherwise such references are passed
 * over. The key text must agree with the report's addresses character for character.
 */
#include "Export/ReportResourceProof.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/ProjectCombiEditor.h"
#include "Export/ExportResultReport.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/SoundEditError.h"
#include "Project/ExportFolderPlan.h"
#include "Project/PortableProjectError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Slots/PCGSlotEditValidator.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/JSONCoding.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <fmt/format.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace tessaro::ReportResourceProof {

namespace fs = std::filesystem;

// Both lists may be absent and then become empty, which means no bank is redirected and each keeps
// its own address in the keys.
void from_json(const nlohmann::json& json, Plan& plan) {
    const nlohmann::json* routes = JSONCoding::optionalMember(json, "sampleBankRoutes");
    plan.sampleBankRoutes =
        routes ? routes->get<std::vector<SampleBankRoute>>() : std::vector<SampleBankRoute>{};
    const nlohmann::json* mappings = JSONCoding::optionalMember(json, "samplingRAMBanks");
    plan.samplingRAMBanks =
        mappings ? mappings->get<std::vector<PCGSamplingRAMMapping>>() : std::vector<PCGSamplingRAMMapping>{};
}

void from_json(const nlohmann::json& json, SnapshotVersion& version) {
    version.schemaVersion = JSONCoding::requiredInteger(json, "schemaVersion");
}

namespace {

// Snapshots before this schema version carry no SGX-2 piano-type requirements in their reports.
constexpr std::int64_t kPianoTypeSchemaVersion = 8;

// The set-list slot record: kind, bank and index of the sound it plays.
constexpr std::size_t kSlotKindByte = 24;
constexpr std::size_t kSlotBankByte = 25;
constexpr std::size_t kSlotIndexByte = 26;

// Banks 6–16 hold the instrument's own programs; their first 128 need nothing exported.
constexpr std::int64_t kFirstInstrumentBank = 6;
constexpr std::int64_t kLastInstrumentBank = 16;
constexpr std::int64_t kLastInstrumentIndex = 127;

// HD-1 program record: oscillator mode and the 22-byte zone entries of each oscillator.
constexpr std::size_t kOscillatorModeByte = 2558;
constexpr std::size_t kFirstZoneOffset = 2774;
constexpr std::size_t kOscillatorStride = 466;
constexpr std::size_t kZoneBytes = 22;
constexpr std::size_t kZoneNumberByte = 18;
constexpr std::size_t kZoneBankFirstByte = 1;
constexpr std::size_t kZoneBankBytes = 16;

// Drum kits and wave sequences by flat number: below the limit a record exists.
constexpr std::int64_t kDrumKitLimit = 264;
constexpr std::int64_t kWaveSequenceLimit = 598;

// Does not look at the kind, so callers must make sure the address is a program's; a combi in bank
// 6 would pass as well.
bool isInstrumentProgram(const PCGObjectAddress& address) {
    return address.bankID >= kFirstInstrumentBank && address.bankID <= kLastInstrumentBank &&
           address.index <= kLastInstrumentIndex;
}

using NodeKey = std::tuple<std::string, int, std::int64_t, std::int64_t>;
using KeyTuple = std::tuple<std::string, std::string, std::string>;

// Flattens a node into an ordered value for `visited_`. The kind is part of it because a combi and
// a program can share bank and index.
NodeKey nodeKey(const Node& node) {
    return {node.source.toString(), static_cast<int>(node.address.kind), node.address.bankID,
            node.address.index};
}

// One call of the proof: the documents, its caches and what the walk found.
class ResourceWalk {
public:
    // Keeps references to the project and the report, so both must outlive the walk; the plan is
    // taken over by value. Strictness follows from the report's mode alone, while `legacy` is
    // decided by the caller.
    ResourceWalk(const KronosProject& project, const ExportResultReport& report, Plan plan, bool legacy)
        : project_(project), report_(report), plan_(std::move(plan)), legacy_(legacy),
          strict_(report.mode == ProjectExportMode::completeSet), performances_(project) {}

    void run() {
        addSlots();
        walk();
        match();
    }

private:
    struct SourceFile {
        fs::path url;
        PCGFile file;
    };

    // A reference the proof cannot read: a complete set must not hold one, a review package passes it by.
    void unsupported() const {
        // Returns normally outside a complete set, so the caller has to leave the reference itself
        // after this call.
        if (strict_) {
            throw PortableProjectError::invalidPackage();
        }
    }

    // An unknown source is a package error in every mode, unlike a reference that merely cannot be
    // read.
    const SourceVersion& sourceOf(const UUID& id) const {
        for (const SourceVersion& source : project_.sources) {
            if (source.id == id) {
                return source;
            }
        }
        throw PortableProjectError::invalidPackage();
    }

    // Checks and parses a source at its first use and returns the same copy afterwards, so all
    // steps see one state of the file. Entries are never removed, which keeps the returned
    // references valid for the whole walk.
    const SourceFile& file(const UUID& id) {
        const std::string key = id.toString();
        if (const auto cached = files_.find(key); cached != files_.end()) {
            return *cached->second;
        }
        const SourceVersion& source = sourceOf(id);
        if (!source.pcgLocationHint) {
            throw PortableProjectError::invalidPackage();
        }
        const fs::path url = *source.pcgLocationHint;
        // Compared before parsing, so no record is taken from files that differ from the ones the
        // project describes.
        if (SourceFingerprint::calculate(SourceFingerprint::metadataFiles(url)) !=
            source.metadataFingerprint) {
            throw FingerprintError::sourceChanged();
        }
        auto loaded = std::make_unique<SourceFile>(SourceFile{url, PCGChunkReader::read(url)});
        return *files_.emplace(key, std::move(loaded)).first->second;
    }

    // Queues one object per draft slot, repeats included; `walk` sorts those out. The set-list
    // table of a source is parsed once and shared by its slots. The object comes from the original
    // record, after the validator has accepted the draft as a permitted edit of it.
    void addSlots() {
        for (const DraftSetlist& setlist : project_.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                const SourceFile& source = file(slot.sourceID);
                const std::string key = slot.sourceID.toString();
                auto summaries = setlists_.find(key);
                if (summaries == setlists_.end()) {
                    summaries =
                        setlists_.emplace(key, PCGSetListReader::read(source.file.root, source.file.data))
                            .first;
                }
                const DraftSlot original =
                    DraftSlotOrigin::original(slot, source.url, ByteView(source.file.data),
                                              std::span<const PCGSlotSummary>(summaries->second));
                PCGSlotEditValidator::validate(original, slot);
                const Bytes& raw = original.rawSlot;
                const PCGObjectKind kind =
                    (raw.at(kSlotKindByte) & 0x03) == 0 ? PCGObjectKind::combi : PCGObjectKind::program;
                // Only the low five bits of byte 25 are the bank: 0x71 gives bank 17.
                nodes_.push_back({slot.sourceID,
                                  {kind, raw.at(kSlotBankByte) & 0x1f,
                                   static_cast<std::int64_t>(raw.at(kSlotIndexByte))}});
            }
        }
    }

    void walk() {
        // Runs by index because `nodes_` grows inside the loop: combis append their programs, and
        // programs their drum track. The end is read anew each round, so appended nodes are
        // reached too.
        for (std::size_t position = 0; position < nodes_.size(); ++position) {
            throwIfCancelled();
            const Node node = nodes_[position]; // appending may move the list
            // Ends cycles as well as repeats: a program whose drum track is the program itself is
            // queued once more and then skipped here.
            if (!visited_.insert(nodeKey(node)).second) {
                continue;
            }
            // Leaves before the source is opened, since nothing is followed from these programs.
            // The kind has to be tested here.
            if (node.address.kind == PCGObjectKind::program && isInstrumentProgram(node.address)) {
                continue;
            }
            const SourceFile& source = file(node.source);
            if (node.address.kind == PCGObjectKind::combi) {
                addTimbres(node, source);
            } else {
                addProgram(node, source);
            }
        }
    }

    // Takes the timbres after the project's combi edits, so a program that an edit put in is
    // followed and one it replaced is not. Timbres that need no imported program add nothing.
    void addTimbres(const Node& node, const SourceFile& source) {
        for (const PCGTimbreReference& timbre : ProjectCombiEditor::effectiveTimbres(
                 source.file.root, source.file.data, node.source, node.address.bankID, node.address.index,
                 project_.combiEdits)) {
            if (timbre.requiresImportedProgram()) {
                nodes_.push_back(
                    {node.source, {PCGObjectKind::program, timbre.programBankID, timbre.programIndex}});
            }
        }
    }

    // Gives the record as it will sound, or unchanged when no edit addresses it. Two edits for one
    // program are an error, as neither could be preferred. The edit must also expect exactly the
    // bytes just read, because its settings were made for that record and no other.
    Bytes effectiveRecord(const Node& node, Bytes record) const {
        const SoundControlEdit* found = nullptr;
        for (const SoundControlEdit& edit : project_.soundEdits) {
            if (edit.sourceID == node.source && edit.address == node.address) {
                if (found != nullptr) {
                    throw SoundEditError::invalidSettings();
                }
                found = &edit;
            }
        }
        if (found == nullptr) {
            return record;
        }
        found->validate();
        if (found->expectedRecord != record) {
            throw SoundEditError::changedSource();
        }
        return found->settings.applying(record);
    }

    void addProgram(const Node& node, const SourceFile& source) {
        PCGProgramMetadata program =
            PCGProgramMetadata::read(node.address, source.file.data, source.file.root);
        // Has to come before the reads below, so that drum track, samples and zones are taken from
        // the edited bytes.
        program.bytes = effectiveRecord(node, std::move(program.bytes));
        // The drum track is followed only for programs the performance index contains. An
        // instrument program is accepted here and dropped later by `walk`. Where an unreadable
        // address is tolerated, the program's own samples are still collected below.
        if (performances_.contains(node.address, node.source)) {
            const PCGObjectAddress drumTrack = PCGProgramMetadata::drumTrackProgram(program.bytes);
            const PCGObjectAddress asProgram{PCGObjectKind::program, drumTrack.bankID, drumTrack.index};
            if (asProgram.isSupportedSource() || isInstrumentProgram(asProgram)) {
                nodes_.push_back({node.source, asProgram});
            } else {
                unsupported();
            }
        }
        if (program.engine == PCGProgramEngine::exi) {
            addEXi(node, program);
        } else {
            addOscillators(node, source, program.bytes);
        }
    }

    void addEXi(const Node& node, const PCGProgramMetadata& program) {
        std::vector<PCGSecondarySample> samples;
        // Samples are read before piano types are demanded, so a program whose samples cannot be
        // read adds no keys at all when such programs are passed over.
        try {
            samples = program.exiSamples();
        } catch (const Error&) {
            unsupported();
            return;
        }
        // Older reports cannot answer these keys, so demanding them would reject every such
        // package that uses a piano type.
        if (!legacy_) {
            for (const int pianoType : program.pianoTypes()) {
                keys_.insert(
                    {node.source.toString(), "externalBank", fmt::format("SGX-2/PianoType/{}", pianoType)});
            }
        }
        for (const PCGSecondarySample& sample : samples) {
            addSample(node, sample.bank, sample.number, false);
        }
    }

    void addOscillators(const Node& node, const SourceFile& source, const Bytes& record) {
        const int mode = record.at(kOscillatorModeByte) & 0x07;
        if (mode != 0 && mode != 1 && mode != 2 && mode != 5) {
            unsupported();
            return;
        }
        // Modes 1 and 5 have two oscillators; modes 2 and 5 play a drum kit and read one entry per
        // oscillator. Mode 1 therefore visits 2 * 8 = 16 zones, mode 5 only two kits.
        const int oscillators = (mode == 1 || mode == 5) ? 2 : 1;
        const int zones = (mode == 2 || mode == 5) ? 1 : 8;
        for (int oscillator = 0; oscillator < oscillators; ++oscillator) {
            for (int zone = 0; zone < zones; ++zone) {
                // Zone 3 of the second oscillator starts at 2774 + 466 + 3 * 22 = 3306, and its
                // number lies in bytes 3324 and 3325.
                const std::size_t entry =
                    kFirstZoneOffset + kOscillatorStride * oscillator + kZoneBytes * zone;
                // Low byte first: 0x2C followed by 0x01 gives 44 + 256 = 300.
                const std::int64_t number =
                    record.at(entry + kZoneNumberByte) + 256 * record.at(entry + kZoneNumberByte + 1);
                // In the kit modes the number is a drum kit's, so the type bits below must not be
                // consulted.
                if (mode == 2 || mode == 5) {
                    addSecondary(node, source, PCGSecondaryKind::drumKit, number);
                    continue;
                }
                switch (record.at(entry) & 0x03) {
                case 0: // a built-in multisample
                    break;
                case 1:
                    addZoneBank(node, ByteView(record).subspan(entry + kZoneBankFirstByte, kZoneBankBytes),
                                number);
                    break;
                case 2:
                    addSecondary(node, source, PCGSecondaryKind::waveSequence, number);
                    break;
                default:
                    unsupported();
                }
            }
        }
    }

    // Writes the 16 bytes as 32 hex digits, padded so that 5 becomes `05`; without the padding the
    // digits would shift. A bank id that the identity refuses counts as an unreadable reference.
    void addZoneBank(const Node& node, ByteView id, std::int64_t number) {
        std::string hex;
        for (const std::uint8_t byte : id) {
            hex += fmt::format("{:02x}", byte);
        }
        std::optional<SampleBankIdentity> bank;
        try {
            bank.emplace(hex);
        } catch (const Error&) {
            unsupported();
            return;
        }
        addSample(node, *bank, number, false);
    }

    void addSecondary(const Node& node, const SourceFile& source, PCGSecondaryKind kind,
                      std::int64_t number) {
        // Kit 263 is the last one accepted and 264 is refused, before an address is formed from
        // the number.
        if (number >= (kind == PCGSecondaryKind::drumKit ? kDrumKitLimit : kWaveSequenceLimit)) {
            unsupported();
            return;
        }
        std::vector<PCGSecondarySample> samples;
        // Only the reading is guarded. The samples are added after the block, so package errors
        // from mapping and routing are not mistaken for an unreadable record.
        try {
            const PCGSecondaryRecord record = PCGSecondaryReader::record(
                PCGSecondaryAddress::fromNumeric(kind, number), source.file.data, source.file.root);
            samples = PCGSecondaryReader::samples(record.bytes, kind);
        } catch (const Error&) {
            unsupported();
            return;
        }
        for (const PCGSecondarySample& sample : samples) {
            addSample(node, sample.bank, sample.number, kind == PCGSecondaryKind::drumKit);
        }
    }

    // The sampling-RAM bank of a source, read from its scripts once per call.
    const std::string& relocated(const UUID& id) {
        const std::string key = id.toString();
        if (const auto known = relocations_.find(key); known != relocations_.end()) {
            return known->second;
        }
        return relocations_.emplace(key, PCGSamplingRAMRelocator::bank(sourceOf(id)).canonicalHex())
            .first->second;
    }

    // Replaces a sampling-RAM bank by the one the plan gives for this source, or returns it
    // unchanged without a mapping. A second mapping for the source is an error even if it names
    // the same bank.
    SampleBankIdentity mapped(const Node& node, const SampleBankIdentity& bank) {
        const PCGSamplingRAMMapping* found = nullptr;
        for (const PCGSamplingRAMMapping& mapping : plan_.samplingRAMBanks) {
            if (mapping.sourceID == node.source) {
                if (found != nullptr) {
                    throw PortableProjectError::invalidPackage();
                }
                found = &mapping;
            }
        }
        if (found == nullptr) {
            return bank;
        }
        // The plan's entry is not taken at its word: the bank worked out from the source itself
        // must be the same.
        if (relocated(node.source) != found->targetBankUUID) {
            throw PortableProjectError::invalidPackage();
        }
        return SampleBankIdentity(found->targetBankUUID);
    }

    // Gives the bank text for the key. Only user banks can be redirected, by at most one route per
    // source and original bank; without a route the bank keeps its own text.
    std::string routed(const Node& node, const SampleBankIdentity& bank) const {
        if (bank.domain().kind != SampleBankIdentity::Domain::Kind::user) {
            return bank.canonicalHex();
        }
        const SampleBankRoute* found = nullptr;
        for (const SampleBankRoute& route : plan_.sampleBankRoutes) {
            if (route.sourceID == node.source && route.originalBankUUID == bank.canonicalHex()) {
                if (found != nullptr) {
                    throw PortableProjectError::invalidPackage();
                }
                found = &route;
            }
        }
        if (found == nullptr) {
            return bank.canonicalHex();
        }
        const SampleBankIdentity target(found->targetBankUUID);
        // A route must lead to another user bank, and to its plain form without the stereo mark,
        // because `addSample` records stereo separately in the address.
        if (target.domain().kind != SampleBankIdentity::Domain::Kind::user || target.stereo()) {
            throw PortableProjectError::invalidPackage();
        }
        return target.canonicalHex();
    }

    // Maps sampling RAM first and routes second, so a mapped bank that counts as a user bank can
    // still be redirected. Both steps run for each sample before the switch, so a contradictory
    // plan throws even where no key would result.
    void addSample(const Node& node, const SampleBankIdentity& given, std::int64_t number, bool drum) {
        SampleBankIdentity bank = given;
        if (bank.domain().kind == SampleBankIdentity::Domain::Kind::samplingRAM) {
            bank = mapped(node, bank);
        }
        // Stereo is read from the bank as referenced, since mapping and routing can replace it. A
        // stereo multisample 12 ends in `/multisample/stereo/12`.
        const std::string address =
            fmt::format("{}/{}/{}/{}", routed(node, bank), drum ? "drumsample" : "multisample",
                        given.stereo() ? "stereo" : "mono", number);
        switch (bank.domain().kind) {
        case SampleBankIdentity::Domain::Kind::exs:
            keys_.insert({node.source.toString(), "externalBank", address});
            break;
        case SampleBankIdentity::Domain::Kind::rom:
            break;
        case SampleBankIdentity::Domain::Kind::samplingRAM:
        case SampleBankIdentity::Domain::Kind::user:
            // A mono reference to a user or sampling-RAM bank adds no key, so nothing is demanded
            // of the report for it.
            if (given.stereo()) {
                keys_.insert({node.source.toString(), "sampleBank", address});
            }
            break;
        }
    }

    // Each key needs exactly one requirement with the same source, family and address; none or two
    // is an error in every mode. Requirements without a source never match, and those that no key
    // asks for are left alone.
    void match() const {
        for (const auto& [source, family, address] : keys_) {
            const ExportRequirement* found = nullptr;
            for (const ExportRequirement& requirement : report_.assessment.requirements) {
                if (requirement.sourceID && requirement.sourceID->toString() == source &&
                    toString(requirement.family) == family && requirement.address == address) {
                    if (found != nullptr) {
                        throw PortableProjectError::invalidPackage();
                    }
                    found = &requirement;
                }
            }
            if (found == nullptr || (strict_ && !found->verified)) {
                throw PortableProjectError::invalidPackage();
            }
        }
    }

    const KronosProject& project_;
    const ExportResultReport& report_;
    const Plan plan_;
    const bool legacy_;
    const bool strict_;
    const ProgramUsage::PerformanceIndex performances_;
    std::map<std::string, std::unique_ptr<SourceFile>> files_;
    std::map<std::string, std::vector<PCGSlotSummary>> setlists_;
    std::map<std::string, std::string> relocations_;
    std::vector<Node> nodes_;
    std::set<NodeKey> visited_;
    // Source id, family name and address in the report's spelling. As a set it holds a sample used
    // by many zones once.
    std::set<KeyTuple> keys_;
};

} // namespace

void verify(const KronosProject& project, const fs::path& directory) {
    const ExportResultReport report = ExportResultReport::read(directory);
    Plan plan = ExportFolderPlan::readPlanAs<Plan>(directory);
    // Tested after the report and plan are read, so a damaged document raises its own error first.
    if (report.mode == ProjectExportMode::compactSet) {
        throw PortableProjectError::invalidPackage();
    }
    // Of the whole snapshot only its schema is needed here; nothing else of it is built.
    static const JSONShape snapshotShape = JSONShape::record({"schemaVersion"});
    const SnapshotVersion snapshot =
        ExportFolderPlan::readDocumentAs<SnapshotVersion>(directory, "ProjectSnapshot.json", snapshotShape);
    bool legacy = false;
    if (report.mode == ProjectExportMode::completeSet) {
        // The report's overall verdict is tested before any source is opened; the walk then checks
        // the single requirements behind it.
        if (!report.assessment.canCreateStandaloneSet()) {
            throw PortableProjectError::invalidPackage();
        }
    } else {
        // The allowance applies only outside complete sets: schema 7 waives the piano types and 8
        // demands them, while a complete set must account for them at any version.
        legacy = snapshot.schemaVersion < kPianoTypeSchemaVersion;
    }
    ResourceWalk(project, report, std::move(plan), legacy).run();
}

} // namespace tessaro::ReportResourceProof
