/*
 * Drives a real workspace window through language changes and reads the results back from its
 * widgets, dialogs and sheets. Two fixtures build that window: one on a fresh profile, the other
 * on a whole-set project with a second bank open as source. Both first install an environment
 * whose system language is English, so the outcome does not hang on the machine's own language. A
 * language is chosen through the sidebar's list, after which the tests wait for the window to
 * settle and compare its texts. Where cut texts are checked, German is measured first, and another
 * language fails only where it cuts something German leaves whole.
 */
#include "Services/AppLocalization.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Editors/ProgramChangeDialog.h"
#include "Tessaro/Editors/SlotInspectorPanel.h"
#include "Tessaro/Library/LibraryEditing.h"
#include "Tessaro/Samples/TargetSampleMemoryView.h"
#include "Tessaro/Samples/WorkspaceMemoryHeader.h"
#include "Tessaro/Session/SourceMenu.h"
#include "Tessaro/Setlists/DraftSlotEditorView.h"
#include "Tessaro/Setlists/PageRangeControl.h"
#include "Tessaro/Setlists/SetlistChooser.h"
#include "Tessaro/Setlists/SoundTile.h"
#include "Tessaro/Setlists/SourceSetlistPanel.h"
#include "Tessaro/Setlists/TargetSetlistPanel.h"
#include "Tessaro/Shell/LanguagePicker.h"
#include "Tessaro/Shell/QtTranslations.h"
#include "Tessaro/Shell/WorkingSetController.h"
#include "Tessaro/Shell/WorkspaceSidebar.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Shell/WorkspaceToolbar.h"
#include "Tessaro/Shell/WorkspaceWindow.h"
#include "Tessaro/Updates/AppUpdateWindows.h"
#include "Tessaro/Usage/TargetUsageController.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/CutTexts.h"
#include "Tests/App/ShownTexts.h"
#include "Tests/App/UpdateTestSupport.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTextDocument>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tessaro::app {
namespace {

using test::waitFor;

// The settings of a fresh profile on a system whose only language is the one given, as LANG=en_US.UTF-8
// would report it.
class SystemLanguageEnvironment final : public AppEnvironment {
public:
    SystemLanguageEnvironment(const AppSettings& settings, std::string language)
        : settings_(settings), language_(std::move(language)) {}

    // Asks the settings anew on each call, so a language chosen in mid-test is visible to the next
    // reader without a new environment being installed.
    std::optional<std::string> storedText(std::string_view key) const override { return settings_.text(key); }
    // With this single entry the choice "system" has one possible outcome, which is why the tests
    // can expect English texts after choosing it.
    std::vector<std::string> preferredLanguages() const override { return {language_}; }

private:
    // Held by reference: the settings must outlive this object. The fixtures ensure it by
    // declaring their settings before the installed environment.
    const AppSettings& settings_;
    std::string language_;
};

// Puts the environment in force while it lives, and the earlier one back.
class InstalledEnvironment {
public:
    // Relies on installAppEnvironment handing back the environment it replaces; that one is kept
    // for the destructor. Nested instances must therefore end in the reverse order of their
    // creation.
    explicit InstalledEnvironment(std::shared_ptr<const AppEnvironment> environment)
        : previous_(installAppEnvironment(std::move(environment))) {}
    ~InstalledEnvironment() { installAppEnvironment(previous_); }
    // A copy would put the earlier environment back at its own end, while the first object still
    // counts on its environment being in force.
    InstalledEnvironment(const InstalledEnvironment&) = delete;
    InstalledEnvironment& operator=(const InstalledEnvironment&) = delete;

private:
    std::shared_ptr<const AppEnvironment> previous_;
};

// Members are built from top to bottom and destroyed in reverse. The window comes last, so it is
// gone before the settings, translations and exit registry it was built with, and the English
// environment is already in force when it is created.
class LanguageTest : public ::testing::Test {
protected:
    // The fatal assertions leave only this helper, not the test that called it; after a failure
    // here the test goes on with a window that is not ready.
    void showAndLoad() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Both conditions count: the project must be there, and no task may still be loading that
        // could change the texts or the status line afterwards.
        ASSERT_TRUE(
            waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
    }

    // Opens a file that is no PCG bank; the window refuses it in its status line.
    void openDamagedSource() {
        const std::filesystem::path damaged =
            tessaro::test::writeFixtureFile(data.path() / "Damaged.PCG", "KORG and then nothing of a bank");
        window.source().open(damaged, std::nullopt);
        // The refusal reaches the status line only once loading is over, so reading the status
        // before that could yield an earlier sentence.
        ASSERT_TRUE(waitFor([this] { return !window.tasks().loading(); }));
    }

    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand to take the path of a real choice. The list's current index is
    // not moved by this. A code missing from the list gives -1 from findData, and the signal then
    // carries -1.
    void choose(const QString& code) {
        QComboBox& list = window.sidebar().languagePicker().list();
        Q_EMIT list.activated(list.findData(code));
    }

    // Reads the label as displayed, so a test sees whether a sentence already standing there was
    // translated again.
    QString status() const { return window.statusBar().statusLine().text(); }

    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    InstalledEnvironment environment{std::make_shared<SystemLanguageEnvironment>(settings, "en-US")};
    QtTranslations qtTranslations{settings};
    WorkspaceExitRegistry exits;
    WorkspaceWindow window{{"Tessaro"}, settings, exits, data.path()};
};

// A snapshot by value: the strings stay as they were when the window changes language, so two
// snapshots can be compared later.
struct ShownTexts {
    QString section, undo, sourceTitle, sourcePicker, tile, search, targetSearch, selectAll, volume, qtCancel,
        systemChoice;
};

// Most entries come straight from the widgets. qtCancel is looked up in Qt's own "QPlatformTheme"
// context instead, where translate returns the source text "Cancel" if no installed translator
// knows it. selectAll holds the accessible name of the source menu's button, and systemChoice the
// first entry of the language list.
ShownTexts shown(const WorkspaceWindow& window) {
    return {window.sidebar().row(WorkspaceSection::setlists).text(),
            window.toolbar().undoButton().text(),
            window.sourcePanel().sourceTitle().text(),
            window.sourcePanel().setlistPicker().itemText(0),
            window.sourcePanel().tile(0).nameText(),
            window.sourcePanel().searchField().placeholderText(),
            window.targetPanel().searchField().placeholderText(),
            window.sourcePanel().sourceMenu().button().accessibleName(),
            window.inspectorPanel().editor().volumeControl().label().text(),
            QCoreApplication::translate("QPlatformTheme", "Cancel"),
            window.sidebar().languagePicker().list().itemText(0)};
}

// A fresh profile on an English system shows English everywhere, Qt's own texts included; choosing
// "Deutsch" turns the running window German, the refusal already in the status line too.
TEST_F(LanguageTest, FreshProfileOnAnEnglishSystemShowsEnglishAndSwitchesToGermanAtOnce) {
    // Precondition for the rest: with a language already stored, the English texts below would say
    // nothing about following the system.
    ASSERT_EQ(settings.appLanguage(), QStringLiteral("system"));
    showAndLoad();
    // The refusal is produced while English is in force and stays in the status line across the
    // later switches. As the file is refused, the source title still reads "No source open" in the
    // snapshot.
    openDamagedSource();

    const ShownTexts english = shown(window);
    EXPECT_EQ(english.section, QStringLiteral("Set Lists"));
    EXPECT_EQ(english.undo, QStringLiteral("Undo"));
    EXPECT_EQ(english.sourceTitle, QStringLiteral("No source open"));
    EXPECT_EQ(english.sourcePicker, QStringLiteral("No source open"));
    EXPECT_EQ(english.tile, QStringLiteral("Free Slot"));
    EXPECT_EQ(english.search, QStringLiteral("Search sounds…"));
    EXPECT_EQ(english.targetSearch, QStringLiteral("Search the target…"));
    EXPECT_EQ(english.selectAll, QStringLiteral("Source: open and switch"));
    EXPECT_EQ(english.volume, QStringLiteral("Volume"));
    EXPECT_EQ(english.qtCancel, QStringLiteral("Cancel"));
    EXPECT_EQ(english.systemChoice, QStringLiteral("Automatic / System"));
    EXPECT_EQ(status(),
              QStringLiteral("File not readable: “Damaged.PCG” is not a Kronos PCG file: its file header "
                             "doesn’t match."));

    choose(QStringLiteral("de"));
    // The choice must be stored as well as shown, and without waiting: no events are processed
    // between the signal and this check.
    EXPECT_EQ(settings.appLanguage(), QStringLiteral("de"));
    const ShownTexts german = shown(window);
    EXPECT_EQ(german.section, QStringLiteral("Setlists"));
    EXPECT_EQ(german.undo, QStringLiteral("Rückgängig"));
    EXPECT_EQ(german.sourceTitle, QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(german.sourcePicker, QStringLiteral("Keine Quelle geöffnet"));
    EXPECT_EQ(german.tile, QStringLiteral("Freier Platz"));
    EXPECT_EQ(german.search, QStringLiteral("Sounds suchen …"));
    EXPECT_EQ(german.targetSearch, QStringLiteral("Im Ziel suchen …"));
    EXPECT_EQ(german.selectAll, QStringLiteral("Quelle: öffnen und wechseln"));
    EXPECT_EQ(german.volume, QStringLiteral("Lautstärke"));
    EXPECT_EQ(german.qtCancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(german.systemChoice, QStringLiteral("Automatisch / System"));
    // Nothing was opened again since the English check, so the sentence in the status line must
    // have been rendered anew. The file name stays, while the words and the quotation marks around
    // it change.
    EXPECT_EQ(status(), QStringLiteral(
                            "Datei nicht lesbar: „Damaged.PCG“ ist keine PCG-Datei des Kronos: Der Dateikopf "
                            "stimmt nicht."));

    // Going back to "system" must drop German for the window and for Qt's own texts alike, and
    // take the language from the installed environment again.
    choose(QStringLiteral("system"));
    EXPECT_EQ(shown(window).section, QStringLiteral("Set Lists"));
    EXPECT_EQ(shown(window).qtCancel, QStringLiteral("Cancel"));
}

// The status sentences the window composes translate as whole sentences, with the error inside.
TEST_F(LanguageTest, StatusSentencesOfTheSourceAndTheTakeOverReadAsEnglishSentences) {
    showAndLoad();
    // The status is handed over in German with its argument already filled in, "Lese Live.PCG …".
    // To show "Reading Live.PCG…" the window has to recognise the sentence around the name and
    // carry the name across.
    window.tasks().setStatus(QStringLiteral("Lese %1 …").arg(QStringLiteral("Live.PCG")));
    EXPECT_EQ(status(), QStringLiteral("Reading Live.PCG…"));
    window.tasks().setStatus(QStringLiteral("Sichere %1 Slots und ihre Quellversion …").arg(5));
    EXPECT_EQ(status(), QStringLiteral("Saving 5 Slots and their source version…"));
    // Two levels in one sentence: the error's description is itself a composed text, inserted into
    // an outer sentence. Both must come out in English, with the path "/Sets/Live.PCG" reduced to
    // its file name.
    window.tasks().setStatus(
        QStringLiteral("Auswahl nicht übernommen: %1")
            .arg(QString::fromStdString(
                FileError(FileOperation::reading, "/Sets/Live.PCG", ENOSPC).description())));
    EXPECT_EQ(
        status(),
        QStringLiteral("Selection not added: Couldn’t read “Live.PCG”: There’s no space left on the disk."));
}

// Each language chosen in the running window at 1280 × 800 changes its texts at once and, in every section,
// cuts no label or button that German leaves whole; Arabic lays the window out right to left.
TEST_F(LanguageTest, EveryLanguageChangesTheWindowAtOnceAndCutsNoTextThatGermanShowsWhole) {
    window.resize(1280, 800);
    showAndLoad();
    // Layouts settle one level per pass of the event loop. The target's sample memory is measured again
    // in the background after a change; its label reads "being measured" until then, no state to compare.
    const auto settle = [this] {
        for (int pass = 0; pass < 8; ++pass) {
            QApplication::processEvents();
        }
        // The placeholder is looked up again on each poll, so it is compared in the language in
        // force at that moment. Comparing with the fixed German text would end the wait too early
        // in the other languages.
        ASSERT_TRUE(waitFor([this] {
            return window.memoryHeader().targetView().amountLabel().text() !=
                   localized(std::string_view("Wird berechnet …"));
        }));
    };
    // Only the sections named here are walked; a new section has to be added by hand to be
    // covered.
    const WorkspaceSection sections[] = {
        WorkspaceSection::setlists,      WorkspaceSection::programs, WorkspaceSection::combis,
        WorkspaceSection::drumkits,      WorkspaceSection::waveSequences, WorkspaceSection::samples,
        WorkspaceSection::settings,
    };
    // The languages whose texts Qt ships for its own dialogs.
    const std::set<AppLanguage> qtSpeaks = {AppLanguage::ar, AppLanguage::bg, AppLanguage::es, AppLanguage::fr,
                                            AppLanguage::hr, AppLanguage::it, AppLanguage::ja, AppLanguage::pl,
                                            AppLanguage::pt, AppLanguage::ru, AppLanguage::tr, AppLanguage::zhHans};
    for (const WorkspaceSection section : sections) {
        // German is measured anew for each section, because the last language of the previous
        // section is still in force and each section shows other widgets.
        choose(QStringLiteral("de"));
        window.sidebar().row(section).click();
        settle();
        // Texts are cut or not depending on the width. Had a section forced the window wider, the
        // comparison would no longer hold for 1280.
        ASSERT_EQ(window.width(), 1280);
        // The addresses serve as identities only. That works because the window stays the same
        // object and its widgets are expected to survive a switch; a widget rebuilt by the switch
        // would have a new address and its cut would be reported, even if German cuts it too.
        const std::set<const QWidget*> germanCut = test::cutTexts(window);
        const ShownTexts german = shown(window);
        for (const AppLanguage language : allAppLanguages) {
            // "system" would only repeat English here, and German is the measure the others are
            // held against.
            if (language == AppLanguage::system || language == AppLanguage::de) {
                continue;
            }
            const std::string code(toString(language));
            choose(QString::fromStdString(code));
            settle();
            const ShownTexts texts = shown(window);
            // Differing from German is enough to expose a text left untranslated, without listing
            // the right wording for each language. It also means that a correct translation
            // spelled exactly like the German one would fail in these three places.
            EXPECT_NE(texts.search, german.search) << code;
            EXPECT_NE(texts.undo, german.undo) << code;
            EXPECT_NE(texts.systemChoice, german.systemChoice) << code;
            EXPECT_EQ(window.layoutDirection(), isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight)
                << code;
            if (qtSpeaks.contains(language)) {
                // "Cancel" is what translate falls back to without a matching translator, so
                // seeing it here means that Qt's texts did not follow the switch.
                EXPECT_NE(texts.qtCancel, QStringLiteral("Cancel")) << code << ": Qt's own texts";
            }
            for (const QWidget* widget : test::cutTexts(window)) {
                if (!germanCut.contains(widget)) {
                    // Not fatal, so one run reports the cuts of all languages and sections
                    // together.
                    ADD_FAILURE() << code << " cuts " << test::described(*widget).toStdString() << " in section "
                                  << window.sidebar().row(section).text().toStdString();
                }
            }
        }
    }
}

// --- Dialogs and sheets -----------------------------------------------------------------------------------

// A window on a whole-set workspace (its target library holding sounds and combis) with a second set open
// as the source, so that every dialog and sheet has something to show.
class LanguageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.attachUpdater(updater.updater);
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
        // The source bank gets a directory of its own, apart from "Whole", where the project was
        // made.
        std::filesystem::create_directories(data / "Other");
        other = tessaro::test::soundBankFixture({17}, {7}).write(data / "Other", "OTHER.PCG");
        window.source().open(other, std::nullopt);
        // The openers index straight into the library lines and dereference the source's location,
        // so no test body may start before the source has settled and both lists are filled.
        ASSERT_TRUE(waitFor([this] { return test::sourceSettled(window) && librariesListed(); }));
    }

    // The limits follow from what the openers take: the paste picks the source's line at index 2,
    // so three lines are needed, and the target's at index 0, so one is. An opener reaching
    // further down a list needs a higher limit here.
    bool librariesListed() {
        LibraryController& library = window.library();
        return !library.loading(LibrarySide::source) && !library.loading(LibrarySide::target) &&
               library.model(LibrarySide::source).lines().size() >= 3 &&
               !library.model(LibrarySide::target).lines().empty();
    }

    void choose(const QString& code) {
        QComboBox& list = window.sidebar().languagePicker().list();
        Q_EMIT list.activated(list.findData(code));
    }

    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    InstalledEnvironment environment{std::make_shared<SystemLanguageEnvironment>(settings, "en-US")};
    QtTranslations qtTranslations{settings};
    WorkspaceExitRegistry exits;
    test::FakeUpdater updater{exits}; // outlives the window, as the updater must
    // Must stand before the window: the initialiser creates the project, and the window receives
    // its path as an argument.
    std::filesystem::path document = tessaro::test::openWholeSet(data / "Whole", tessaro::test::libraryBase());
    WorkspaceWindow window{{"Tessaro", "--project", document.string()}, settings, exits, data.path()};
    std::filesystem::path other;
};

// One dialog or sheet of the window: how it is asked for.
struct DialogOpener {
    // Also the key under which the German cuts of this dialog are kept, and the text by which a
    // test finds a single opener. Names must therefore be unique, and renaming one can break that
    // search.
    const char* name;
    // Has to return while the dialog is still open. An opener that blocked until the dialog closed
    // would keep the walk from ever reaching its wait.
    std::function<void(WorkspaceWindow&)> open;
};

// An update offer without release notes, so that the window shows its own sentence for them.
AppUpdateOffer offerWithoutNotes() {
    return {QStringLiteral("2.0"), 6, QString(), QStringLiteral("1.5"), 48 * 1024 * 1024};
}

// Every dialog and sheet the walk opens; the update settings are a page of the settings section, which the
// walk of the sections shows.
std::vector<DialogOpener> dialogOpeners() {
    // The order matters: the copy takes the source selection, and only then is the target row
    // selected that the paste meets. Both selections go by row id.
    const auto paste = [](WorkspaceWindow& window) {
        LibraryController& library = window.library();
        library.setSelection(LibrarySide::source, {library.model(LibrarySide::source).lines()[2].row->id()});
        window.libraryEditing().copyLibrary(false);
        library.setSelection(LibrarySide::target, {library.model(LibrarySide::target).lines()[0].row->id()});
        window.libraryEditing().pasteLibrary();
    };
    return {
        {"the choice of the export mode",
         [](WorkspaceWindow& window) { window.toolbar().exportButton().click(); }},
        {"the export sheet", [](WorkspaceWindow& window) { window.presenter().setShowExport(true); }},
        {"the library conflict sheet", paste},
        {"the library deletion sheet",
         [](WorkspaceWindow& window) {
             // The walk leaves the sheet through reject, so the target keeps its first row and the
             // same opener can run again in the next language.
             LibraryController& library = window.library();
             library.setSelection(LibrarySide::target,
                                  {library.model(LibrarySide::target).lines()[0].row->id()});
             window.libraryEditing().deleteSelectedLibrary();
         }},
        {"the target usage sheet",
         [](WorkspaceWindow& window) {
             std::vector<TargetUsageAddress> addresses;
             for (const LibraryPaneLine& line : window.library().model(LibrarySide::target).lines()) {
                 // Takes the first four target lines at most, or fewer if the library is shorter.
                 // A row without a physical address is entered by its entry's address.
                 if (addresses.size() < 4) {
                     addresses.push_back(
                         TargetUsageAddress::primary(line.row->physicalAddress.value_or(line.row->entry.address)));
                 }
             }
             window.targetUsage().inspectTargetUsage(addresses);
         }},
        {"the program change sheet",
         [](WorkspaceWindow& window) {
             // Both the project and its base source are taken as present: SetUp has waited for the
             // project, and value() throws if it has no whole-set base.
             const KronosProject& project = *window.project().project();
             window.presenter().presentProgramChange({UUID::random(),
                                                      project.fullSetBaseSourceID.value(),
                                                      {PCGObjectKind::combi, 7, 0},
                                                      0,
                                                      {PCGObjectKind::program, 17, 0},
                                                      {}});
         }},
        {"the set-list import sheet",
         [](WorkspaceWindow& window) {
             // Offers the file SetUp opened as source for the import, so this opener depends on a
             // source being open.
             window.presenter().setWorkingImportPCG(WorkingPCGImport{UUID::random(), *window.source().sourceURL()});
         }},
        {"the question before clearing the set",
         [](WorkspaceWindow& window) { window.presenter().setShowClearWorkingSet(true); }},
        {"the file dialog of a source",
         [](WorkspaceWindow& window) { Q_EMIT window.sourcePanel().sourceMenu().openSourceRequested(); }},
        {"the file dialog of a working set",
         [](WorkspaceWindow& window) { window.workingSets().chooseWorkingProject(); }},
        {"the file dialog of a new set", [](WorkspaceWindow& window) { window.workingSets().createWorkingSet(); }},
        {"the file dialog of an import", [](WorkspaceWindow& window) { window.workingSets().choosePCGSetlistImport(); }},
        {"the file dialog of an export package",
         [](WorkspaceWindow& window) { window.workingSets().chooseResumePackage(); }},
        {"the update offer",
         [](WorkspaceWindow& window) {
             // The callback does nothing: only the window's texts matter, and the answer given by
             // closing it is dropped.
             window.updateWindows()->showUpdateFound(offerWithoutNotes(), [](AppUpdateChoice) {});
         }},
        {"the update download",
         [](WorkspaceWindow& window) {
             window.updateWindows()->showDownloadStarted(offerWithoutNotes(), [] {});
             // 16 of the offer's 48 MiB, so the window is looked at in mid-download, a third of
             // the way, and not at an empty or finished state.
             window.updateWindows()->showDownloadProgress(16 * 1024 * 1024);
         }},
    };
}

// The dialog shown over the window now, if any.
QWidget* shownDialog(const WorkspaceWindow& window) {
    // Hidden dialogs are passed over, as a closed one may still exist until Qt deletes it, and the
    // cast leaves out other top-level widgets such as menus. The first match wins, so callers
    // close one dialog before opening the next.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != &window && widget->isVisible() && qobject_cast<QDialog*>(widget) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// Where a widget sits in its dialog: its class and place among its siblings of that class, up to the
// dialog; the same widget of the same dialog built in another language sits at the same place.
QString placeOf(const QWidget& widget, const QWidget& dialog) {
    // Climbs from the widget to the dialog and prepends each step, so the path reads from the
    // outside in. The second QPushButton in the dialog's first QWidget gives "QPushButton[1]"
    // first and then "QWidget[0]/QPushButton[1]". The dialog itself gives an empty path.
    QStringList steps;
    for (const QWidget* step = &widget; step != nullptr && step != &dialog; step = step->parentWidget()) {
        const QWidget* parent = step->parentWidget();
        int index = 0;
        if (parent != nullptr) {
            // children() also lists objects that are no widgets, such as layouts. They do not
            // disturb the count, since only siblings with the same meta-object raise the index.
            for (const QObject* sibling : parent->children()) {
                if (sibling == step) {
                    break;
                }
                index += sibling->metaObject() == step->metaObject() ? 1 : 0;
            }
        }
        steps.prepend(QStringLiteral("%1[%2]").arg(QString::fromLatin1(step->metaObject()->className())).arg(index));
    }
    return steps.join(QLatin1Char('/'));
}

// Each language chosen in the running window shows every dialog and sheet in that language: no German
// sentence piece of the catalogs in a title, a label, a button, a list or a file filter, and no text cut
// that German shows whole (Qt's own file dialog aside, whose layout is Qt's).
TEST_F(LanguageDialogTest, EveryLanguageShowsEveryDialogAndSheetWithoutGermanAndUncut) {
    // Paths instead of addresses, because a dialog is opened afresh for each language. The outer
    // key is the opener's name, as equal paths can occur in different dialogs.
    std::map<std::string, std::set<QString>> germanCut;
    std::vector<std::string> faults;
    // German has to come first: the other languages are held against the cuts it records, and with
    // an empty record each cut would count as a fault.
    std::vector<AppLanguage> languages{AppLanguage::de};
    for (const AppLanguage language : allAppLanguages) {
        if (language != AppLanguage::system && language != AppLanguage::de) {
            languages.push_back(language);
        }
    }
    for (const AppLanguage language : languages) {
        const std::string code(toString(language));
        choose(QString::fromStdString(code));
        for (const DialogOpener& opener : dialogOpeners()) {
            opener.open(window);
            QWidget* dialog = nullptr;
            ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog(window)) != nullptr && !window.tasks().loading(); }))
                << code << ": " << opener.name << " did not open";
            for (int pass = 0; pass < 8; ++pass) {
                QApplication::processEvents();
            }
            // Fetched again because the event passes may have closed or replaced the dialog, which
            // would leave the earlier pointer dangling.
            dialog = shownDialog(window);
            ASSERT_NE(dialog, nullptr) << code << ": " << opener.name;
            if (language != AppLanguage::de) {
                for (const std::string& fault : test::germanShownIn(*dialog, language)) {
                    faults.push_back(fmt::format("{} in {}", fault, opener.name));
                }
            }
            // Only the check for cuts skips Qt's file dialogs. The search for German above covers
            // them too, as their titles and filters come from the application.
            if (qobject_cast<QFileDialog*>(dialog) == nullptr) {
                std::set<QString>& cut = germanCut[opener.name];
                for (const QWidget* widget : test::cutTexts(*dialog)) {
                    const QString place = placeOf(*widget, *dialog);
                    if (language == AppLanguage::de) {
                        cut.insert(place);
                    } else if (!cut.contains(place)) {
                        faults.push_back(fmt::format("{} cuts {} in {}", code, test::described(*widget).toStdString(),
                                                     opener.name));
                    }
                }
            }
            // The cast is sound because shownDialog returns nothing but QDialogs. Rejecting leaves
            // the dialog without carrying out its action, so the next language starts from the
            // same data.
            static_cast<QDialog*>(dialog)->reject();
            // Without this wait the next round could find the old dialog still visible and take it
            // for the one it has just asked for.
            ASSERT_TRUE(waitFor([&] { return shownDialog(window) == nullptr && !window.tasks().loading(); }))
                << code << ": " << opener.name << " did not close";
        }
    }
    // The faults are gathered over the whole walk and reported at once, so a single run names each
    // language, dialog and widget concerned.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << fmt::format("{}", fmt::join(faults, "\n"));
}

// One German word, two meanings: the source pane's "Übernehmen" adds the chosen slots to the set list, the
// program change's applies the change; a player reads two different words for them.
TEST_F(LanguageDialogTest, TheAddButtonAndTheProgramChangeConfirmSayTwoDifferentWords) {
    struct Words {
        const char* code;
        QString add;
        QString apply;
    };
    // German is left out, since there both buttons carry the same word and the distinction cannot
    // show.
    const Words languages[] = {
        {"en", QStringLiteral("Add"), QStringLiteral("Apply")},
        {"fr", QStringLiteral("Ajouter"), QStringLiteral("Appliquer")},
        {"ja", QStringLiteral("追加"), QStringLiteral("適用")},
    };
    // Kept in a variable because the iterator found below points into it and is used throughout
    // the loop.
    const std::vector<DialogOpener> openers = dialogOpeners();
    const auto programChange = std::find_if(openers.begin(), openers.end(), [](const DialogOpener& opener) {
        // Compared as a string_view, since == on two char pointers would compare addresses and not
        // text.
        return std::string_view(opener.name) == "the program change sheet";
    });
    ASSERT_NE(programChange, openers.end());
    for (const Words& words : languages) {
        choose(QString::fromLatin1(words.code));
        programChange->open(window);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog(window)) != nullptr; })) << words.code;
        // findChild looks below the dialog, not at the dialog itself: the ProgramChangeDialog sits
        // inside the sheet that is shown.
        const auto* change = dialog->findChild<ProgramChangeDialog*>();
        ASSERT_NE(change, nullptr) << words.code;
        // Read while the sheet is open, so both words come from the same moment and the same
        // language.
        EXPECT_EQ(window.sourcePanel().takeOverButton().text(), words.add) << words.code;
        EXPECT_EQ(change->applyButton().text(), words.apply) << words.code;
        static_cast<QDialog*>(dialog)->reject();
        ASSERT_TRUE(waitFor([&] { return shownDialog(window) == nullptr && !window.tasks().loading(); }));
        // The closed sheet goes now, while the window whose tasks its session cancels still stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace tessaro::app
