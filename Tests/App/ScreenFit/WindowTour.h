#pragma once

// The window with a new set of five sounds taken over, and its sheets opened as the user opens them: the
// tour that the screen tests take through every section and sheet.
#include "Project/ProjectStore.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Refreshes/WindowRefreshes.h"
#include "Tessaro/Setlists/PCGWorkingImportSheet.h"
#include "Tessaro/Shell/LanguagePicker.h"
#include "Tessaro/Shell/WorkspaceSidebar.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"
#include "Tests/App/WindowTestSupport.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/WholeSetFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QStyleFactory>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app::test {

// The application in the window's theme for one test, as the user sees it, and back in its plain look
// afterwards.
class ThemedApplication {
public:
    ThemedApplication()
        : style_(QApplication::style()->name()), palette_(QApplication::palette()),
          font_(QApplication::font()), sheet_(qApp->styleSheet()) {
        StudioTheme::apply(*qApp);
    }
    ~ThemedApplication() {
        qApp->setStyleSheet(sheet_);
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }
    ThemedApplication(const ThemedApplication&) = delete;
    ThemedApplication& operator=(const ThemedApplication&) = delete;

private:
    QString style_;
    QPalette palette_;
    QFont font_;
    QString sheet_;
};

// The window on a new set of five sounds taken over, and its sheets as the user opens them.
class WindowTourTest : public ProjectWindowTest {
protected:
    // Switches the interface language as the sidebar's box does.
    void choose(const QString& code) {
        QComboBox& list = window->sidebar().languagePicker().list();
        Q_EMIT list.activated(list.findData(code));
    }

    // Layouts settle one level per pass of the event loop; then nothing may run any more: the window's
    // tasks, both libraries' lists and the export sheet's own preparation (it disables its buttons while
    // it runs). That preparation, and the window's keyed refreshes (the automatic allocation among them,
    // which disables the sheet's buttons too), start a moment after their inputs change, and opening the
    // sheet is such a change. So an open export sheet is at rest only once it stayed idle, and no task,
    // refresh wait or allocation began, for longer than the longest of those moments.
    void settle() {
        for (int pass = 0; pass < 8; ++pass) {
            QApplication::processEvents();
        }
        const auto idle = [this] {
            const LibraryController& library = window->library();
            return !window->tasks().loading() && !window->exportWorkflow().automaticAllocationBusy() &&
                   !window->exportWorkflow().preparing() && !library.loading(LibrarySide::source) &&
                   !library.loading(LibrarySide::target);
        };
        int started = 0;
        QObject counting;
        QObject::connect(&window->tasks(), &TaskRunner::loadingChanged, &counting,
                         [&started](bool loading) { started += loading ? 1 : 0; });
        QObject::connect(&window->refreshes(), &WindowRefreshes::waiting, &counting,
                         [&started](WindowRefresh) { ++started; });
        QObject::connect(&window->exportWorkflow(), &ExportWorkflow::changed, &counting, [this, &started] {
            const ExportWorkflow& exports = window->exportWorkflow();
            started += exports.automaticAllocationBusy() || exports.preparing() ? 1 : 0;
        });
        std::chrono::milliseconds longest = ExportWorkflow::kAutomaticPreparationWait;
        for (const WindowRefresh refresh : kWindowRefreshes) {
            longest = std::max(longest, WindowRefreshes::wait(refresh));
        }
        const int quiet = static_cast<int>(longest.count()) * 3 / 2;
        constexpr int kMostRounds = 40;
        bool resting = false;
        for (int round = 0; round < kMostRounds && !resting; ++round) {
            ASSERT_TRUE(test::waitFor(idle));
            if (window->presenter().openSheet() != WorkspaceSheet::exportSheet) {
                resting = true;
                break;
            }
            const int before = started;
            QTest::qWait(quiet);
            resting = started == before && idle();
        }
        ASSERT_TRUE(resting) << "the export sheet keeps starting work";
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
        // The window then registers the new base's Init places once, busy while it writes the project.
        ASSERT_TRUE(test::waitFor([this] {
            const std::optional<KronosProject>& shown = window->project().project();
            const ExportWorkflow& exports = window->exportWorkflow();
            return shown && shown->fullSetBaseSourceID && exports.initScanProjectID() == shown->id &&
                   !window->tasks().loading() && !exports.automaticAllocationBusy();
        }));
        ASSERT_EQ(window->project().currentDraftSetlist()->slots.size(), 5u)
            << window->tasks().status().toStdString();
        ASSERT_TRUE(window->project().targetIsNewSet());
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
                 // The sheet reads the file by itself; its list follows.
                 ASSERT_TRUE(test::waitFor([this] {
                     const QDialog* dialog = window->sheets().openDialog();
                     const auto* sheet =
                         dialog != nullptr ? dialog->findChild<PCGWorkingImportSheet*>() : nullptr;
                     return sheet != nullptr && (!sheet->lists().empty() || sheet->issue());
                 }));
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

} // namespace tessaro::app::test
