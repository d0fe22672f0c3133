#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Support/Files.h"
#include "Tessaro/Controllers/SourceSession.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;
using tessaro::test::PCGFixture;
using tessaro::test::TemporaryDirectory;

Bytes stored(const fs::path& file) {
    return readWholeFile(file, std::size_t{1} << 27);
}

std::string fingerprintOf(const fs::path& pcg) {
    return SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
}

// The full fixture, written once for the whole suite: reading it is what the tests are about.
const fs::path& fullFixture() {
    static const TemporaryDirectory folder;
    static const fs::path file = PCGFixture::full().write(folder.path());
    return file;
}

class SourceSessionTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    TemporaryDirectory folder;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen.")};
    WorkspaceGuard guard{tasks};
    ProjectSession project{tasks, guard, settings, folder / "data"};
    SourceSession source{tasks, project, guard, settings};
    QSignalSpy statuses{&tasks, &TaskRunner::statusChanged};

    void loadProject(const std::optional<fs::path>& named = std::nullopt) {
        std::vector<std::string> arguments = {"Tessaro"};
        if (named) {
            arguments.insert(arguments.end(), {"--project", named->string()});
        }
        project.loadDraftProject(arguments);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
        ASSERT_TRUE(project.project());
    }

    void open(const fs::path& file, const std::optional<UUID>& expected = std::nullopt) {
        source.open(file, expected);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    QStringList statusTexts() const {
        QStringList texts;
        for (const QList<QVariant>& change : statuses) {
            texts << change.at(0).toString();
        }
        return texts;
    }
};

TEST_F(SourceSessionTest, OpensTheFullFixtureReadOnlyAndCountsItsSlots) {
    loadProject();
    const Bytes before = stored(fullFixture());
    open(fullFixture());

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Lese Fixture.PCG …"),
                           QStringLiteral("16384 Slots geladen. Quelle bleibt unverändert.")}));
    EXPECT_EQ(source.slots().size(), 16384u);
    EXPECT_EQ(source.setlists().size(), 128u);
    EXPECT_EQ(source.sourceName(), QStringLiteral("Fixture.PCG"));
    EXPECT_EQ(source.sourceURL(), fullFixture());
    EXPECT_EQ(source.sourceRoot(), fullFixture().parent_path());
    EXPECT_FALSE(source.catalog().empty());
    ASSERT_NE(source.slot(5), nullptr);
    EXPECT_EQ(source.slot(5)->slot, 5);
    EXPECT_EQ(stored(fullFixture()), before);

    // Not a project source: a browsing-only version, remembered first.
    ASSERT_TRUE(source.sourceVersion());
    EXPECT_TRUE(project.project()->sources.empty());
    EXPECT_EQ(source.sourceVersion()->metadataFingerprint, fingerprintOf(fullFixture()));
    EXPECT_EQ(source.sourceVersion()->pcgLocationHint, fullFixture().string());
    EXPECT_FALSE(source.sourceVersion()->archiveRelativePath);
    ASSERT_FALSE(source.rememberedSources().empty());
    EXPECT_EQ(source.rememberedSources().front(), *source.sourceVersion());

    // Every opening of a browsing-only source is a new version.
    const UUID first = source.sourceVersion()->id;
    open(fullFixture());
    EXPECT_NE(source.sourceVersion()->id, first);
    EXPECT_EQ(source.rememberedSources().size(), 1u);
}

TEST_F(SourceSessionTest, RefusesAFileThatIsNoPCGAndKeepsTheOpenSource) {
    loadProject();
    open(fullFixture());
    const auto version = source.sourceVersion();
    const fs::path notes = tessaro::test::writeFixtureFile(folder / "Notes.txt", std::string_view("Setlist"));
    statuses.clear();

    open(notes);

    EXPECT_EQ(statusTexts(),
              (QStringList{QStringLiteral("Lese Notes.txt …"),
                           QStringLiteral("Datei nicht lesbar: Metadatendateien dieser Quelle sind "
                                          "nicht lesbar.")}));
    EXPECT_EQ(source.sourceURL(), fullFixture());
    EXPECT_EQ(source.sourceVersion(), version);
    EXPECT_EQ(source.slots().size(), 16384u);
}

TEST_F(SourceSessionTest, MatchesAProjectSourceCopiedElsewhereAndRecordsItsNewPlace) {
    for (const char* name : {"Original", "Stick", "Project"}) {
        fs::create_directories(folder / name);
    }
    const fs::path original = PCGFixture::minimal().write(folder / "Original", "Live.PCG");
    const SourceVersion known{UUID::random(),
                              fingerprintOf(original),
                              original.parent_path().string(),
                              original.string(),
                              {},
                              {},
                              {}};
    KronosProject stored = tessaro::test::ProjectFixture::complete();
    stored.sources.push_back(known);
    const fs::path document = tessaro::test::ProjectFixture::writeDocument(stored, folder / "Project");
    loadProject(document);
    const fs::path copy = PCGFixture::minimal().write(folder / "Stick", "Live.PCG");

    open(copy);

    ASSERT_TRUE(source.sourceVersion());
    EXPECT_EQ(source.sourceVersion()->id, known.id);
    EXPECT_EQ(source.sourceVersion()->pcgLocationHint, copy.string());
    const SourceVersion recorded = ProjectStore::load(document).sources.back();
    EXPECT_EQ(recorded.id, known.id);
    EXPECT_EQ(recorded.pcgLocationHint, copy.string());
    EXPECT_EQ(recorded.locationHint, copy.parent_path().string());
    EXPECT_EQ(project.project()->sources.back(), recorded);
    EXPECT_EQ(tasks.status(), QStringLiteral("16384 Slots geladen. Quelle bleibt unverändert."));
}

TEST_F(SourceSessionTest, WaitsBehindTheUnsavedChangesQuestion) {
    loadProject();
    bool dirty = true;
    guard.registerEditor(EditorRole::slotInspector,
                         {[&dirty] { return dirty; }, [](std::function<void()> afterSave) { afterSave(); },
                          [&dirty] { dirty = false; }});
    QSignalSpy questions(&guard, &WorkspaceGuard::unsavedChangesQuestion);

    source.open(fullFixture(), std::nullopt);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(tasks.loading());
    guard.answer(WorkspaceGuard::Answer::cancel);
    EXPECT_FALSE(source.sourceURL());
    EXPECT_TRUE(statuses.isEmpty());

    source.open(fullFixture(), std::nullopt);
    guard.answer(WorkspaceGuard::Answer::discard);
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_EQ(source.sourceURL(), fullFixture());
}

TEST_F(SourceSessionTest, RemembersOneEntryPerFingerprintAndPathAndShowsAHiddenSourceAgain) {
    const SourceVersion live{UUID::random(), std::string(64, '1'), "/Sets", "/Sets/Live.PCG", {}, {}, {}};
    const SourceVersion other{UUID::random(), std::string(64, '2'), "/Sets", "/Sets/Other.PCG", {}, {}, {}};
    SourceVersion liveMoved = live;
    liveMoved.id = UUID::random();
    liveMoved.pcgLocationHint = "/Stick/Live.PCG";
    SourceVersion liveChanged = live;
    liveChanged.id = UUID::random();
    liveChanged.metadataFingerprint = std::string(64, '3');
    settings.setData(
        AppSettings::hiddenBrowserSourcesKey,
        QByteArray(R"(["3333333333333333333333333333333333333333333333333333333333333333", "9"])"));

    source.rememberBrowserSource(live);
    source.rememberBrowserSource(other);
    source.rememberBrowserSource(liveMoved);   // same fingerprint: replaces live
    source.rememberBrowserSource(liveChanged); // same path as nothing left, new fingerprint, unhidden

    EXPECT_EQ(source.rememberedSources(), (std::vector<SourceVersion>{liveChanged, liveMoved, other}));
    EXPECT_EQ(source.hiddenBrowserSources(), std::vector<std::string>{"9"});

    settings.setData(AppSettings::browserSourceHistoryKey, QByteArray("{not json"));
    EXPECT_TRUE(source.rememberedSources().empty());
}

TEST(SourceMatching, FollowsTheExpectedSourceThenThePathThenTheFingerprint) {
    const fs::path pcg = "/Sets/Live.PCG";
    const std::string print(64, 'a');
    const SourceVersion elsewhere{UUID::random(), print, "/Old", "/Old/Live.PCG", {}, {}, {}};
    const SourceVersion here{UUID::random(), print, "/Sets", "/Sets/./Live.PCG", {}, {}, {}};
    SourceVersion variant = here;
    variant.id = UUID::random();
    variant.combiVariant = CombiVariantOrigin{here.id, {PCGObjectKind::combi, 0, 0}};
    const SourceVersion changed{UUID::random(), std::string(64, 'b'), "/Sets", "/Sets/Live.PCG", {}, {}, {}};

    KronosProject project;
    project.sources = {variant, elsewhere, here, changed};
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), here.id);
    EXPECT_EQ(matchedProjectSource(project, print, variant.id, pcg), variant.id);
    EXPECT_EQ(matchedProjectSource(project, print, changed.id, pcg), here.id);

    project.sources = {variant, elsewhere};
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), elsewhere.id);
    project.sources = {variant};
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), std::nullopt);
    project.sources = {changed};
    EXPECT_EQ(matchedProjectSource(project, print, std::nullopt, pcg), std::nullopt);
}

} // namespace
} // namespace tessaro::app
