/*
 * Collects what a draft slot demands of a target set. inspect() checks the slot and its source,
 * then takes one of three ways: a library entry, a copied set-list slot or a directly placed
 * object. Each way builds a slot summary and hands it to Analysis::collect(), which passes it to
 * the TargetPlanner with the project's edits and the source's aliases. ProjectAnalysis validates
 * and indexes the project once, so that many slots can be inspected against the same lookup
 * tables.
 */
#include "Dependencies/DraftDependencyAnalyzer.h"

#include "Document/DraftDependencyError.h"
#include "Document/DraftSlotEditor.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/SlotSelection.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "Project/SourceFingerprint.h"
#include "Slots/PCGSlotEditValidator.h"

#include <algorithm>
#include <filesystem>

namespace tessaro::DraftDependencyAnalyzer {

namespace {

namespace fs = std::filesystem;

using PCGSetListLayout::kSlotRecordBytes;
using PCGSetListLayout::kSlotsPerSetlist;

PCGObjectReference referenceTo(const PCGObjectAddress& address, const std::string& name) {
    return {address.kind, static_cast<int>(address.bankID), static_cast<int>(address.index), name};
}

// Lives only inside one inspect() call: all members but pcg and sideFiles are references to what
// the caller holds.
struct Analysis {
    const DraftSlot& slot;
    const KronosProject& project;
    const SourceVersion& source;
    fs::path pcg;
    const std::unordered_set<PCGObjectAddress>& aliases;
    SourceFingerprint::SideFileLooks sideFiles; // what inspect()'s check saw

    // The demand collection of a slot whose source inspect() has verified, in `file` as read from the
    // PCG since: the collection checks the fingerprint again once it has read what it needs, and so
    // refuses a file changed since the first check, a side file that came or went among them.
    TargetDemandCollection collect(const PCGSlotSummary& summary, const PCGFile& file,
                                   const std::optional<PCGObjectAddress>& libraryObject) const {
        return TargetPlanner::collectVerifiedDemands(summary, source, pcg, file, project.combiEdits,
                                                     project.soundEdits, libraryObject, aliases, sideFiles);
    }

    TargetDemandCollection libraryEntry(const LibraryEntry& entry) const {
        const PCGObjectAddress object = entry.identity().address;
        const std::shared_ptr<const PCGFile> file = PCGChunkReader::readShared(pcg);
        const auto slots =
            namingFile(pcg, [&] { return PCGSetListReader::readShared(file->root, file->data); });
        // The entry stands in the made-up "Bibliothek" list; what the file's first slot carries stands in for
        // what a set-list slot of the file would carry.
        const PCGSlotSummary& first = slots->at(0);
        const PCGSlotSummary summary{0,
                                     KronosProject::kLibrarySetlistName,
                                     0,
                                     slot.name,
                                     "",
                                     first.offset,
                                     referenceTo(object, slot.name),
                                     first.settings,
                                     first.rawControlHex};
        TargetDemandCollection collection = collect(summary, *file, object);
        // Only a demand for the entry's own object takes over the entry's target; demands for
        // other objects stay as collected.
        for (TargetDemand& demand : collection.demands) {
            if (demand.sourceAddress == object) {
                demand.pinnedTarget = entry.target;
            }
        }
        return collection;
    }

    TargetDemandCollection setlistCopy() const {
        const std::shared_ptr<const PCGFile> shared = PCGChunkReader::readShared(pcg);
        const PCGFile& file = *shared;
        const auto slots =
            namingFile(pcg, [&] { return PCGSetListReader::readShared(file.root, file.data); });
        // The summaries lie in one list, set list after set list: counted from 0 and with n slots
        // per list, slot 3 of list 2 is element 2n + 3. at() throws for a position past the end.
        const PCGSlotSummary& summary =
            slots->at(static_cast<std::size_t>(slot.sourceSetlist) * kSlotsPerSetlist +
                      static_cast<std::size_t>(slot.sourceSlot));
        // The offset is compared first because the subtraction is unsigned: with 1000 bytes of
        // data and an offset of 1200 it would wrap to a huge number and pass the length test. The
        // subspan() below relies on both tests.
        if (summary.offset > file.data.size() || file.data.size() - summary.offset < kSlotRecordBytes) {
            throw DraftDependencyError::invalidDraftAddress();
        }
        // Only what the slot plays must agree; its name, colour and other settings may be edited.
        if (!SlotSelection::sameObjectBytes(ByteView(file.data).subspan(summary.offset, kSlotRecordBytes),
                                            slot.rawSlot)) {
            throw DraftDependencyError::changedReference();
        }
        return collect(summary, file, std::nullopt);
    }

    TargetDemandCollection directObject(const DirectSlotObject& object) const {
        PCGSlotEditValidator::validate(DraftSlotOrigin::original(slot, pcg), slot);
        // No set-list slot of the file stands behind a direct object, so list and slot number are
        // -1, the offset is 0 and the control hex is empty. The settings come from the draft slot
        // itself, where the other two ways take them from the file.
        const PCGSlotSummary summary{-1,
                                     "",
                                     -1,
                                     slot.name,
                                     "",
                                     0,
                                     referenceTo(object.address, slot.name),
                                     DraftSlotEditor::settings(slot),
                                     ""};
        // The temporary shared pointer keeps the file alive until this full expression ends, which
        // covers the whole collect() call.
        return collect(summary, *PCGChunkReader::readShared(pcg), object.address);
    }
};

} // namespace

// The tables hold pointers into the project, so it has to outlive this object, and its sources and
// library entries must not be added or removed meanwhile.
ProjectAnalysis::ProjectAnalysis(const KronosProject& project) : project_(project) {
    project.validate();
    for (const SourceVersion& source : project.sources) {
        // try_emplace() keeps the first source under an id and ignores a later one with the same
        // id; the library entries below are treated alike.
        sources_.try_emplace(source.id, &source);
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        libraryEntries_.try_emplace(entry.id(), &entry);
    }
    // A redirect without a source of its own belongs to the whole-set base, and to no source when there
    // is none.
    for (const LibraryRedirect& redirect : project.libraryRedirects) {
        if (const std::optional<UUID> owner = redirect.effectiveSource(project.fullSetBaseSourceID)) {
            aliases_[*owner].insert(redirect.original);
        }
    }
}

const SourceVersion* ProjectAnalysis::source(const UUID& id) const {
    const auto found = sources_.find(id);
    return found == sources_.end() ? nullptr : found->second;
}

const LibraryEntry* ProjectAnalysis::libraryEntry(const UUID& id) const {
    const auto found = libraryEntries_.find(id);
    return found == libraryEntries_.end() ? nullptr : found->second;
}

const std::unordered_set<PCGObjectAddress>& ProjectAnalysis::aliases(const UUID& source) const {
    const auto found = aliases_.find(source);
    // A source without redirects gets the shared empty set, so the caller receives a reference
    // either way, good for as long as this object lives.
    return found == aliases_.end() ? noAliases_ : found->second;
}

TargetDemandCollection inspect(const DraftSlot& slot, const KronosProject& project) {
    // Validates and indexes the project anew on each call. The temporary lasts until the inner
    // inspect() has returned, which the references held by Analysis need.
    return inspect(slot, ProjectAnalysis(project));
}

TargetDemandCollection inspect(const DraftSlot& slot, const ProjectAnalysis& analysed) {
    const KronosProject& project = analysed.project();
    const SourceVersion* source = analysed.source(slot.sourceID);
    if (source == nullptr) {
        throw DraftDependencyError::missingSource();
    }
    if (!source->pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    // The length of rawSlot is settled here for all three ways; setlistCopy() compares it with a
    // full record from the file without checking again.
    if (!DraftSlotOrigin::validAddress(slot) || slot.rawSlot.size() != kSlotRecordBytes) {
        throw DraftDependencyError::invalidDraftAddress();
    }
    Analysis analysis{
        slot, project, *source, fs::path(*source->pcgLocationHint), analysed.aliases(source->id), {}};
    // Comes after the checks that need no file and before any of the three ways reads the PCG.
    analysis.sideFiles = SourceFingerprint::verify(*source, analysis.pcg);

    // Asked first, so a slot whose id is that of a library entry goes this way even when it also
    // has a directObject.
    if (const LibraryEntry* entry = analysed.libraryEntry(slot.id)) {
        return analysis.libraryEntry(*entry);
    }
    if (!slot.directObject) {
        return analysis.setlistCopy();
    }
    return analysis.directObject(*slot.directObject);
}

} // namespace tessaro::DraftDependencyAnalyzer
