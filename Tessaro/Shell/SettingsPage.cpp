/*
 * Builds the settings page once and afterwards updates its widgets in place. The constructor
 * creates the widgets, wires the buttons to the controllers and ends with retranslate, which
 * writes the texts, passes the call on to the embedded panels and finishes in refresh. refresh
 * reads the project's path and the loading state afresh, so it can be repeated freely; the project
 * and loading signals both lead to it. The two add methods insert further widgets later and rely
 * on the positions and parents the constructor set up.
 */
#include "Tessaro/Shell/SettingsPage.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Editors/SetlistEQEditor.h"
#include "Tessaro/Export/ExternalLibraryControls.h"
#include "Tessaro/Shell/ProjectActionsMenu.h"
#include "Tessaro/Shell/ProjectSourcesPanel.h"
#include "Tessaro/Updates/AppUpdateSettings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kSettingsPadding = 24;
constexpr int kSettingsGap = 20;
constexpr int kProjectSpacing = 14;
constexpr int kInstrumentSpacing = 12;
constexpr int kDisplaySpacing = 10;

} // namespace

SettingsPage::SettingsPage(WorkingSetController& workingSets, ProjectSession& project, SourceSession& source,
                           ProjectChecks& checks, TaskRunner& tasks, ExportWorkflow& exports,
                           WorkspacePresenter& presenter, SetlistSettingsEditor& setlistSettings, QWidget* parent)
    : QScrollArea(parent), project_(project), tasks_(tasks) {
    setObjectName(QStringLiteral("settingsPage"));
    column_ = StudioTheme::pageColumn(*this, kSettingsPadding, kSettingsGap);
    // Asked for after pageColumn, because a scroll area has no content widget until one has been
    // set; the panels below become its children.
    QWidget* content = widget();

    title_ = new QLabel(content);
    title_->setFont(StudioTheme::font(24, QFont::Bold));
    column_->addWidget(title_);

    // The working project.
    auto* projectPanel = new StudioPanel(content);
    projectPanel->column()->setSpacing(kProjectSpacing);
    projectHeadline_ = StudioTheme::headlineLabel(projectPanel);
    projectPanel->column()->addWidget(projectHeadline_);
    path_ = StudioTheme::secondaryLabel(projectPanel, 11);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    projectPanel->column()->addWidget(path_);
    projectNote_ = new QLabel(projectPanel);
    projectNote_->setWordWrap(true);
    projectPanel->column()->addWidget(projectNote_);
    // One container for the whole row: refresh enables or disables it, and Qt passes that on to
    // the menu and the buttons inside.
    projectButtons_ = new QWidget(projectPanel);
    auto* buttons = new QHBoxLayout(projectButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    actions_ = new ProjectActionsMenu(workingSets, project, tasks, projectButtons_);
    openProject_ = new QPushButton(projectButtons_);
    resume_ = new QPushButton(projectButtons_);
    folder_ = new QPushButton(projectButtons_);
    buttons->addWidget(actions_, 0, Qt::AlignVCenter);
    buttons->addWidget(openProject_, 0, Qt::AlignVCenter);
    buttons->addWidget(resume_, 0, Qt::AlignVCenter);
    buttons->addWidget(folder_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    projectPanel->column()->addWidget(projectButtons_);
    column_->addWidget(projectPanel);

    // The project's sources, collapsed until asked for.
    auto* sourcesPanel = new StudioPanel(content);
    sources_ = new ProjectSourcesPanel(checks, tasks, project, source, sourcesPanel);
    sourcesPanel->column()->addWidget(sources_);
    column_->addWidget(sourcesPanel);

    // The instrument.
    auto* instrument = new StudioPanel(content);
    instrument->column()->setSpacing(kInstrumentSpacing);
    exs_ = new QPushButton(instrument);
    instrument->column()->addWidget(exs_, 0, Qt::AlignLeft);
    libraries_ = new ExternalLibraryControls(exports, project, tasks, presenter, instrument);
    instrument->column()->addWidget(libraries_);
    column_->addWidget(instrument);

    auto* eqPanel = new StudioPanel(content);
    eq_ = new SetlistEQEditor(setlistSettings, exports, tasks, eqPanel);
    eqPanel->column()->addWidget(eq_);
    column_->addWidget(eqPanel);

    auto* display = new StudioPanel(content);
    display->column()->setSpacing(kDisplaySpacing);
    displayHeadline_ = StudioTheme::headlineLabel(display);
    display->column()->addWidget(displayHeadline_);
    displayLine_ = StudioTheme::secondaryLabel(display, 13);
    display->column()->addWidget(displayLine_);
    displayNote_ = StudioTheme::secondaryLabel(display, 11);
    display->column()->addWidget(displayNote_);
    column_->addWidget(display);
    // Takes the spare height, so the panels stay together at the top of a tall window.
    column_->addStretch(1);

    connect(openProject_, &QPushButton::clicked, &workingSets, &WorkingSetController::chooseWorkingProject);
    connect(resume_, &QPushButton::clicked, &workingSets, &WorkingSetController::chooseResumePackage);
    // Project and opener are looked up at the click, so a project opened or an opener set after
    // construction counts. A project at /music/live/set.x opens /music/live; without a project the
    // click does nothing.
    connect(folder_, &QPushButton::clicked, this, [this] {
        if (const std::optional<std::filesystem::path>& file = project_.projectURL()) {
            opener_(file->parent_path());
        }
    });
    // The lambda holds references, so the presenter must live as long as the button can be
    // clicked. With exports as the context, the connection ends when exports is destroyed.
    connect(exs_, &QPushButton::clicked, &exports, [&exports, &presenter] {
        exports.openReview(presenter, ExportReviewPanel::hardware);
    });
    connect(&project_, &ProjectSession::projectChanged, this, &SettingsPage::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SettingsPage::refresh);
    // Last, because it writes to the widgets created above; it also fills in the path and the
    // enabled state through refresh.
    retranslate();
}

void SettingsPage::addUpdateSettings(AppUpdateSettings* settings) {
    // A second call or a null pointer changes nothing, and a widget refused this way keeps the
    // parent it had.
    if (updates_ != nullptr || settings == nullptr) {
        return;
    }
    auto* panel = new StudioPanel(widget());
    // The panel becomes the parent and with it the owner: the settings widget is destroyed
    // together with the page.
    settings->setParent(panel);
    panel->column()->addWidget(settings);
    // Right below the title.
    column_->insertWidget(1, panel);
    // From here on retranslate reaches the widget and further calls return early.
    updates_ = settings;
}

void SettingsPage::addSampleMemorySettings(QWidget* form) {
    // The panel is not kept in a field but found through the button. The cast holds only while
    // exs_ sits directly in a StudioPanel, so moving the button into a container like
    // projectButtons_ would break it.
    auto* instrument = static_cast<StudioPanel*>(exs_->parentWidget());
    form->setParent(instrument);
    // The form takes the button's index and pushes the button down: with the button at 0, the form
    // gets 0 and the button 1.
    instrument->column()->insertWidget(instrument->column()->indexOf(exs_), form);
}

void SettingsPage::retranslate() {
    title_->setText(localized(std::string_view("Projekt & Einstellungen")));
    projectHeadline_->setText(localized(std::string_view("Arbeitsprojekt")));
    projectNote_->setText(localized(std::string_view(
        "Projektänderungen werden nach einer erfolgreichen Bearbeitung automatisch gespeichert. Quellen "
        "werden beim Übernehmen dauerhaft gesichert.")));
    openProject_->setText(localized(std::string_view("Arbeitsprojekt öffnen …")));
    resume_->setText(localized(std::string_view("Exportpaket wieder öffnen …")));
    folder_->setText(localized(std::string_view("Projektordner im Dateimanager")));
    exs_->setText(localized(std::string_view("Mein Kronos · Installierte EXs auswählen …")));
    displayHeadline_->setText(localized(std::string_view("Darstellung")));
    displayLine_->setText(
        localized(std::string_view("Dunkles Studio-Design · 16 Slots je Seite · Original-Farbnummern 0–15")));
    displayNote_->setText(localized(std::string_view(
        "Die Bildschirmfarben sind angenähert; gespeicherte Kronos-Farbnummern bleiben unverändert.")));
    actions_->retranslate();
    sources_->retranslate();
    eq_->retranslate();
    libraries_->retranslate();
    if (updates_ != nullptr) {
        updates_->retranslate();
    }
    // Needed here too, since the text shown without a project depends on the language.
    refresh();
}

void SettingsPage::refresh() {
    const std::optional<std::filesystem::path>& file = project_.projectURL();
    // The path as stored, so that it can be copied; never translated.
    path_->setText(file ? QString::fromStdString(file->string())
                        : localized(std::string_view("Kein Projekt geöffnet")));
    projectButtons_->setEnabled(!tasks_.loading());
}

} // namespace tessaro::app
