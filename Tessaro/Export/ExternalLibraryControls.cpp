/*
 * Shows the library and piano confirmations for the chosen export target and passes changed
 * switches on to the export workflow. Labels and containers are made once, while the switches are
 * thrown away and rebuilt on each refresh. Signals from workflow, project, presenter and task
 * runner all lead to that refresh, which takes the required numbers from the workflow and the
 * checked states from the project's stored profile. The switches therefore hold no state of their
 * own: a toggle goes to the workflow, and the next refresh shows what the project then contains.
 */
#include "Tessaro/Export/ExternalLibraryControls.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace tessaro::app {

namespace {

constexpr int kLibraryGap = 12;
constexpr int kLibraryGridRowGap = 10;

QString targetFileName(const SourceVersion& target) {
    if (!target.pcgLocationHint) {
        return localized(std::string_view("Zielgerät"));
    }
    return QString::fromStdString(std::filesystem::path(*target.pcgLocationHint).filename().string());
}

} // namespace

// The four collaborators are held by reference and must outlive the panel. The piano section sits
// in a widget of its own, so that one call hides it together with its divider and texts.
ExternalLibraryControls::ExternalLibraryControls(ExportWorkflow& exports, ProjectSession& project,
                                                 TaskRunner& tasks, WorkspacePresenter& presenter, QWidget* parent)
    : QWidget(parent), exports_(exports), project_(project), tasks_(tasks), presenter_(presenter) {
    setObjectName(QStringLiteral("externalLibraryControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLibraryGap);
    title_ = StudioTheme::headlineLabel(this);
    column->addWidget(title_);
    explanation_ = StudioTheme::secondaryLabel(this, 13);
    column->addWidget(explanation_);
    targetLine_ = new QLabel(this);
    targetLine_->setFont(StudioTheme::font(11));
    column->addWidget(targetLine_);
    planLine_ = StudioTheme::secondaryLabel(this, 11);
    column->addWidget(planLine_);
    exsArea_ = new QScrollArea(this);
    exsArea_->setWidgetResizable(true);
    exsArea_->setFrameShape(QFrame::NoFrame);
    exsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    exsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(exsArea_);

    pianoBlock_ = new QWidget(this);
    auto* piano = new QVBoxLayout(pianoBlock_);
    piano->setContentsMargins(0, 0, 0, 0);
    piano->setSpacing(kLibraryGap);
    piano->addWidget(StudioTheme::dividerLine(Qt::Horizontal, pianoBlock_));
    pianoTitle_ = StudioTheme::headlineLabel(pianoBlock_);
    piano->addWidget(pianoTitle_);
    pianoNote_ = StudioTheme::secondaryLabel(pianoBlock_, 11);
    piano->addWidget(pianoNote_);
    pianoRows_ = new QVBoxLayout();
    pianoRows_->setSpacing(6);
    piano->addLayout(pianoRows_);
    column->addWidget(pianoBlock_);

    closingNote_ = StudioTheme::secondaryLabel(this, 11);
    column->addWidget(closingNote_);

    connect(&exports_, &ExportWorkflow::changed, this, &ExternalLibraryControls::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ExternalLibraryControls::refresh);
    connect(&presenter_, &WorkspacePresenter::presentationChanged, this, &ExternalLibraryControls::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExternalLibraryControls::refresh);
    // Comes last, because it ends in `refresh`, which touches the widgets made above.
    retranslate();
}

// Adding one less than the column count rounds up: 7 switches give 12 / 6 = 2 rows and 60 pixels;
// 31 give 6 rows, whose 180 pixels are cut to 150. Zero switches give 0.
int ExternalLibraryControls::exsAreaHeight(std::size_t count) {
    const auto rows = static_cast<int>((count + kEXsColumns - 1) / kEXsColumns);
    return std::min(rows * kEXsRowHeight, kEXsAreaLimit);
}

// Sets the texts that do not depend on state; title, target line, plan line and switches get
// theirs in the closing `refresh`.
void ExternalLibraryControls::retranslate() {
    explanation_->setText(localized(std::string_view(
        "Bestätige nur Libraries, die auf deinem Kronos vorhanden und freigeschaltet sind. Die App kann das "
        "nicht vom Gerät auslesen und kopiert keine externen Audiodaten.")));
    pianoTitle_->setText(localized(std::string_view("Benötigte SGX-Pianodaten")));
    pianoNote_->setText(
        localized(std::string_view("Pianodaten bleiben auf dem Instrument und werden nicht in den Set-Ordner kopiert.")));
    closingNote_->setText(localized(std::string_view("Bei einer anderen Exportbasis ist eine neue Bestätigung nötig.")));
    refresh();
}

void ExternalLibraryControls::clearSwitches() {
    // A switch may be the sender of the change being shown: it goes once that has returned.
    if (exsGrid_ != nullptr) {
        // Taking the grid out first matters: `setWidget` deletes a widget the scroll area still
        // holds on the spot, possibly while one of its check boxes is sending its signal.
        exsArea_->takeWidget();
        exsGrid_->hide();
        exsGrid_->deleteLater();
        exsGrid_ = nullptr;
    }
    for (QWidget* widget : pianoWidgets_) {
        widget->hide();
        widget->deleteLater();
    }
    pianoWidgets_.clear();
    // The objects live on until the event loop deletes them, but their pointers must leave the
    // lists now, or the accessors would later hand out dead ones.
    exsSwitches_.clear();
    pianoSwitches_.clear();
}

void ExternalLibraryControls::refresh() {
    const std::optional<SourceVersion> target = exports_.selectedTargetSource();
    setVisible(target.has_value());
    // Clearing comes before the early return, so no switches of a former target stay behind when
    // none is chosen.
    clearSwitches();
    if (!target) {
        return;
    }
    setEnabled(!tasks_.loading());
    const bool sheetOpen = presenter_.showExport();
    title_->setText(sheetOpen ? localized(std::string_view("Benötigte Libraries"))
                              : localized(std::string_view("Externe Klänge am Zielgerät")));
    explanation_->setVisible(!sheetOpen);
    targetLine_->setVisible(!sheetOpen);
    closingNote_->setVisible(!sheetOpen);
    targetLine_->setText(localized(QStringLiteral("Gilt für die gewählte Exportbasis: %1").arg(targetFileName(*target))));

    const std::shared_ptr<const ProjectExportPlan>& plan = exports_.exportPlan();
    const std::vector<std::int64_t> exs = exports_.requiredEXsNumbers();
    // Without a plan `exs` is empty as well, so this line and the EXs area are never shown
    // together.
    planLine_->setVisible(!plan || exs.empty());
    planLine_->setText(
        !plan ? localized(std::string_view("Die Exportprüfung ermittelt, welche EXs-Banken deine Auswahl benötigt."))
              : localized(std::string_view("Die aktuelle Auswahl benötigt keine EXs-Bestätigung.")));

    const std::optional<KronosProject>& project = project_.project();
    const std::optional<ExternalLibraryProfile> profile =
        project ? project->externalLibraryProfile : std::optional<ExternalLibraryProfile>();
    const std::optional<std::string> fingerprint = target->metadataFingerprint;

    exsArea_->setVisible(!exs.empty());
    if (!exs.empty()) {
        // Made without a parent; the scroll area takes ownership in `setWidget` below.
        exsGrid_ = new QWidget();
        // Library numbers read left to right in every language.
        exsGrid_->setLayoutDirection(Qt::LeftToRight);
        auto* grid = new QGridLayout(exsGrid_);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(kLibraryGridRowGap);
        for (std::size_t index = 0; index < exs.size(); ++index) {
            const std::int64_t number = exs[index];
            // "EXs" and the number: the libraries' own name in every language.
            auto* toggle = new QCheckBox(QStringLiteral("EXs%1").arg(number), exsGrid_);
            // The state is set before the connection is made. The other way round, showing a
            // confirmed library would emit `toggled` and store the confirmation again on each
            // refresh. The piano switches below follow the same order.
            toggle->setChecked(profile && profile->confirms(number, fingerprint));
            // The switch keeps its own copy of the target it was drawn for, so a click is stored
            // for that one and not for whatever is selected by then.
            const SourceVersion captured = *target;
            connect(toggle, &QCheckBox::toggled, &exports_, [this, number, captured](bool on) {
                exports_.setEXsConfirmation(number, on, captured);
            });
            // Index 7 lands in row 1, column 1, both counted from zero.
            grid->addWidget(toggle, static_cast<int>(index) / kEXsColumns, static_cast<int>(index) % kEXsColumns,
                            Qt::AlignLeft);
            exsSwitches_.push_back(toggle);
        }
        // Empty columns get their share too, so two libraries stand at the same places as the
        // first two of a full row.
        for (int columnIndex = 0; columnIndex < kEXsColumns; ++columnIndex) {
            grid->setColumnStretch(columnIndex, 1);
            grid->setColumnMinimumWidth(columnIndex, 10);
        }
        // The layout has to be in place before this call, or the scroll area would not show the
        // grid.
        exsArea_->setWidget(exsGrid_);
        exsArea_->setFixedHeight(exsAreaHeight(exs.size()));
    }

    const std::vector<std::int64_t> pianos = exports_.requiredPianoTypes();
    pianoBlock_->setVisible(!pianos.empty());
    for (const std::int64_t type : pianos) {
        auto* toggle = new QCheckBox(localized(QStringLiteral("Pianotyp %1 am Zielgerät verfügbar").arg(type)), pianoBlock_);
        toggle->setChecked(profile && profile->confirmsPiano(type, fingerprint));
        const SourceVersion captured = *target;
        connect(toggle, &QCheckBox::toggled, &exports_,
                [this, type, captured](bool on) { exports_.setPianoConfirmation(type, on, captured); });
        pianoRows_->addWidget(toggle);
        // `pianoWidgets_` also takes the detail lines below and is what clearing goes by;
        // `pianoSwitches_` holds the check boxes alone.
        pianoWidgets_.push_back(toggle);
        pianoSwitches_.push_back(toggle);
        // Details come from requirements whose address matches exactly, for type 4
        // "SGX-2/PianoType/4". The set shows a repeated text once. A type that is listed only
        // because it was remembered or confirmed finds no requirement and gets no lines.
        std::set<std::string> details;
        if (plan) {
            const std::string address = "SGX-2/PianoType/" + std::to_string(type);
            for (const ExportRequirement& requirement : plan->assessment.requirements) {
                if (requirement.address == address) {
                    details.insert(requirement.detail);
                }
            }
        }
        for (const std::string& detail : details) {
            QLabel* line = StudioTheme::secondaryLabel(pianoBlock_, 13);
            line->setText(localized(QString::fromStdString(detail)));
            pianoRows_->addWidget(line);
            pianoWidgets_.push_back(line);
        }
    }
}

} // namespace tessaro::app
