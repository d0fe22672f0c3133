#include "Document/DraftSetlistName.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Services/AppLocalization.h"
#include "Support/Files.h"
#include "Tessaro/Session/DraftProjectLoading.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/InMemoryAppEnvironment.h"
#include "Tests/Support/ProjectFixture.h"

#include <QEvent>
#include <QSignalSpy>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

const fs::path kDefaultDocument = fs::path("Tessaro") / "project.json";

DraftSetlist emptySetlist(std::string name) {
    return DraftSetlist{UUID::random(), std::move(name), {}, std::nullopt};
}

// The default project as an older version of the program left it: three empty set lists, nothing else.
KronosProject untouchedProject() {
    KronosProject project;
    project.draftSetlists = {emptySetlist("Eins"), emptySetlist("Zwei"), emptySetlist("Drei")};
    return project;
}

SourceVersion looseSource() {
    return SourceVersion{UUID::random(), std::string(64, 'a'), "/Sets", "/Sets/Live.PCG", {}, {}, {}};
}

fs::path writeProject(const KronosProject& project, const fs::path& folder) {
    fs::create_directories(folder);
    return tessaro::test::ProjectFixture::writeDocument(project, folder);
}

using test::stored;

struct Start {
    tessaro::test::TemporaryDirectory data;
    fs::path defaultFile = data / kDefaultDocument;

    LoadedDraftProject load(std::vector<std::string> arguments = {"Tessaro"},
                            std::optional<std::string> remembered = std::nullopt) const {
        return loadDraftProject({std::move(arguments), std::move(remembered), data.path()});
    }
    void storeDefault(const KronosProject& project) const {
        writeProject(project, defaultFile.parent_path());
    }
};

TEST(DraftProjectLoading, CreatesTheDefaultProjectWhenNothingIsStored) {
    const Start start;
    const LoadedDraftProject loaded = start.load();

    EXPECT_EQ(loaded.projectURL, start.defaultFile);
    ASSERT_TRUE(fs::is_regular_file(start.defaultFile));
    EXPECT_EQ(ProjectStore::load(start.defaultFile), loaded.project);
    EXPECT_TRUE(loaded.project.emptyTarget);
    ASSERT_EQ(loaded.project.draftSetlists.size(), 128u);
    EXPECT_EQ(loaded.project.draftSetlists.front().name, "Mein Set");
    for (std::size_t index = 1; index < 128; ++index) {
        EXPECT_EQ(loaded.project.draftSetlists[index].name, "Init Set List");
    }
}

// A new project's first set list is named in the interface language, in characters the instrument stores;
// once stored, the name is data and stays as it is whatever language is chosen later.
TEST(DraftProjectLoading, NamesTheFirstSetListInTheInterfaceLanguageOnceAndForAll) {
    for (const AppLanguage language : allAppLanguages) {
        if (language == AppLanguage::system) {
            continue;
        }
        const tessaro::test::ScopedAppEnvironment environment(
            {{std::string(AppLocalization::preferenceKey), std::string(toString(language))}}, {});
        const Start start;
        const std::string name = start.load().project.draftSetlists.front().name;
        EXPECT_EQ(DraftSetlistName::checked(name), name) << toString(language);
        if (language == AppLanguage::en) {
            EXPECT_EQ(name, "My Set");
            const tessaro::test::ScopedAppEnvironment french(
                {{std::string(AppLocalization::preferenceKey), "fr"}}, {});
            EXPECT_EQ(start.load().project.draftSetlists.front().name, "My Set");
        }
    }
}

TEST(DraftProjectLoading, PadsAnUntouchedDefaultProjectAndCommitsIt) {
    const Start start;
    const KronosProject old = untouchedProject();
    start.storeDefault(old);

    const LoadedDraftProject loaded = start.load();

    EXPECT_TRUE(loaded.project.emptyTarget);
    ASSERT_EQ(loaded.project.draftSetlists.size(), 128u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(loaded.project.draftSetlists[index], old.draftSetlists[index]);
    }
    EXPECT_EQ(loaded.project.draftSetlists[3].name, "Init Set List");
    EXPECT_EQ(loaded.project.draftSetlists[127].name, "Init Set List");
    EXPECT_TRUE(loaded.project.draftSetlists[127].settings.has_value());
    EXPECT_EQ(ProjectStore::load(start.defaultFile), loaded.project);
}

TEST(DraftProjectLoading, LeavesADefaultProjectThatHoldsAnythingAsItIs) {
    const SourceVersion source = looseSource();
    const std::vector<std::pair<const char*, std::function<void(KronosProject&)>>> holdings = {
        {"a source", [&](KronosProject& project) { project.sources = {source}; }},
        {"a slot",
         [&](KronosProject& project) {
             project.sources = {source};
             project.draftSetlists[1].slots = {
                 tessaro::test::ProjectFixture::sourceSlot(source.id, "Piano", 0, 0)};
         }},
    };
    for (const auto& [holding, add] : holdings) {
        SCOPED_TRACE(holding);
        const Start start;
        KronosProject project = untouchedProject();
        add(project);
        start.storeDefault(project);
        const Bytes before = stored(start.defaultFile);

        const LoadedDraftProject loaded = start.load();

        EXPECT_EQ(loaded.project, ProjectStore::load(start.defaultFile));
        EXPECT_FALSE(loaded.project.emptyTarget);
        EXPECT_EQ(loaded.project.draftSetlists.size(), 3u);
        EXPECT_EQ(stored(start.defaultFile), before);
    }
}

TEST(DraftProjectLoading, NeverCreatesOrChangesAProjectNamedOnTheCommandLine) {
    const Start start;
    const fs::path missing = start.data / "Elsewhere" / "project.json";
    try {
        start.load({"Tessaro", "--project", missing.string()});
        ADD_FAILURE() << "a missing project was opened";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(start.defaultFile));

    const KronosProject named = untouchedProject();
    const fs::path file = writeProject(named, start.data / "Named");
    const Bytes before = stored(file);
    // Only the first option counts.
    const LoadedDraftProject loaded =
        start.load({"Tessaro", "--project", file.string(), "--project", missing.string()});
    EXPECT_EQ(loaded.projectURL, file);
    EXPECT_EQ(loaded.project, named);
    EXPECT_EQ(stored(file), before);
}

TEST(DraftProjectLoading, OpensTheDefaultForATrailingOptionOrAMissingRememberedFile) {
    const Start start;
    EXPECT_EQ(start.load({"Tessaro", "--project"}).projectURL, start.defaultFile);
    EXPECT_EQ(start.load({"Tessaro"}, (start.data / "Gone" / "project.json").string()).projectURL,
              start.defaultFile);
}

TEST(DraftProjectLoading, OpensARememberedProjectUnchanged) {
    const Start start;
    const fs::path remembered = writeProject(untouchedProject(), start.data / "Mine");
    const Bytes before = stored(remembered);

    const LoadedDraftProject loaded = start.load({"Tessaro"}, remembered.string());

    EXPECT_EQ(loaded.projectURL, remembered);
    EXPECT_EQ(loaded.project.draftSetlists.size(), 3u);
    EXPECT_EQ(stored(remembered), before);
}

class ProjectSessionTest : public ::testing::Test {
protected:
    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    TaskRunner tasks{QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen.")};
    WorkspaceGuard guard{tasks};
    ProjectSession session{tasks, guard, settings, data.path()};

    void load(std::vector<std::string> arguments) {
        session.loadDraftProject(std::move(arguments));
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }
};

TEST_F(ProjectSessionTest, MakesTheFirstSetListCurrentAndLeavesTheStatusAlone) {
    EXPECT_EQ(session.currentDraftSetlist(), nullptr);
    load({"Tessaro"});

    ASSERT_TRUE(session.project());
    EXPECT_EQ(session.projectURL(), data / kDefaultDocument);
    ASSERT_NE(session.currentDraftSetlist(), nullptr);
    EXPECT_EQ(session.currentDraftSetlist()->id, session.project()->draftSetlists.front().id);
    EXPECT_EQ(session.draftSetlistName(), QStringLiteral("Mein Set"));
    EXPECT_EQ(tasks.status(),
              QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen."));
}

TEST_F(ProjectSessionTest, ReportsAProjectThatCannotBeOpenedAndStaysWithoutOne) {
    const fs::path missing = data / "Missing" / "project.json";
    load({"Tessaro", "--project", missing.string()});

    EXPECT_FALSE(session.project());
    EXPECT_FALSE(session.projectURL());
    EXPECT_TRUE(tasks.status().startsWith(QStringLiteral("Arbeitsprojekt nicht verfügbar: ")));
    EXPECT_TRUE(tasks.status().contains(QStringLiteral("project.json")));
    EXPECT_FALSE(fs::exists(data / kDefaultDocument));
}

TEST_F(ProjectSessionTest, ReportsADamagedProjectInWords) {
    const fs::path damaged =
        tessaro::test::writeFixtureFile(data / "project.json", std::string_view("{\"schema"));
    load({"Tessaro", "--project", damaged.string()});

    EXPECT_EQ(tasks.status(),
              QStringLiteral("Arbeitsprojekt nicht verfügbar: Die Daten konnten nicht gelesen werden, "
                             "da sie nicht das richtige Format haben."));
}

TEST_F(ProjectSessionTest, ReadsTheRememberedProjectFromTheSettings) {
    const fs::path remembered = writeProject(untouchedProject(), data / "Mine");
    QSettings(QStringLiteral("Tessaro"), QStringLiteral("Tessaro"))
        .setValue(QStringLiteral("activeKronosProject"), QString::fromStdString(remembered.string()));
    load({"Tessaro"});

    EXPECT_EQ(session.projectURL(), remembered);
    EXPECT_EQ(session.draftSetlistName(), QStringLiteral("Eins"));
}

// A stored project "Eins", "Zwei", "Drei" opened in a session, and changes made to it the way the
// window's commits make them: written to the file, then read back into the session.
class ProjectHistoryTest : public ProjectSessionTest {
protected:
    fs::path document;

    void SetUp() override {
        document = writeProject(untouchedWithSources(), data / "Mine");
        load({"Tessaro", "--project", document.string()});
    }

    static KronosProject untouchedWithSources() {
        KronosProject project = untouchedProject();
        project.sources = {looseSource()};
        return project;
    }

    // Renames set list 1 in the file and adopts the result; returns the project written.
    KronosProject change(const std::string& name) {
        KronosProject changed = *session.project();
        changed.draftSetlists[1].name = name;
        ProjectRepository::replace(changed, document, *session.project());
        session.adoptReloadedProject(ProjectStore::load(document));
        return changed;
    }

    void restore(HistoryStep step) {
        session.restoreHistory(step);
        ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    }

    // Refreshes and waits until `done` holds; without a condition, gives the quiet read a moment, for
    // checks that nothing happened.
    void refresh(const std::function<bool()>& done = {}) {
        session.refreshExternalProjectIfNeeded();
        if (done) {
            ASSERT_TRUE(test::waitFor(done));
        } else {
            QTest::qWait(100);
        }
    }
};

TEST_F(ProjectHistoryTest, RecordsChangesOfTheSameProjectUpToThirty) {
    EXPECT_TRUE(session.undoProjects().empty());
    const KronosProject first = *session.project();
    for (int step = 1; step <= 31; ++step) {
        change("Zwei " + std::to_string(step));
    }
    ASSERT_EQ(session.undoProjects().size(), ProjectSession::kHistoryLimit);
    EXPECT_NE(*session.undoProjects().front(), first); // the oldest state went first
    EXPECT_EQ(session.undoProjects().front()->draftSetlists[1].name, "Zwei 1");
    EXPECT_EQ(session.undoProjects().back()->draftSetlists[1].name, "Zwei 30");

    // An equal project is no change.
    session.adoptReloadedProject(*session.project());
    EXPECT_EQ(session.undoProjects().size(), ProjectSession::kHistoryLimit);

    // Another project forgets both lists.
    KronosProject other = *session.project();
    other.id = UUID::random();
    session.adoptReloadedProject(other);
    EXPECT_TRUE(session.undoProjects().empty());
    EXPECT_TRUE(session.redoProjects().empty());
}

TEST_F(ProjectHistoryTest, UndoAndRedoWriteTheWholeStateBackAndRecordNothing) {
    const Bytes original = stored(document);
    const KronosProject before = *session.project();
    const KronosProject after = change("Geändert");
    const Bytes changed = stored(document);
    QSignalSpy restored(&session, &ProjectSession::historyRestored);

    restore(HistoryStep::undo);
    EXPECT_EQ(tasks.status(), QStringLiteral("Projektänderung rückgängig gemacht."));
    EXPECT_EQ(stored(document), original);
    EXPECT_EQ(session.project(), before);
    EXPECT_TRUE(session.undoProjects().empty());
    ASSERT_EQ(session.redoProjects().size(), 1u);
    EXPECT_EQ(restored.size(), 1);

    restore(HistoryStep::redo);
    EXPECT_EQ(tasks.status(), QStringLiteral("Projektänderung wiederholt."));
    EXPECT_EQ(stored(document), changed);
    EXPECT_EQ(session.project(), after);
    EXPECT_EQ(session.undoProjects().size(), 1u);
    EXPECT_TRUE(session.redoProjects().empty());

    // A new change after an undo forgets what could be redone; nothing left to redo does nothing.
    restore(HistoryStep::undo);
    change("Neu");
    EXPECT_TRUE(session.redoProjects().empty());
    const QString status = tasks.status();
    restore(HistoryStep::redo);
    EXPECT_EQ(tasks.status(), status);
}

// A state is held once: what sharedProject() handed out before a change is the undo step, undo shows that
// very state again, and a reference to the project taken before a change still reads the state it was
// taken from while the change is announced.
TEST_F(ProjectHistoryTest, TheHistoryKeepsTheStatesHandedOutAndUndoShowsTheSameState) {
    const std::shared_ptr<const KronosProject> before = session.sharedProject();
    ASSERT_TRUE(before);
    EXPECT_EQ(session.sharedProject(), before) << "one pointer per state";
    const std::optional<KronosProject>& held = session.project();
    std::string announced;
    const QMetaObject::Connection reading = QObject::connect(
        &session, &ProjectSession::projectChanged, [&] { announced = held->draftSetlists[1].name; });
    change("Geändert");
    QObject::disconnect(reading);
    EXPECT_EQ(announced, before->draftSetlists[1].name);
    EXPECT_EQ(session.project()->draftSetlists[1].name, "Geändert");
    ASSERT_EQ(session.undoProjects().size(), 1u);
    EXPECT_EQ(session.undoProjects().back(), before);
    const std::shared_ptr<const KronosProject> after = session.sharedProject();

    restore(HistoryStep::undo);
    EXPECT_EQ(session.sharedProject(), before);
    ASSERT_EQ(session.redoProjects().size(), 1u);
    EXPECT_EQ(session.redoProjects().back(), after);
    restore(HistoryStep::redo);
    EXPECT_EQ(session.sharedProject(), after);
    EXPECT_EQ(session.undoProjects().back(), before);
}

// Runs `excursion` on the interface thread just before the first outcome of background work reaches the
// runner, so that the window moves on while a read is under way and only then sees what it read.
class BeforeFirstOutcome : public QObject {
public:
    BeforeFirstOutcome(TaskRunner& tasks, std::function<void()> excursion)
        : tasks_(tasks), excursion_(std::move(excursion)) {
        tasks_.installEventFilter(this);
    }
    ~BeforeFirstOutcome() override { tasks_.removeEventFilter(this); }

    bool ran() const noexcept { return ran_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &tasks_ && event->type() == QEvent::MetaCall && !ran_) {
            ran_ = true;
            excursion_();
        }
        return false;
    }

private:
    TaskRunner& tasks_;
    std::function<void()> excursion_;
    bool ran_ = false;
};

// A refresh read the file while the window's own change stood in it; before the read was seen, the change
// was undone, which shows the very state the refresh started from again. The read is stale all the same:
// the window keeps the stored project and its history.
TEST_F(ProjectHistoryTest, ARefreshReadBeforeAnUndoIsNotTakenAfterIt) {
    const KronosProject before = *session.project();
    KronosProject changed = before;
    changed.draftSetlists[1].name = "Geändert";
    // The window's own commit has written its change; its read-back is still to come.
    ProjectRepository::replace(changed, document, before);
    const BeforeFirstOutcome excursion(tasks, [&] {
        session.adoptReloadedProject(ProjectStore::load(document));
        restore(HistoryStep::undo);
    });

    refresh([&] { return excursion.ran() && !tasks.loading(); });
    EXPECT_EQ(ProjectStore::load(document), before);
    EXPECT_EQ(session.project(), before);
    EXPECT_EQ(tasks.status(), QStringLiteral("Projektänderung rückgängig gemacht."));
    ASSERT_EQ(session.redoProjects().size(), 1u);
    EXPECT_EQ(*session.redoProjects().back(), changed);
}

TEST_F(ProjectHistoryTest, UndoAfterAnOutsideWriteIsRefusedAndTheNextRefreshAdoptsIt) {
    change("Geändert");
    KronosProject outside = *session.project();
    outside.draftSetlists[0].name = "Draußen";
    ProjectRepository::replace(outside, document, *session.project());

    restore(HistoryStep::undo);
    EXPECT_EQ(tasks.status(), QStringLiteral("Projektstand nicht wiederhergestellt: Das Arbeitsprojekt wurde "
                                             "inzwischen geändert. Bitte den aktuellen Stand laden und die "
                                             "Aktion erneut ausführen."));
    EXPECT_EQ(session.undoProjects().size(), 1u);
    EXPECT_NE(session.project(), outside);

    refresh([&] { return session.project() == outside; });
    EXPECT_EQ(tasks.status(), QStringLiteral("Änderungen aus einem anderen Fenster geladen."));
    EXPECT_TRUE(session.undoProjects().empty());
    EXPECT_TRUE(session.redoProjects().empty());
    EXPECT_EQ(session.draftSetlistName(), QStringLiteral("Draußen"));
}

// After a commit the file is read back; when it holds another project by then (another id), that one is
// not taken as the next state of the project shown.
TEST_F(ProjectHistoryTest, AReadBackThatFindsAnotherProjectInTheFileIsNotTaken) {
    const KronosProject shown = *session.project();
    KronosProject other = shown;
    other.id = UUID::random();
    other.draftSetlists[0].name = "Fremd";
    session.commit<bool>(
        QStringLiteral("replaceWithAnother"), TaskRunner::Cancellation::runsToEnd,
        [this, other, shown] {
            ProjectRepository::replace(other, document, shown);
            return true;
        },
        [](const TaskOutcome<bool>&) {}, [](const bool&) { return QStringLiteral("Gespeichert."); });
    ASSERT_TRUE(test::waitFor([this] { return !tasks.loading(); }));
    EXPECT_EQ(session.project(), shown);
    EXPECT_EQ(tasks.status(), QStringLiteral("Gespeichert. Aktueller Projektstand nicht geladen: Das "
                                             "Arbeitsprojekt wurde inzwischen geändert. Bitte den aktuellen "
                                             "Stand laden und die Aktion erneut ausführen."));
    EXPECT_EQ(session.draftSetlistName(), QStringLiteral("Eins"));
}

// The refresh runs at every change of the active window: a file whose identity, size and time are those
// the last refresh found is not read again, and any change of them is.
TEST_F(ProjectHistoryTest, RefreshReadsTheFileAgainOnlyWhenItsStampChanged) {
    refresh();
    KronosProject outside = *session.project();
    outside.draftSetlists[0].name = "Eons"; // as long as "Eins": the file keeps its size
    const fs::path elsewhere = writeProject(outside, data / "Elsewhere");
    const Bytes changed = readWholeFile(elsewhere, 1u << 24);
    ASSERT_EQ(changed.size(), fs::file_size(document));

    // Rewritten in place, with its time put back: every mark a writer of ours changes is the same.
    const fs::file_time_type time = fs::last_write_time(document);
    {
        std::fstream file(document, std::ios::binary | std::ios::in | std::ios::out);
        file.write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
    }
    fs::last_write_time(document, time);
    refresh();
    EXPECT_EQ(session.draftSetlistName(), QStringLiteral("Eins"));

    fs::last_write_time(document, time + std::chrono::seconds(1));
    refresh([&] { return session.project() == outside; });
    EXPECT_EQ(session.draftSetlistName(), QStringLiteral("Eons"));
}

TEST_F(ProjectHistoryTest, RefreshLeavesAnUnchangedProjectOrUnsavedValuesAloneAndReportsAnUnreadableFile) {
    QSignalSpy statuses(&tasks, &TaskRunner::statusChanged);
    refresh();
    EXPECT_TRUE(statuses.isEmpty());

    KronosProject outside = *session.project();
    outside.draftSetlists.erase(outside.draftSetlists.begin()); // the current set list goes away
    ProjectRepository::replace(outside, document, *session.project());
    bool dirty = true;
    guard.registerEditor(EditorRole::setlistSettings,
                         {[&dirty] { return dirty; }, [](std::function<void()> afterSave) { afterSave(); },
                          [&dirty] { dirty = false; }});
    refresh();
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_NE(session.project(), outside);

    dirty = false;
    refresh([&] { return session.project() == outside; });
    EXPECT_EQ(session.selectedDraftSetlist(), outside.draftSetlists.front().id);

    tessaro::test::writeFixtureFile(document, std::string_view("{\"schema"));
    refresh([&] { return statuses.size() == 2; });
    EXPECT_EQ(tasks.status(), QStringLiteral("Aktueller Projektstand nicht geladen: Die Daten konnten nicht "
                                             "gelesen werden, da sie nicht das richtige Format haben."));
    EXPECT_EQ(session.project(), outside);
}

} // namespace
} // namespace tessaro::app
