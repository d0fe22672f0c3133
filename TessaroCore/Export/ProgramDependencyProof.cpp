/*
 * Walks from one program through the records it uses and feeds their bytes, together with a text
 * for every sample they refer to, into one SHA-256. fingerprint() drives the walk: it gets records
 * through file() and metadata() and turns sample references into text through bank(). These calls
 * fill caches of parsed files, bank indexes and relied-on banks that last as long as the object,
 * and verifySources() checks what those caches name once more. It therefore belongs after the last
 * fingerprint whose result is to be used. The caches are filled without a lock, so one object must
 * not serve several threads at once.
 */
#include "Export/ProgramDependencyProof.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGSecondaryAddress.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/FingerprintError.h"
#include "Samples/SampleReadError.h"
#include "Services/FileStager.h"
#include "Support/Cancellation.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tessaro {

namespace {

// Hashed ahead of all entries, so a change to this text changes every fingerprint. With the zero
// byte the constructor adds, its 35 characters make up the 36-byte seed.
constexpr std::string_view kSeed = "kronos-resource-dependency-proof-v2";
constexpr std::int64_t kMaximumSampleNumber = 16382;

// Program record offsets.
constexpr std::size_t kDrumPatternNumber = 1292;
constexpr std::size_t kDrumPatternBank = 1294;
constexpr std::size_t kKarmaGE = 1814;
constexpr std::size_t kKarmaWaveformSwitch = 1833;
constexpr std::size_t kOscillatorMode = 2558;
// The second oscillator starts at 2774 + 466 = 3240. The kit number at 2792 lies 18 bytes into an
// oscillator, the same place as the number of its first zone; the oscillator mode decides which of
// the two is read.
constexpr std::size_t kOscillators = 2774;
constexpr std::size_t kOscillatorBytes = 466;
constexpr std::size_t kZoneBytes = 22;
constexpr std::size_t kDrumKitNumber = 2792;

constexpr int kUserGEBase = 2048;
constexpr std::size_t kChunkHeaderBytes = 12;
constexpr std::size_t kProgramRecordBytes = 4960;
constexpr int kPresetPatterns = 1000;
constexpr int kHighestProgramBank = 30;

// Low byte first: 0x34 0x12 gives 0x1234, or 4660. The result lies in 0 to 65535 and is never
// negative. The caller must make sure that `offset + 1` is inside the bytes.
int littleEndian16(ByteView bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8);
}

// The result points into `project.sources` and holds while that vector is unchanged; an unknown id
// gives null.
const SourceVersion* findSource(const KronosProject& project, const UUID& id) {
    for (const auto& source : project.sources)
        if (source.id == id)
            return &source;
    return nullptr;
}

bool sameAddress(const PCGObjectAddress& a, const PCGObjectAddress& b) {
    return a.kind == b.kind && a.bankID == b.bankID && a.index == b.index;
}

} // namespace

ProgramDependencyProof::Fingerprint::Fingerprint() {
    digest_.update(ByteView(reinterpret_cast<const std::uint8_t*>(kSeed.data()), kSeed.size()));
    const std::uint8_t zero = 0;
    digest_.update(ByteView(&zero, 1));
}

// The lengths keep entries apart: label "gm" with data "6/3" is hashed as "2:gm:3:6/3". Without
// them, label "a" with data "bc" and label "ab" with data "c" would feed the same bytes.
void ProgramDependencyProof::Fingerprint::add(std::string_view label, ByteView data) {
    const std::string head =
        std::to_string(label.size()) + ":" + std::string(label) + ":" + std::to_string(data.size()) + ":";
    digest_.update(ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    digest_.update(data);
}

void ProgramDependencyProof::Fingerprint::add(std::string_view label, std::string_view text) {
    add(label, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string ProgramDependencyProof::Fingerprint::finish() {
    const auto digest = digest_.finish();
    return hexLower(ByteView(digest.data(), digest.size()));
}

ProgramDependencyProof::ProgramDependencyProof(KronosProject project, ProjectSampleBankResolver sampling)
    : project_(std::move(project)), sampling_(std::move(sampling)) {}

std::string ProgramDependencyProof::hash(ByteView bytes) {
    return SHA256::hexDigest(bytes);
}

// A source enters the cache after its file has been checked and parsed, so a failure leaves no
// entry and the next call tries again.
std::shared_ptr<const PCGFile> ProgramDependencyProof::file(const UUID& source) {
    if (auto found = files_.find(source); found != files_.end())
        return found->second;
    const SourceVersion* version = findSource(project_, source);
    if (version == nullptr || !version->pcgLocationHint)
        throw TargetPlanError::missingSourcePCG();
    const std::filesystem::path pcg(*version->pcgLocationHint);
    // The path is a hint about where the file lies, so what is found there must match the recorded
    // version before it is parsed.
    SourceFingerprint::verify(*version, pcg);
    std::shared_ptr<const PCGFile> parsed = PCGChunkReader::readShared(pcg);
    // Identical files of several sources are held once.
    for (const auto& [id, held] : files_) {
        // The pointer test spares the byte comparison when the reader returned a copy already
        // held. On a match `parsed` switches to the held copy and lets go of the new one.
        if (held == parsed || (held->data == parsed->data && held->root == parsed->root)) {
            parsed = held;
            break;
        }
    }
    files_.emplace(source, parsed);
    return parsed;
}

// The cached file is const and may serve several sources, while edits are looked up by source and
// address. The edited bytes therefore go into the returned metadata and the shared copy stays as
// read.
PCGProgramMetadata ProgramDependencyProof::metadata(const PCGObjectAddress& program, const UUID& source) {
    const auto pcg = file(source);
    PCGProgramMetadata metadata = PCGProgramMetadata::read(program, pcg->data, pcg->root);
    metadata.bytes =
        ProjectSoundEditor::apply(project_.soundEdits, source, program, metadata.bytes, metadata.bytes);
    return metadata;
}

// A bank counts as known when both source id and bank UUID agree. The same UUID from another
// source is kept as well, because its files have to be verified too.
void ProgramDependencyProof::addDependencyBank(const SamplePackageBank& bank) {
    const bool known = std::any_of(dependencyBanks_.begin(), dependencyBanks_.end(), [&](const auto& held) {
        return held.source.id == bank.source.id && held.bankUUID == bank.bankUUID;
    });
    if (!known)
        dependencyBanks_.push_back(bank);
}

// Builds "<id>/<number>/<drum>" and, for packaged banks, appends the sample's content text.
// Multisample 5 of a packaged bank becomes "<target id>/5/false/<content>".
std::string ProgramDependencyProof::bank(const SampleBankIdentity& identity, std::int64_t number, bool drum,
                                         const UUID& source) {
    // Numbers 0 to 16382 pass and 16383 throws. The check also keeps the later cast to 32 bits
    // from changing the value.
    if (number < 0 || number > kMaximumSampleNumber)
        throw SampleReadError::invalidReference();
    const std::string tail = "/" + std::to_string(number) + "/" + (drum ? "true" : "false");
    using Kind = SampleBankIdentity::Domain::Kind;
    SampleBankIdentity resolved = identity;
    switch (identity.domain().kind) {
    // The text for a ROM sample does not name the source, so the same reference in two sources
    // gives equal text.
    case Kind::rom:
        return identity.rawHex() + tail;
    case Kind::exs:
        throw SampleReadError::unsupportedLayout();
    // A sampling-RAM id says nothing about which source it belongs to, so it is replaced by the
    // bank the relocator names for this source. That must be a user bank, since the route search
    // below uses its id.
    case Kind::samplingRAM: {
        const SourceVersion* version = findSource(project_, source);
        if (version == nullptr)
            throw SampleReadError::unsupportedLayout();
        resolved = PCGSamplingRAMRelocator::bank(*version);
        if (resolved.domain().kind != Kind::user)
            throw SampleReadError::unsupportedLayout();
        break;
    }
    case Kind::user:
        break;
    }
    // Routes are matched by source and bank together, so one bank id can lead to different targets
    // in different sources.
    const auto route = std::find_if(sampling_.routes.begin(), sampling_.routes.end(), [&](const auto& r) {
        return r.sourceID == source && r.originalBankUUID == resolved.canonicalHex();
    });
    if (route == sampling_.routes.end())
        throw SampleReadError::unsupportedLayout();
    const SamplePackageBank* packaged = nullptr;
    for (const auto& package : sampling_.packages) {
        for (const auto& candidate : package.banks) {
            if (candidate.bankUUID == route->targetBankUUID) {
                packaged = &candidate;
                break;
            }
        }
        // The inner `break` leaves one package's banks; this one ends the search, so the first
        // packaged bank with the target id wins.
        if (packaged != nullptr)
            break;
    }
    if (packaged == nullptr)
        throw SampleReadError::unsupportedLayout();
    // The index is built once per target bank. The bank and all aliases, not just those of this
    // bank, are listed before that, so they are verified later even if building the index throws.
    auto index = bankProofs_.find(packaged->bankUUID);
    if (index == bankProofs_.end()) {
        addDependencyBank(*packaged);
        for (const auto& alias : sampling_.aliases)
            addDependencyBank(alias);
        index = bankProofs_.emplace(packaged->bankUUID, SampleBankResourceIndex(*packaged)).first;
    }
    // The stereo side is that of the id as the record holds it, before any sampling-RAM binding.
    const auto content = index->second.resource(
        static_cast<std::uint32_t>(number),
        drum ? SampleBankResourceIndex::Kind::drumSample : SampleBankResourceIndex::Kind::multisample,
        identity.stereo() ? SampleBankResourceIndex::Side::stereo : SampleBankResourceIndex::Side::mono);
    if (!content)
        throw SampleReadError::invalidReference();
    return packaged->bankUUID + tail + "/" + *content;
}

// The order of the entries is part of the result, so moving an `add` call changes fingerprints.
// Any exception abandons the local digest, while the caches filled so far remain.
std::string ProgramDependencyProof::fingerprint(const PCGObjectAddress& program, const UUID& source,
                                                std::optional<bool> includePerformance) {
    const auto pcg = file(source);
    // The index of performance use is built from the whole project, so it is made once, and not at
    // all while callers pass the flag themselves.
    if (!includePerformance && !performances_)
        performances_.emplace(project_);
    const bool performance =
        includePerformance ? *includePerformance : performances_->contains(program, source);
    Fingerprint fingerprint;
    // A work list that grows during the loop. Only the starting program can append to it, and at
    // most one drum-track program, so the walk visits one or two nodes.
    std::vector<PCGObjectAddress> nodes{program};
    for (std::size_t node = 0; node < nodes.size(); ++node) {
        throwIfCancelled();
        // Copied and not referenced, because the `push_back` further down may move the elements of
        // `nodes`.
        const PCGObjectAddress address = nodes[node];
        const PCGProgramMetadata metadata = this->metadata(address, source);
        const ByteView record = metadata.bytes;
        // This check makes the fixed offsets below valid. The furthest of them is the number in
        // the last zone of the second oscillator: 3240 + 7 * 22 + 18 = 3412, plus one byte.
        if (record.size() != kProgramRecordBytes)
            throw SampleReadError::unsupportedLayout();
        if (!metadata.pianoTypes().empty())
            throw SampleReadError::unsupportedLayout();
        fingerprint.add("engine", metadata.engine == PCGProgramEngine::exi ? "exi" : "hd1");
        fingerprint.add("program", record);

        // Performance settings count for the starting program alone. A program reached as its drum
        // track adds its record and samples, but its own drum track is not followed.
        if (performance && sameAddress(address, program)) {
            if (metadata.programToneAdjustChangesSampleSelection())
                throw SampleReadError::unsupportedLayout();
            if ((record[kKarmaWaveformSwitch] & 0x80) != 0)
                throw SampleReadError::unsupportedLayout();
            // GE numbers up to 2047 pass and need no entry of their own, because the number is
            // already in the hashed record.
            if (littleEndian16(record, kKarmaGE) >= kUserGEBase)
                throw SampleReadError::unsupportedLayout();
            const int patternBank = record[kDrumPatternBank];
            const int pattern = littleEndian16(record, kDrumPatternNumber);
            if (patternBank > 1)
                throw SampleReadError::invalidReference();
            // Bank 0 holds patterns 0 to 999. Their number in the record is enough; bank 1
            // patterns live in the source file, so their header and events are hashed below.
            if (patternBank == 0 && pattern >= kPresetPatterns)
                throw SampleReadError::invalidReference();
            if (patternBank == 1) {
                const auto chunk = std::find_if(pcg->root.children.begin(), pcg->root.children.end(),
                                                [](const PCGChunk& c) { return c.tag == "DPI1"; });
                if (chunk == pcg->root.children.end())
                    throw SampleReadError::unsupportedLayout();
                // The reader gets the chunk with its header: a payload of 100 bytes makes a span
                // of 112.
                const ByteView whole = ByteView(pcg->data).subspan(
                    chunk->offset, kChunkHeaderBytes + std::size_t{chunk->payloadBytes});
                const PCGDrumPatternSet patterns = PCGDrumPatternReader::read(whole);
                const auto found = patterns.find(pattern);
                if (found == patterns.end() || found->second.hasResourceEvents())
                    throw SampleReadError::unsupportedLayout();
                fingerprint.add("pattern-header", found->second.header);
                fingerprint.add("pattern-events", found->second.events);
            }
            const PCGObjectAddress played = PCGProgramMetadata::drumTrackProgram(record);
            const int trackIndex = static_cast<int>(played.index);
            const int trackBank = static_cast<int>(played.bankID);
            // The bit test limits the index to 0 to 127, and the bank may be at most 30.
            if ((trackIndex & 0x80) != 0 || trackBank > kHighestProgramBank)
                throw SampleReadError::invalidReference();
            // Banks 6 to 16 are entered by address and not looked up in the file.
            if (trackBank >= 6 && trackBank <= 16) {
                fingerprint.add("gm", std::to_string(trackBank) + "/" + std::to_string(trackIndex));
            } else {
                const PCGObjectAddress track{PCGObjectKind::program, trackBank, trackIndex};
                auto position = std::find_if(nodes.begin(), nodes.end(),
                                             [&](const auto& held) { return sameAddress(held, track); });
                // Must be worked out before `push_back`, which can invalidate `position`. For a
                // new program `end - begin` is already the index it is about to get, here 1; a
                // program that is its own drum track gets 0.
                std::size_t number = static_cast<std::size_t>(position - nodes.begin());
                if (position == nodes.end())
                    nodes.push_back(track);
                fingerprint.add("drum-track-node", std::to_string(number));
            }
        }

        // The oscillator layout below is not applied to EXi records; their samples come from the
        // metadata.
        if (metadata.engine == PCGProgramEngine::exi) {
            for (const auto& sample : metadata.exiSamples())
                fingerprint.add("sample", bank(sample.bank, sample.number, false, source));
            continue;
        }
        // The low three bits hold the mode. Modes 1 and 5 have two oscillators, modes 2 and 5 play
        // drum kits instead of zones.
        const int mode = record[kOscillatorMode] & 7;
        if (mode != 0 && mode != 1 && mode != 2 && mode != 5)
            throw SampleReadError::unsupportedLayout();
        const int oscillators = (mode == 1 || mode == 5) ? 2 : 1;
        for (int oscillator = 0; oscillator < oscillators; ++oscillator) {
            const std::size_t base = kOscillators + kOscillatorBytes * oscillator;
            if (mode == 2 || mode == 5) {
                const auto kit = PCGSecondaryAddress::fromNumeric(
                    PCGSecondaryKind::drumKit,
                    littleEndian16(record, kDrumKitNumber + kOscillatorBytes * oscillator));
                const auto kitRecord = PCGSecondaryReader::record(kit, pcg->data, pcg->root);
                // The kit record holds references to samples, not their content, so each sample is
                // entered through bank() as well.
                fingerprint.add("drumKit", kitRecord.bytes);
                for (const auto& sample :
                     PCGSecondaryReader::samples(kitRecord.bytes, PCGSecondaryKind::drumKit))
                    fingerprint.add("sample", bank(sample.bank, sample.number, true, source));
                continue;
            }
            for (int zone = 0; zone < 8; ++zone) {
                // Zone 2 of the second oscillator starts at 3240 + 2 * 22 = 3284, with its type in
                // the low two bits there, the bank id in bytes 3285 to 3300 and the number at
                // 3302.
                const std::size_t at = base + kZoneBytes * zone;
                const int type = record[at] & 3;
                const int number = littleEndian16(record, at + 18);
                if (type == 0)
                    continue;
                if (type == 3)
                    throw SampleReadError::unsupportedLayout();
                if (type == 1) {
                    const SampleBankIdentity identity(hexLower(record.subspan(at + 1, 16)));
                    fingerprint.add("sample", bank(identity, number, false, source));
                    continue;
                }
                // Type 2 remains here, and the same two bytes now number a wave sequence instead
                // of a multisample.
                const auto sequence =
                    PCGSecondaryAddress::fromNumeric(PCGSecondaryKind::waveSequence, number);
                const auto sequenceRecord = PCGSecondaryReader::record(sequence, pcg->data, pcg->root);
                fingerprint.add("waveSequence", sequenceRecord.bytes);
                for (const auto& sample :
                     PCGSecondaryReader::samples(sequenceRecord.bytes, PCGSecondaryKind::waveSequence))
                    fingerprint.add("sample", bank(sample.bank, sample.number, false, source));
            }
        }
    }
    return fingerprint.finish();
}

void ProgramDependencyProof::verifySources() const {
    for (const auto& bank : dependencyBanks_) {
        for (const auto& file : bank.files) {
            throwIfCancelled();
            std::error_code error;
            // A link anywhere in the path makes the resolved path differ from the plain one, so
            // `sourceURL` must be absolute. The error code turns a failed lookup into
            // changedFile() instead of a filesystem exception. A missing file can still resolve
            // and is left to the hash step.
            const auto resolved = std::filesystem::weakly_canonical(file.sourceURL, error);
            if (error || resolved != file.sourceURL.lexically_normal())
                throw SamplePackageError::changedFile();
            if (FileStager::hashFile(file.sourceURL) != file.sha256)
                throw SamplePackageError::changedFile();
        }
    }
    for (const auto& source : project_.sources) {
        // Sources that were never read are skipped. Those sharing one parsed copy have separate
        // entries, so each of their paths is checked.
        if (files_.count(source.id) == 0)
            continue;
        if (!source.pcgLocationHint)
            throw TargetPlanError::missingSourcePCG();
        SourceFingerprint::verify(source, std::filesystem::path(*source.pcgLocationHint));
    }
}

} // namespace tessaro
