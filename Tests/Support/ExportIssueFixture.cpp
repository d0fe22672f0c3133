/*
 * Builds one small source and project in which several sounds reach the same multisample, and
 * makes the links, roots, reports, edits and requirements that refer to it. The constructor edits
 * the records in memory, writes them to disk, opens the written file as the source and then makes
 * the project from two slots. The other members take their ids from that state, so their results
 * agree with one another.
 */
#include "Tests/Support/ExportIssueFixture.h"

#include "Samples/SampleBankIdentity.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <stdexcept>

namespace tessaro::test {

ExportIssueScene::ExportIssueScene(int oscillatorMode) {
    namespace Record = PCGRecordFixture;
    // The span points into the bytes of `given.pcg`, so the setters change the image that is
    // written below.
    const std::span<std::uint8_t> choir = given.pcg.programRecord(17, 7);
    Record::setZone(choir, 0, 3, 1, kIssueBank, kMultisample);
    Record::setZone(choir, 1, 2, 1, kIssueBank, kMultisample);
    Record::setOscillatorMode(choir, oscillatorMode);
    const std::span<std::uint8_t> combi = given.pcg.combiRecord(7, 0);
    Record::setTimbre(combi, 0, {.programIndex = 7, .programBankID = 17, .status = 1});
    Record::setTimbre(combi, 1, {.programIndex = 7, .programBankID = 17, .status = 1, .muted = true});
    Record::setEXiInstrument(given.pcg.programRecord(19, 0), 1, 4);
    // The record edits have to come before this line: later changes to `given.pcg` do not reach
    // the written file.
    given.source = SourceFolderFixture::opened(given.pcg.write(given.folder.path(), "Live.PCG"));
    combiSlot = given.slot(0);
    choirSlot = given.slot(2);
    project = given.project({combiSlot, choirSlot});
}

std::string ExportIssueScene::sampleAddress() {
    const SampleBankIdentity bank(kIssueBank);
    return bank.canonicalHex() + "/multisample/" + (bank.stereo() ? "stereo" : "mono") + "/" +
           std::to_string(kMultisample);
}

ReviewSlotLink ExportIssueScene::link(const DraftSlot& slot) const {
    const DraftSetlist& setlist = project.draftSetlists.front();
    for (const PositionedSlot& positioned : setlist.positionedSlots()) {
        // Slots are matched by id, so a copy of one works as well.
        if (positioned.slot.id == slot.id) {
            return {slot.id, setlist.id, setlist.name, positioned.position, slot.name};
        }
    }
    throw std::out_of_range("the slot is not in the scene's set list");
}

ExportIssueRoot ExportIssueScene::root(const DraftSlot& slot, const PCGObjectAddress& owner) const {
    return {link(slot), given.source.id, owner, {}};
}

ProjectPlacementReport ExportIssueScene::report() const {
    ProjectPlacementReport report;
    report.secondary.samples = {
        {given.source.id, "program/17/7", SampleBankIdentity(kIssueBank), kMultisample, false}};
    return report;
}

CombiTimbreEdit ExportIssueScene::timbreEdit(int timbre) {
    const std::span<const std::uint8_t> block =
        PCGRecordFixture::timbreBlock(given.pcg.combiRecord(7, 0), timbre);
    CombiTimbreEdit edit;
    edit.sourceID = given.source.id;
    edit.bank = 7;
    edit.timbre = timbre;
    // Copied, so that the edit keeps these bytes even if the record changes afterwards.
    edit.expectedTimbre.assign(block.begin(), block.end());
    return edit;
}

ExportRequirement ExportIssueScene::requirement(ExportRequirementFamily family, std::string address,
                                                std::string detail) const {
    // Braces evaluate from left to right, so the id is joined from `address` before the address is
    // moved from.
    return {"requirement/" + address, given.source.id, family, std::move(address), false, std::move(detail)};
}

ProjectExportAssessment assessmentOf(std::vector<ExportRequirement> requirements) {
    ProjectExportAssessment assessment;
    assessment.requirements = std::move(requirements);
    return assessment;
}

} // namespace tessaro::test
