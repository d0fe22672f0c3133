// The window and every sheet on the smallest screen they are made for: this program's offscreen screen is
// 1280 × 800 (see its CMakeLists entry).
#include "Tessaro/Common/ScreenFit.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Samples/TargetSampleMemoryView.h"
#include "Tessaro/Samples/WorkspaceMemoryHeader.h"
#include "Tests/App/CutTexts.h"
#include "Tests/App/ScreenFit/WindowTour.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {
namespace {

namespace fs = std::filesystem;

TEST(ScreenFitSize, TheDesignSizeShrinksToTheAreaLeftBesideTheFrame) {
    const struct {
        QSize design, available;
        QMargins frame;
        QSize fitted;
    } cases[] = {
        {{1480, 940}, {1920, 1080}, {}, {1480, 940}},
        {{1480, 940}, {1280, 800}, {}, {1280, 800}},
        {{1480, 940}, {1280, 768}, {1, 30, 1, 1}, {1278, 737}},
        {{850, 740}, {1280, 768}, {0, 30, 0, 0}, {850, 738}},
        {{850, 740}, {0, 0}, {0, 30, 0, 0}, {0, 0}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ScreenFit::fitted(row.design, row.available, row.frame), row.fitted)
            << row.available.height();
    }
}

// A stable name of a widget inside `root`, the same in every language: its class and its place among its
// siblings, from `root` down.
QString placeOf(const QWidget& widget, const QWidget& root) {
    QStringList parts;
    for (const QWidget* step = &widget; step != nullptr && step != &root; step = step->parentWidget()) {
        const QObjectList siblings =
            step->parentWidget() != nullptr ? step->parentWidget()->children() : QObjectList();
        parts.prepend(QStringLiteral("%1#%2")
                          .arg(QString::fromLatin1(step->metaObject()->className()))
                          .arg(siblings.indexOf(const_cast<QWidget*>(step))));
    }
    return parts.join(QLatin1Char('/'));
}

class ScreenFitTest : public test::WindowTourTest {
protected:
    QRect screenArea() const { return window->screen()->availableGeometry(); }

    // The texts of `root` that do not fit, by their place.
    std::map<QString, QString> cutIn(const QWidget& root) const {
        std::map<QString, QString> cut;
        for (const QWidget* widget : test::cutTexts(root)) {
            cut.emplace(placeOf(*widget, root), test::described(*widget));
        }
        return cut;
    }

    // Every button of the open sheet outside its scrolling parts lies on the screen, the sheet's frame too.
    void expectSheetOnScreen(const std::string& sheet) {
        QDialog* dialog = window->sheets().openDialog();
        ASSERT_NE(dialog, nullptr) << sheet;
        ASSERT_TRUE(dialog->isVisible()) << sheet;
        EXPECT_TRUE(screenArea().contains(dialog->frameGeometry())) << sheet;
        int fixed = 0;
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            bool scrolls = false;
            for (const QWidget* parent = button->parentWidget(); parent != dialog;
                 parent = parent->parentWidget()) {
                scrolls = scrolls || qobject_cast<const QAbstractScrollArea*>(parent) != nullptr;
            }
            if (!button->isVisible() || scrolls) {
                continue;
            }
            ++fixed;
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screenArea().contains(shown))
                << sheet << ": " << button->text().toStdString() << " lies off the screen";
        }
        EXPECT_GT(fixed, 0) << sheet << " has no button outside its scrolling part";
    }
};

TEST_F(ScreenFitTest, TheWindowOpensWithinTheScreensFreeArea) {
    showAndLoad();
    // The design's 1480 × 940 does not fit: the window and its frame take the whole free area.
    EXPECT_EQ(window->frameGeometry(), screenArea());
    EXPECT_EQ(window->minimumSize(), QSize(WorkspaceWindow::kMinimumWidth, WorkspaceWindow::kMinimumHeight));
}

// Every section and sheet, in German and in English: the sheets lie on the screen with their buttons, and
// no text that German shows whole is cut (in German no text of a sheet is cut at all).
TEST_F(ScreenFitTest, EverySectionAndSheetFitsTheScreenInGermanAndEnglish) {
    showAndLoad();
    ASSERT_NO_FATAL_FAILURE(startNewSet());
    window->navigation().selectSection(WorkspaceSection::programs);
    ASSERT_TRUE(test::waitFor([this] {
        LibraryController& library = window->library();
        return !library.loading(LibrarySide::source) && !library.loading(LibrarySide::target) &&
               library.model(LibrarySide::source).lines().size() >= 3 &&
               !library.model(LibrarySide::target).lines().empty();
    }));

    std::map<std::string, std::map<QString, QString>> germanCut;
    for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
        const bool german = language == QStringLiteral("de");
        choose(language);
        for (const WorkspaceSection section : allWorkspaceSections) {
            window->sidebar().row(section).click();
            ASSERT_NO_FATAL_FAILURE(settle());
            const std::string name = "section " + std::string(toString(section));
            for (const auto& [place, text] : cutIn(*window)) {
                if (german) {
                    germanCut[name].emplace(place, text);
                } else if (!germanCut[name].contains(place)) {
                    ADD_FAILURE() << language.toStdString() << " cuts " << text.toStdString() << " in "
                                  << name;
                }
            }
        }
        window->navigation().selectSection(WorkspaceSection::programs);
        ASSERT_NO_FATAL_FAILURE(settle());
        for (const Sheet& sheet : sheets()) {
            SCOPED_TRACE(language.toStdString() + ": " + sheet.name);
            sheet.open();
            ASSERT_TRUE(test::waitFor([this] { return window->sheets().openDialog() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(settle());
            expectSheetOnScreen(sheet.name);
            for (const auto& [place, text] : cutIn(*window->sheets().openDialog())) {
                if (german) {
                    ADD_FAILURE() << "German cuts " << text.toStdString();
                    germanCut[sheet.name].emplace(place, text);
                } else if (!germanCut[sheet.name].contains(place)) {
                    ADD_FAILURE() << "English cuts " << text.toStdString();
                }
            }
            ASSERT_NO_FATAL_FAILURE(closeSheet());
            sheet.closed();
        }
    }
}

// In the smallest window, in every language, each figure of the memory header shows whole: the target's
// title and amount on one row where they fit, else the amount on a line of its own below the title.
TEST_F(ScreenFitTest, TheMemoryHeaderShowsItsFiguresWholeInTheSmallestWindowInEveryLanguage) {
    showAndLoad();
    ASSERT_NO_FATAL_FAILURE(startNewSet());
    window->resize(WorkspaceWindow::kMinimumWidth, WorkspaceWindow::kMinimumHeight);
    const WorkspaceMemoryHeader& header = window->memoryHeader();
    const TargetSampleMemoryView& target = header.targetView();
    const QComboBox& languages = window->sidebar().languagePicker().list();
    for (int index = 0; index < languages.count(); ++index) {
        const QString language = languages.itemData(index).toString();
        SCOPED_TRACE(language.toStdString());
        choose(language);
        ASSERT_NO_FATAL_FAILURE(settle());
        const std::map<QString, QString> cut = cutIn(header);
        EXPECT_TRUE(cut.empty()) << "cut: " << (cut.empty() ? QString() : cut.begin()->second).toStdString();
        const QRect title(target.titleLabel().mapTo(&target, QPoint(0, 0)), target.titleLabel().size());
        const QWidget& amount = *target.amountLabel().parentWidget();
        const QRect amountPlace(amount.mapTo(&target, QPoint(0, 0)), amount.size());
        EXPECT_TRUE(target.rect().contains(amountPlace)) << "the amount lies outside its figure";
        EXPECT_FALSE(title.intersects(amountPlace)) << "the amount covers the title";
        EXPECT_EQ(target.showsTwoLines(), amountPlace.top() > title.bottom());
    }
}

// The export opens over the middle of the window, clear of the sidebar, from the choice of the mode to the
// sheet that choice turns into; so it does in Arabic, where the window stands mirrored and the sidebar on the
// right.
TEST_F(ScreenFitTest, TheExportSheetStandsOverTheWindowsMiddleInEitherDirection) {
    showAndLoad();
    ASSERT_NO_FATAL_FAILURE(startNewSet());
    ExportWorkflow& exports = window->exportWorkflow();
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        SCOPED_TRACE(language.toStdString());
        choose(language);
        ASSERT_NO_FATAL_FAILURE(settle());
        exports.beginExportChoice(window->presenter());
        ASSERT_TRUE(test::waitFor([this] { return window->sheets().openDialog() != nullptr; }));
        for (const char* step : {"choice", "expert sheet"}) {
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(settle());
            const QRect sheet = window->sheets().openDialog()->frameGeometry();
            const QRect sidebar(window->sidebar().mapToGlobal(QPoint(0, 0)), window->sidebar().size());
            EXPECT_NEAR(sheet.center().x(), window->frameGeometry().center().x(), 1);
            EXPECT_FALSE(sheet.intersects(sidebar));
            exports.setExperience(ExportExperience::expert);
        }
        ASSERT_NO_FATAL_FAILURE(closeSheet());
    }
}

// In the smallest window the library tables keep their names readable: a name of 16 characters shows
// whole in every pane, and the panes stand on the page whole, side by side, without it scrolling sideways.
TEST_F(ScreenFitTest, TheLibraryTablesKeepTheirNamesReadableInTheSmallestWindow) {
    const test::ThemedApplication theme;
    showAndLoad();
    ASSERT_NO_FATAL_FAILURE(startNewSet());
    window->resize(1024, 600);
    const int readable =
        QFontMetrics(StudioTheme::font(13)).horizontalAdvance(QStringLiteral("Sommerfest Klang"));
    for (const WorkspaceSection section : {WorkspaceSection::programs, WorkspaceSection::combis,
                                           WorkspaceSection::drumkits, WorkspaceSection::waveSequences}) {
        SCOPED_TRACE(toString(section));
        window->navigation().selectSection(section);
        ASSERT_NO_FATAL_FAILURE(settleLibrary());
        int tables = 0;
        for (const QTableView* table : window->findChildren<QTableView*>()) {
            if (!table->isVisible()) {
                continue;
            }
            ++tables;
            const QWidget& pane = *table->parentWidget();
            EXPECT_GT(table->horizontalHeader()->sectionSize(0), readable) << pane.objectName().toStdString();
            EXPECT_EQ(pane.visibleRegion().boundingRect().width(), pane.width())
                << pane.objectName().toStdString() << " is cut";
            for (const QWidget* parent = &pane; parent != nullptr; parent = parent->parentWidget()) {
                if (const auto* page = qobject_cast<const QScrollArea*>(parent)) {
                    EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
                }
            }
        }
        EXPECT_EQ(tables, 2);
    }
}

} // namespace
} // namespace tessaro::app
