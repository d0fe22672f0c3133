// The window and every sheet on the smallest screen they are made for: this program's offscreen screen is
// 1280 × 800 (see its CMakeLists entry).
#include "Project/ProjectStore.h"
#include "Tessaro/Views/LanguagePicker.h"
#include "Tessaro/Views/ScreenFit.h"
#include "Tessaro/Views/WorkspaceSheets.h"
#include "Tessaro/Views/WorkspaceSidebar.h"
#include "Tests/App/CutTexts.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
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

class ScreenFitTest : public test::ProjectWindowTest {
protected:
    QRect screenArea() const { return window->screen()->availableGeometry(); }

    void choose(const QString& code) {
        QComboBox& list = window->sidebar().languagePicker().list();
        Q_EMIT list.activated(list.findData(code));
    }

    // Layouts settle one level per pass of the event loop; then nothing may run any more.
    void settle() {
        for (int pass = 0; pass < 8; ++pass) {
            QApplication::processEvents();
        }
        ASSERT_TRUE(test::waitFor([this] {
            return !window->tasks().loading() && !window->exportWorkflow().automaticAllocationBusy();
        }));
        for (int pass = 0; pass < 4; ++pass) {
            QApplication::processEvents();
        }
    }

    // A source of five named sounds, with what a new set's empty base is made of, taken over into the
    // project's first set list; the window then prepares the new set's library by itself.
    void startNewSet() {
        tessaro::test::PCGFixture fixture = tessaro::test::emptyTargetSource();
        for (int slot = 0; slot < 5; ++slot) {
            tessaro::test::FixtureSlotControl control;
            control.kind = slot == 1 ? 0 : 1; // the second a combi, for its program change
            control.index = slot;
            control.volume = 100;
            fixture.setSlotControl(0, slot, control.bytes());
            fixture.setSlotName(0, slot, "Sommerfest Klang " + std::to_string(slot + 1));
        }
        openSource(fixture.write(data.path(), "Live-Sets.PCG"));
        ASSERT_TRUE(test::waitFor([this] {
            const std::optional<KronosProject>& shown = window->project().project();
            return shown && shown->fullSetBaseSourceID && !window->tasks().loading();
        }));
        for (const int slot : {0, 1, 2, 3, 4}) {
            window->source().selectSource(slot, Qt::ControlModifier);
        }
        window->setlists().addSelectedSlot();
        ASSERT_TRUE(test::waitFor([this] {
            const std::optional<KronosProject>& shown = window->project().project();
            return shown && shown->fullSetBaseSourceID && !window->tasks().loading() &&
                   !window->exportWorkflow().automaticAllocationBusy();
        }));
        ASSERT_TRUE(window->project().targetIsNewSet());
    }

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

    struct Sheet {
        std::string name;
        std::function<void()> open;
        std::function<void()> closed = [] {}; // after the sheet has closed
    };

    // The library's lists built again after a change, the window at rest.
    void settleLibrary() {
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_TRUE(test::waitFor([this] {
            return window->sheets().openDialog() != nullptr ||
                   (!window->library().loading(LibrarySide::target) && !window->tasks().loading());
        }));
    }

    // The line of the target library at `place`.
    const LibraryPaneLine& targetLineAt(const PCGObjectAddress& place) {
        const std::vector<LibraryPaneLine>& lines = window->library().model(LibrarySide::target).lines();
        const auto found = std::find_if(lines.begin(), lines.end(), [&place](const LibraryPaneLine& line) {
            return line.row->physicalAddress.value_or(line.row->entry.address) == place;
        });
        EXPECT_NE(found, lines.end());
        return found != lines.end() ? *found : lines.front();
    }

    std::optional<PCGObjectAddress> pastedPlace;
    std::optional<UUID> wholeSetBase;

    // The sheets of the window, each opened as the user opens it and closed again by the test.
    std::vector<Sheet> sheets() {
        ExportWorkflow& exports = window->exportWorkflow();
        WorkspacePresenter& presenter = window->presenter();
        return {
            {"export choice", [&] { exports.beginExportChoice(presenter); }},
            {"new set save",
             [&] {
                 exports.beginExportChoice(presenter);
                 exports.setExperience(ExportExperience::expert);
             }},
            {"easy export",
             [&] {
                 exports.beginExportChoice(presenter);
                 exports.startEasyExport();
             }},
            {"review", [&] { exports.openReview(presenter, ExportReviewPanel::sounds); }},
            {"instrument profile", [&] { exports.openReview(presenter, ExportReviewPanel::hardware); }},
            {"add to set list", [&] { window->setlists().beginLibrarySetlist(std::nullopt, 2); }},
            {"usage report",
             [&] {
                 LibraryController& library = window->library();
                 std::vector<TargetUsageAddress> addresses;
                 for (const LibraryPaneLine& line : library.model(LibrarySide::target).lines()) {
                     if (addresses.size() < 8) {
                         addresses.push_back(TargetUsageAddress::primary(
                             line.row->physicalAddress.value_or(line.row->entry.address)));
                     }
                 }
                 window->targetUsage().inspectTargetUsage(addresses);
             }},
            // A source sound pasted onto a free place of the target library, then once more onto it.
            {"library conflict",
             [&] {
                 LibraryController& library = window->library();
                 library.setSelection(LibrarySide::source,
                                      {library.model(LibrarySide::source).lines()[2].row->id()});
                 window->libraryEditing().copyLibrary(false);
                 const std::vector<LibraryPaneLine>& lines = library.model(LibrarySide::target).lines();
                 const auto free = std::find_if(lines.begin(), lines.end(),
                                                [](const LibraryPaneLine& line) { return line.free; });
                 ASSERT_NE(free, lines.end());
                 pastedPlace = free->row->physicalAddress.value_or(free->row->entry.address);
                 for (int paste = 0; paste < 2 && window->sheets().openDialog() == nullptr; ++paste) {
                     library.setSelection(LibrarySide::target, {targetLineAt(*pastedPlace).row->id()});
                     window->libraryEditing().pasteLibrary();
                     ASSERT_NO_FATAL_FAILURE(settleLibrary());
                 }
             }},
            {"library deletion",
             [&] {
                 ASSERT_TRUE(pastedPlace.has_value());
                 window->library().setSelection(LibrarySide::target, {targetLineAt(*pastedPlace).row->id()});
                 window->libraryEditing().deleteCommand(LibrarySide::target);
             }},
            {"set-list import",
             [&] {
                 presenter.setWorkingImportPCG(
                     WorkingPCGImport{UUID::random(), *window->source().sourceURL()});
             }},
            // The export sheet of a set placed on released places of a target base: the project stored
            // without its whole-set base for a while, its empty base then the placement's target.
            {"export sheet",
             [&] {
                 wholeSetBase = window->project().project()->fullSetBaseSourceID;
                 tessaro::test::changeProject(
                     document, [](KronosProject& stored) { stored.fullSetBaseSourceID.reset(); });
                 window->project().adoptReloadedProject(ProjectStore::load(document));
                 ASSERT_NO_FATAL_FAILURE(settle());
                 exports.beginExportChoice(presenter);
                 exports.setExperience(ExportExperience::expert);
             },
             [this] {
                 tessaro::test::changeProject(
                     document, [this](KronosProject& stored) { stored.fullSetBaseSourceID = wholeSetBase; });
                 window->project().adoptReloadedProject(ProjectStore::load(document));
                 settle();
             }},
            {"program change",
             [&] {
                 SoundDetails& details = window->soundDetails();
                 details.openDraftDetail(*window->project().currentDraftSetlist()->slot(1));
                 ASSERT_TRUE(test::waitFor([&details] { return details.detail().has_value(); }));
                 window->combiEditor().openProgramChange(*details.detail(), details.detail()->timbres.at(0),
                                                         presenter);
             },
             [this] { window->soundDetails().closeDetails(); }},
        };
    }

    void closeSheet() {
        if (QDialog* dialog = window->sheets().openDialog()) {
            dialog->reject();
        }
        window->presenter().setShowExport(false);
        settle();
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

} // namespace
} // namespace tessaro::app
