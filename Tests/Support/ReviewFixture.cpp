/*
 * Builds one PCG source whose sounds each stand for a different outcome of the export review, and
 * wraps it as a project. The constructor fills records in memory, points four set-list slots at
 * them, then writes the file and opens it as the source. The project and case-id helpers both use
 * that source's id, so their results belong together only within one ReviewSource.
 */
#include "Tests/Support/ReviewFixture.h"

#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <fmt/format.h>

namespace tessaro::test {

namespace {

namespace Record = PCGRecordFixture;

FixtureSlotControl programControl(int bankID, int index) {
    FixtureSlotControl control;
    control.kind = 1;
    control.bankID = bankID;
    control.index = index;
    control.volume = 100;
    return control;
}

} // namespace

ReviewSource::ReviewSource() : pcg(soundBankFixture({17}, {7})) {
    pcg.addProgramBank(19, PCGProgramEngine::exi);
    // This is a view into the fixture's record, so the setters below change the bytes that are
    // later written to the file.
    const std::span<std::uint8_t> exi = pcg.programRecord(19, 0);
    SoundRecordFixture::setCommonSettings(exi, {});
    Record::setOscillatorMode(exi, 3);
    Record::setEXiInstrument(exi, 0, 4); // STR-1: knob 1 on parameter 56 selects its PCM bank
    Record::setProgramToneAdjust(exi, 0, Record::assignment(56));
    for (const int index : {5, 6, 7}) {
        SoundRecordFixture::setCommonSettings(pcg.programRecord(17, index), {});
    }
    SoundRecordFixture::setCommonSettings(pcg.combiRecord(7, 0), {});
    pcg.setProgramName(17, 5, "Piano").setProgramName(17, 6, "Pad").setProgramName(17, 7, "Choir");
    pcg.setCombiName(7, 0, "Layer");
    // On OSC 2 of a one-oscillator program the switch is not neutral, yet PROG keeps the stored sound.
    Record::setProgramToneAdjust(pcg.programRecord(17, 5), Record::kToneAdjustSwitch1,
                                 Record::assignment(53, 1), 0xFF, 0xFF);
    // The instrument's own id of EXs library n: "KORG", eight zero bytes, "MS", then 2·n + 2.
    const std::string exsBank = fmt::format("4b4f524700000000000000004d53{:04x}", 2 * kEXsLibrary + 2);
    // With kEXsLibrary at 3 the id ends in 2·3 + 2 = 8, written as the four digits 0008, which
    // completes its 32 digits.
    Record::setZone(pcg.programRecord(17, 7), 0, 0, 1, exsBank, 12);

    const std::span<std::uint8_t> combi = pcg.combiRecord(7, 0);
    // Both timbres get the same setup, one low and one high, so an offset error that grows with
    // the timbre shows up. timbreSwitch gives 4802 + 188·2 + 86 = 5264 for timbre 2 and 6768 for
    // timbre 10.
    for (const int timbre : {2, 10}) {
        Record::setTimbre(combi, timbre, {.programIndex = 6, .programBankID = 17, .status = 1});
        Record::setTimbreToneAdjust(Record::timbreBlock(combi, timbre), Record::kToneAdjustSwitch1,
                                    {Record::assignment(53), 0, 3, 0});
    }
    // Timbres 4 and 5 carry the same switch assignment as 2 and 10 and differ only in being muted
    // or having status 0, so a different review result can come only from that.
    Record::setTimbre(combi, 4, {.programIndex = 6, .programBankID = 17, .status = 1, .muted = true});
    Record::setTimbre(combi, 5, {.programIndex = 6, .programBankID = 17, .status = 0});
    for (const int timbre : {4, 5}) {
        Record::setTimbreToneAdjust(Record::timbreBlock(combi, timbre), Record::kToneAdjustSwitch1,
                                    {Record::assignment(53), 0, 3, 0});
    }

    pcg.setSlotName(0, 0, "Layer").setSlotControl(0, 0, combiSlotControl(7, 0, 100).bytes());
    pcg.setSlotName(0, 1, "Piano").setSlotControl(0, 1, programControl(17, 5).bytes());
    pcg.setSlotName(0, 2, "Choir").setSlotControl(0, 2, programControl(17, 7).bytes());
    pcg.setSlotName(0, 3, "Strings").setSlotControl(0, 3, programControl(19, 0).bytes());
    // Writing comes last because the file takes the records as they stand here; a later change to
    // pcg does not reach the opened file by itself.
    source = SourceFolderFixture::opened(pcg.write(folder.path(), "Live.PCG"));
}

// The set list gets a new id on each call and no settings. The slots are taken as given, without
// checking that they belong to this source.
KronosProject ReviewSource::project(std::vector<DraftSlot> slots) const {
    KronosProject project;
    project.sources = {source};
    project.draftSetlists = {DraftSetlist{UUID::random(), "Live", std::move(slots), std::nullopt}};
    return project;
}

// Timbre 2 of combi 7/0 gives "<source id>/combi/7/0/2". An owner of any kind other than combi is
// written as a program.
std::string ReviewSource::caseID(const PCGObjectAddress& owner, int timbre) const {
    return source.id.toString() + (owner.kind == PCGObjectKind::combi ? "/combi/" : "/program/") +
           std::to_string(owner.bankID) + "/" + std::to_string(owner.index) + "/" + std::to_string(timbre);
}

} // namespace tessaro::test
