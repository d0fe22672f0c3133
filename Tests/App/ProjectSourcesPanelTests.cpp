/*
 * Checks the German texts and button states of the project sources panel. The line builders are
 * called directly with hand-made sources and reports, so their wording, shortening and caps are
 * tested without a window or files. The panel itself runs over a project session that loads a
 * document from a temporary folder. Loading and checking go through one TaskRunner, so the panel
 * test waits until it is idle before it reads results.
 */
#include "Tessaro/Shell/ProjectSourcesPanel.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/ProjectFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
namespace SourcesFixture = tessaro::test::ProjectFixture;

// An archived source "Live.PCG" with the given content fingerprint.
SourceVersion liveSource(const std::string& fingerprint) {
    SourceVersion source;
    // The id has to be drawn before the archive path is built, because the path contains it.
    source.id = UUID::random();
    source.metadataFingerprint = fingerprint;
    source.locationHint = "/Sets/Live";
    source.pcgLocationHint = "/Sets/Live/Live.PCG";
    source.archiveRelativePath = "Sources/" + source.id.toString() + "/files/Live.PCG";
    source.contentFingerprint = fingerprint;
    return source;
}

// Works on its own copy, so the source passed in keeps its paths. The copy gets a new id, which
// lets both stand in one project. The metadata fingerprint stays, and the source line falls back
// on it.
SourceVersion withoutPath(SourceVersion source) {
    source.id = UUID::random();
    source.pcgLocationHint.reset();
    source.archiveRelativePath.reset();
    source.contentFingerprint.reset();
    return source;
}

TEST(ProjectSourcesPanelLines, SourceAndAuditLinesNameTheFileTheFingerprintAndTheState) {
    const SourceVersion live = liveSource("1a2b3c4d5e6f");
    SourceVersion variant = live;
    variant.combiVariant = CombiVariantOrigin{live.id, {}};
    // The twelve characters of "1a2b3c4d5e6f" are cut to the first eight.
    EXPECT_EQ(projectSourceLine(live), QStringLiteral("Live.PCG · 1a2b3c4d · gesichert"));
    EXPECT_EQ(projectSourceLine(variant), QStringLiteral("Combi-Variante · Live.PCG · 1a2b3c4d · gesichert"));
    // Without a PCG path the name becomes "Quelle", and without an archive path the state becomes
    // "extern".
    EXPECT_EQ(projectSourceLine(withoutPath(live)), QStringLiteral("Quelle · 1a2b3c4d · extern"));

    KronosProject project;
    // The audit line finds the fingerprint by looking up the entry's id among these sources.
    project.sources = {live};
    const std::vector<std::pair<DraftSourceState, QString>> states = {
        {DraftSourceState::verified, "unverändert"},
        {DraftSourceState::locationUnknown, "Pfad noch unbekannt"},
        {DraftSourceState::fileMissing, "Datei fehlt am bekannten Pfad"},
        {DraftSourceState::changed, "Inhalt geändert"},
        {DraftSourceState::unreadable, "nicht lesbar"},
    };
    for (const auto& [state, text] : states) {
        EXPECT_EQ(sourceAuditLine({live.id, "Live.PCG", state}, project), "Live.PCG · 1a2b3c4d: " + text);
    }
    // An id the project does not hold gives "?" for the fingerprint. The file name still appears
    // because the audit entry carries it itself. Having no project at all, as below, has the same
    // effect.
    EXPECT_EQ(sourceAuditLine({UUID::random(), "Alt.PCG", DraftSourceState::changed}, project),
              QStringLiteral("Alt.PCG · ?: Inhalt geändert"));
    EXPECT_EQ(sourceAuditLine({live.id, "Live.PCG", DraftSourceState::verified}, std::nullopt),
              QStringLiteral("Live.PCG · ?: unverändert"));
}

TEST(ProjectSourcesPanelLines, StagedProblemsAndDraftBlockersAreCapped) {
    StagedFileAuditReport staged;
    staged.resourceCount = 40;
    // 32 entries with one set to verified leave 31 problems, one more than the 30 that are listed.
    // The resource count of 40 is a separate figure and need not match the number of entries.
    staged.entries.assign(32, StagedFileAuditEntry{std::string(64, 'b'), {}, StagedFileState::missing});
    // The intact file gets its own hash, so a first problem line that starts with "b" shows that
    // intact files are left out.
    staged.entries.front().hash = std::string(64, 'a');
    staged.entries.front().state = StagedFileState::verified;
    ProjectReadinessReport readiness;
    readiness.sources = {{UUID::random(), "Live.PCG", DraftSourceState::verified}};
    ProjectReadinessDraft draft;
    draft.setlistName = "Live";
    draft.slotName = "Pad";
    draft.sourceFileName = "Live.PCG";
    for (int index = 0; index < 13; ++index) {
        draft.blockers.push_back("Punkt " + std::to_string(index));
    }
    readiness.drafts = {draft, draft};
    readiness.globalBlockers = {"Kein Ziel gewählt."};

    const SourcesPanelResults results = sourcesPanelResults(std::nullopt, {}, staged, readiness);
    const std::vector<SourcesPanelLine>& lines = results.lines;
    ASSERT_EQ(lines.size(), 1u + 30u + 1u + 5u);
    EXPECT_EQ(lines[0].german, QStringLiteral("1/32 Dateien intakt · 40 Ressourceneinträge"));
    EXPECT_EQ(lines[1].german, QStringLiteral("bbbbbbbbbbbb: Datei fehlt"));
    EXPECT_EQ(lines[31].german, QStringLiteral("1 weitere Probleme"));
    // The whole-project check counts file problems from its own report, so the 31 missing files of
    // the staged report passed beside it do not show up here.
    EXPECT_EQ(lines[32].german,
              QStringLiteral("Gesamtprüfung: 2 Entwürfe · 1/1 Quellen intakt · 0 Dateiprobleme"));
    EXPECT_EQ(lines[33].german,
              QStringLiteral("Gemeinsamer Platzbedarf: 0 HD-1-Programs · 0 EXi-Programs · 0 Combis"));
    EXPECT_EQ(lines[35].look, SourcesLineLook::secondary); // no "Platzbedarf unvollständig" line
    EXPECT_EQ(lines[36], (SourcesPanelLine{QStringLiteral("Kein Ziel gewählt."), SourcesLineLook::warning}));

    ASSERT_EQ(results.drafts.size(), 2u);
    const SourcesPanelGroup& group = results.drafts[0];
    EXPECT_EQ(group.title, QStringLiteral("Live · Pad"));
    ASSERT_EQ(group.lines.size(), 1u + 12u + 1u);
    EXPECT_EQ(group.lines[0].german,
              QStringLiteral("Live.PCG · 0 Fundstellen · 0/0 Sound-Kandidaten gesichert · 13 offene Punkte"));
    EXPECT_EQ(group.lines[12].german, QStringLiteral("Punkt 11"));
    EXPECT_EQ(group.lines[13], (SourcesPanelLine{QStringLiteral("1 weitere offene Punkte"),
                                                 SourcesLineLook::captionSecondary}));
    ASSERT_TRUE(results.closing);
    EXPECT_EQ(results.closing->german, QStringLiteral("Lesende Prüfung; kein Export freigegeben."));
}

// The panel over a working project with a source at a known path and a source without a path.
class ProjectSourcesPanelTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. Each later object takes references
    // to earlier ones, so moving a declaration up can hand out an object that is not built yet.
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("Bereit.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    SetlistController setlists{tasks, guard, project, source};
    ProjectChecks checks{tasks, project, source, setlists};
    ProjectSourcesPanel panel{checks, tasks, project, source};

    // Kept out of the constructor because ASSERT returns from the function, which a constructor
    // does not allow. It also lets a test look at the panel before a project is there.
    void start() {
        KronosProject stored = SourcesFixture::withSetlists({"Live"});
        // The source without a path goes second, so row 0 has a file to open and row 1 has none.
        stored.sources.push_back(withoutPath(stored.sources[0]));
        fs::create_directories(folder / "Projekt");
        const fs::path document = SourcesFixture::writeDocument(stored, folder / "Projekt");
        project.loadDraftProject({"Tessaro", "--project", document.string()});
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(project.project());
    }
};

TEST_F(ProjectSourcesPanelTest, StartsCollapsedWithARowPerSourceAndDisablesEveryButtonWhileWorkRuns) {
    EXPECT_FALSE(panel.header().isChecked());
    EXPECT_TRUE(panel.content().isHidden());
    EXPECT_FALSE(panel.wholeProjectButton().isEnabled()); // no project yet
    EXPECT_FALSE(panel.sourcesButton().isEnabled());
    start();
    panel.header().click();
    EXPECT_FALSE(panel.content().isHidden());
    const std::vector<QString> lines = panel.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" · gesichert")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Quelle · ")));
    // The open buttons run parallel to the source rows, so index 1 is the source without a path.
    const std::vector<QPushButton*> open = panel.openButtons();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(open[0]->isEnabled());
    EXPECT_FALSE(open[1]->isEnabled());
    for (QPushButton* button : {&panel.archiveButton(), &panel.wholeProjectButton(), &panel.sourcesButton(),
                                &panel.stagedButton()}) {
        EXPECT_TRUE(button->isEnabled());
    }

    // The task holds the runner busy until the gate opens, which makes the disabled state
    // observable without a race. The worker uses the gate by reference, so the gate must be opened
    // and the task waited for before this scope ends.
    test::Gate gate;
    tasks.run<int>(
        QStringLiteral("gate"), TaskRunner::Cancellation::runsToEnd,
        [&gate] {
            gate.wait();
            return 0;
        },
        [](TaskOutcome<int>) {});
    for (QPushButton* button : {&panel.archiveButton(), &panel.wholeProjectButton(), &panel.sourcesButton(),
                                &panel.stagedButton(), open[0]}) {
        EXPECT_FALSE(button->isEnabled());
    }
    gate.open();
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_TRUE(panel.archiveButton().isEnabled());

    panel.sourcesButton().click();
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_EQ(panel.lines().size(), 4u); // one audit line per source below the rows
    // The total counts both sources, including the one without a path.
    EXPECT_EQ(tasks.status(), QStringLiteral("0 von 2 Projektquellen unverändert."));
}

} // namespace
} // namespace tessaro::app
