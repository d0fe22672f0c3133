/*
 * Builds a new file whose set-list slots play copied combis, in two stages: PCGObjectCopyWriter
 * puts the copied records into an intermediate file, then slot patches are computed from that
 * file, applied to its bytes and written with a read-back check. The single and the batch writer
 * differ in their checks and their error type. Once those checks pass, both run through
 * writeLinks, which takes the error type as a template parameter and turns a shared Failure into
 * it. The chain check has to come first, because writeLinks indexes slots by numbers it does not
 * test itself.
 */
#include "Transfer/PCGLinkedCopyWriter.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotRewrite.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Transfer/PCGObjectCopyWriter.h"
#include "Transfer/PCGSlotLink.h"

#include <map>
#include <set>
#include <utility>

namespace tessaro {

namespace {

// The switch has no default, so a compiler can warn about a case left without a sentence. A value
// outside the enum reaches the generic description after the switch.
std::string linkedCopySentence(PCGLinkedCopyError::Case errorCase) {
    using Case = PCGLinkedCopyError::Case;
    switch (errorCase) {
    case Case::invalidChain:
        return "Quell- und Ziel-Slot der Kopie passen nicht zusammen oder liegen außerhalb der Setlists "
               "der Datei.";
    case Case::slotSnapshotChanged:
        return "Ein Slot hat sich seit der Planung geändert. Bitte die Kopie neu planen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGLinkedCopyError", static_cast<int>(errorCase));
}

} // namespace

// The sentence goes to the base class while the case is kept here, because equality and
// errorCase() work on the case and not on the text.
PCGLinkedCopyError::PCGLinkedCopyError(Case errorCase)
    : Error(linkedCopySentence(errorCase)), case_(errorCase) {}

namespace {

std::string linkedBatchSentence(PCGLinkedBatchError::Case errorCase) {
    using Case = PCGLinkedBatchError::Case;
    switch (errorCase) {
    case Case::emptyPlans:
        return "Es wurde nichts zum Kopieren angegeben.";
    case Case::invalidChain:
        return "Quell- und Ziel-Slot der Kopie passen nicht zusammen oder liegen außerhalb der Setlists "
               "der Datei.";
    case Case::duplicateTargetSlot:
        return "Derselbe Ziel-Slot ist mehrfach vorgesehen.";
    case Case::conflictingTargetObject:
        return "An einem Zielplatz sollen zwei verschiedene Datensätze geschrieben werden.";
    case Case::slotSnapshotChanged:
        return "Ein Slot hat sich seit der Planung geändert. Bitte die Kopie neu planen.";
    case Case::destinationExists:
        return "Die Zieldatei existiert bereits.";
    case Case::destinationInsideSourceFolder:
        return "Die Ausgabe muss außerhalb aller Quellordner liegen.";
    case Case::invalidOutput:
        return "Die PCG-Ausgabe hat die Rückleseprüfung nicht bestanden.";
    }
    return genericErrorDescription("PCGLinkedBatchError", static_cast<int>(errorCase));
}

} // namespace

PCGLinkedBatchError::PCGLinkedBatchError(Case errorCase)
    : Error(linkedBatchSentence(errorCase)), case_(errorCase) {}

namespace {

using PCGSetListLayout::kSlotsPerSetlist;

// What can go wrong in both writers; each names it with its own error.
enum class Failure {
    invalidChain,
    slotSnapshotChanged,
    // Kept apart from slotSnapshotChanged because the two writers report it differently: the
    // single writer as invalidChain, the batch writer as slotSnapshotChanged.
    slotOutsideChunks,
    destinationExists,
    destinationInsideSourceFolder,
    invalidOutput
};

// Declared without a general definition: the two specialisations below are what writeLinks and
// checkPaths can use, so another error type needs its own specialisation before it links.
template <typename WriterError>
WriterError failure(Failure failure);

template <>
PCGLinkedCopyError failure<PCGLinkedCopyError>(Failure failure) {
    switch (failure) {
    case Failure::invalidChain:
    case Failure::slotOutsideChunks:
        return PCGLinkedCopyError::invalidChain();
    case Failure::slotSnapshotChanged:
        return PCGLinkedCopyError::slotSnapshotChanged();
    case Failure::destinationExists:
        return PCGLinkedCopyError::destinationExists();
    case Failure::destinationInsideSourceFolder:
        return PCGLinkedCopyError::destinationInsideSourceFolder();
    case Failure::invalidOutput:
        break;
    }
    // Reached by invalidOutput through its break, which also gives the function a return value for
    // a number outside the enum.
    return PCGLinkedCopyError::invalidOutput();
}

template <>
PCGLinkedBatchError failure<PCGLinkedBatchError>(Failure failure) {
    switch (failure) {
    case Failure::invalidChain:
        return PCGLinkedBatchError::invalidChain();
    case Failure::slotSnapshotChanged:
    // A patch that could not be placed counts as a changed slot here, unlike in the single
    // writer's mapping above.
    case Failure::slotOutsideChunks:
        return PCGLinkedBatchError::slotSnapshotChanged();
    case Failure::destinationExists:
        return PCGLinkedBatchError::destinationExists();
    case Failure::destinationInsideSourceFolder:
        return PCGLinkedBatchError::destinationInsideSourceFolder();
    case Failure::invalidOutput:
        break;
    }
    return PCGLinkedBatchError::invalidOutput();
}

// One slot to point at its combi's copy, with the records its plan copies.
struct Link {
    // All four members are references, so the plan or the arguments behind a Link must outlive it.
    // Both writers keep them alive until writeLinks has returned.
    const DraftSlot& sourceSlot;
    const DraftSlot& expectedTarget;
    const std::vector<PCGObjectCopyOperation>& programs;
    const PCGObjectCopyOperation& combi;
};

// Copies nothing: the result refers into the given plan, so it must not be built from a temporary
// plan and kept.
Link linkOf(const PCGLinkedCopyPlan& plan) {
    return {plan.sourceSlot, plan.expectedTarget, plan.programs, plan.combi};
}

// Both slots of one source, the source slot playing the combi that is copied with at least one remap, and
// nothing but programs among the program copies.
bool chainHolds(const Link& link) {
    // An empty program list passes this loop; the remap test below still demands that at least one
    // timbre of the combi is pointed elsewhere.
    for (const PCGObjectCopyOperation& program : link.programs) {
        if (program.source.kind != PCGObjectKind::program) {
            return false;
        }
    }
    // The source IDs must agree because one file is read for both slots. The places, the record
    // sizes and the slot's reference to the combi are left to PCGSlotLink::chainHolds, which is
    // asked last.
    return link.combi.source.kind == PCGObjectKind::combi && link.combi.target.kind == PCGObjectKind::combi &&
           !link.combi.combiProgramRemaps.empty() &&
           link.sourceSlot.sourceID == link.expectedTarget.sourceID &&
           PCGSlotLink::chainHolds(link.sourceSlot, link.expectedTarget, link.combi.source,
                                   link.combi.target);
}

template <typename WriterError>
void checkPaths(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL) {
    const auto problem = PCGSlotRewrite::destinationProblem(sourceURL, destinationURL);
    if (!problem) {
        return;
    }
    // Any problem other than an existing destination is reported as lying inside the source
    // folder, so a further DestinationProblem value would need its own branch here.
    throw failure<WriterError>(*problem == PCGSlotRewrite::DestinationProblem::exists
                                   ? Failure::destinationExists
                                   : Failure::destinationInsideSourceFolder);
}

// Index of a slot in the list PCGSetListReader returns, set list by set list: with 128 slots each,
// slot 5 of set list 2 is at 2 * 128 + 5 = 261. A negative number would wrap in the cast, so the
// chain check must have passed before.
std::size_t position(const DraftSlot& slot) {
    return static_cast<std::size_t>(slot.sourceSetlist) * kSlotsPerSetlist +
           static_cast<std::size_t>(slot.sourceSlot);
}

// The part both writers share once the request passed its checks: the records into the intermediate file,
// then every link's slot, compared with that file before any is written, then the verified write.
template <typename WriterError>
void writeLinks(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
                const std::vector<Link>& links, const std::vector<PCGObjectCopyOperation>& operations) {
    const PCGSlotRewrite::IntermediateFile objects(destinationURL, "objects.pcg");
    // The records go in before the slots, so the file already holds the combi's copy when a slot
    // is pointed at it. From here on the intermediate is read instead of the source, and the
    // snapshots are compared with its bytes.
    PCGObjectCopyWriter::write(sourceURL, objects.path(), operations);
    throwIfCancelled();

    PCGFile file = PCGChunkReader::read(objects.path());
    // Read for the names of the source slots, which the patches carry along.
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(file.root, file.data);
    const auto chunks = PCGSlotRewrite::setlistChunks(file.root);
    if (!chunks) {
        throw failure<WriterError>(Failure::invalidChain);
    }
    std::vector<PCGSlotLink::SlotPatch> patches;
    patches.reserve(links.size());
    for (const Link& link : links) {
        // The source slot is compared as well as the target: its record is what gets copied, so a
        // change there would put something other than the planned slot into the target.
        if (!PCGSlotLink::holdsSlot(*chunks, file.data, link.sourceSlot) ||
            !PCGSlotLink::holdsSlot(*chunks, file.data, link.expectedTarget)) {
            throw failure<WriterError>(Failure::slotSnapshotChanged);
        }
        // The patch is computed from the unmodified buffer and only collected here. With one link
        // copying slot 7 to 3 and another copying slot 3 to 9, slot 9 therefore gets what slot 3
        // held before.
        auto patch = PCGSlotLink::patch(*chunks, file.data, link.sourceSlot, link.expectedTarget,
                                        link.combi.target, slots.at(position(link.sourceSlot)).name.str());
        if (!patch) {
            throw failure<WriterError>(Failure::slotOutsideChunks);
        }
        patches.push_back(std::move(*patch));
    }
    throwIfCancelled();

    Bytes copy = std::move(file.data); // the intermediate's buffer is not used again; its tree still places
    // Runs after the loop has accepted every link, so a failing link stops the batch before a
    // single patch has touched the bytes.
    PCGSlotLink::applyAll(copy, patches, *chunks);
    throwIfCancelled();

    PCGSlotRewrite::writeVerified(
        destinationURL, copy,
        [&](const PCGFile& written) {
            // Compares the slots parsed from the written file with all patches, and throws instead
            // of returning a result, which is how the failure leaves writeVerified with the
            // caller's error type.
            if (!PCGSlotLink::showsAll(PCGSetListReader::read(written.root, written.data), patches)) {
                throw failure<WriterError>(Failure::invalidOutput);
            }
        },
        [&] {
            // Asked again because checkPaths ran before the reading and writing, and something may
            // have appeared at the destination in between.
            if (somethingExists(destinationURL)) {
                throw failure<WriterError>(Failure::destinationExists);
            }
        });
}

} // namespace

namespace PCGLinkedCopyWriter {

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const PCGLinkedCopyPlan& plan) {
    // Hands over just the four parts that are written; the overload below does all the checking.
    write(sourceURL, destinationURL, plan.sourceSlot, plan.expectedTarget, plan.programs, plan.combi);
}

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const DraftSlot& sourceSlot, const DraftSlot& expectedTarget,
           const std::vector<PCGObjectCopyOperation>& programs, const PCGObjectCopyOperation& combi) {
    // Paths and chain are tested before the first file is read, so a bad request costs no input
    // and leaves no intermediate behind.
    checkPaths<PCGLinkedCopyError>(sourceURL, destinationURL);
    const Link link{sourceSlot, expectedTarget, programs, combi};
    if (!chainHolds(link)) {
        throw PCGLinkedCopyError::invalidChain();
    }
    throwIfCancelled();
    // The combi comes first and the programs follow, the order the batch writer uses per plan.
    // Nothing is merged here: repeated program operations reach PCGObjectCopyWriter as given.
    std::vector<PCGObjectCopyOperation> operations{combi};
    operations.insert(operations.end(), programs.begin(), programs.end());
    writeLinks<PCGLinkedCopyError>(sourceURL, destinationURL, {link}, operations);
}

} // namespace PCGLinkedCopyWriter

namespace PCGLinkedBatchWriter {

namespace {

// The plans' records as one list, each place once: an operation repeated with equal fields is dropped, any
// other operation for a place already taken conflicts.
std::vector<PCGObjectCopyOperation> mergedOperations(const std::vector<PCGLinkedCopyPlan>& plans) {
    std::vector<PCGObjectCopyOperation> merged;
    // Holds positions in merged rather than pointers, since the vector may move its elements as it
    // grows.
    std::map<PCGObjectAddress, std::size_t> byTarget;
    const auto take = [&](const PCGObjectCopyOperation& operation) {
        // merged.size() is taken before the push, so it is the position the new operation will
        // get. If the first plan's combi sits at 0 and a second plan names the same target, the
        // insertion fails and the new operation is compared with merged[0].
        const auto [taken, added] = byTarget.try_emplace(operation.target, merged.size());
        if (added) {
            merged.push_back(operation);
        } else if (!sameOperation(merged[taken->second], operation)) {
            throw PCGLinkedBatchError::conflictingTargetObject();
        }
    };
    for (const PCGLinkedCopyPlan& plan : plans) {
        // Chain and conflicts are checked plan by plan: a conflict in the second plan is reported
        // before a broken chain in the third.
        if (!chainHolds(linkOf(plan))) {
            throw PCGLinkedBatchError::invalidChain();
        }
        take(plan.combi);
        for (const PCGObjectCopyOperation& program : plan.programs) {
            take(program);
        }
    }
    return merged;
}

} // namespace

void write(const std::filesystem::path& sourceURL, const std::filesystem::path& destinationURL,
           const std::vector<PCGLinkedCopyPlan>& plans) {
    if (plans.empty()) {
        throw PCGLinkedBatchError::emptyPlans();
    }
    checkPaths<PCGLinkedBatchError>(sourceURL, destinationURL);
    std::set<std::pair<std::int64_t, std::int64_t>> targets;
    // A loop of its own, so that a foreign source in any plan is reported before a duplicate
    // target. Comparing the source slots is enough here, as the chain check later ties each target
    // slot to its source slot's ID.
    for (const PCGLinkedCopyPlan& plan : plans) {
        if (plan.sourceSlot.sourceID != plans.front().sourceSlot.sourceID) {
            throw PCGLinkedBatchError::invalidChain();
        }
    }
    for (const PCGLinkedCopyPlan& plan : plans) {
        // Set list and slot together form the key, so slot 5 of two different set lists does not
        // collide. Source slots are not collected: several plans may copy from the same one.
        if (!targets.emplace(plan.expectedTarget.sourceSetlist, plan.expectedTarget.sourceSlot).second) {
            throw PCGLinkedBatchError::duplicateTargetSlot();
        }
    }
    const std::vector<PCGObjectCopyOperation> operations = mergedOperations(plans);
    throwIfCancelled();
    std::vector<Link> links;
    links.reserve(plans.size());
    for (const PCGLinkedCopyPlan& plan : plans) {
        // Refers into the caller's plans, in their order, which is also the order in which
        // writeLinks compares the slots.
        links.push_back(linkOf(plan));
    }
    writeLinks<PCGLinkedBatchError>(sourceURL, destinationURL, links, operations);
}

} // namespace PCGLinkedBatchWriter

} // namespace tessaro
