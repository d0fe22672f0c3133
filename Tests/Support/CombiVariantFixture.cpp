/*
 * Builds a project on disk in which several slots, edits and staged files depend on the same
 * combis of one bank file. The constructor writes the bank, takes slots over from it into the
 * first set list, then extends a copy of the project with repeated slots, sample links and edits.
 * Storing that copy writes it to the document and loads it again, so the project in memory is what
 * the document yields.
 */
#include "Tests/Support/CombiVariantFixture.h"

#include "PCG/PCGSetListReader.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Slots/SourceSlotTakeOver.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <algorithm>

namespace tessaro::test {

namespace {

namespace fs = std::filesystem;

Bytes copiedRecord(std::span<const std::uint8_t> record) {
    return Bytes(record.begin(), record.end());
}

} // namespace

CombiVariantScene::CombiVariantScene() : bank(linkedCopyFixture()) {
    // The records are changed before the bank is written, so the bytes copied from the bank
    // further down as expected values match those in the file.
    for (const auto& record : {bank.programRecord(17, 5), bank.combiRecord(7, 0), bank.combiRecord(7, 1)}) {
        SoundRecordFixture::setCommonSettings(record, {});
    }
    fs::create_directories(folder / "Card");
    pcg = bank.write(folder / "Card", "Bank.PCG");
    const SourceVersion opened = SourceFolderFixture::opened(pcg);

    KronosProject stored = ProjectFixture::withSetlists({"Live", "Ziel"});
    fs::create_directories(folder / "Projekt");
    document = ProjectFixture::writeDocument(stored, folder / "Projekt");
    project = ProjectStore::load(document);
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(pcg);
    SourceSlotTakeOver::takeOver({slots[0], slots[1], slots[4]}, opened, pcg, project.draftSetlists[0].id, 0,
                                 document, project, {});
    // The take-over's result is read back from the document, and all later changes start from that
    // state.
    project = ProjectStore::load(document);

    // "Pad" twice more, as a take-over of the same slot makes it, at positions 1 and 2 before "Lead" and
    // "Keys".
    KronosProject changed = project;
    // After the take-over, index 0 is "Pad", 1 is "Lead" and 2 is "Keys"; moving the last two to 3
    // and 4 frees positions 1 and 2.
    DraftSetlist& live = changed.draftSetlists[0];
    live.slots[1].targetPosition = 3;
    live.slots[2].targetPosition = 4;
    for (const std::int64_t position : {1, 2}) {
        DraftSlot pad = live.slots[0];
        // The copies keep the source and content of the first "Pad" but need an id of their own to
        // be told apart.
        pad.id = UUID::random();
        pad.targetPosition = position;
        live.slots.push_back(pad);
    }
    // The copies were appended at the end; sorting makes the order 0 to 4 by position, so index 1
    // below is a copy of "Pad" and no longer "Lead". A slot without a position counts as 0.
    std::stable_sort(live.slots.begin(), live.slots.end(), [](const DraftSlot& left, const DraftSlot& right) {
        return left.targetPosition.value_or(0) < right.targetPosition.value_or(0);
    });
    bankSource = live.slots[0].sourceID;
    // Picks whichever of the first two sources is not the bank's, so the order in which they are
    // stored does not matter.
    otherSource = changed.sources[0].id == bankSource ? changed.sources[1].id : changed.sources[0].id;

    stagedFile = ProjectFixture::addStagedFile(changed, bankSource, "7/0", "Pad.KMP");
    // The pin goes to the last resource in the list, so it has to be set before the next file is
    // staged.
    changed.resources.back().pinnedTargetAddress = "7/0";
    otherFile = ProjectFixture::addStagedFile(changed, otherSource, "0/1", "Piano.KMP");
    ProjectFixture::addSampleLink(changed, live.slots[0], {stagedFile, otherFile});
    // The first staged file is now linked from two slots, the second from one.
    ProjectFixture::addSampleLink(changed, live.slots[1], {stagedFile}, false);

    for (const PCGObjectAddress& combi : {cmb(7, 0), cmb(7, 1)}) {
        CombiTimbreEdit edit;
        edit.sourceID = bankSource;
        edit.bank = combi.bankID;
        edit.index = combi.index;
        edit.timbre = 0;
        edit.expectedTimbre = copiedRecord(PCGRecordFixture::timbreBlock(
            bank.combiRecord(static_cast<int>(combi.bankID), static_cast<int>(combi.index)), 0));
        edit.volume = 90;
        changed.combiEdits.push_back(edit);
    }
    for (const PCGObjectAddress& sound : {prg(17, 5), cmb(7, 0), cmb(7, 1)}) {
        SoundControlEdit edit;
        edit.sourceID = bankSource;
        edit.address = sound;
        edit.expectedRecord = copiedRecord(
            sound.kind == PCGObjectKind::program
                ? bank.programRecord(static_cast<int>(sound.bankID), static_cast<int>(sound.index))
                : bank.combiRecord(static_cast<int>(sound.bankID), static_cast<int>(sound.index)));
        // Starting from the record's own settings leaves the master volume as the only setting the
        // edit sets itself.
        edit.settings = SoundCommonSettings::read(edit.expectedRecord);
        edit.settings.masterVolume = 100;
        changed.soundEdits.push_back(edit);
    }
    store(changed);
}

std::size_t CombiVariantScene::archiveFolders() const {
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "Projekt" / "Sources")) {
        // Names that start with a dot are left out: ".tmp", "A" and "B" count as 2. A missing
        // folder makes the iterator throw.
        count += entry.path().filename().string().starts_with('.') ? 0 : 1;
    }
    return count;
}

void CombiVariantScene::store(const KronosProject& changed) {
    ProjectRepository::writeSnapshot(changed, document);
    project = ProjectStore::load(document);
}

} // namespace tessaro::test
