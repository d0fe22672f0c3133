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
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/TargetSampleMemoryView.h"
#include "Tessaro/Views/WorkspaceMemoryHeader.h"
#include "Tessaro/Views/WorkspaceToolbar.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/App/CutTexts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTextDocument>
#include <gtest/gtest.h>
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
    EXPECT_EQ(english.volume, QStringLiteral("Volume"));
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
    EXPECT_EQ(german.volume, QStringLiteral("Lautstärke"));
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
        ASSERT_TRUE(waitFor([this] {
            return window.memoryHeader().targetView().amountLabel().text() !=
                   localized(std::string_view("Wird berechnet …"));
        }));
    };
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
        choose(QStringLiteral("de"));
        window.sidebar().row(section).click();
        settle();
        ASSERT_EQ(window.width(), 1280);
        const std::set<const QWidget*> germanCut = test::cutTexts(window);
        const ShownTexts german = shown(window);
        for (const AppLanguage language : allAppLanguages) {
            if (language == AppLanguage::system || language == AppLanguage::de) {
                continue;
            }
            const std::string code(toString(language));
            choose(QString::fromStdString(code));
            settle();
            const ShownTexts texts = shown(window);
            EXPECT_NE(texts.search, german.search) << code;
            EXPECT_NE(texts.undo, german.undo) << code;
            EXPECT_EQ(window.layoutDirection(), isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight)
                << code;
            if (qtSpeaks.contains(language)) {
                EXPECT_NE(texts.qtCancel, QStringLiteral("Cancel")) << code << ": Qt's own texts";
            }
            for (const QWidget* widget : test::cutTexts(window)) {
                if (!germanCut.contains(widget)) {
                    ADD_FAILURE() << code << " cuts " << test::described(*widget).toStdString() << " in section "
                                  << window.sidebar().row(section).text().toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace tessaro::app
