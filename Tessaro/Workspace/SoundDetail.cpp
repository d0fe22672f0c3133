/*
 * Gathers what is shown about one program or combi from a snapshot of its file, and decides
 * whether the project may treat that sound's controls as its own. The build step looks the sound
 * up in the catalogue, then fills timbres and selectable programs for a combi, or zone lines for a
 * program. A record that cannot be read becomes a text in the detail instead of ending the build.
 * The two checks at the end work on the finished detail: ownership also requires that the settings
 * in that record can be read.
 */
#include "Tessaro/Workspace/SoundDetail.h"

#include "Document/SoundCommonSettings.h"
#include "PCG/PCGErrors.h"
#include "Support/Cancellation.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaro::app {

namespace {

// The drum-kit mode of an HD-1 program record: the low three bits of this byte hold 2.
constexpr std::size_t kDrumModeByte = 2558;
constexpr std::uint8_t kDrumMode = 2;

// A timbre whose program is missing from the catalogue is kept under a substitute name, so the
// list has one row for each reference the snapshot returns.
std::vector<DetailTimbre> detailTimbres(const PCGInspectionSnapshot& snapshot,
                                        const PCGObjectAddress& combi) {
    std::vector<DetailTimbre> timbres;
    for (const PCGTimbreReference& reference : snapshot.timbres(combi.bankID, combi.index)) {
        const PCGObjectAddress program{PCGObjectKind::program, reference.programBankID,
                                       reference.programIndex};
        const PCGCatalogEntry* named = snapshot.findEntry(program);
        timbres.push_back(DetailTimbre{
            reference.timbre, program,
            named != nullptr ? QString::fromStdString(named->name.str()) : QStringLiteral("Nicht aufgelöst"),
            reference.statusCode, reference.settings, snapshot.timbreBytes(reference)});
    }
    return timbres;
}

// Zones with mode 0 are left out, mode 2 is shown as a WaveSequence and any other mode as a
// Multisample. Oscillator and zone count from zero, so oscillator 0, zone 3 reads "OSC 1 · Zone
// 4"; the sample number is shown as stored.
std::vector<QString> programLines(const PCGInspectionSnapshot& snapshot, const PCGCatalogEntry& program) {
    if (program.engine != PCGProgramEngine::hd1) {
        return {QStringLiteral("EXi-Program · Details unterscheiden sich je Engine.")};
    }
    std::vector<QString> lines;
    for (const PCGZoneReference& zone : snapshot.zones(program.address.bankID, program.address.index)) {
        if (zone.mode == 0) {
            continue;
        }
        lines.push_back(zone.mode == 2 ? QStringLiteral("OSC %1 · Zone %2 · WaveSequence %3")
                                             .arg(zone.oscillator + 1)
                                             .arg(zone.zone + 1)
                                             .arg(zone.multisampleIndexCandidate)
                                       : QStringLiteral("OSC %1 · Zone %2 · Multisample %3")
                                             .arg(zone.oscillator + 1)
                                             .arg(zone.zone + 1)
                                             .arg(zone.multisampleIndexCandidate));
    }
    return lines;
}

std::set<PCGObjectAddress> drumKitPrograms(const PCGInspectionSnapshot& snapshot) {
    std::set<PCGObjectAddress> drums;
    for (const PCGCatalogEntry& entry : snapshot.catalog()) {
        if (entry.address.kind != PCGObjectKind::program || entry.engine != PCGProgramEngine::hd1) {
            continue;
        }
        // The length is tested before the byte is read: index 2558 needs a record of at least 2559
        // bytes. The mask drops the upper five bits, so 0x0A counts as a drum program and 0x03
        // does not.
        const Bytes record = snapshot.record(entry.address);
        if (record.size() > kDrumModeByte && (record[kDrumModeByte] & 0x07) == kDrumMode) {
            drums.insert(entry.address);
        }
    }
    return drums;
}

} // namespace

// Slot and source ID are not part of the text: the same sound of the same file has the same id
// whichever slot it was opened from.
std::string SoundDetail::id() const {
    return fmt::format("{}/{}-{}-{}", url.string(), toString(entry.address.kind), entry.address.bankID,
                       entry.address.index);
}

SoundDetail SoundDetail::build(const PCGInspectionSnapshot& snapshot, const PCGObjectAddress& address,
                               const std::filesystem::path& url, std::optional<UUID> sourceID,
                               std::optional<UUID> draftSlotID) {
    const PCGCatalogEntry* entry = snapshot.findEntry(address);
    if (entry == nullptr) {
        throw PCGSetListError::unsupportedLayout();
    }
    SoundDetail detail;
    detail.draftSlotID = draftSlotID;
    detail.sourceID = sourceID;
    detail.url = url;
    detail.entry = *entry;
    if (address.kind == PCGObjectKind::combi) {
        detail.timbres = detailTimbres(snapshot, address);
    } else {
        detail.lines = programLines(snapshot, *entry);
    }
    // A cancelled load stops here, before the passes over the whole catalogue.
    throwIfCancelled();
    if (address.kind == PCGObjectKind::combi) {
        for (const PCGCatalogEntry& candidate : snapshot.catalog()) {
            if (candidate.address.kind == PCGObjectKind::program) {
                detail.programs.push_back(candidate);
            }
        }
    }
    detail.drumPrograms = drumKitPrograms(snapshot);
    try {
        detail.originalRecord = snapshot.record(address);
    } catch (const Error& error) {
        // Only the sound's own record may be missing: the page still shows what was read, and why not that.
        detail.recordIssue = error.description();
    }
    detail.effectTemplates = snapshot.effectTemplates();
    return detail;
}

bool ownsSoundControls(const SoundDetail& detail, const KronosProject* project) {
    if (project == nullptr || !detail.sourceID || !detail.originalRecord) {
        return false;
    }
    const auto source =
        std::find_if(project->sources.begin(), project->sources.end(),
                     [&detail](const SourceVersion& version) { return version.id == *detail.sourceID; });
    if (source == project->sources.end()) {
        return false;
    }
    const PCGObjectAddress& address = detail.entry.address;
    // The removed addresses name no source, so they count for the base source only; a program at
    // the same address in another source is unaffected.
    if (project->fullSetBaseSourceID == detail.sourceID && address.kind == PCGObjectKind::program &&
        std::find(project->removedPrograms.begin(), project->removedPrograms.end(), address) !=
            project->removedPrograms.end()) {
        return false;
    }
    if (soundSettingsProblem(detail)) {
        return false;
    }
    // With a combi variant, the source answers for that one combi only, but still for any of its
    // programs.
    if (source->combiVariant) {
        return address.kind == PCGObjectKind::program || address == source->combiVariant->address;
    }
    return true;
}

std::optional<std::string> soundSettingsProblem(const SoundDetail& detail) {
    if (!detail.originalRecord) {
        return detail.recordIssue.value_or(PCGSetListError::unsupportedLayout().description());
    }
    // The settings are read only to learn whether that throws; the result is dropped.
    try {
        SoundCommonSettings::read(*detail.originalRecord);
    } catch (const Error& error) {
        return error.description();
    }
    return std::nullopt;
}

} // namespace tessaro::app
