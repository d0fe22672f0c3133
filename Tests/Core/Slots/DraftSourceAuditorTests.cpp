/*
 * Checks that the auditor compares each source with the files on disk now and reports one state
 * per source, in project order. openedFrom records the fingerprint of a bank and its side files at
 * the moment of the call, so the order of writing files and opening sources decides what counts as
 * a later change. The first test opens all its sources, then edits the folder, then audits; the
 * second covers the schema refusal and the text form of the states.
 */
#include "Project/SourceFingerprint.h"
#include "Slots/DraftSourceAuditor.h"
#include "Support/Cancellation.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A source opened from `pcg` (with the side files beside it at that moment).
SourceVersion openedFrom(const fs::path& pcg) {
    SourceVersion source;
    source.id = UUID::random();
    source.metadataFingerprint = SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
    source.locationHint = pcg.parent_path().string();
    source.pcgLocationHint = pcg.string();
    return source;
}

TEST(DraftSourceAuditor, GivesEachSourceItsStateInOrder) {
    test::TemporaryDirectory folder;
    const auto write = [&](std::string_view name, std::string_view text) {
        return test::writeFixtureFile(folder / name, text);
    };
    KronosProject project;
    SourceVersion unknown;
    unknown.id = UUID::random();
    unknown.metadataFingerprint = "whatever";
    // An archive path alone is no location: without a PCG location hint the state is
    // locationUnknown.
    unknown.archiveRelativePath = "Sources/" + unknown.id.toString() + "/files/Live.PCG";
    const SourceVersion verified = openedFrom(write("Live.PCG", "live bank"));
    const SourceVersion missing = openedFrom(write("Gone.PCG", "gone bank"));
    // Written before Edited.PCG is opened, so this side file is part of the recorded fingerprint
    // and its later rewrite shows up as a change.
    write("Edited.KSC", "#KORG Script Version 1.0\r\n");
    const SourceVersion edited = openedFrom(write("Edited.PCG", "edited bank"));
    const SourceVersion grown = openedFrom(write("Grown.PCG", "grown bank"));
    write("Notes.txt", "not a bank");
    // Keeps a valid fingerprint but points to a file that exists and is no PCG, which must give
    // unreadable and not changed.
    SourceVersion notPCG = verified;
    notPCG.id = UUID::random();
    notPCG.pcgLocationHint = (folder / "Notes.txt").string();
    const SourceVersion lowerCase = openedFrom(write("lower.pcg", "lower bank"));
    // Two sources may share one path; each still gets its own entry under its own id.
    SourceVersion samePath = verified;
    samePath.id = UUID::random();
    project.sources = {unknown, verified, missing, edited, grown, notPCG, lowerCase, samePath};

    // These edits must follow the opening of the sources. Gone.PCG vanishes, Edited.KSC gets new
    // content, and Grown gains a side file it did not have. Live.PCG lies in the same folder and
    // stays verified, so side files of other banks do not count for it.
    fs::remove(folder / "Gone.PCG");
    write("Edited.KSC", "#KORG Script Version 1.0\r\n#v2\r\n");
    write("Grown.KGE", "a side file that appeared");

    const std::vector<DraftSourceAudit> audits = DraftSourceAuditor::audit(project);
    const std::vector<DraftSourceAudit> expected = {
        {unknown.id, "Unbekannter PCG-Pfad", DraftSourceState::locationUnknown},
        {verified.id, "Live.PCG", DraftSourceState::verified},
        {missing.id, "Gone.PCG", DraftSourceState::fileMissing},
        {edited.id, "Edited.PCG", DraftSourceState::changed},
        {grown.id, "Grown.PCG", DraftSourceState::changed},
        {notPCG.id, "Notes.txt", DraftSourceState::unreadable},
        {lowerCase.id, "lower.pcg", DraftSourceState::verified},
        {samePath.id, "Live.PCG", DraftSourceState::verified},
    };
    EXPECT_EQ(audits, expected);
    EXPECT_EQ(DraftSourceAuditor::audit(project), audits);
    EXPECT_TRUE(DraftSourceAuditor::audit(KronosProject{}).empty());

    std::stop_source stop;
    stop.request_stop();
    // The scope lasts to the end of the test, so the audits expected to succeed have to run before
    // it.
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(DraftSourceAuditor::audit(project), Cancelled) << "cancellation is no state of a source";
}

TEST(DraftSourceAuditor, RefusesAnInvalidProjectAndNamesItsStates) {
    KronosProject project;
    project.schemaVersion = 3;
    test::expectErrorCase<ProjectError>([&] { DraftSourceAuditor::audit(project); },
                                        ProjectError::Case::unsupportedSchema);
    for (const DraftSourceState state :
         {DraftSourceState::verified, DraftSourceState::locationUnknown, DraftSourceState::fileMissing,
          DraftSourceState::changed, DraftSourceState::unreadable}) {
        // Each state must survive the way to text and back; the lookup is case-sensitive, as
        // "Verified" below finds nothing.
        EXPECT_EQ(draftSourceStateFromString(toString(state)), state);
    }
    EXPECT_EQ(toString(DraftSourceState::locationUnknown), "locationUnknown");
    EXPECT_FALSE(draftSourceStateFromString("Verified"));
    EXPECT_FALSE(draftSourceStateFromString(""));
}

} // namespace
} // namespace tessaro
