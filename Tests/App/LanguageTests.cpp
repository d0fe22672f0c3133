#include "Services/AppLocalization.h"
#include "Tessaro/Controllers/QtTranslations.h"
#include "Tessaro/Views/DraftSlotEditorView.h"
#include "Tessaro/Views/LanguagePicker.h"
#include "Tessaro/Views/PageRangeControl.h"
#include "Tessaro/Views/PanelMenuButton.h"
#include "Tessaro/Views/SetlistChooser.h"
#include "Tessaro/Views/SlotInspectorPanel.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/SourceMenu.h"
#include "Tessaro/Views/SourceSetlistPanel.h"
#include "Tessaro/Views/TargetSetlistPanel.h"
#include "Tessaro/Views/WorkspaceSidebar.h"
#include "Tessaro/Views/WorkspaceStatusBar.h"
#include "Tessaro/Views/WorkspaceToolbar.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tessaro::app {
namespace {

using test::waitFor;

// The settings of a fresh profile on a system whose only language is the one given, as LANG=en_US.UTF-8
// would report it.
class SystemLanguageEnvironment final : public AppEnvironment {
public:
    SystemLanguageEnvironment(const AppSettings& settings, std::string language)
        : settings_(settings), language_(std::move(language)) {}

    std::optional<std::string> storedText(std::string_view key) const override { return settings_.text(key); }
    std::vector<std::string> preferredLanguages() const override { return {language_}; }

private:
    const AppSettings& settings_;
    std::string language_;
};

// Puts the environment in force while it lives, and the earlier one back.
class InstalledEnvironment {
public:
    explicit InstalledEnvironment(std::shared_ptr<const AppEnvironment> environment)
        : previous_(installAppEnvironment(std::move(environment))) {}
    ~InstalledEnvironment() { installAppEnvironment(previous_); }
    InstalledEnvironment(const InstalledEnvironment&) = delete;
    InstalledEnvironment& operator=(const InstalledEnvironment&) = delete;

private:
    std::shared_ptr<const AppEnvironment> previous_;
};

class LanguageTest : public ::testing::Test {
protected:
    void showAndLoad() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(
            waitFor([this] { return window.project().project().has_value() && !window.tasks().loading(); }));
    }

    // Opens a file that is no PCG bank; the window refuses it in its status line.
    void openDamagedSource() {
        const std::filesystem::path damaged =
            tessaro::test::writeFixtureFile(data.path() / "Damaged.PCG", "KORG and then nothing of a bank");
        window.source().open(damaged, std::nullopt);
        ASSERT_TRUE(waitFor([this] { return !window.tasks().loading(); }));
    }

    void choose(const QString& code) {
        QComboBox& list = window.sidebar().languagePicker().list();
        Q_EMIT list.activated(list.findData(code));
    }

    QString status() const { return window.statusBar().statusLine().text(); }

    test::CleanSettings cleanSettings;
    tessaro::test::TemporaryDirectory data;
    AppSettings settings;
    InstalledEnvironment environment{std::make_shared<SystemLanguageEnvironment>(settings, "en-US")};
    QtTranslations qtTranslations{settings};
    WorkspaceExitRegistry exits;
    WorkspaceWindow window{{"Tessaro"}, settings, exits, data.path()};
};

struct ShownTexts {
    QString section, undo, sourceTitle, sourcePicker, tile, search, targetSearch, selectAll, volume, qtCancel;
};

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
            QCoreApplication::translate("QPlatformTheme", "Cancel")};
}

// A fresh profile on an English system shows English everywhere, Qt's own texts included; choosing
// "Deutsch" turns the running window German, the refusal already in the status line too.
TEST_F(LanguageTest, FreshProfileOnAnEnglishSystemShowsEnglishAndSwitchesToGermanAtOnce) {
    ASSERT_EQ(settings.appLanguage(), QStringLiteral("system"));
    showAndLoad();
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
    EXPECT_EQ(english.volume, QStringLiteral("Volume  0"));
    EXPECT_EQ(english.qtCancel, QStringLiteral("Cancel"));
    EXPECT_EQ(status(),
              QStringLiteral("File not readable: “Damaged.PCG” is not a Kronos PCG file: its file header "
                             "doesn’t match."));

    choose(QStringLiteral("de"));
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
    EXPECT_EQ(german.volume, QStringLiteral("Lautstärke  0"));
    EXPECT_EQ(german.qtCancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(status(), QStringLiteral(
                            "Datei nicht lesbar: „Damaged.PCG“ ist keine PCG-Datei des Kronos: Der Dateikopf "
                            "stimmt nicht."));

    choose(QStringLiteral("system"));
    EXPECT_EQ(shown(window).section, QStringLiteral("Set Lists"));
    EXPECT_EQ(shown(window).qtCancel, QStringLiteral("Cancel"));
}

// The status sentences the window composes translate as whole sentences, with the error inside.
TEST_F(LanguageTest, StatusSentencesOfTheSourceAndTheTakeOverReadAsEnglishSentences) {
    showAndLoad();
    window.tasks().setStatus(QStringLiteral("Lese %1 …").arg(QStringLiteral("Live.PCG")));
    EXPECT_EQ(status(), QStringLiteral("Reading Live.PCG…"));
    window.tasks().setStatus(QStringLiteral("Sichere %1 Slots und ihre Quellversion …").arg(5));
    EXPECT_EQ(status(), QStringLiteral("Saving 5 slots and their source version…"));
    window.tasks().setStatus(
        QStringLiteral("Auswahl nicht übernommen: %1")
            .arg(QString::fromStdString(
                FileError(FileOperation::reading, "/Sets/Live.PCG", ENOSPC).description())));
    EXPECT_EQ(
        status(),
        QStringLiteral("Selection not added: Couldn’t read “Live.PCG”: There’s no space left on the disk."));
}

} // namespace
} // namespace tessaro::app
