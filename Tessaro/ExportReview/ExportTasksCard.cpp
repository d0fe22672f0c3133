/*
 * Builds the labels, buttons and rows once in the constructor; from then on refresh() alone
 * decides what is visible and what it says. The workflow's changed signal, the task runner's
 * loading signal and the project's change signal all lead to refresh(), which reads the current
 * state afresh and picks one of two status blocks, depending on whether the project has a
 * whole-set base. Issue cards are the exception to the fixed widgets: they are thrown away and
 * made anew whenever the whole-set block has open issues. Clicks change nothing in the card itself
 * but go to the workflow, or leave the export for another section of the window.
 */
#include "Tessaro/ExportReview/ExportTasksCard.h"

#include "Review/ExportTaskProgress.h"
#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportPanelLines.h"
#include "Tessaro/Export/ExportSheet.h"
#include "Tessaro/Export/PlacementControls.h"
#include "Tessaro/ExportReview/ExportIssueCard.h"
#include "Tessaro/ExportReview/ExportOverviewSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

const QColor kTasksGreen(48, 209, 88);
const QColor kTasksOrange(255, 159, 10);
constexpr int kTasksHeadline = 14;
constexpr int kTasksCallout = 13;
constexpr int kTasksCaption = 11;

// Turns off autoDefault, which Qt switches on for push buttons inside a dialog, so that Enter does
// not press whichever task button has the focus. The button has no text yet; refresh() or one of
// its helpers supplies it.
QPushButton* taskButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    return button;
}

// The buttons arrive as children of the card and are handed over to the row, so hiding the row
// hides them with it. The stretch at the end keeps them together at the left.
QWidget* buttonRow(QWidget* parent, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : buttons) {
        button->setParent(row);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

// A row of a symbol and a text in `color`.
QWidget* symbolRow(QWidget* parent, const QString& symbol, const QColor& color, QLabel*& text) {
    // The text label is handed back through the reference parameter because only the caller knows
    // its wording, which may be set much later. The row owns both labels.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* mark = new QLabel(row);
    mark->setPixmap(exportStateSymbol(symbol, color).pixmap(16, 16));
    layout->addWidget(mark);
    text = exportTextLabel(row, kTasksCallout);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    layout->addWidget(text, 1);
    return row;
}

} // namespace

ExportTasksCard::ExportTasksCard(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                                 WorkspacePresenter& presenter, WorkspaceNavigation& navigation,
                                 QWidget* parent)
    : StudioPanel(parent), exports_(exports), livingExports_(&exports), project_(project), tasks_(tasks),
      presenter_(presenter),
      navigation_(navigation) {
    // The order of the addWidget calls is the order on screen, not the order in which the widgets
    // are created.
    QVBoxLayout& layout = *column();
    layout.setSpacing(12);
    heading_ = exportTextLabel(this, kTasksHeadline, QFont::DemiBold);
    layout.addWidget(heading_);
    intro_ = exportTextLabel(this, kTasksCallout, QFont::Normal, true);
    layout.addWidget(intro_);
    review_ = taskButton(this);
    hardware_ = taskButton(this);
    layout.addWidget(buttonRow(this, {review_, hardware_}));

    songText_ = exportTextLabel(this, kTasksCallout);
    songText_->setStyleSheet(QStringLiteral("color: %1;").arg(kTasksOrange.name()));
    layout.addWidget(songText_);
    clearSongs_ = taskButton(this);
    layout.addWidget(clearSongs_, 0, Qt::AlignLeft);
    drumTrackText_ = exportTextLabel(this, kTasksCallout);
    drumTrackText_->setStyleSheet(QStringLiteral("color: %1;").arg(kTasksOrange.name()));
    layout.addWidget(drumTrackText_);
    releaseDrumTracks_ = taskButton(this);
    layout.addWidget(releaseDrumTracks_, 0, Qt::AlignLeft);

    setlistText_ = exportTextLabel(this, kTasksCallout);
    layout.addWidget(setlistText_);
    baseValues_ = taskButton(this);
    layout.addWidget(baseValues_, 0, Qt::AlignLeft);
    libraryText_ = exportTextLabel(this, kTasksCallout);
    libraryText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout.addWidget(libraryText_);
    profile_ = taskButton(this);
    layout.addWidget(profile_, 0, Qt::AlignLeft);
    freePlaces_ = taskButton(this);
    sources_ = taskButton(this);
    // Created here but added to the layout only after the prepared row, so that in either mode it
    // stands below the status texts.
    navigationRow_ = buttonRow(this, {freePlaces_, sources_});
    applicationNote_ = exportTextLabel(this, kTasksCaption, QFont::Normal, true);

    checkingRow_ = new QWidget(this);
    auto* checking = new QHBoxLayout(checkingRow_);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->addWidget(new BusyIndicator(checkingRow_));
    auto* checkingText = exportTextLabel(checkingRow_, kTasksCallout, QFont::Normal, true);
    // This label has no member of its own. showWholeSetStatus() finds it by this object name and
    // uses the result without a null check, so the name must stay the same in both places; the
    // same holds for preparedText and checkedTitle.
    checkingText->setObjectName(QStringLiteral("checkingText"));
    checking->addWidget(checkingText, 1);
    layout.addWidget(checkingRow_);
    unprepared_ = exportTextLabel(this, kTasksCallout, QFont::Medium);
    layout.addWidget(unprepared_);
    allocation_ = exportTextLabel(this, kTasksCaption);
    allocation_->setStyleSheet(QStringLiteral("color: %1;").arg(kTasksOrange.name()));
    allocation_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout.addWidget(allocation_);
    // Holds issue cards as its direct children, which is what issueCards() searches for and what
    // showIssueCards() clears before each rebuild.
    cards_ = new QWidget(this);
    auto* cards = new QVBoxLayout(cards_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    layout.addWidget(cards_);
    QLabel* prepared = nullptr;
    preparedRow_ = symbolRow(this, QStringLiteral("checkmark.circle.fill"), kTasksGreen, prepared);
    prepared->setObjectName(QStringLiteral("preparedText"));
    layout.addWidget(preparedRow_);
    // One navigation row serves both modes; it stands where the status block shows it.
    layout.addWidget(navigationRow_);
    layout.addWidget(applicationNote_);

    decisionError_ = exportTextLabel(this, kTasksCallout);
    showAsProblem(*decisionError_);
    decisionError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout.addWidget(decisionError_);
    checkedRow_ = new QWidget(this);
    auto* checked = new QHBoxLayout(checkedRow_);
    checked->setContentsMargins(0, 0, 0, 0);
    auto* checkedTitle = exportTextLabel(checkedRow_, kTasksCaption, QFont::Normal, true);
    checkedTitle->setObjectName(QStringLiteral("checkedTitle"));
    checkedTitle->setWordWrap(false);
    checked->addWidget(checkedTitle);
    checkedAt_ = exportTextLabel(checkedRow_, kTasksCaption, QFont::Normal, true);
    checkedAt_->setWordWrap(false);
    checked->addWidget(checkedAt_);
    checked->addStretch(1);
    layout.addWidget(checkedRow_);
    checkNote_ = exportTextLabel(this, kTasksCaption, QFont::Normal, true);
    layout.addWidget(checkNote_);

    // The workflow is the context object of this connection, so the connection ends when the
    // workflow is destroyed, even though the button lives on for a while. In the other direction,
    // the button is the sender and goes with the card, so the captured pointer is not used after
    // the card is gone.
    connect(review_, &QPushButton::clicked, &exports_,
            [this] { exports_.openReview(presenter_, ExportReviewPanel::sounds); });
    // Both buttons lead to the same panel: hardware_ always stands at the top, while profile_
    // repeats it beside the library details.
    for (QPushButton* button : {hardware_, profile_}) {
        connect(button, &QPushButton::clicked, &exports_,
                [this] { exports_.openReview(presenter_, ExportReviewPanel::hardware); });
    }
    connect(baseValues_, &QPushButton::clicked, &exports_,
            [this] { exports_.setPreserveBaseSetlistSettings(true); });
    connect(clearSongs_, &QPushButton::clicked, &exports_, &ExportWorkflow::clearSongSlots);
    connect(releaseDrumTracks_, &QPushButton::clicked, &exports_, &ExportWorkflow::releaseDrumTracks);
    connect(freePlaces_, &QPushButton::clicked, this, [this] { leaveExportFor(WorkspaceSection::programs); });
    connect(sources_, &QPushButton::clicked, this, [this] { leaveExportFor(WorkspaceSection::settings); });
    connect(&exports_, &ExportWorkflow::changed, this, &ExportTasksCard::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExportTasksCard::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ExportTasksCard::refresh);
    // Comes last because refresh() touches nearly every widget made above and looks some of them
    // up by name. It also gives the buttons their first texts.
    refresh();
}

ExportTasksCard::~ExportTasksCard() {
    // The QPointer becomes null when the workflow is destroyed, whereas the reference exports_
    // cannot tell; so the test and the call both go through the pointer.
    if (livingExports_) {
        livingExports_->cancelExportControllers();
    }
}

// Closes the export first and then switches the section, so the user lands in the workspace with
// the export no longer in front.
void ExportTasksCard::leaveExportFor(WorkspaceSection section) {
    presenter_.setShowExport(false);
    navigation_.showSection(section);
}

// Can run any number of times, since each pass sets texts, enabled states and visibility again
// instead of building on the last pass. It hides the conditional parts, lets the helpers show what
// applies and finishes with the error and the time of the last check.
void ExportTasksCard::refresh() {
    const bool loading = tasks_.loading();
    const bool allocating = exports_.automaticAllocationBusy();
    heading_->setText(localized(std::string_view("Aufgaben und Lösungen")));
    intro_->setText(
        localized(std::string_view("Die App sucht freie Plätze, ordnet Klänge zu und stellt die benötigten "
                                   "Samples zusammen. Hier findest "
                                   "du Hilfe, wenn noch eine Entscheidung oder eine Datei fehlt.")));
    review_->setText(localized(std::string_view("Aufgaben ansehen und lösen …")));
    hardware_->setText(localized(std::string_view("Mein Kronos · vorhandene Libraries …")));
    profile_->setText(hardware_->text());
    baseValues_->setText(localized(std::string_view("Werte der Zielbasis übernehmen")));
    freePlaces_->setText(localized(std::string_view("Freie Plätze ansehen")));
    sources_->setText(localized(std::string_view("Quelldateien ergänzen")));
    for (QPushButton* button : {review_, hardware_, profile_, freePlaces_, sources_}) {
        button->setEnabled(!loading && !allocating);
    }
    // Left out of the loop above: this button depends on loading alone and stays enabled while the
    // automatic allocation is busy.
    baseValues_->setEnabled(!loading);

    // Everything that the two status blocks may show starts hidden, so those methods need only
    // show() and may return early. Without this, a part from the other mode or from an earlier
    // state would remain visible. Widgets whose visibility is set on every pass, such as the song
    // texts and the error, are not listed.
    for (QWidget* part : std::initializer_list<QWidget*>{setlistText_, baseValues_, libraryText_, profile_,
                                                         navigationRow_, applicationNote_, checkingRow_,
                                                         unprepared_, allocation_, preparedRow_, cards_}) {
        part->hide();
    }
    showSongSlots(loading || allocating);
    showUncarriedDrumTracks(loading || allocating);
    const std::optional<KronosProject>& project = project_.project();
    // Without a project this is false, and the standard block is chosen.
    const bool wholeSet = project && project->fullSetBaseSourceID;
    if (wholeSet) {
        showWholeSetStatus(allocating);
    } else {
        showStandardStatus();
    }

    const std::optional<QString>& error = exports_.issueActionError();
    decisionError_->setVisible(error.has_value());
    decisionError_->setText(error ? localized(*error) : QString());
    const std::optional<QDateTime>& checkedAt = exports_.checkedAt();
    // The time belongs to whole-set projects and appears only once a check has taken place. The
    // note below it has one more condition: it gives way while decisions are still pending.
    checkedRow_->setVisible(wholeSet && checkedAt);
    checkNote_->setVisible(wholeSet && checkedAt && !exports_.hasPendingDecisions());
    if (checkedAt) {
        findChild<QLabel*>(QStringLiteral("checkedTitle"))
            ->setText(localized(std::string_view("Zuletzt geprüft")));
        // Shows the time of day without the date, converted to local time and written in the short
        // form of the widget's locale.
        checkedAt_->setText(locale().toString(checkedAt->toLocalTime().time(), QLocale::ShortFormat));
        checkNote_->setText(
            localized(std::string_view("Nur ansehen wiederholt die Prüfung nicht. Gespeicherte Änderungen "
                                       "werden neu geprüft; beim Export "
                                       "werden die Quellen erneut kontrolliert.")));
    }
}

// Sets its own visibility for the empty and the filled case, so refresh() need not hide these
// widgets first. With no song slots it returns before touching the texts, which stay unseen until
// the next filled pass.
void ExportTasksCard::showSongSlots(bool disabled) {
    const std::vector<ProjectSlotBatchEditor::SongSlot> songs = exports_.songSlots();
    songText_->setVisible(!songs.empty());
    clearSongs_->setVisible(!songs.empty());
    if (songs.empty()) {
        return;
    }
    QStringList places;
    for (const ProjectSlotBatchEditor::SongSlot& song : songs) {
        const QString name = song.slotName.empty() ? localized(std::string_view("Ohne Namen"))
                                                   : QString::fromStdString(song.slotName);
        // The position is padded with zeros to three digits: position 7 in a set list called Live,
        // with an unnamed slot, gives "Live · Slot 007 · " followed by the text for a missing
        // name. Longer numbers are not cut.
        places << QStringLiteral("%1 · Slot %2 · %3")
                      .arg(QString::fromStdString(song.setlistName))
                      .arg(song.position, 3, 10, QLatin1Char('0'))
                      .arg(name);
    }
    const QString joined = places.join(QStringLiteral(", "));
    songText_->setText(localized(QStringLiteral("Song-Slots lassen sich nicht exportieren: %1").arg(joined)));
    clearSongs_->setText(localized(std::string_view("Song-Slots leeren")));
    clearSongs_->setEnabled(!disabled);
}

// Follows the same pattern as showSongSlots(): both widgets vanish when the list is empty;
// otherwise the programs are joined by their placement addresses and the button follows the
// disabled flag.
void ExportTasksCard::showUncarriedDrumTracks(bool disabled) {
    const std::vector<UncarriedDrumTrack> drumTracks = exports_.uncarriedDrumTracks();
    drumTrackText_->setVisible(!drumTracks.empty());
    releaseDrumTracks_->setVisible(!drumTracks.empty());
    if (drumTracks.empty()) {
        return;
    }
    QStringList programs;
    for (const UncarriedDrumTrack& drumTrack : drumTracks) {
        programs << placementAddress(drumTrack.program);
    }
    const QString joined = programs.join(QStringLiteral(", "));
    drumTrackText_->setText(
        localized(QStringLiteral("Diese Programs erklingen nur in Combis oder als Drum Track; ihr eigener Drum "
                                 "Track spielt ein Program, das der Export nicht mitnimmt: %1")
                      .arg(joined)));
    releaseDrumTracks_->setText(localized(std::string_view("Drum Track abschalten")));
    releaseDrumTracks_->setEnabled(!disabled);
}

// Shows nothing when there is no plan yet or when the plan can already create a standalone set.
// Otherwise the groups of the guidance are tested independently, so several texts and buttons can
// appear together.
void ExportTasksCard::showStandardStatus() {
    const std::shared_ptr<const ProjectExportPlan>& plan = exports_.exportPlan();
    if (!plan || plan->assessment.canCreateStandaloneSet()) {
        return;
    }
    const ExportUserGuidance guidance(plan->assessment);
    if (!guidance.setlistChoices.empty()) {
        setlistText_->setText(localized(std::string_view(
            "Einigen Setlists fehlen eigene EQ-Einstellungen. Die App kann dafür die Werte der Zielbasis "
            "verwenden.")));
        setlistText_->show();
        baseValues_->show();
    }
    if (!guidance.libraryChoices.empty()) {
        // The readiness points below for these; each names the library still to confirm.
        QStringList details;
        for (const ExportRequirement& requirement : guidance.libraryChoices) {
            details << localized(QString::fromStdString(requirement.detail));
        }
        // Runs after localization, so it compares the texts as the user would read them. Several
        // requirements can carry the same detail: A, B, A becomes the two lines A and B, with the
        // first occurrence keeping its place.
        details.removeDuplicates();
        libraryText_->setText(details.join(QLatin1Char('\n')));
        libraryText_->show();
        profile_->show();
    }
    if (!guidance.sourceIssues.empty() || !guidance.remainingIssues.empty()) {
        navigationRow_->show();
    }
    if (!guidance.applicationIssues.empty()) {
        applicationNote_->setText(localized(std::string_view(
            "Nicht jede offene Klangzuordnung lässt sich bereits automatisch lösen. Die Aufgaben zeigen die "
            "verfügbaren Möglichkeiten; weitere Hinweise findest du in den Details.")));
        applicationNote_->show();
    }
}

// The three outcomes exclude each other and are tested in this order: allocation running,
// additions without a merge preview, prepared. A whole-set project without additions therefore
// counts as prepared even if no preview exists.
void ExportTasksCard::showWholeSetStatus(bool allocating) {
    if (allocating) {
        findChild<QLabel*>(QStringLiteral("checkingText"))
            ->setText(localized(std::string_view("Die App prüft deine Änderungen …")));
        checkingRow_->show();
        return;
    }
    if (project_.hasWholeSetAdditions() && !exports_.wholeSetMergePreview()) {
        unprepared_->setText(localized(std::string_view("Dein Set ist noch nicht vollständig vorbereitet.")));
        unprepared_->show();
        // Without single issues there is nothing to make cards from, so the general allocation
        // message appears together with the ways to free places or add sources. With issues, the
        // cards take the place of both.
        if (exports_.exportIssues().empty()) {
            allocation_->setText(localized(exports_.allocationMessage()));
            allocation_->show();
            navigationRow_->show();
        } else {
            showIssueCards(tasks_.loading() || allocating);
        }
        return;
    }
    findChild<QLabel*>(QStringLiteral("preparedText"))
        ->setText(localized(std::string_view("Die aktuelle Zusammenstellung ist vorbereitet.")));
    preparedRow_->show();
}

// Direct children only, so widgets nested inside a card are not searched. Cards that
// showIssueCards() has detached are no longer children and do not appear here, even while their
// deletion is still outstanding.
std::vector<ExportIssueCard*> ExportTasksCard::issueCards() const {
    const QList<ExportIssueCard*> cards = cards_->findChildren<ExportIssueCard*>(Qt::FindDirectChildrenOnly);
    return {cards.begin(), cards.end()};
}

// Rebuilds all cards from the workflow's current issues. The project must exist, because it is
// dereferenced below without a test; the one call path, through the whole-set branch of refresh(),
// ensures that.
void ExportTasksCard::showIssueCards(bool disabled) {
    const std::vector<ExportPreparationIssue>& issues = exports_.exportIssues();
    std::vector<std::string> ids;
    for (const ExportPreparationIssue& issue : issues) {
        ids.push_back(issue.id());
    }
    // The tone controllers are read again only when the tasks themselves changed.
    if (ids != loadedIssueIDs_) {
        // The ids are stored before the load starts. Should the load emit the workflow's changed
        // signal at once, the nested refresh() finds equal ids and does not start a second load.
        // The comparison covers order as well, so the same tasks in a new order are loaded again.
        loadedIssueIDs_ = ids;
        exports_.loadExportControllers();
    }
    // A card may be rebuilt from inside its own button's click: it goes away only after that returns.
    for (ExportIssueCard* old : issueCards()) {
        // Detaching removes the card from the layout and from issueCards() immediately, while the
        // object itself lives until control returns to the event loop. The loop may do this
        // because issueCards() returned a separate list.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    const KronosProject& project = *project_.project();
    const auto sameSource = [](const ExportPreparationIssue& one, const ExportPreparationIssue& other) {
        return one.requirement.sourceID == other.requirement.sourceID;
    };
    for (const ExportPreparationIssue& issue : issues) {
        // Take source S with a sample-bank task at some other address and a second task at
        // "local". The local task is told and gets no card; its detail is added to the sample-bank
        // card further down. If S has the local task alone, nothing else would mention it, so it
        // keeps its own card.
        const bool local = issue.requirement.address == "local";
        // A local task whose source has a sample-bank task of its own is told on that task's card.
        const bool told = local && std::any_of(issues.begin(), issues.end(), [&](const ExportPreparationIssue& other) {
                              return sameSource(issue, other) &&
                                     other.requirement.family == ExportRequirementFamily::sampleBank &&
                                     other.requirement.address != "local";
                          });
        if (told) {
            continue;
        }
        ExportIssueCardInput input;
        input.issue = issue;
        input.project = project;
        input.addressLabel = &ExportOverviewSession::addressText;
        input.focused = exports_.returnIssueID() == issue.id();
        // Collects the local details of the same source for any kind of card, not just sample-bank
        // ones. Two local tasks of one source without a sample-bank task each get a card, and each
        // card also lists the other's detail.
        for (const ExportPreparationIssue& other : issues) {
            if (other.id() != issue.id() && sameSource(issue, other) && other.requirement.address == "local") {
                input.additionalDetails.push_back(other.requirement.detail);
            }
        }
        input.disabled = disabled;
        // The issue is captured by value because this callback runs long after the loop, when the
        // workflow's list may have been replaced. The same applies to onChoose below.
        input.onJump = [this, issue](const ExportIssueUse& use, bool program) {
            exports_.jumpFromExportIssue(presenter_, issue, use, program);
        };
        // The staged choice has to come from the workflow: the card that received the click is
        // discarded at the next rebuild, and its selection with it.
        if (const auto staged = exports_.pendingIssueActions().find(issue.id());
            staged != exports_.pendingIssueActions().end()) {
            input.selectedAction = staged->second;
        }
        // Only an issue that names a piano type gets an availability; for the others the field
        // keeps its default.
        if (const std::optional<std::int64_t> piano = issue.pianoType()) {
            input.pianoAvailable = exports_.stagedPiano(*piano);
        }
        input.toneCases = exports_.controllers(issue);
        input.toneChoice = [this](const ToneReviewCase& toneCase) { return exports_.toneChoice(toneCase); };
        input.onTone = [this](const ToneReviewCase& toneCase, ToneReviewChoice choice) {
            exports_.stageTone(toneCase, choice);
        };
        input.onChoose = [this, issue](ExportIssueAction action) { exports_.stageExportIssue(issue, action); };
        input.onPiano = [this](std::int64_t type, bool available) { exports_.stagePiano(type, available); };
        input.onReview = [this] { exports_.openReview(presenter_, ExportReviewPanel::sounds); };
        cards_->layout()->addWidget(new ExportIssueCard(std::move(input), cards_));
    }
    // refresh() has hidden the container, so it is shown again only now that it holds the new
    // cards.
    cards_->show();
}

} // namespace tessaro::app
