/*
 * Builds the whole workspace: the controllers are members, and the constructor creates the views
 * around them, connects their signals and registers the contents of the sheets. Commands from
 * buttons, keys and menus meet in a few methods, and those that could take an editor's values away
 * hand their work to guard_ as a callback. A quit asks the exit registry and a close asks the
 * guard; both can wait for an answer and for open dialogs before shutDown stops tasks, refreshes
 * and stop hooks. Since views refer to controllers that are destroyed before child widgets, the
 * destructor removes some views by hand in a set order.
 */
#include "Tessaro/Shell/WorkspaceWindow.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/ReadingOrder.h"
#include "Tessaro/Common/ScreenFit.h"
#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Common/WheelGuard.h"
#include "Tessaro/Editors/CombiEditorPanel.h"
#include "Tessaro/Editors/CombiTimbreTable.h"
#include "Tessaro/Editors/CombiVariantBox.h"
#include "Tessaro/Editors/ProgramChangeDialog.h"
#include "Tessaro/Editors/SlotInspectorPanel.h"
#include "Tessaro/Editors/SoundControlEditor.h"
#include "Tessaro/Editors/SoundDetailPage.h"
#include "Tessaro/Export/CleanupPromptBox.h"
#include "Tessaro/Export/EasyExportSheet.h"
#include "Tessaro/Export/ExportModeChoice.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/WholeSetExportSheet.h"
#include "Tessaro/ExportReview/ExportDecisionsFooter.h"
#include "Tessaro/ExportReview/ExportOverviewOffer.h"
#include "Tessaro/ExportReview/ExportReviewView.h"
#include "Tessaro/ExportReview/ExportTasksCard.h"
#include "Tessaro/Library/LibraryConflictView.h"
#include "Tessaro/Library/LibraryDeletionView.h"
#include "Tessaro/Library/LibraryPaneActions.h"
#include "Tessaro/Library/LibrarySetlistView.h"
#include "Tessaro/Library/LibraryWorkspace.h"
#include "Tessaro/Samples/MediaAudioFilePlayer.h"
#include "Tessaro/Samples/MultisampleDetailSheet.h"
#include "Tessaro/Samples/ProgramSampleReferencesView.h"
#include "Tessaro/Samples/SampleMemorySettings.h"
#include "Tessaro/Samples/SampleWorkspace.h"
#include "Tessaro/Samples/WorkspaceMemoryHeader.h"
#include "Tessaro/SecondaryLibrary/SecondaryLibraryWorkspace.h"
#include "Tessaro/Session/InterfaceLocale.h"
#include "Tessaro/Session/SourceMenu.h"
#include "Tessaro/Setlists/PCGWorkingImportSheet.h"
#include "Tessaro/Setlists/SourceSetlistPanel.h"
#include "Tessaro/Setlists/TargetSetlistPanel.h"
#include "Tessaro/Shell/ProjectActionsMenu.h"
#include "Tessaro/Shell/ProjectSourcesPanel.h"
#include "Tessaro/Shell/SettingsPage.h"
#include "Tessaro/Shell/WorkspaceFilePanel.h"
#include "Tessaro/Shell/WorkspaceKeyboardFilter.h"
#include "Tessaro/Shell/WorkspaceSidebar.h"
#include "Tessaro/Shell/WorkspaceStatusBar.h"
#include "Tessaro/Shell/WorkspaceToolbar.h"
#include "Tessaro/Updates/AppInfo.h"
#include "Tessaro/Updates/AppUpdateSettings.h"
#include "Tessaro/Updates/AppUpdateWindows.h"
#include "Tessaro/Usage/TargetUsageReportView.h"
#include "Tessaro/Workspace/WorkspaceSheets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <map>
#include <set>

namespace tessaro::app {

namespace {

// Stored in German like the other texts; the status bar translates it when it shows the runner's
// status.
const QString kInitialStatus =
    QStringLiteral("PCG-Datei öffnen, um Setlists schreibgeschützt zu durchsuchen.");
constexpr int kWorkspacePadding = 20;
constexpr int kPanelGap = 16;

// Each attempt starts over: the window that was waited for may need the guard again by then.
void terminate(WorkspaceExitRegistry& exits) {
    // Any reply other than terminateNow leaves the application running. The callback makes the
    // whole request again, so quit is reached only through a reply given at that moment.
    if (exits.requestTermination([&exits] { terminate(exits); }) ==
        WorkspaceExitRegistry::Reply::terminateNow) {
        QCoreApplication::quit();
    }
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// The list calls project_.dataFolder() for workingSets_, so project_ has to be declared before
// workingSets_, and tasks_ before the controllers that may use it while being constructed.
WorkspaceWindow::WorkspaceWindow(std::vector<std::string> arguments, AppSettings& settings,
                                 WorkspaceExitRegistry& exits, std::filesystem::path dataFolder,
                                 QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)), settings_(settings), exits_(exits),
      tasks_(kInitialStatus), guard_(tasks_), navigation_(guard_),
      project_(tasks_, guard_, settings, std::move(dataFolder)), source_(tasks_, project_, guard_, settings),
      setlists_(tasks_, guard_, project_, source_), slotInspector_(tasks_, guard_, project_, setlists_),
      checks_(tasks_, project_, source_, setlists_),
      workingSets_(
          tasks_, guard_, project_, source_, navigation_, presenter_, settings,
          WorkingSetController::wholeSetWorkspaceRoot(project_.dataFolder(), AppInfo::reviewProject())) {
    setWindowTitle(QStringLiteral("Tessaro"));
    setWindowIcon(StudioTheme::applicationIcon());
    // The design's size where the screen has room for it; a smaller screen gets all of its free area.
    resize(ScreenFit::fitted(QSize(kDefaultWidth, kDefaultHeight), ScreenFit::availableArea(*this).size()));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    new WheelGuard(this);

    auto* frame = new QWidget(this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new WorkspaceToolbar(frame);
    column->addWidget(toolbar_);
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, frame));

    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    // Has to exist before the pages: they take it as their parent, and buildSetlistWorkspace and
    // buildSettingsPage read the member.
    workArea_ = new QStackedWidget(frame);
    // One page per section that has one; the sidebar offers exactly these.
    libraryWorkspace_ = new LibraryWorkspace(library_, source_, tasks_, exportWorkflow_, project_, guard_,
                                             presenter_, refreshClock_, workArea_);
    sampleWorkspace_ = new SampleWorkspace(samples_, library_, source_, project_, checks_, exportWorkflow_,
                                           tasks_, workArea_);
    secondaryWorkspace_ = new SecondaryLibraryWorkspace(secondarySection_, library_, source_, project_, targetUsage_,
                                                        tasks_, refreshClock_, workArea_);
    // Filling the map also runs the two builders, which set sourcePanel_, targetPanel_,
    // inspectorPanel_, projectActions_ and settingsPage_. The connections further down rely on
    // those members, so this has to stay ahead of them.
    std::map<WorkspaceSection, QWidget*> pages = {{WorkspaceSection::setlists, buildSetlistWorkspace()},
                                                  {WorkspaceSection::programs, libraryWorkspace_},
                                                  {WorkspaceSection::combis, libraryWorkspace_},
                                                  {WorkspaceSection::drumkits, secondaryWorkspace_},
                                                  {WorkspaceSection::waveSequences, secondaryWorkspace_},
                                                  {WorkspaceSection::samples, sampleWorkspace_},
                                                  {WorkspaceSection::settings, buildSettingsPage()}};
    std::set<WorkspaceSection> available;
    for (const auto& [section, page] : pages) {
        // The two library sections share one page, and so do drum kits and wave sequences.
        if (workArea_->indexOf(page) < 0) {
            // indexOf gives -1 for a page not added yet. The library page is therefore added for
            // the first of programs and combis that the map reaches, and found in place for the
            // second.
            workArea_->addWidget(page);
        }
        // Outside the check above, so that a section sharing its page with another still becomes
        // available in the sidebar.
        available.insert(section);
    }
    // While a sound detail is shown it takes the work area; closing it returns to the section's page.
    detailPage_ = new SoundDetailPage(soundDetails_, library_, project_, tasks_, exportWorkflow_, presenter_,
                                      guard_, workArea_);
    // The first widget added to a QStackedWidget becomes its current one. Adding the detail page
    // after the section pages keeps it from being the page shown at the start.
    workArea_->addWidget(detailPage_);
    soundControlEditor_ = new SoundControlEditor(soundEditor_, soundDetails_, project_, tasks_);
    detailPage_->addEditorPanel(soundControlEditor_);
    combiTable_ = new CombiTimbreTable(combiEditor_, soundDetails_, library_, tasks_);
    detailPage_->addCombiTable(combiTable_);
    combiPanel_ = new CombiEditorPanel(combiEditor_, soundDetails_, tasks_, presenter_);
    detailPage_->addCombiEditorPanel(combiPanel_);
    combiVariantBox_ = new CombiVariantBox(combiEditor_, soundDetails_, tasks_, detailPage_);
    detailPage_->addCombiVariantBox(combiVariantBox_);
    connect(&settings_, &AppSettings::appLanguageChanged, combiVariantBox_, &CombiVariantBox::retranslate);
    // detailEditors_ reaches the two editors through these callbacks: the combi editor is loaded
    // with a timbre number, the sound editor with a flag telling whether to reset.
    detailEditors_.setEditorHooks({[this](int timbre) { combiEditor_.loadCombiEditor(timbre); },
                                   [this](bool reset) { soundEditor_.loadSoundEditor(reset); }});
    combiEditor_.setPrompts(soundPrompts_);
    soundEditor_.setRenaming(soundPrompts_, library_);
    // Detail page and library rows share this one way into soundEditor_.renameSound. It captures
    // nothing but the window, so it can be copied into both callbacks.
    const auto rename = [this](std::optional<UUID> source, const PCGObjectAddress& address, const QString& name) {
        soundEditor_.renameSound(source, address, name);
    };
    detailPage_->setRenamer([rename](const SoundDetail& detail, const QString& name) {
        rename(detail.sourceID, detail.entry.address, name);
    });
    // The report is asked for a list of addresses; a sound on the detail page makes a list of one,
    // marked as primary.
    detailPage_->setUsageInspector([this](const PCGObjectAddress& address) {
        targetUsage_.inspectTargetUsage({TargetUsageAddress::primary(address)});
    });
    // Unlike the detail page, which supplies the name to use, a library row passes the name its
    // entry has now.
    libraryEditing_.setRenamer([rename](const SoundBrowserRow& row) {
        rename(row.sourceID, row.entry.address, QString::fromStdString(row.entry.name.str()));
    });
    // Captures the page map by value, because the map is local to the constructor and the lambda
    // lives on in the connections. An open detail comes first: with one open, the detail page is
    // shown whatever section is selected.
    const auto showPage = [this, pages] {
        if (soundDetails_.detail()) {
            workArea_->setCurrentWidget(detailPage_);
        } else if (const auto page = pages.find(navigation_.section()); page != pages.end()) {
            workArea_->setCurrentWidget(page->second);
        }
    };
    // The detail is closed before the page is chosen; with a detail still open, showPage would
    // keep the detail page in front and the new section would not appear. With workArea_ as
    // context, the connection ends when the stack is destroyed.
    connect(&navigation_, &WorkspaceNavigation::sectionChanged, workArea_, [this, showPage] {
        soundDetails_.closeDetails();
        showPage();
    });
    // Covers opening and closing alike: with no detail left, showPage falls back to the page of
    // the current section.
    connect(&soundDetails_, &SoundDetails::detailChanged, workArea_, showPage);
    sidebar_ =
        new WorkspaceSidebar(navigation_, tasks_, project_, guard_, settings_, std::move(available), frame);
    middle->addWidget(sidebar_);
    middle->addWidget(StudioTheme::dividerLine(Qt::Vertical, frame));
    // The sample memory of source and target stands above every section's page.
    auto* work = new QVBoxLayout();
    work->setSpacing(0);
    // Source and browser key are handed over as callbacks, so the header gets the values of the
    // moment it asks and not those from construction.
    memoryHeader_ = new WorkspaceMemoryHeader(
        tasks_, samples_, project_, settings_, [this] { return source_.sourceURL(); },
        [this] { return refreshes_.sourceBrowserKey(); }, {}, frame);
    work->addWidget(memoryHeader_);
    work->addWidget(StudioTheme::dividerLine(Qt::Horizontal, frame));
    work->addWidget(workArea_, 1);
    middle->addLayout(work, 1);
    column->addLayout(middle, 1);

    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, frame));
    statusBar_ = new WorkspaceStatusBar(tasks_, frame);
    column->addWidget(statusBar_);
    setCentralWidget(frame);

    // "Strg+Q" on every desktop, whatever its key scheme, besides the desktop's own.
    QAction* quit = addWindowAction(standardKeys(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}),
                                    [this] { requestQuit(); });
    // Opening and searching have no fixed extra key, so they answer to whatever the platform binds
    // to them.
    addWindowAction(standardKeys(QKeySequence::Open, {}), [this] { chooseSourcePCG(); });
    addWindowAction(standardKeys(QKeySequence::Find, {}), [this] { focusSearch(); });

    // The source menus of the setlist, library and secondary pages lead to the same method, so
    // opening a source is guarded alike from each of them.
    connect(&sourcePanel_->sourceMenu(), &SourceMenu::openSourceRequested, this,
            &WorkspaceWindow::chooseSourcePCG);
    connect(&libraryWorkspace_->sourceMenu(), &SourceMenu::openSourceRequested, this,
            &WorkspaceWindow::chooseSourcePCG);
    connect(&secondaryWorkspace_->sourceMenu(), &SourceMenu::openSourceRequested, this,
            &WorkspaceWindow::chooseSourcePCG);
    // Shares the folder setting with chooseSourcePCG, so both file panels work with one stored
    // folder.
    library_.setFileChooser(
        [this](const QString& title, std::function<void(const std::filesystem::path&)> chosen) {
            WorkspaceFilePanel::open(this, localized(title),
                                     {localized(std::string_view("Kronos-PCG (*.PCG *.pcg)")),
                                      localized(std::string_view("Alle Dateien (*)"))},
                                     settings_, AppSettings::sourcePanelFolderKey, std::move(chosen));
        });
    installEditShortcuts();
    // The buttons call the same method as the keys, so undo and redo pass the guard whichever way
    // they are asked for.
    connect(&toolbar_->undoButton(), &QPushButton::clicked, this,
            [this] { restoreHistory(HistoryStep::undo); });
    connect(&toolbar_->redoButton(), &QPushButton::clicked, this,
            [this] { restoreHistory(HistoryStep::redo); });
    // The choice of export opens from inside the guard's callback, so it does not start while the
    // guard still holds the request back.
    connect(&toolbar_->exportButton(), &QPushButton::clicked, this, [this] {
        guard_.requestDetailNavigation([this] { exportWorkflow_.beginExportChoice(presenter_); });
    });
    connect(&toolbar_->returnButton(), &QPushButton::clicked, this, [this] {
        // Asked at the moment of the click, in addition to the enabled state that refreshToolbar
        // sets.
        if (!tasks_.loading()) {
            guard_.requestDetailNavigation([this] { exportWorkflow_.returnToExportIssue(presenter_); });
        }
    });
    // refreshToolbar works out every button and the mark from the present state. It can therefore
    // hang on many signals, and neither their order nor a repeated call changes the result.
    connect(&exportWorkflow_, &ExportWorkflow::changed, this, &WorkspaceWindow::refreshToolbar);
    connect(&soundDetails_, &SoundDetails::detailChanged, this, &WorkspaceWindow::refreshToolbar);
    connect(&project_, &ProjectSession::historyChanged, this, &WorkspaceWindow::refreshToolbar);
    connect(&project_, &ProjectSession::projectChanged, this, &WorkspaceWindow::refreshToolbar);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &WorkspaceWindow::refreshToolbar);
    connect(&guard_, &WorkspaceGuard::editorsChanged, this, &WorkspaceWindow::refreshToolbar);
    // Editing the slot draft and saving it can both change whether unsaved values exist, so the
    // guard hears of either.
    connect(&slotInspector_, &SlotInspector::draftChanged, &guard_, &WorkspaceGuard::noteEditorChange);
    connect(&slotInspector_, &SlotInspector::slotSettingsSaved, &guard_, &WorkspaceGuard::noteEditorChange);
    sheets_ = new WorkspaceSheets(presenter_, *this);
    // A sheet is a window of its own, and a window shortcut does not fire from another window.
    // Adding the quit action to the sheets makes its keys work there too.
    sheets_->addSheetAction(quit);
    sheets_->registerView(WorkspaceSheet::exportSheet, [this](QDialog& sheet) {
        fillExportDialog(sheet, exportWorkflow_, wholeSet_, project_, tasks_, presenter_, guard_);
        // The filled dialog may hold one kind of export sheet or another. findChild tells which by
        // its type and gives null for a kind that is absent, so the parts below are added just to
        // a sheet that exists.
        if (auto* exportSheet = sheet.findChild<ExportSheet*>()) {
            exportSheet->addTasksCard(
                new ExportTasksCard(exportWorkflow_, project_, tasks_, presenter_, navigation_, exportSheet));
            exportSheet->addTasksCard(new ExportKarmaChoice(exportWorkflow_, tasks_));
            exportSheet->addTasksCard(new ExportDecisionsFooter(exportWorkflow_, tasks_));
            exportSheet->addBelowBody(new ExportOverviewOffer(exportWorkflow_, project_, tasks_,
                                                              [this] { return refreshes_.projectBrowserKey(); }));
        }
        if (auto* wholeSet = sheet.findChild<WholeSetExportSheet*>()) {
            // The sheet has its own KARMA switch for new sounds.
            wholeSet->addTasksPart(
                new ExportTasksCard(exportWorkflow_, project_, tasks_, presenter_, navigation_, wholeSet));
            wholeSet->addBelowBody(new ExportDecisionsFooter(exportWorkflow_, tasks_), {});
            wholeSet->addBelowBody(new ExportOverviewOffer(exportWorkflow_, project_, tasks_,
                                                           [this] { return refreshes_.projectBrowserKey(); }));
        }
        // This sheet gets the overview offer alone, without the tasks card and the decisions
        // footer of the two above.
        if (auto* easy = sheet.findChild<EasyExportSheet*>()) {
            easy->addOverviewOffer(new ExportOverviewOffer(exportWorkflow_, project_, tasks_,
                                                           [this] { return refreshes_.projectBrowserKey(); }));
        }
    });
    sheets_->registerView(WorkspaceSheet::review, [this](QDialog& sheet) {
        fillReviewDialog(sheet, exportWorkflow_, presenter_, tasks_, settings_);
    });
    // Leaving the review sheet has to end the review in the workflow too, which otherwise would
    // not learn that its sheet is gone.
    presenter_.setDismissalHandler(WorkspaceSheet::review,
                                   [this] { exportWorkflow_.finishReviewPanel(presenter_); });
    sheets_->registerView(WorkspaceSheet::programChange, [this](QDialog& sheet) {
        ProgramChangeDialog::fill(sheet, presenter_, project_, combiEditor_, tasks_, refreshClock_, settings_);
    });
    installPlacementSheets();
    installSamples();
    installProgramSamples();
    installLibraryEditing();
    exportWorkflow_.setDestinationChooser(
        [this](const PackageDestinationPanel& panel,
               std::function<void(std::optional<std::filesystem::path>)> chosen) {
            // Over the export dialog while it is open, so that the panel is modal to what asked for it.
            QWidget* over =
                sheets_->openDialog() != nullptr ? static_cast<QWidget*>(sheets_->openDialog()) : this;
            // A missing name label is passed on as nullopt, so the panel can tell "no label given"
            // from an empty text.
            WorkspaceFilePanel::save(over, localized(panel.title), panel.suggestedName,
                                     panel.nameLabel ? std::optional<QString>(localized(*panel.nameLabel))
                                                     : std::nullopt,
                                     localized(panel.message), std::move(chosen));
        });
    postExportCleanup_.setPrompter(
        [this](const CleanupPrompt& prompt, std::function<void(std::optional<std::size_t>)> answer) {
            // Over the export dialog while it is open, which the offer after a written set follows.
            QWidget* over =
                sheets_->openDialog() != nullptr ? static_cast<QWidget*>(sheets_->openDialog()) : this;
            return showCleanupPrompt(*over, prompt, std::move(answer));
        });
    workingSets_.setPanelChooser([this](const WorkingSetPanel& panel,
                                        std::function<void(std::optional<std::filesystem::path>)> chosen) {
        showWorkingSetPanel(panel, std::move(chosen));
    });
    // The signal tells of any change in what is presented, so the flag says whether this question
    // is meant. The pointer check keeps a second box from opening over one that is still up when
    // the signal comes again.
    connect(&presenter_, &WorkspacePresenter::presentationChanged, this, [this] {
        if (presenter_.showClearWorkingSet() && clearQuestion_ == nullptr) {
            askToClearWorkingSet();
        }
    });
    // The connected signals tell of changes only; this call sets the buttons for the state at the
    // start.
    refreshToolbar();
    // Any window of the application becoming active may follow a change made in another one.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        // The signal carries null when no window of the application has the focus any more, as
        // when the user turns to another program. The check waits for the return.
        if (focused != nullptr) {
            project_.refreshExternalProjectIfNeeded();
        }
    });
    connect(&guard_, &WorkspaceGuard::unsavedChangesQuestion, this, &WorkspaceWindow::askAboutUnsavedChanges);
    connect(&guard_, &WorkspaceGuard::exitWaits, this, &WorkspaceWindow::runStopHooks);
    // Given as a question rather than a value, so the guard learns whether a package is being
    // written at the moment it asks.
    guard_.setExportRunning([this] { return exportWorkflow_.writingPackage(); });
    connect(&guard_, &WorkspaceGuard::exportExitQuestion, this, &WorkspaceWindow::askToCancelExport);
    // The field changes when a write starts as well as when it ends. Asking the workflow whether
    // it is still writing leaves the end alone to be reported to the guard.
    connect(&exportWorkflow_, &ExportWorkflow::fieldChanged, this, [this](ExportField field) {
        if (field == ExportField::packageWriteTask && !exportWorkflow_.writingPackage()) {
            guard_.exportEnded();
        }
    });
    // Closing the box this way emits its finished signal, so the handler in askToCancelExport runs
    // as well. No click on the leaving button is recorded, and the guard receives false.
    connect(&guard_, &WorkspaceGuard::exportExitQuestionWithdrawn, this, [this] {
        if (exportQuestion_ != nullptr) {
            exportQuestion_->done(QMessageBox::Rejected);
        }
    });
    connect(&settings_, &AppSettings::appLanguageChanged, this, &WorkspaceWindow::retranslate);
    // Dialogs are windows of their own and take neither locale nor direction from the window.
    qApp->installEventFilter(this);
    // Sets the window itself once; the event filter skips this window, and retranslate runs only
    // when the language changes.
    applyInterfaceLocale(*this);
    // Catches a quit that does not close this window first. After a close that already shut down,
    // stopped_ makes the second call return at once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WorkspaceWindow::shutDown);

    // The registry gets callbacks into this window. The first two differ in the staged export
    // decisions: with no edits and no work to guard but a decision pending, the first answers
    // false and the second true. The third brings the window to the front, and the last runs the
    // continuation after the guard has agreed.
    exits_.install(this, {
                             [this] { return guard_.needsGuard(); },
                             [this] { return guard_.needsGuard() || exportWorkflow_.hasPendingDecisions(); },
                             [this] {
                                 // raise() and activateWindow() do not bring a minimised window
                                 // back, so it is restored first.
                                 if (isMinimized()) {
                                     showNormal();
                                 }
                                 raise();
                                 activateWindow();
                             },
                             [this](std::function<void()> continuation) {
                                 // Two waits in a row: the guard has to let the exit through, and
                                 // then no dialog of this window may be open. The continuation is
                                 // copied into the inner callback, as it runs after this call has
                                 // returned.
                                 guard_.requestWorkspaceExit([this, continuation] {
                                     WorkspaceExitRegistry::afterDialogs(
                                         this, [this] { return hasOpenDialog(); }, continuation);
                                 });
                             },
                         });
    // What the entry answers follows the work, the editors and the staged export decisions.
    const auto tellExits = [this] { exits_.changed(); };
    connect(&tasks_, &TaskRunner::loadingChanged, this, tellExits);
    connect(&guard_, &WorkspaceGuard::editorsChanged, this, tellExits);
    connect(&exportWorkflow_, &ExportWorkflow::fieldChanged, this, [this](ExportField field) {
        // fieldChanged reports many fields of the workflow; those without influence on the pending
        // decisions need no new answer from the registry.
        if (decidesPendingDecisions(field)) {
            exits_.changed();
        }
    });
}

WorkspaceWindow::~WorkspaceWindow() {
    // The controllers are taken down after this body, and an editor unregistering itself then must not
    // reach the window's slots or those of its views (the export sheets, still alive as children): they
    // would ask editors and controllers that are already gone.
    guard_.disconnect();
    // Hiding the sample page stops the audition; a window destroyed while shown hides its children only
    // after the controllers are gone, so the page goes first. The library page goes too: its row actions
    // answer the library's and the task runner's signals with calls into the library edits, which are
    // taken down before either of them.
    delete sampleWorkspace_;
    // Deleting a child takes it off its parent's list, so the window's own cleanup does not delete
    // these pages again.
    delete libraryWorkspace_;
    delete secondaryWorkspace_;
    // The memory header cancels its measurement with the task runner, which is gone before the children.
    delete memoryHeader_;
    // The sound editor's panel calls into its controller, a member taken down before the children.
    delete soundControlEditor_;
    // From here on, dialogs being polished no longer reach eventFilter, which would go on to use
    // this window and its settings.
    qApp->removeEventFilter(this);
    // The callbacks given to the registry capture this window. The registry is held by reference
    // and lives outside it, so they have to be withdrawn before the object is gone.
    exits_.detach(this);
}

// Builds the setlist page from the inside out and returns the scroll area around it. It also sets
// the panel members that focusSearch, retranslate and the constructor use, so it has to run before
// any of them.
QWidget* WorkspaceWindow::buildSetlistWorkspace() {
    auto* scroll = new QScrollArea(workArea_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kWorkspacePadding, kWorkspacePadding, kWorkspacePadding, kWorkspacePadding);
    column->setSpacing(kPanelGap);
    auto* panels = new QHBoxLayout();
    panels->setSpacing(kPanelGap);
    sourcePanel_ = new SourceSetlistPanel(source_, setlists_, project_, tasks_, content);
    targetPanel_ = new TargetSetlistPanel(project_, setlists_, tasks_, content);
    // Needs the target panel twice, as its parent and as the place whose header shows the menu,
    // and so comes after it.
    projectActions_ = new ProjectActionsMenu(workingSets_, project_, tasks_, targetPanel_);
    targetPanel_->setHeaderMenu(projectActions_);
    // Equal halves of equal height, side by side at any width.
    panels->addWidget(sourcePanel_, 1);
    panels->addWidget(targetPanel_, 1);
    column->addLayout(panels);
    inspectorPanel_ = new SlotInspectorPanel(slotInspector_, checks_, tasks_, source_, setlists_,
                                             setlistSettings_, exportWorkflow_, content);
    column->addWidget(inspectorPanel_);
    // A preview of a removal was worked out with the slot's earlier settings, so it is cleared
    // once new ones are saved.
    connect(&slotInspector_, &SlotInspector::slotSettingsSaved, &checks_,
            &ProjectChecks::clearRemovalPreview);
    // The order counts: inspectSelectedSlot takes no slot and works on the selection, so the slot
    // has to be selected first. The tab is switched last, to show what the check has to say.
    connect(sourcePanel_, &SourceSetlistPanel::dependencyCheckRequested, this, [this](int slot) {
        source_.selectSingleSourceSlot(slot);
        checks_.inspectSelectedSlot();
        slotInspector_.setInspectorTab(SlotInspector::kDependencyTab);
    });
    connect(sourcePanel_, &SourceSetlistPanel::sourceDetailRequested, &soundDetails_,
            &SoundDetails::openSourceDetail);
    connect(targetPanel_, &TargetSetlistPanel::draftDetailRequested, &soundDetails_,
            &SoundDetails::openDraftDetail);
    // Takes up spare height below the panels, so that they stay at the top of a tall window.
    column->addStretch(1);
    // Set last, when the content's layout is complete, so the scroll area starts with the right
    // size.
    scroll->setWidget(content);
    return scroll;
}

// The guard is asked before the file panel opens, so the question about unsaved values comes first
// and not after a file has been picked. The file is then opened from the panel's callback, after
// this method has returned.
void WorkspaceWindow::chooseSourcePCG() {
    guard_.requestDetailNavigation([this] {
        WorkspaceFilePanel::open(
            this, localized(std::string_view("Quelle öffnen …")),
            {localized(std::string_view("Kronos-PCG (*.PCG *.pcg)")),
             localized(std::string_view("Alle Dateien (*)"))},
            settings_, AppSettings::sourcePanelFolderKey,
            [this](const std::filesystem::path& file) { source_.open(file, std::nullopt); });
    });
}

// Asks the registry rather than closing this window, because a quit concerns the whole
// application.
void WorkspaceWindow::requestQuit() {
    terminate(exits_);
}

// The one way to undo and redo for buttons and keys alike. The step is captured by value, since
// the guard may run the callback after this call has ended.
void WorkspaceWindow::restoreHistory(HistoryStep step) {
    guard_.requestDetailNavigation([this, step] { project_.restoreHistory(step); });
}

QWidget* WorkspaceWindow::buildSettingsPage() {
    settingsPage_ = new SettingsPage(workingSets_, project_, source_, checks_, tasks_, exportWorkflow_, presenter_,
                                     setlistSettings_, workArea_);
    // Points into the settings page, which owns the panel; the pointer is good for as long as the
    // page is.
    projectSourcesPanel_ = &settingsPage_->sourcesPanel();
    return settingsPage_;
}

// Works once: updateSettings_ marks an attached updater, and a second call returns before it could
// add the menu, the windows and the settings again. It needs the settings page, which the
// constructor builds.
void WorkspaceWindow::attachUpdater(AppUpdater& updater) {
    if (updateSettings_ != nullptr) {
        return;
    }
    // menuBar() creates the bar on first use, so a window without an updater gets none from here.
    AppUpdateMenu::install(*menuBar(), updater);
    updateWindows_ = new AppUpdateWindows(*this, updater);
    updateSettings_ = new AppUpdateSettings(updater);
    settingsPage_->addUpdateSettings(updateSettings_);
}

void WorkspaceWindow::installEditShortcuts() {
    // Strg+X, C, V and Z of the workspace come from one key filter, so that a focused text field keeps
    // them for its own text. Strg+Y stays a further redo key for users of other desktops.
    setlists_.setClipboard(clipboard_);
    // Clipboard and prompts are in place before the filter that can trigger cutting and pasting is
    // created.
    setlists_.setPrompts(setlistPrompts_);
    new WorkspaceKeyboardFilter(
        *this, [this] { return WorkspaceKeyboard::handledKeys(navigation_.section()); },
        [this](const QString& key) { handleWorkspaceKey(key); });
    // Comes as a window action because the filter's route knows redo only as Umschalt+Strg+Z.
    addWindowAction({QKeySequence(Qt::CTRL | Qt::Key_Y)}, [this] { restoreHistory(HistoryStep::redo); });
}

// Sends a key name from the filter to what the shown section does with it. Undo and redo are
// handled first and act in every section. After that "x" reaches secondarySection_ while drum kits
// are shown, but copyTargetSlots(true) while the set lists are.
void WorkspaceWindow::handleWorkspaceKey(const QString& key) {
    if (key == QStringLiteral("z") || key == QStringLiteral("redo")) {
        restoreHistory(key == QStringLiteral("z") ? HistoryStep::undo : HistoryStep::redo);
        return;
    }
    if (navigation_.section() == WorkspaceSection::drumkits ||
        navigation_.section() == WorkspaceSection::waveSequences) {
        // Passes the name on as it is, so this section tells cut, copy and paste apart itself.
        secondarySection_.key(key);
        return;
    }
    // Programs, combis, samples and settings have no cut, copy or paste here; such a key ends
    // without effect.
    if (navigation_.section() != WorkspaceSection::setlists) {
        return;
    }
    if (key == QStringLiteral("v")) {
        setlists_.pasteTargetSlots();
    } else {
        // What is left here is "x" or "c": cutting is a copy with the flag true, copying the same
        // call with false.
        setlists_.copyTargetSlots(key == QStringLiteral("x"));
    }
}

// Joins the platform's bindings for a standard key with those that must work everywhere. Where the
// platform has none for quitting, the result is just Strg+Q; where it has Strg+Q itself, the check
// keeps the sequence from being listed twice.
QList<QKeySequence> WorkspaceWindow::standardKeys(QKeySequence::StandardKey key,
                                                  const QList<QKeySequence>& always) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    for (const QKeySequence& sequence : always) {
        if (!keys.contains(sequence)) {
            keys.append(sequence);
        }
    }
    return keys;
}

// Creates an action that exists for its shortcuts alone. The window owns it, and the returned
// pointer is for those who want to add it elsewhere, as the sheets do with the quit action.
QAction* WorkspaceWindow::addWindowAction(const QList<QKeySequence>& keys, std::function<void()> action) {
    auto* shortcut = new QAction(this);
    shortcut->setShortcuts(keys);
    shortcut->setShortcutContext(Qt::WindowShortcut);
    // A QAction's shortcuts work only once it belongs to a widget; without this call the keys
    // would do nothing.
    addAction(shortcut);
    // triggered carries a checked flag, which the wrapper drops because the stored function takes
    // no argument.
    connect(shortcut, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return shortcut;
}

// Tab and Shift+Tab come through here. ReadingOrder tries first, and Qt's own focus chain takes
// over when it reports that it has not moved the focus.
bool WorkspaceWindow::focusNextPrevChild(bool next) {
    return ReadingOrder::moveFocus(*this, next) || QMainWindow::focusNextPrevChild(next);
}

void WorkspaceWindow::focusSearch() {
    // The search of the panel the keyboard works in; the source panel's otherwise.
    const bool inTarget = targetPanel_->isAncestorOf(QApplication::focusWidget());
    QLineEdit& search = inTarget ? targetPanel_->searchField() : sourcePanel_->searchField();
    search.setFocus(Qt::ShortcutFocusReason);
    // With the old search text selected, typing replaces it at once.
    search.selectAll();
}

// Derives the whole state of the toolbar from the controllers and stores nothing of its own. While
// work runs, all four buttons are disabled, whatever the history or the project would allow.
void WorkspaceWindow::refreshToolbar() {
    const bool idle = !tasks_.loading();
    const bool hasProject = project_.project().has_value();
    toolbar_->undoButton().setEnabled(idle && !project_.undoProjects().empty());
    toolbar_->redoButton().setEnabled(idle && !project_.redoProjects().empty());
    toolbar_->exportButton().setEnabled(idle && hasProject);
    // The detail page offers the way back itself while a sound is shown.
    toolbar_->returnButton().setVisible(!soundDetails_.detail() &&
                                        (exportWorkflow_.returnIssueID() || exportWorkflow_.returnReviewCaseID()));
    toolbar_->returnButton().setEnabled(idle);
    // Unsaved editor values are told even without a project; the project itself is always committed.
    using Mark = WorkspaceToolbar::SavedMark;
    // Unsaved edits win: with edits and no project the mark is unsaved, with a project and no
    // edits it is saved, and with neither it stays empty.
    toolbar_->showSavedMark(guard_.hasUnsavedEdits() ? Mark::unsaved : hasProject ? Mark::saved : Mark::none);
}

// Child widgets without a setting of their own inherit both values, so one call on a window covers
// what is inside it.
void WorkspaceWindow::applyInterfaceLocale(QWidget& widget) const {
    widget.setLocale(interfaceLocale(settings_));
    widget.setLayoutDirection(interfaceLayoutDirection(settings_));
}

// Watches for widgets being polished, which Qt does before they are first shown, so a dialog has
// its language and direction by the time it appears. It returns false on every path and so never
// holds an event back.
bool WorkspaceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // Widgets inside a window inherit from it, so only other top-level windows need the setting.
    if (widget == this || !widget->isWindow()) {
        return false;
    }
    // Climbs the parents until it meets this window. A box opened over the export sheet is found
    // by way of the sheet, while a dialog belonging to another window runs out of parents and is
    // left alone.
    for (const QWidget* owner = widget->parentWidget(); owner != nullptr; owner = owner->parentWidget()) {
        if (owner == this) {
            applyInterfaceLocale(*widget);
            break;
        }
    }
    return false;
}

// Hooks stay registered and can run more than once, when an exit starts to wait and again in
// shutDown. A hook has to bear being called with nothing left to stop.
void WorkspaceWindow::addStopHook(std::function<void()> hook) {
    stopHooks_.push_back(std::move(hook));
}

// Searches all descendants, so dialogs opened over other dialogs count too. A hidden dialog still
// exists as a child but does not hold up an exit.
bool WorkspaceWindow::hasOpenDialog() const {
    const auto dialogs = findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(),
                       [](const QDialog* dialog) { return dialog->isVisible(); });
}

void WorkspaceWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events also arrive later, for instance when a minimised window is restored; the size
    // and position chosen by the user are then left alone.
    if (!started_) {
        fitFirstShowToScreen();
    }
    if (stopped_) {
        // A window shown again after shutDown takes up its refreshes. Clearing the mark also lets
        // the next close shut down properly.
        stopped_ = false;
        refreshes_.start();
    }
    if (!started_) {
        // Marked before the load starts, so a show event arriving meanwhile does not load the
        // project a second time.
        started_ = true;
        project_.loadDraftProject(arguments_);
    }
}

void WorkspaceWindow::fitFirstShowToScreen() {
    // The frame is known once the window is shown; with it the first size may no longer fit.
    const QRect area = ScreenFit::availableArea(*this);
    const QSize size = ScreenFit::fitted(this->size(), area.size(), ScreenFit::frameOf(*this));
    if (size != this->size()) {
        // On a screen smaller than the minimum size the minimum wins, and the window may then
        // reach past the free area.
        resize(size.expandedTo(minimumSize()));
    }
    // Read after the resize, so the position is worked out with the new outer size, frame
    // included.
    const QRect outer = frameGeometry();
    if (!area.contains(outer)) {
        // QRect::right() is the last pixel inside, hence the + 1. With an area from 0 to 1919 and
        // a frame 1400 wide starting at 600, the limit is 1920 - 1400 = 520 and the window moves
        // there. A frame 2000 wide would give -80; the outer max makes that 0, so the left and top
        // edges stay in view.
        move(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())),
             std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    }
}

// A close takes one of three ways: approved earlier, nothing to guard, or refused for now while
// the guard asks. In the last case the guard's callback closes the window again, and that second
// event takes the first way.
void WorkspaceWindow::closeEvent(QCloseEvent* event) {
    if (approvedClose_) {
        // The approval is good for one close. If the window is shown again, the next close has to
        // ask afresh.
        approvedClose_ = false;
        shutDown();
        event->accept();
        return;
    }
    if (!guard_.needsGuard()) {
        shutDown();
        event->accept();
        return;
    }
    // The event needs its answer now, but the user's decision comes later, so this close is
    // refused and a new one follows.
    event->ignore();
    // The callbacks can run long after this event, when the window may be gone; the QPointer is
    // null then.
    QPointer<WorkspaceWindow> self(this);
    guard_.requestWorkspaceExit([self] {
        if (!self) {
            return;
        }
        WorkspaceExitRegistry::afterDialogs(
            self, [self] { return self->hasOpenDialog(); },
            [self] {
                // close() sends the close event before it returns, so the flag set here is read
                // and taken back within that call.
                self->approvedClose_ = true;
                self->close();
            });
    });
}

// Opens the question and returns at once; the choice reaches the guard through the finished
// signal. Each way of ending the box gives the guard exactly one answer.
void WorkspaceWindow::askAboutUnsavedChanges() {
    // A window-modal dialog shows no title bar on many desktops: the title leads the text as well.
    const QString title = localized(std::string_view("Ungespeicherte Änderungen"));
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    alert->setInformativeText(
        localized(std::string_view("Sollen die geänderten Slot-, Klang- oder Setlist-Einstellungen vor dem "
                                   "Verlassen gespeichert werden?")));
    alert->setObjectName(QStringLiteral("unsavedChangesAlert"));
    QPushButton* save = alert->addButton(localized(std::string_view("Speichern")), QMessageBox::AcceptRole);
    QPushButton* discard =
        alert->addButton(localized(std::string_view("Verwerfen")), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(localized(std::string_view("Abbrechen")), QMessageBox::RejectRole);
    alert->setDefaultButton(save);
    // Escape and closing the box count as cancelling, so neither loses values or leaves the
    // workspace.
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Compares the clicked button with the two that lead on. Whatever else ended the box, a
    // missing click included, becomes cancel. WA_DeleteOnClose deletes the box later from the
    // event loop, so it can still be read here.
    connect(alert, &QMessageBox::finished, this, [this, alert, save, discard] {
        const QAbstractButton* clicked = alert->clickedButton();
        guard_.answer(clicked == save      ? WorkspaceGuard::Answer::save
                      : clicked == discard ? WorkspaceGuard::Answer::discard
                                           : WorkspaceGuard::Answer::cancel);
    });
    alert->open();
}

// Asks whether a running export may be broken off for the exit. The guard can withdraw the
// question when the export ends by itself, which is why the box is remembered in exportQuestion_.
void WorkspaceWindow::askToCancelExport() {
    const QString title = localized(std::string_view("Export läuft. Abbrechen und beenden?"));
    // Over the export sheet when it is open: a box under it could not be answered.
    QWidget* over = sheets_->openDialog() != nullptr ? static_cast<QWidget*>(sheets_->openDialog()) : this;
    auto* question = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, over);
    question->setObjectName(QStringLiteral("cancelExportQuestion"));
    question->setInformativeText(localized(std::string_view(
        "Der Set-Ordner wird nicht fertig geschrieben und nicht angelegt. Quellen und Arbeitsprojekt bleiben "
        "unverändert.")));
    QPushButton* leave = question->addButton(localized(std::string_view("Export abbrechen und beenden")),
                                             QMessageBox::DestructiveRole);
    QPushButton* keep =
        question->addButton(localized(std::string_view("Weiter exportieren")), QMessageBox::RejectRole);
    // Enter and Escape both keep the export going; breaking it off takes a deliberate choice of
    // the other button.
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    exportQuestion_ = question;
    // Runs for a click as well as for a withdrawal, and only a click on the leaving button counts
    // as consent.
    connect(question, &QMessageBox::finished, this, [this, question, leave] {
        const bool cancelAndLeave = question->clickedButton() == leave;
        // Another sheet may be the open one, and that is left as it is.
        if (cancelAndLeave && presenter_.openSheet() == WorkspaceSheet::exportSheet) {
            // The leave waits for open sheets; the export's has nothing left to show.
            presenter_.close(WorkspaceSheet::exportSheet);
        }
        // The guard is answered in either case, since it waits for a refusal too. The sheet is
        // closed before, so the exit that follows does not wait for it.
        guard_.answerExportExit(cancelAndLeave);
    });
    question->open();
}

// Puts the question that the presenter's flag asks for. Cancelling is both the default and the
// escape choice, so neither Enter nor Escape deletes the set.
void WorkspaceWindow::askToClearWorkingSet() {
    const QString title = localized(std::string_view("Aktuelles Set löschen und neu beginnen?"));
    auto* question = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("clearWorkingSetQuestion"));
    question->setInformativeText(localized(std::string_view(
        "Alle Setlists, Klangänderungen und Quellzuordnungen werden aus dem aktuellen Arbeitsprojekt "
        "entfernt. "
        "Quelldateien und gesicherte Dateien bleiben erhalten. Rückgängig stellt das Set während dieser "
        "Sitzung wieder her; zusätzlich wird eine Set-Backup-Datei im Projektordner gespeichert.")));
    QPushButton* clear = question->addButton(localized(std::string_view("Set löschen und neu beginnen")),
                                             QMessageBox::DestructiveRole);
    QPushButton* cancel =
        question->addButton(localized(std::string_view("Abbrechen")), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, question, clear] {
        const bool confirmed = question->clickedButton() == clear;
        // Lowered on either answer and before the set is cleared. The flag is what calls for the
        // question, so one left raised could bring the box back with the next change of
        // presentation.
        presenter_.setShowClearWorkingSet(false);
        if (confirmed) {
            workingSets_.clearWorkingSet();
        }
    });
    clearQuestion_ = question;
    question->open();
}

// Turns the controller's description of a panel into one of the file panels. Each kind moves the
// callback into a single panel and returns, so it is handed on once.
void WorkspaceWindow::showWorkingSetPanel(const WorkingSetPanel& panel,
                                          std::function<void(std::optional<std::filesystem::path>)> chosen) {
    const QString title = localized(panel.title);
    const QString message = localized(panel.message);
    switch (panel.kind) {
    case WorkingSetPanel::Kind::newFolder:
        // A new folder does not exist yet and cannot be picked, so its name is asked for with a
        // save panel.
        WorkspaceFilePanel::save(this, title, localized(panel.suggestedName), std::nullopt, message,
                                 std::move(chosen));
        return;
    case WorkingSetPanel::Kind::fileOrFolder:
        WorkspaceFilePanel::openItem(this, title, message, WorkspaceFilePanel::ItemKind::fileOrFolder,
                                     std::move(chosen));
        return;
    case WorkingSetPanel::Kind::file:
        WorkspaceFilePanel::openItem(this, title, message, WorkspaceFilePanel::ItemKind::file,
                                     std::move(chosen));
        return;
    case WorkingSetPanel::Kind::folder:
        WorkspaceFilePanel::openItem(this, title, message, WorkspaceFilePanel::ItemKind::folder,
                                     std::move(chosen));
        return;
    }
}

// Runs on each language change. Locale and direction are set before the texts, so that texts and
// numbers formatted afterwards find the new language in place.
void WorkspaceWindow::retranslate() {
    applyInterfaceLocale(*this);
    // Dialogs already open were polished earlier, so the event filter does not set them again;
    // this loop does.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        applyInterfaceLocale(*dialog);
    }
    // A view with its own texts has to be called from here or be connected to appLanguageChanged
    // itself, as the combi variant box is. One that is neither would keep the old language.
    toolbar_->retranslate();
    sidebar_->retranslate();
    libraryWorkspace_->retranslate();
    secondaryWorkspace_->retranslate();
    sampleWorkspace_->retranslate();
    statusBar_->retranslate();
    sourcePanel_->retranslate();
    targetPanel_->retranslate();
    projectActions_->retranslate();
    inspectorPanel_->retranslate();
    detailPage_->retranslate();
    soundControlEditor_->retranslate();
    combiTable_->retranslate();
    combiPanel_->retranslate();
    settingsPage_->retranslate();
    memoryHeader_->retranslate();
}

// Keeps a sheet and the controller's request in step in both directions: a request opens the sheet
// and its end closes it, while dismissing the sheet ends the request.
void WorkspaceWindow::installPlacementSheets() {
    setlists_.setNavigation(navigation_);
    connect(&setlists_, &SetlistController::librarySetlistChanged, this, [this] {
        const std::optional<LibrarySetlistRequest>& request = setlists_.librarySetlistRequest();
        if (!request) {
            presenter_.close(WorkspaceSheet::librarySetlist);
            return;
        }
        const QString id = QString::fromStdString(request->id.toString());
        const std::optional<SheetItem>& shown = presenter_.item(WorkspaceSheet::librarySetlist);
        // The signal can come again for a request whose sheet is already up. The id tells them
        // apart: the same one leaves the sheet alone, a different one presents the new request.
        if (!shown || shown->id != id) {
            presenter_.present(WorkspaceSheet::librarySetlist, SheetItem{id, *request});
        }
    });
    // When the user dismisses the sheet, the request is taken back in the controller; a request
    // left standing would still count as open.
    presenter_.setDismissalHandler(WorkspaceSheet::librarySetlist, [this] { setlists_.closeLibrarySetlist(); });
    sheets_->registerView(WorkspaceSheet::librarySetlist, [this](QDialog& sheet) {
        LibrarySetlistView::fill(sheet, setlists_, project_, librarySetlistRows_, tasks_);
    });
    sheets_->registerView(WorkspaceSheet::workingImport, [this](QDialog& sheet) {
        // Reads the item without a check, so it has to be set while this sheet is filled. The path
        // is copied because the callback below clears the item and still needs the path
        // afterwards.
        const std::filesystem::path pcg = presenter_.workingImportPCG()->url;
        PCGWorkingImportSheet::fill(sheet, pcg, tasks_, [this, pcg](const std::set<int>& chosen, bool omitUnnamed) {
            // The import item is cleared before the destination is chosen, so the import sheet's
            // part is over when the next panel opens.
            presenter_.setWorkingImportPCG(std::nullopt);
            workingSets_.choosePCGWorkingDestination(pcg, chosen, omitUnnamed);
        });
    });
}

// Makes a new player on every call, and the caller owns it.
AudioPlayerFactory WorkspaceWindow::mediaPlayers() {
    return [] { return std::make_unique<MediaAudioFilePlayer>(); };
}

// Connects the sample browser with the library, the source and the refreshes. Most of it is given
// as callbacks, so samples_ reads the comparison and the browser key when it needs them.
void WorkspaceWindow::installSamples() {
    samples_.setComparison(
        [this] { return SampleComparison{library_.comparisonMode(), library_.comparisonURL()}; });
    samples_.setSourceBrowserKey([this] { return refreshes_.sourceBrowserKey(); });
    samples_.registerTargetRefresh(refreshes_);
    // Two separate notices, as a changed comparison may alter both what is compared and the key
    // the browser's contents hang on. Both say "may", so the receiver has to look whether anything
    // is different.
    connect(&library_, &LibraryController::comparisonChanged, &samples_, [this] {
        samples_.comparisonMayHaveChanged();
        samples_.sourceBrowserKeyMayHaveChanged();
    });
    // Another source silences what the previous one played.
    connect(&source_, &SourceSession::sourceChanged, &samples_, [this] {
        samples_.stopBrowserAudition();
        samples_.sourceBrowserKeyMayHaveChanged();
    });
    // Runs when an exit begins to wait and at shutDown, so no sample goes on playing behind the
    // question.
    addStopHook([this] { samples_.stopBrowserAudition(); });
    sampleWorkspace_->setFileChooser(
        [this](const QString& title, std::function<void(const std::filesystem::path&)> chosen) {
            WorkspaceFilePanel::open(this, title,
                                     {localized(std::string_view("Kronos-Sample (*.KSF *.ksf)")),
                                      localized(std::string_view("Alle Dateien (*)"))},
                                     settings_, AppSettings::sourcePanelFolderKey, std::move(chosen));
        });
}

// Adds the sample links to the detail page and opens the sheet for a multisample picked there. It
// needs the detail page, the memory header and the settings page, so it runs after they are built.
void WorkspaceWindow::installProgramSamples() {
    auto* references = new ProgramSampleReferencesView(programSampleLinks_, samples_, detailPage_);
    detailPage_->addProgramSampleLinks(references);
    connect(&settings_, &AppSettings::appLanguageChanged, references, &ProgramSampleReferencesView::retranslate);
    connect(&programSampleLinks_, &ProgramSampleLinks::openedChanged, this, [this] {
        const std::optional<ResolvedProgramMultisample>& opened = programSampleLinks_.openedMultisample();
        // The signal also tells of the sheet's end, when nothing is opened any more and nothing is
        // to be done. The search by type keeps it to one such sheet at a time.
        if (opened && findChild<MultisampleDetailSheet*>() == nullptr) {
            auto* sheet = new MultisampleDetailSheet(*opened, programSampleLinks_, samples_, this);
            applyInterfaceLocale(*sheet);
            sheet->open();
        }
    });
    // Used for both signals, since a new source and a new comparison can each change the key given
    // to the memory header. With the header as context, both connections end when the destructor
    // deletes it.
    const auto sourceKeyChanged = [this] { memoryHeader_->sourceView().revisionMayHaveChanged(); };
    connect(&source_, &SourceSession::sourceChanged, memoryHeader_, sourceKeyChanged);
    connect(&library_, &LibraryController::comparisonChanged, memoryHeader_, sourceKeyChanged);
    auto* memorySettings = new SampleMemorySettings(settings_);
    settingsPage_->addSampleMemorySettings(memorySettings);
    connect(&settings_, &AppSettings::appLanguageChanged, memorySettings, &SampleMemorySettings::retranslate);
}

// Gives both library panes their row actions over one shared editing controller and registers the
// sheets that editing can open. The usage report gets its button in the header of the comparison.
void WorkspaceWindow::installLibraryEditing() {
    for (const LibrarySide side : {LibrarySide::source, LibrarySide::target}) {
        new LibraryPaneActions(libraryWorkspace_->pane(side), side, library_, libraryEditing_, tasks_);
    }
    sheets_->registerView(WorkspaceSheet::libraryConflict, [this](QDialog& sheet) {
        LibraryConflictView::fill(sheet, libraryEditing_, presenter_, tasks_);
    });
    sheets_->registerView(WorkspaceSheet::libraryDeletion, [this](QDialog& sheet) {
        LibraryDeletionView::fill(sheet, libraryEditing_, presenter_, tasks_);
    });
    sheets_->registerView(WorkspaceSheet::targetUsage, [this](QDialog& sheet) {
        TargetUsageReportView::fill(sheet, targetUsage_, presenter_, tasks_);
    });
    auto* reportButton = new TargetUsageReportButton(targetUsage_, project_, tasks_);
    libraryWorkspace_->comparison().addHeaderAccessory(reportButton);
    connect(&settings_, &AppSettings::appLanguageChanged, reportButton, &TargetUsageReportButton::retranslate);
}

// Stops all running activity without destroying anything, so the window can be shown again and
// showEvent can restart the refreshes. It is reached from a close and from the application's end.
void WorkspaceWindow::shutDown() {
    // A close and the quit that follows it shut down once.
    if (stopped_) {
        return;
    }
    // Set before anything is stopped, so a call coming back in while tasks are being cancelled
    // finds the work already taken on.
    stopped_ = true;
    tasks_.cancelWorkspaceTasks();
    refreshes_.cancelAll();
    runStopHooks();
}

// Calls the hooks in the order they were added. It is also used on its own when an exit waits,
// where tasks and refreshes go on because the user may still decide to stay.
void WorkspaceWindow::runStopHooks() {
    for (const std::function<void()>& hook : stopHooks_) {
        hook();
    }
}

} // namespace tessaro::app
