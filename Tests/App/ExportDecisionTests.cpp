/*
 * Checks the way of an export decision: a choice is staged in the export workflow as a draft bound
 * to one project value, shown on cards and in a footer, and then applied as a batch or discarded.
 * Tests on the fixture share one set of controllers, so what a card or footer does is checked
 * through exportWorkflow. Answers and background reads arrive through the event loop and have to
 * be waited for before anything is compared. The overview session follows the same workflow and
 * reads again when the KARMA policy changes.
 */
#include "Support/Cancellation.h"
#include "Tessaro/Controllers/ExportOverviewSession.h"
#include "Tessaro/Views/ExportDecisionsFooter.h"
#include "Tessaro/Views/ExportIssueCard.h"
#include "Tessaro/Views/ExportOverviewOffer.h"
#include "Tessaro/Views/ExportTasksCard.h"
#include "Tests/App/AppTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::waitFor;

// The answer for a draft that no longer fits. It is expected both when staging onto a draft bound
// to another project value and when applying a decision whose issue is not in the current list.
const QString kStaleDraft = QStringLiteral("Das geöffnete Set hat sich geändert. Öffne die Aufgaben erneut.");

// One timbre of the combi "Stage Stack" that plays the program "Grand". The numbers return as card
// text: combi bank 7, number 2 reads "U-A 002", and the timbre counts from zero, so 0 is shown as
// "Timbre 1".
ExportIssueUse timbreUse(const UUID& source, std::int64_t timbre) {
    ExportIssueUse use;
    use.slot = {UUID::random(), UUID::random(), "Live", 4, "Stack"};
    use.sourceID = source;
    use.owner = {PCGObjectKind::combi, 7, 2};
    use.ownerName = "Stage Stack";
    use.program = {PCGObjectKind::program, 17, 9};
    use.programName = "Grand";
    use.timbre = timbre;
    return use;
}

// The ID also forms the detail text, "x" giving "Detail x", so a test can tell which issue a text
// came from. An issue made without uses can be listed, but its card offers no actions.
ExportPreparationIssue issue(const std::string& id, ExportRequirementFamily family, const std::string& address,
                             std::optional<UUID> source, std::vector<ExportIssueUse> uses = {}) {
    ExportPreparationIssue made;
    made.requirement = {id, source, family, address, false, "Detail " + id};
    made.uses = std::move(uses);
    return made;
}

// The loaded working project, adopted on a whole-set base `base` that one slot of another source extends.
class ExportDecisionTest : public ::testing::Test, protected test::WindowControllers {
protected:
    // Needs a loaded project with at least one draft setlist. The changes are made on a copy that
    // is then adopted like a reloaded project, so the controllers see a new project value and not
    // one altered behind their backs.
    void adoptWholeSet() {
        KronosProject changed = *project.project();
        SourceVersion version;
        version.id = base;
        // Comes back as the targetFingerprint of a staged library profile, which shows that the
        // profile is tied to this base.
        version.metadataFingerprint = "target-fingerprint";
        version.pcgLocationHint = "/banks/Base.PCG";
        changed.sources.push_back(version);
        changed.fullSetBaseSourceID = base;
        DraftSlot slot;
        slot.sourceID = UUID::random();
        changed.draftSetlists.front().slots.push_back(slot);
        project.adoptReloadedProject(changed);
    }

    // Applies the staged decisions and waits for the answer.
    std::optional<QString> apply() {
        // The outer optional tells whether the callback has run, the inner one is its answer,
        // where nullopt means applied without objection. After a timeout the text "no answer" is
        // returned, so silence cannot pass for success.
        std::optional<std::optional<QString>> answer;
        exportWorkflow.applyExportDecisions(std::nullopt,
                                            [&answer](std::optional<QString> text) { answer = std::move(text); });
        EXPECT_TRUE(waitFor([&answer] { return answer.has_value(); }));
        // The answer can arrive while the task still counts as loading. Waiting for that to end
        // lets the caller's next apply start from an idle state and not be turned away as busy.
        EXPECT_TRUE(waitFor([this] { return !tasks.loading(); }));
        return answer.value_or(QStringLiteral("no answer"));
    }

    // Issues built with this ID as their source belong to the target's own base, not to an added
    // source.
    UUID base = UUID::random();
};

TEST_F(ExportDecisionTest, StagingKeepsOnlyChoicesThatDifferFromWhatIsInForce) {
    ASSERT_TRUE(loadProject());
    adoptWholeSet();
    const ExportPreparationIssue omitted = issue("x", ExportRequirementFamily::sampleBank, "x", base);
    // The first call stages the choice and binds the draft to the current project. The same choice
    // again withdraws it, and once nothing is left in the draft the binding to the project goes as
    // well.
    exportWorkflow.stageExportIssue(omitted, ExportIssueAction::omit);
    EXPECT_EQ(exportWorkflow.decisionProject(), project.project());
    exportWorkflow.stageExportIssue(omitted, ExportIssueAction::omit);
    EXPECT_TRUE(exportWorkflow.pendingIssueActions().empty());
    EXPECT_FALSE(exportWorkflow.decisionProject());

    // Confirming piano type 3 withdraws the workarounds of both its issues; denying it withdraws none.
    const ExportPreparationIssue first = issue("p1", ExportRequirementFamily::sampleBank, "SGX-2/PianoType/3", base);
    const ExportPreparationIssue second = issue("p2", ExportRequirementFamily::externalBank, "SGX-2/PianoType/3", base);
    // The two issues differ in ID and family and share source and address, so withdrawing both
    // shows that the piano type in the address decides, not the family.
    exportWorkflow.setExportIssues({first, second});
    for (const bool confirmed : {false, true}) {
        exportWorkflow.stageExportIssue(first, ExportIssueAction::mute);
        exportWorkflow.stageExportIssue(second, ExportIssueAction::mute);
        exportWorkflow.stagePiano(3, confirmed);
        EXPECT_EQ(exportWorkflow.pendingIssueActions().size(), confirmed ? 0u : 2u) << confirmed;
        EXPECT_EQ(exportWorkflow.stagedPiano(3), confirmed);
        // Needed between the rounds: the denying round leaves both mutes staged, and staging them
        // a second time would withdraw them instead of setting them up for the confirming round.
        exportWorkflow.discardExportDecisions();
    }
    // False is what the project already says: nothing is staged.
    exportWorkflow.stagePiano(3, false);
    EXPECT_FALSE(exportWorkflow.hasPendingDecisions());

    // preserve() is the policy already in force, so staging it leaves neither a pending policy nor
    // a draft.
    exportWorkflow.stageKarmaPolicy(KarmaWaveformPolicy::preserve());
    EXPECT_FALSE(exportWorkflow.pendingKarmaPolicy());
    EXPECT_FALSE(exportWorkflow.decisionProject());

    // The numbers are passed as 40, 12 and come back sorted as 12, 40, so the order in which they
    // were picked does not matter.
    exportWorkflow.stageHardwareProfile({40, 12}, QString());
    ASSERT_TRUE(exportWorkflow.pendingLibraryProfile());
    EXPECT_EQ(exportWorkflow.pendingLibraryProfile()->instrumentName, "Mein Kronos");
    EXPECT_EQ(exportWorkflow.pendingLibraryProfile()->installedEXs, (std::vector<std::int64_t>{12, 40}));
    EXPECT_EQ(exportWorkflow.pendingLibraryProfile()->targetFingerprint, "target-fingerprint");

    // A draft made against another project value refuses every further stage and keeps what it holds.
    KronosProject other = *project.project();
    // The copy differs from the loaded project only in its setlists, so the mismatch must come
    // from comparing whole project values and not from an ID.
    other.draftSetlists.clear();
    exportWorkflow.setDecisionProject(other);
    exportWorkflow.stageKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_EQ(exportWorkflow.issueActionError(), kStaleDraft);
    EXPECT_FALSE(exportWorkflow.pendingKarmaPolicy());
    EXPECT_TRUE(exportWorkflow.pendingLibraryProfile());
}

TEST_F(ExportDecisionTest, ApplyingCommitsTheDraftOrRefusesWithoutChangingAnything) {
    ASSERT_TRUE(loadProject());
    const std::filesystem::path file = *project.projectURL();
    // Compared only at the end, after the one apply in this test that is meant to change the
    // project.
    const KronosProject before = *project.project();

    // Nothing staged: a refresh that renews the revision and leaves the status alone.
    exportWorkflow.setLastMergeCheckKey(QStringLiteral("checked"));
    UUID revision = exportWorkflow.allocationRevision();
    const QString status = tasks.status();
    EXPECT_EQ(apply(), std::nullopt);
    EXPECT_NE(exportWorkflow.allocationRevision(), revision);
    // The key set above stands for a check already done. Its loss and the new revision are the
    // visible signs of the refresh, since no decision was staged.
    EXPECT_FALSE(exportWorkflow.lastMergeCheckKey());
    EXPECT_EQ(tasks.status(), status);

    // Only the KARMA policy: the file stays, the policy is in force, the checks run again.
    const Bytes stored = test::stored(file);
    // Set again because the refresh has just cleared it; otherwise finding it gone after the next
    // apply would prove nothing. The revision is read afresh for the same reason.
    exportWorkflow.setLastMergeCheckKey(QStringLiteral("checked"));
    exportWorkflow.stageKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    revision = exportWorkflow.allocationRevision();
    EXPECT_EQ(apply(), std::nullopt);
    EXPECT_EQ(test::stored(file), stored);
    EXPECT_EQ(exportWorkflow.exportKarmaWaveformPolicy(), KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_FALSE(exportWorkflow.lastMergeCheckKey());
    EXPECT_NE(exportWorkflow.allocationRevision(), revision);
    EXPECT_EQ(tasks.status(), QStringLiteral("Lösungen gespeichert. Die App berücksichtigt sie automatisch beim "
                                             "Speichern für den Kronos."));
    EXPECT_FALSE(exportWorkflow.hasPendingDecisions());

    // A staged issue no longer listed: stale, nothing changed.
    exportWorkflow.stageExportIssue(issue("gone", ExportRequirementFamily::sampleBank, "x", std::nullopt),
                                    ExportIssueAction::omit);
    // This test sets no issue list, so nothing matches the ID "gone". The refusal keeps the draft,
    // which is why it has to be discarded by hand before the next part.
    EXPECT_EQ(apply(), kStaleDraft);
    EXPECT_EQ(test::stored(file), stored);
    EXPECT_TRUE(exportWorkflow.hasPendingDecisions());
    exportWorkflow.discardExportDecisions();

    // Review settings that change the file: the reloaded project arrives while the batch is applied, and
    // the spent draft is dropped rather than reported as discarded or failed.
    ExportReviewSettings review;
    review.assumeEXsAvailable = true;
    exportWorkflow.stageExportReview(review);
    ASSERT_TRUE(exportWorkflow.pendingReviewSettings());
    std::optional<std::optional<QString>> busy;
    std::optional<std::optional<QString>> answer;
    exportWorkflow.applyExportDecisions(std::nullopt, [&answer](std::optional<QString> text) { answer = text; });
    // Started while the first apply is still under way, so it is turned away at once: its callback
    // has run before the call returns, and `busy` can be compared without waiting. The first
    // answer needs the event loop.
    exportWorkflow.applyExportDecisions(std::nullopt, [&busy](std::optional<QString> text) { busy = text; });
    EXPECT_EQ(busy, std::optional<QString>(QStringLiteral("Die App prüft deine Änderungen …")));
    ASSERT_TRUE(waitFor([&answer] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(project.project()->exportReview, review);
    EXPECT_NE(*project.project(), before);
    EXPECT_FALSE(exportWorkflow.hasPendingDecisions());
    EXPECT_FALSE(exportWorkflow.decisionProject());
    EXPECT_FALSE(exportWorkflow.issueActionError());
    // The project value recorded as reviewed is the reloaded one, not the one the draft was made
    // against.
    EXPECT_EQ(exportWorkflow.lastAutomaticReviewProject(), project.project());
}

TEST_F(ExportDecisionTest, AnIssueJumpLeavesTheSheetAndTheWayBackReopensItOnThatCard) {
    ASSERT_TRUE(loadProject());
    adoptWholeSet();
    // The sheet must be open first, or its closing by the jump could not be seen.
    presenter.setShowExport(true);
    const ExportIssueUse use = timbreUse(base, 0);
    const ExportPreparationIssue jumped = issue("x", ExportRequirementFamily::sampleBank, "x", base, {use});
    // A leftover way back of the other kind. The jump has to clear it, so that only one place to
    // return to is remembered.
    exportWorkflow.setReturnReviewCaseID("a-case");
    exportWorkflow.jumpFromExportIssue(presenter, jumped, use, true);
    EXPECT_FALSE(presenter.showExport());
    EXPECT_FALSE(exportWorkflow.returnReviewCaseID());
    EXPECT_EQ(exportWorkflow.returnIssueID(), "x");

    exportWorkflow.returnToExportIssue(presenter);
    EXPECT_TRUE(presenter.showExport());
    // The ID outlives the return, because the tasks card uses it to unfold the uses of that issue.
    EXPECT_EQ(exportWorkflow.returnIssueID(), "x");
}

// A plain function whose address can be put into the card's input. It gives the card the same bank
// names as the overview.
QString fromCardLabel(const PCGObjectAddress& address) {
    return ExportOverviewSession::addressText(address);
}

TEST(ExportIssueCard, ShowsUsesZonesAndTheActionsInOrderAndHandsChoicesBack) {
    const UUID source = UUID::random();
    ExportPreparationIssue shown =
        issue("x", ExportRequirementFamily::sampleBank, "x", source, {timbreUse(source, 0)});
    // The 0 and the 2 count from zero and are shown as "EXi 1" and "Zone 3". Having a zone at all
    // is also what brings up the action that switches missing zones off.
    shown.sampleZones = {{source, {PCGObjectKind::program, 17, 9}, "Grand", 0, 2, true}};
    std::vector<ExportIssueAction> chosen;
    std::vector<bool> jumps;
    ExportIssueCardInput input;
    input.issue = shown;
    input.addressLabel = &fromCardLabel;
    input.onChoose = [&chosen](ExportIssueAction action) { chosen.push_back(action); };
    input.onJump = [&jumps](const ExportIssueUse&, bool program) { jumps.push_back(program); };
    input.selectedAction = ExportIssueAction::mute;
    ExportIssueCard card(input);

    std::vector<QString> titles;
    for (const QPushButton* button : card.actionButtons()) {
        // Drops the two characters in front of each title, so that only the wording is compared.
        titles.push_back(button->text().mid(2));
    }
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Fehlende Sample-Zonen auf Off setzen"),
                                            QStringLiteral("Betroffene Timbres muten"),
                                            QStringLiteral("Betroffene Timbres auf Off setzen"),
                                            QStringLiteral("Ergänzungen auslassen")}));
    EXPECT_TRUE(card.actionButtons()[1]->isChecked());
    // This action is already selected, and the card reports the click all the same. Whether a
    // repeated choice means withdrawing it is decided by the workflow, not by the card.
    card.actionButtons()[1]->click();
    EXPECT_EQ(chosen, std::vector<ExportIssueAction>{ExportIssueAction::mute});
    const std::vector<QString> texts = card.shownTexts();
    const auto shows = [&texts](const QString& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(shows(QStringLiteral("Grand · U-A 009 · EXi 1 · Zone 3")));
    EXPECT_TRUE(shows(QStringLiteral("Stage Stack · U-A 002 · Timbre 1")));
    // Fatal because both buttons are indexed next. The first opens the combi and reports false for
    // `program`, the second opens the program and reports true.
    ASSERT_EQ(card.openButtons().size(), 2u);
    card.openButtons()[0]->click();
    card.openButtons()[1]->click();
    EXPECT_EQ(jumps, (std::vector<bool>{false, true}));

    // Without uses: the note and no actions, though the family could be acted on.
    input.issue.uses.clear();
    ExportIssueCard empty(input);
    EXPECT_TRUE(empty.actionButtons().empty());
    const std::vector<QString> note = empty.shownTexts();
    EXPECT_NE(std::find(note.begin(), note.end(),
                        QStringLiteral("Diese Meldung hat noch keine eindeutig zugeordneten Verwendungen. "
                                       "Quelldateien und technische Details prüfen.")),
              note.end());
}

// An apply refused before anything was stored (the decisions no longer fit the tasks shown) says so at
// the foot where it was clicked; discarding the decisions takes the line away.
TEST_F(ExportDecisionTest, TheFooterShowsAnApplyItsWorkflowRefused) {
    ASSERT_TRUE(loadProject());
    ExportDecisionsFooter footer(exportWorkflow, tasks);
    EXPECT_TRUE(footer.refusal().isHidden());
    exportWorkflow.stageExportIssue(issue("gone", ExportRequirementFamily::sampleBank, "x", std::nullopt),
                                    ExportIssueAction::omit);
    footer.applyButton().click();
    ASSERT_TRUE(waitFor([&footer] { return !footer.refusal().isHidden(); }));
    EXPECT_EQ(footer.refusal().text(), kStaleDraft);
    // A refused apply is told by the footer alone; issueActionError() belongs to refused staging.
    // The draft survives, so the user can still change or discard it.
    EXPECT_FALSE(exportWorkflow.issueActionError());
    EXPECT_TRUE(exportWorkflow.hasPendingDecisions());
    footer.discardButton().click();
    EXPECT_TRUE(footer.refusal().isHidden());
}

TEST_F(ExportDecisionTest, TheTasksCardTellsALocalTaskOnItsSourcesCardAndStagesFromIt) {
    ASSERT_TRUE(loadProject());
    adoptWholeSet();
    const UUID source = UUID::random();
    const ExportPreparationIssue bank =
        issue("x", ExportRequirementFamily::sampleBank, "Bank/1", source, {timbreUse(source, 0)});
    // Shares its source with the issue above, has the address "local" and no uses. It gets no card
    // of its own: its detail joins the source's card, so two issues make one card.
    const ExportPreparationIssue local = issue("l", ExportRequirementFamily::sampleBank, "local", source);
    exportWorkflow.setExportIssues({bank, local});
    ExportTasksCard card(exportWorkflow, project, tasks, presenter, navigation);
    ASSERT_EQ(card.issueCards().size(), 1u);
    EXPECT_EQ(card.issueCards()[0]->input().additionalDetails, std::vector<std::string>{"Detail l"});

    // "muten" stages, the card shows it, and the same click again withdraws it.
    card.issueCards()[0]->actionButtons()[0]->click();
    // Button 0 is the mute action here, while it was button 1 in the card test: this issue has no
    // sample zones, so the action for zones is not offered in front of it.
    EXPECT_EQ(exportWorkflow.pendingIssueActions().at("x"), ExportIssueAction::mute);
    // The card takes up the workflow's change through the event loop. The issue cards are fetched
    // anew afterwards, as the earlier pointers may belong to cards that were replaced.
    QCoreApplication::processEvents();
    ASSERT_EQ(card.issueCards().size(), 1u);
    EXPECT_EQ(card.issueCards()[0]->input().selectedAction, ExportIssueAction::mute);
    card.issueCards()[0]->actionButtons()[0]->click();
    EXPECT_TRUE(exportWorkflow.pendingIssueActions().empty());

    // The way back opens the uses of the card it left.
    exportWorkflow.setReturnIssueID("x");
    ASSERT_EQ(card.issueCards().size(), 1u);
    EXPECT_TRUE(card.issueCards()[0]->usesFold()->isChecked());

    ExportDecisionsFooter footer(exportWorkflow, tasks);
    // The button shows only while something is pending. The footer has to notice the staging below
    // by itself, as it is not built again.
    EXPECT_TRUE(footer.discardButton().isHidden());
    exportWorkflow.stageKarmaPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    EXPECT_FALSE(footer.discardButton().isHidden());
    footer.discardButton().click();
    EXPECT_FALSE(exportWorkflow.hasPendingDecisions());
}

TEST(ExportOverviewSession, LabelsAddressesByTheBankNamesOfTheInstrument) {
    // The same name sits at different numbers depending on the kind: U-A is bank 7 for combis but
    // bank 17 for programs. The kind therefore has to be part of the lookup.
    const std::vector<std::pair<PCGObjectAddress, QString>> cases{
        {{PCGObjectKind::program, 0, 5}, QStringLiteral("I-A 005")},
        {{PCGObjectKind::program, 24, 127}, QStringLiteral("U-AA 127")},
        {{PCGObjectKind::combi, 7, 0}, QStringLiteral("U-A 000")},
        // Programs have no internal banks 6–13: a plain bank number, not "I-G" … "I-GG".
        {{PCGObjectKind::program, 6, 1}, QStringLiteral("Bank 6 001")},
        {{PCGObjectKind::program, 15, 1}, QStringLiteral("Bank 15 001")},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ExportOverviewSession::addressText(entry.first), entry.second) << entry.second.toStdString();
    }
}

TEST_F(ExportDecisionTest, TheOverviewReadsAgainOnAPolicySwitchAndDropsTheLateEarlierRead) {
    ASSERT_TRUE(loadProject());
    // The read under the first policy runs until it is given up (at most a second) and would then tell of
    // replaced set lists; the read after the switch tells of the global data.
    const auto read = [](const KronosProject&, const KarmaWaveformPolicy& policy) {
        ExportOverview overview;
        if (policy == KarmaWaveformPolicy::preserve()) {
            // 100 rounds of 10 ms make up the second. throwIfCancelled() leaves by exception once
            // the read is given up, so replacesSetlists is set only by a read that was never
            // cancelled.
            for (int wait = 0; wait < 100; ++wait) {
                throwIfCancelled();
                QThread::msleep(10);
            }
            overview.replacesSetlists = true;
        }
        overview.replacesGlobal = policy == KarmaWaveformPolicy::omitWaveformChanges();
        return overview;
    };
    // The reader is passed in as the last argument. The session at the end of this test leaves it
    // out and so gets the built-in one, with its real error text.
    auto* session = new ExportOverviewSession(tasks, project, exportWorkflow, [] { return QStringLiteral("key"); },
                                              read);
    ExportOverviewPanel panel(session);
    // No events have been processed since the panel was built, so it must still show the waiting
    // text.
    EXPECT_EQ(panel.shownTexts(), std::vector<QString>{QStringLiteral("Wird berechnet …")});
    exportWorkflow.setExportKarmaWaveformPolicy(KarmaWaveformPolicy::omitWaveformChanges());
    ASSERT_TRUE(waitFor([session] { return session->report().has_value(); }));
    // Longer than the second the first read can take. If its result were not dropped, it would
    // have replaced the report by now and the two checks below would fail.
    QTest::qWait(1200);
    EXPECT_TRUE(session->report()->replacesGlobal);
    EXPECT_FALSE(session->report()->replacesSetlists);

    const std::vector<QString> texts = panel.shownTexts();
    for (const QString& expected :
         {QStringLiteral("Keine gespeicherten Klangänderungen."), QStringLiteral("Keine ausgelassenen Einträge."),
          QStringLiteral("Global"),
          QStringLiteral("Bei „PCG Contents: All“ werden die enthaltenen Bänke ersetzt – einschließlich "
                         "Init-Plätzen.")}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected.toStdString();
    }
    // One count for each of the two groups reported as empty above, the sound changes and the
    // omitted entries.
    const QList<QLabel*> counts = panel.findChildren<QLabel*>(QStringLiteral("groupCount"));
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0]->text(), QStringLiteral("0"));
    EXPECT_EQ(counts[1]->text(), QStringLiteral("0"));

    // A project without a known base PCG: the core's own reason under the unavailable heading.
    ExportOverviewPanel failed(new ExportOverviewSession(tasks, project, exportWorkflow,
                                                         [] { return QStringLiteral("key"); }));
    // A failed read ends in problem() instead of report(), and arrives through the event loop just
    // as a result does.
    ASSERT_TRUE(waitFor([&failed] { return failed.session().problem().has_value(); }));
    const std::vector<QString> problem = failed.shownTexts();
    ASSERT_EQ(problem.size(), 2u);
    EXPECT_EQ(problem[0], QStringLiteral("Die Übersicht ist noch nicht verfügbar."));
    EXPECT_EQ(problem[1], QStringLiteral("Für die leere OS3-Zielbasis bitte zuerst eine Kronos-Quelle öffnen. Eine "
                                         "bestehende Ziel-PCG ist nicht erforderlich."));
}

} // namespace
} // namespace tessaro::app
