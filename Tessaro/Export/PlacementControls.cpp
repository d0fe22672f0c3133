/*
 * Lets the user choose the target and the slots that may be overwritten, starts the planning and
 * shows its result. Input goes straight to the export workflow, whose change signal leads back to
 * a refresh that reads the state from workflow and project again. The preview is made in two
 * steps: a free function turns the placement report into plain lines of text, and the panel then
 * builds widgets from those lines. Fields and labels live as long as the panel, whereas the
 * entries of the picker and the preview widgets are replaced on each refresh.
 */
#include "Tessaro/Export/PlacementControls.h"

#include "PCG/PCGBankLabels.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace tessaro::app {

namespace {

constexpr int kPlacementGap = 8;
constexpr int kPlacementListHeight = 180;

// The PCG file name of project source `id`, "Quelle" when the project lacks it or its path.
QString placementSourceName(const std::optional<KronosProject>& project, const UUID& id) {
    if (project) {
        for (const SourceVersion& source : project->sources) {
            if (source.id == id && source.pcgLocationHint) {
                return QString::fromStdString(
                    std::filesystem::path(*source.pcgLocationHint).filename().string());
            }
        }
    }
    return QStringLiteral("Quelle");
}

ExportPanelLine note(const QString& text) {
    return {text, ExportLineLook::note, false};
}

// Blocker texts are taken from the report word for word and differ from notes only in their look.
ExportPanelLine problem(const std::string& text) {
    return {QString::fromStdString(text), ExportLineLook::warning, false};
}

} // namespace

// The index is padded to three digits, so 7 reads 007. Any kind other than program is named
// "Combi", so the function fits addresses of these two kinds only.
QString placementAddress(const PCGObjectAddress& address) {
    const QString kind =
        address.kind == PCGObjectKind::program ? QStringLiteral("Program") : QStringLiteral("Combi");
    return QStringLiteral("%1 %2 %3")
        .arg(kind, QString::fromStdString(PCGBankLabels::objectBankLabel(address.kind, address.bankID)))
        .arg(address.index, 3, 10, QLatin1Char('0'));
}

// Works on the report alone and creates no widgets; `project` serves just to name the sources. The
// lines come in a fixed order: summary, slots with their blockers, placements with theirs, and the
// closing note.
PlacementPreview placementPreview(const ProjectPlacementReport& report,
                                  const std::optional<KronosProject>& project) {
    PlacementPreview preview;
    std::vector<ExportPanelLine>& summary = preview.summary;
    summary.push_back(note(QStringLiteral("%1 eindeutige Zielbelegungen · %2 gemeinsam benötigte Ressourcen")
                               .arg(report.uniqueObjectCount())
                               .arg(report.readiness.demandPlan.sharedResourceCount())));
    if (!report.programReuse.empty()) {
        summary.push_back(
            note(QStringLiteral("%1 unveränderte Programs aus anderen Quellversionen wiederverwendet")
                     .arg(report.programReuse.size())));
    }
    // The report counts the bank changes, and the rest are taken as staying in their bank: 10
    // placements with 3 changes read as 7 and 3. Both numbers are unsigned, so this relies on the
    // changes being counted among `placements`.
    const std::size_t bankChanges = report.bankChangeCount();
    summary.push_back(note(QStringLiteral("%1 Zuordnungen in derselben Bank · %2 Bankwechsel")
                               .arg(report.placements.size() - bankChanges)
                               .arg(bankChanges)));
    const ProjectObjectPreparation& objects = report.objectPreparation;
    // Copied programs are told by the kind of their source address; snapshots of other kinds are
    // left out of this number but can still appear among the blocked objects.
    const auto programCopies =
        std::count_if(objects.snapshots.begin(), objects.snapshots.end(), [](const auto& snapshot) {
            return snapshot.placement.sourceAddress.kind == PCGObjectKind::program;
        });
    summary.push_back(
        note(QStringLiteral("%1 Program-Kopierkandidaten mit bestätigten Quell-/Zielbytes · %2 Objekte "
                            "mit Schreibhindernissen")
                 .arg(programCopies)
                 .arg(objects.blockedObjectCount())));
    // A plan counts as prepared once it holds its finished Combi bytes. With 5 plans of which 2
    // have them, the line reads 2/5.
    const auto preparedCombis =
        std::count_if(objects.combiPlans.begin(), objects.combiPlans.end(),
                      [](const auto& plan) { return plan.preparedCombiBytes.has_value(); });
    summary.push_back(note(QStringLiteral("%1/%2 Combi-Timbre-Pläne vollständig vorbereitet")
                               .arg(preparedCombis)
                               .arg(objects.combiPlans.size())));
    const PCGSecondaryTransferPlan& secondary = report.secondary;
    summary.push_back(note(QStringLiteral("%1 WaveSequence-/Drumkit-Zuordnungen · %2 User-Drum-Patterns · %3 "
                                          "Sample-Verweise")
                               .arg(secondary.copies.size())
                               .arg(secondary.drumPatterns.size())
                               .arg(secondary.samples.size())));
    // Like the line on reused programs, this one appears only when there is something to count;
    // the other summary lines are shown even with zeros.
    if (!secondary.samplingRAMMappings.empty()) {
        summary.push_back(
            note(QStringLiteral("Alte Sampling-RAM-Verweise: %1 Quellbanken eindeutig zugeordnet")
                     .arg(secondary.samplingRAMMappings.size())));
    }

    // The title counts slots, not lines: 2 slots with 3 blockers between them read as 2 but fill
    // five lines.
    preview.slotTitle = QStringLiteral("Slot-Zuordnungen (%1)").arg(report.slotPreparations.size());
    for (const ProjectSlotPreparation& slot : report.slotPreparations) {
        preview.slots.push_back(
            {QStringLiteral("%1 · %2 → %3/%4")
                 .arg(QString::fromStdString(slot.setlistName), QString::fromStdString(slot.slotName))
                 .arg(slot.targetSetlist, 3, 10, QLatin1Char('0'))
                 .arg(slot.targetSlot, 3, 10, QLatin1Char('0')),
             ExportLineLook::caption, true});
        // Blockers follow directly after their slot, since the list is flat and their position
        // alone tells which slot they belong to.
        for (const std::string& blocker : slot.blockers) {
            preview.slots.push_back(problem(blocker));
        }
    }

    for (const TargetPlacement& placement : report.placements) {
        preview.placements.push_back(
            {QStringLiteral("%1: %2 → %3")
                 .arg(placementSourceName(project, placement.sourceVersionID),
                      placementAddress(placement.sourceAddress), placementAddress(placement.targetAddress)),
             ExportLineLook::caption, true});
        // Plans are matched by resource id, so a placement without a plan of that id gets no
        // timbre line. The remaps are set against the required number, and a pair such as 3/8
        // shows that five timbres are still without one.
        for (const ProjectCombiReferencePlan& plan : objects.combiPlans) {
            if (plan.id != placement.resourceID) {
                continue;
            }
            preview.placements.push_back({QStringLiteral("Timbre-Zuordnungen: %1/%2")
                                              .arg(plan.remaps.size())
                                              .arg(plan.requiredTimbreCount),
                                          ExportLineLook::caption, false});
            for (const std::string& blocker : plan.blockers) {
                preview.placements.push_back(problem(blocker));
            }
        }
        // Write blockers hang on the snapshot, not on the Combi plan, and are looked up separately
        // by the same id. A placement can therefore show warnings from both.
        for (const ProjectObjectSnapshot& snapshot : objects.snapshots) {
            if (snapshot.placement.resourceID != placement.resourceID) {
                continue;
            }
            for (const std::string& blocker : snapshot.writerBlockers()) {
                preview.placements.push_back(problem(blocker));
            }
        }
    }
    // Set whatever the report says: even a preview without a single warning does not release the
    // export.
    preview.closing = {
        QStringLiteral("Belegungsvorschau. Offene Klangabhängigkeiten stehen in der Gesamtprüfung; "
                       "kein Export freigegeben."),
        ExportLineLook::secondary, false};
    return preview;
}

// `extraFold_` and `extraNote_` start as null because they belong to a widget that the body makes
// first. `previewColumn_` has no parent until it is added to the main column. The order in the
// body matters: the fields must exist before `field()` is used, and the texts are set when
// everything else is in place.
PlacementControls::PlacementControls(ExportWorkflow& exports, ProjectSession& project, TaskRunner& tasks,
                                     QWidget* parent)
    : QWidget(parent), exports_(exports), project_(project), tasks_(tasks), headline_(new QLabel(this)),
      mode_(new QPushButton(this)), pickerTitle_(new QLabel(this)), picker_(new QComboBox(this)),
      emptyNote_(new QLabel(this)), releaseNote_(new QLabel(this)), bankTypes_(new QLabel(this)),
      bankNote_(new QLabel(this)), extraFold_(nullptr), extraNote_(nullptr), startNote_(new QLabel(this)),
      plan_(new QPushButton(this)), previewColumn_(new QVBoxLayout()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPlacementGap);

    auto* header = new QHBoxLayout();
    headline_->setFont(StudioTheme::font(13, QFont::DemiBold));
    header->addWidget(headline_);
    header->addStretch(1);
    header->addWidget(mode_);
    column->addLayout(header);

    auto* pickerRow = new QHBoxLayout();
    pickerRow->addWidget(pickerTitle_);
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);
    // `extraNote_` does not exist yet at this point, so it gets the same look further down.
    for (QLabel* label : {emptyNote_, releaseNote_, bankTypes_, bankNote_, startNote_}) {
        label->setWordWrap(true);
        label->setFont(StudioTheme::font(11));
        StudioTheme::useSecondaryText(label);
    }
    column->addWidget(emptyNote_);
    column->addWidget(releaseNote_);
    // One line edit is made for each entry of `kExportTexts` and stored under the number of its
    // enum value, which `fields_` must have room for. Where the fields stand is decided
    // afterwards, one by one.
    for (const ExportText text : kExportTexts) {
        auto* field = new QLineEdit(this);
        field->setClearButtonEnabled(true);
        fields_[static_cast<std::size_t>(text)] = field;
        // `textEdited` reports only what the user types. A text that `refresh` puts back with
        // `setText` does not fire it, so it is not sent to the workflow a second time.
        connect(field, &QLineEdit::textEdited, this,
                [this, text](const QString& typed) { exports_.setText(text, typed); });
    }
    column->addWidget(&field(ExportText::programs));
    column->addWidget(&field(ExportText::combis));
    column->addWidget(bankTypes_);
    column->addWidget(bankNote_);

    auto* extra = new QWidget(this);
    auto* extraColumn = new QVBoxLayout(extra);
    extraColumn->setContentsMargins(16, 0, 0, 0);
    for (const ExportText text :
         {ExportText::waveSequences, ExportText::drumKits, ExportText::drumPatterns, ExportText::ges}) {
        // The fields were made as children of the panel and move into the widget that belongs to
        // the fold, so that they show and hide with it.
        field(text).setParent(extra);
        extraColumn->addWidget(&field(text));
    }
    extraNote_ = new QLabel(extra);
    extraNote_->setWordWrap(true);
    extraNote_->setFont(StudioTheme::font(11));
    StudioTheme::useSecondaryText(extraNote_);
    extraColumn->addWidget(extraNote_);
    // The fold starts with an empty title; `retranslate` sets it together with the other texts.
    extraFold_ = addExportFold(*column, *this, QString(), extra);

    column->addWidget(&field(ExportText::startSetlist));
    column->addWidget(startNote_);
    auto* planRow = new QHBoxLayout();
    planRow->addWidget(plan_);
    planRow->addStretch(1);
    column->addLayout(planRow);
    previewColumn_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(previewColumn_);

    connect(mode_, &QPushButton::clicked, &exports_, &ExportWorkflow::switchTargetMode);
    connect(plan_, &QPushButton::clicked, &exports_, &ExportWorkflow::planProjectPlacement);
    // `activated` fires only for a choice by the user, so `refreshPicker` can clear and refill the
    // list without changing the target. The first entry carries no data; choosing it gives an
    // invalid variant and takes the target back.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = picker_->itemData(index);
        exports_.setPlacementTarget(chosen.isValid() ? UUID::fromString(chosen.toString().toStdString())
                                                     : std::nullopt);
    });
    connect(&exports_, &ExportWorkflow::changed, this, &PlacementControls::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &PlacementControls::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &PlacementControls::refresh);
    retranslate();
}

// Reads the texts from the widgets now on display, including the title of the slot fold; without a
// report the list is empty.
std::vector<QString> PlacementControls::previewLines() const {
    return exportLineTexts(previewShown_);
}

// Sets the texts that stay the same in every state. The closing `refresh` is needed for the rest:
// headline, mode button, picker entries, bank line and preview are all written there, and so
// change language too.
void PlacementControls::retranslate() {
    pickerTitle_->setText(localized(std::string_view("Ziel-PCG")));
    emptyNote_->setText(
        localized(std::string_view("Neue Zielbasis: freie Program-, Combi- und Ressourcenplätze sind "
                                   "automatisch freigegeben. Deine Quellen "
                                   "werden nicht verändert.")));
    releaseNote_->setText(localized(std::string_view(
        "Diese Plätze dürfen im späteren Ziel überschrieben werden. Nummern wie am Kronos: 000–127. Mehrere "
        "Bereiche mit Komma trennen.")));
    bankNote_->setText(localized(std::string_view("Passende Plätze in derselben Bank werden bevorzugt.")));
    field(ExportText::programs)
        .setPlaceholderText(localized(std::string_view("Programplätze, z. B. U-FF:100-127, U-F:120")));
    field(ExportText::combis)
        .setPlaceholderText(localized(std::string_view("Combi-Plätze, z. B. U-F:120-127")));
    extraFold_->setText(localized(std::string_view("Zusätzliche Ressourcenplätze freigeben")));
    field(ExportText::waveSequences)
        .setPlaceholderText(localized(std::string_view("WaveSequences, z. B. U-A:000-031")));
    field(ExportText::drumKits)
        .setPlaceholderText(localized(std::string_view("Drumkits, z. B. U-A:000-015")));
    field(ExportText::drumPatterns)
        .setPlaceholderText(localized(std::string_view("User-Drum-Patterns, z. B. 900-999")));
    field(ExportText::ges)
        .setPlaceholderText(
            localized(std::string_view("User-GEs am ursprünglichen Platz, z. B. U-B:000-003")));
    extraNote_->setText(localized(
        std::string_view("Bytegleiche Ressourcen der Basis bleiben ohne Überschreiben erhalten. Abweichende "
                         "Ressourcen verwenden nur "
                         "freigegebene Plätze; widersprüchliche GEs am gleichen Platz bleiben gesperrt.")));
    field(ExportText::startSetlist)
        .setPlaceholderText(localized(std::string_view("Erste Ziel-Setlist 000–127 (für den Export nötig)")));
    startNote_->setText(localized(std::string_view("Der Export braucht sie, „Projektbelegung prüfen“ nicht: "
                                                   "Ab dieser Setlist werden die Projekt-Setlists "
                                                   "der Reihe nach zugeordnet, ihre Slots jeweils ab 000. "
                                                   "Diese Zielslots wären später überschrieben.")));
    plan_->setText(localized(std::string_view("Projektbelegung prüfen")));
    refresh();
}

void PlacementControls::refresh() {
    const std::optional<KronosProject>& project = project_.project();
    // Without a project this is false, and the panel shows the wording for an existing PCG.
    const bool emptyTarget = project && project->emptyTarget;
    headline_->setText(emptyTarget ? localized(std::string_view("Neues Set · leere Zielbasis"))
                                   : localized(std::string_view("Vorhandene PCG als Ziel")));
    mode_->setText(emptyTarget ? localized(std::string_view("Vorhandene Ziel-PCG verwenden"))
                               : localized(std::string_view("Neues leeres Ziel verwenden")));
    mode_->setEnabled(!tasks_.loading());
    emptyNote_->setVisible(emptyTarget);
    // With an empty target the base is already settled, so the picker shows it but cannot be
    // changed; the mode button is the way back to a free choice.
    picker_->setEnabled(!emptyTarget);
    for (const ExportText text : kExportTexts) {
        // Only a text changed elsewhere is put back, so typing keeps its cursor.
        if (field(text).text() != exports_.text(text)) {
            field(text).setText(exports_.text(text));
        }
    }
    // Planning needs a chosen target and a project with a path, and waits while the window is
    // loading.
    plan_->setEnabled(exports_.placementTarget().has_value() && project_.projectURL().has_value() &&
                      !tasks_.loading());
    refreshBankTypes();
    refreshPicker();
    refreshPreview();
}

void PlacementControls::refreshBankTypes() {
    QStringList banks;
    // An engine other than `exi` is labelled HD-1. The line stays hidden when the workflow knows
    // no banks.
    for (const TargetProgramBank& bank : exports_.targetProgramBanks()) {
        // A line wraps only between banks: a no-break space joins bank and engine, no-break hyphens hold
        // "U-BB" and "HD-1" together.
        const QString entry = QStringLiteral("%1\u00A0%2").arg(
            QString::fromStdString(PCGBankLabels::objectBankLabel(PCGObjectKind::program, bank.bankID)),
            bank.engine == PCGProgramEngine::exi ? QStringLiteral("EXi") : QStringLiteral("HD-1"));
        // The replacement covers the whole entry, so the hyphens of the bank label and of the
        // engine name are both held.
        banks << QString(entry).replace(QLatin1Char('-'), QChar(0x2011));
    }
    bankTypes_->setVisible(!banks.isEmpty());
    // Bank names and engines are the instrument's own terms, shown as they are.
    const QString joined = banks.join(QStringLiteral(" · "));
    bankTypes_->setText(banks.isEmpty() ? QString()
                                        : localized(QStringLiteral("Programbanken der Ziel-PCG: %1").arg(joined)));
}

void PlacementControls::refreshPicker() {
    const std::optional<KronosProject>& project = project_.project();
    // The list is rebuilt from nothing, which also loses the selection; the last lines set it
    // again from the workflow. Entry 0 must stay the one without data, because the code below
    // falls back to that index.
    picker_->clear();
    picker_->addItem(localized(std::string_view("Bitte wählen")));
    if (project) {
        for (const SourceVersion& source : project->sources) {
            // Combi variants are sources of the project too but are not offered as a target.
            if (source.combiVariant) {
                continue;
            }
            // The missing path has to be tested first, since the last branch dereferences it. A
            // base made for a new set is named as such and not by its file.
            const QString label =
                !source.pcgLocationHint ? localized(std::string_view("Quelle ohne PCG-Pfad"))
                : project_.isNewSetBase(source)
                    ? localized(std::string_view("Neues Set · leere Zielbasis"))
                    : QString::fromStdString(
                          std::filesystem::path(*source.pcgLocationHint).filename().string());
            picker_->addItem(label, QString::fromStdString(source.id.toString()));
        }
        if (project->exportSettings) {
            const UUID& base = project->exportSettings->baseSource.id;
            const bool known =
                std::any_of(project->sources.begin(), project->sources.end(),
                            [&base](const SourceVersion& source) { return source.id == base; });
            // The base kept in the export settings may no longer be among the sources. It then
            // gets an entry of its own, so that a target set to it can still be found and shown.
            if (!known) {
                picker_->addItem(project->emptyTarget
                                     ? localized(std::string_view("Neues Set · leere Zielbasis"))
                                     : localized(std::string_view("Gesicherte Exportbasis")),
                                 QString::fromStdString(base.toString()));
            }
        }
    }
    const std::optional<UUID>& target = exports_.placementTarget();
    // `findData` gives -1 for a target that is not in the list, and the lower bound of 0 turns
    // this into "Bitte wählen" where the box would otherwise be blank. The workflow's target
    // itself is not touched.
    const int index = target ? picker_->findData(QString::fromStdString(target->toString())) : 0;
    picker_->setCurrentIndex(std::max(index, 0));
}

void PlacementControls::refreshPreview() {
    // The list points to widgets inside `preview_` and has to be emptied before they are deleted.
    // Both happen before the check for a report, so an outdated preview disappears as soon as the
    // workflow has none.
    previewShown_.clear();
    delete preview_;
    preview_ = nullptr;
    const std::shared_ptr<const ProjectPlacementReport>& report = exports_.placementReport();
    if (!report) {
        return;
    }
    const PlacementPreview lines = placementPreview(*report, project_.project());
    // Everything built below hangs under this one widget, so the single delete at the next refresh
    // removes the whole preview and takes it out of the column.
    preview_ = new QWidget(this);
    auto* column = new QVBoxLayout(preview_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    previewColumn_->addWidget(preview_);
    for (const ExportPanelLine& line : lines.summary) {
        previewShown_.push_back(addExportLine(*column, *preview_, line));
    }
    auto* slots = new QWidget(preview_);
    auto* slotColumn = new QVBoxLayout(slots);
    slotColumn->setContentsMargins(16, 0, 0, 0);
    // The fold's own title is recorded as well, so the shown lines keep the order seen on screen:
    // summary, title, slots, placements, closing note.
    previewShown_.push_back(addExportFold(*column, *preview_, localized(lines.slotTitle), slots));
    for (const ExportPanelLine& line : lines.slots) {
        previewShown_.push_back(addExportLine(*slotColumn, *slots, line));
    }
    QVBoxLayout* list = addExportList(*column, *preview_, kPlacementListHeight);
    for (const ExportPanelLine& line : lines.placements) {
        // The lines need the widget that carries the list's layout as their parent, not the
        // preview around it.
        previewShown_.push_back(addExportLine(*list, *list->parentWidget(), line));
    }
    // Fitted only after the last line is in, with the same height the list was made with.
    fitExportList(*list, kPlacementListHeight);
    // Added to the outer column, so the note stays below the list and does not scroll with it.
    previewShown_.push_back(addExportLine(*column, *preview_, lines.closing));
}

} // namespace tessaro::app
