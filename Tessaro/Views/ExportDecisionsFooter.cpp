/*
 * Provides the footer that applies or discards staged export decisions, and the card that stages
 * whether KARMA waveform changes are left out. Both hold no decision themselves: their handlers
 * pass it to the workflow, and refresh() reads the state back on each change of the workflow or of
 * the loading state. The card's switch can therefore differ from the policy in force until the
 * staged one is applied.
 */
#include "Tessaro/Views/ExportDecisionsFooter.h"

#include "Tessaro/Views/ExportPanelLines.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioPanel.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kDecisionHeadline = 14;
constexpr int kDecisionCallout = 13;
constexpr int kDecisionCaption = 11;

} // namespace

ExportDecisionsFooter::ExportDecisionsFooter(ExportWorkflow& exports, TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), exports_(exports), tasks_(tasks) {
    setObjectName(QStringLiteral("exportDecisionsFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    note_ = exportTextLabel(this, kDecisionCaption, QFont::Normal, true);
    column->addWidget(note_);
    refusal_ = exportTextLabel(this, kDecisionCaption, QFont::Normal, true);
    refusal_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::warning().name()));
    // refresh() does not touch this label, so a refusal outlives change signals and goes away only
    // when a button is clicked.
    refusal_->hide();
    column->addWidget(refusal_);
    auto* row = new QHBoxLayout();
    discard_ = new QPushButton(this);
    discard_->setAutoDefault(false);
    row->addWidget(discard_);
    row->addStretch(1);
    apply_ = new QPushButton(this);
    apply_->setAutoDefault(false);
    apply_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                         "padding: 5px 14px; } QPushButton:disabled { background: %2; }")
                              .arg(StudioTheme::accent().name(), StudioTheme::raised().name()));
    row->addWidget(apply_);
    column->addLayout(row);
    connect(discard_, &QPushButton::clicked, this, [this] {
        refusal_->hide();
        exports_.discardExportDecisions();
    });
    // The old refusal is hidden before the call, so that an answer given while the call still runs
    // is not hidden again.
    connect(apply_, &QPushButton::clicked, this, [this] {
        refusal_->hide();
        // The answer may come after the footer is destroyed, so the callback holds a QPointer,
        // which is null by then. That test has to come first, because the last one reads through
        // the pointer. No answer means there is nothing to show.
        exports_.applyExportDecisions(std::nullopt, [footer = QPointer(this)](std::optional<QString> answer) {
            // A store that failed is the tasks card's to show (issueActionError); a refusal shows nowhere else.
            if (!footer || !answer || footer->exports_.issueActionError() == answer) {
                return;
            }
            footer->refusal_->setText(localized(*answer));
            footer->refusal_->show();
        });
    });
    connect(&exports_, &ExportWorkflow::changed, this, &ExportDecisionsFooter::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExportDecisionsFooter::refresh);
    refresh();
}

// Sets the texts as well as the state, so a change of language needs no other call.
void ExportDecisionsFooter::refresh() {
    const bool pending = exports_.hasPendingDecisions();
    note_->setText(localized(std::string_view(
        "Die Auswahl ist vorgemerkt. Bearbeite zuerst die übrigen Aufgaben und klicke anschließend unten auf "
        "„Anwenden und erneut prüfen“.")));
    discard_->setText(localized(std::string_view("Auswahl verwerfen")));
    apply_->setText(localized(std::string_view("Anwenden und erneut prüfen")));
    note_->setVisible(pending);
    discard_->setVisible(pending);
    // Disabling the footer disables its buttons with it, so neither needs a state of its own.
    setEnabled(!tasks_.loading() && !exports_.automaticAllocationBusy());
}

ExportKarmaChoice::ExportKarmaChoice(ExportWorkflow& exports, TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), exports_(exports), tasks_(tasks) {
    setObjectName(QStringLiteral("exportKarmaChoice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new StudioPanel(this);
    outer->addWidget(card);
    QVBoxLayout& column = *card->column();
    column.setSpacing(12);
    title_ = exportTextLabel(card, kDecisionHeadline, QFont::DemiBold);
    column.addWidget(title_);
    text_ = exportTextLabel(card, kDecisionCallout, QFont::Normal, true);
    column.addWidget(text_);
    switch_ = new QCheckBox(card);
    column.addWidget(switch_);
    policyNote_ = exportTextLabel(card, kDecisionCaption);
    column.addWidget(policyNote_);
    // Switching off stages preserve() instead of withdrawing the staged policy, so it can also
    // reverse an omitting policy already in force.
    connect(switch_, &QCheckBox::toggled, &exports_, [this](bool on) {
        exports_.stageKarmaPolicy(on ? KarmaWaveformPolicy::omitWaveformChanges() : KarmaWaveformPolicy::preserve());
    });
    connect(&exports_, &ExportWorkflow::changed, this, &ExportKarmaChoice::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ExportKarmaChoice::refresh);
    refresh();
}

bool ExportKarmaChoice::offered(const ExportWorkflow& exports) {
    // Comes before the plan is looked at: once the policy is in force the card must stay, even
    // without a plan or a matching blocker, or the user could not switch back. A policy that is
    // only staged does not count here.
    if (exports.exportKarmaWaveformPolicy() == KarmaWaveformPolicy::omitWaveformChanges()) {
        return true;
    }
    const std::shared_ptr<const ProjectExportPlan>& plan = exports.exportPlan();
    if (!plan) {
        return false;
    }
    // Kept in a local so that begin() and end() belong to the same vector. A blocker matches only
    // with the right family and "/KARMA" in its address, in capitals and with the slash:
    // "x/KARMA/y" fits, "KARMA/y" does not.
    const std::vector<ExportRequirement> blockers = plan->assessment.softwareBlockers();
    return std::any_of(blockers.begin(), blockers.end(), [](const ExportRequirement& blocker) {
        return blocker.family == ExportRequirementFamily::dynamicReferences &&
               blocker.address.find("/KARMA") != std::string::npos;
    });
}

// Defined here because the header only forward-declares QCheckBox, and the conversion to QWidget
// needs the full type.
QWidget& ExportKarmaChoice::switchButton() const noexcept {
    return *switch_;
}

void ExportKarmaChoice::refresh() {
    setVisible(offered(exports_));
    title_->setText(localized(std::string_view("Alternative: Export ohne KARMA-Wellenformwechsel")));
    text_->setText(localized(std::string_view(
        "Nur wenn du auf diese Funktion verzichten möchtest: Die App kann die KARMA-Wellenformwechsel im "
        "exportierten Set abschalten. Solche Klangwechsel fehlen dann; übrige KARMA-Funktionen bleiben "
        "erhalten. Deine Quellen und dein Arbeitsprojekt werden nicht umgeschrieben.")));
    switch_->setText(localized(std::string_view("KARMA-Wellenformwechsel im exportierten Set abschalten")));
    // A staged policy wins over the one in force. With preserve in force and omit staged, the
    // switch is on while the note below still shows the standard text.
    const KarmaWaveformPolicy shown = exports_.pendingKarmaPolicy().value_or(exports_.exportKarmaWaveformPolicy());
    {
        // Without the blocker setChecked() would emit toggled, and a mere refresh would stage a
        // policy. The inner scope lets signals through again straight afterwards.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(shown == KarmaWaveformPolicy::omitWaveformChanges());
    }
    switch_->setEnabled(!tasks_.loading());
    // The note follows the policy in force, not the staged one.
    const bool omitting = exports_.exportKarmaWaveformPolicy() == KarmaWaveformPolicy::omitWaveformChanges();
    if (omitting) {
        policyNote_->setText(localized(std::string_view(
            "Bewusste Klangänderung ausgewählt. Das Exportpaket wird entsprechend gekennzeichnet. Andere offene "
            "Zuordnungen müssen weiterhin vollständig gelöst sein.")));
        policyNote_->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(StudioTheme::warning().name()));
    } else {
        policyNote_->setText(localized(std::string_view(
            "Standard: alles unverändert übernehmen. Ohne diese Auswahl bleiben unbekannte Wellenformziele "
            "gesperrt.")));
        policyNote_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::secondaryText().name()));
    }
}

} // namespace tessaro::app
