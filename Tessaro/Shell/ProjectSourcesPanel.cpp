/*
 * Turns the state of the project and the results of its checks into German text lines and shows
 * them in a collapsible panel. The free functions build the text without touching a widget; the
 * panel passes the lines to localized only when it creates labels. A click starts an operation on
 * the checks controller, whose resultsChanged signal leads back to refresh, which throws away the
 * old result widgets and builds new ones. A change of the loading state runs only refreshEnabled,
 * so the rows stay in place while work starts and ends.
 */
#include "Tessaro/Shell/ProjectSourcesPanel.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/ShownNumbers.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kSourcesRowGap = 8;
constexpr int kFootnotePixels = 11;
constexpr int kSourceCaptionPixels = 10;

const QColor kSourcesWarningColor(0xFF, 0x9F, 0x0A); // orange

// Counts bytes rather than characters, so it suits single-byte text such as hex hashes. Text
// shorter than count comes back whole, and empty text stays empty.
QString firstCharacters(const std::string& text, std::size_t count) {
    return QString::fromStdString(text.substr(0, count));
}

// "/sets/Live.PCG" gives "Live.PCG"; a path that ends in a separator gives an empty name.
QString lastComponent(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// Changes a copy of the widget's own palette, so its other colours are kept. Both text roles are
// set because labels draw with WindowText and buttons with ButtonText.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::ButtonText, color);
    widget->setPalette(colors);
}

} // namespace

// The content fingerprint is preferred and the metadata fingerprint stands in when there is none.
// An archived source at "/sets/Live.PCG" with the fingerprint "0123456789ab" gives "Live.PCG ·
// 01234567 · gesichert"; without the path hint it gives "Quelle · 01234567 · gesichert".
QString projectSourceLine(const SourceVersion& source) {
    const QString fingerprint =
        firstCharacters(source.contentFingerprint.value_or(source.metadataFingerprint), 8);
    const bool archived = source.archiveRelativePath.has_value();
    if (!source.pcgLocationHint) {
        if (source.combiVariant) {
            return archived ? QStringLiteral("Combi-Variante · Quelle · %1 · gesichert").arg(fingerprint)
                            : QStringLiteral("Combi-Variante · Quelle · %1 · extern").arg(fingerprint);
        }
        return archived ? QStringLiteral("Quelle · %1 · gesichert").arg(fingerprint)
                        : QStringLiteral("Quelle · %1 · extern").arg(fingerprint);
    }
    // Name and fingerprint go in through one arg call, which fills both places in a single pass,
    // so a file name that itself contains "%2" is left as it is.
    const QString name = lastComponent(*source.pcgLocationHint);
    if (source.combiVariant) {
        return archived ? QStringLiteral("Combi-Variante · %1 · %2 · gesichert").arg(name, fingerprint)
                        : QStringLiteral("Combi-Variante · %1 · %2 · extern").arg(name, fingerprint);
    }
    return archived ? QStringLiteral("%1 · %2 · gesichert").arg(name, fingerprint)
                    : QStringLiteral("%1 · %2 · extern").arg(name, fingerprint);
}

// The audit carries only the source's id, so the fingerprint is looked up in the project. The "?"
// stays when there is no project or when no source in it has that id.
QString sourceAuditLine(const DraftSourceAudit& audit, const std::optional<KronosProject>& project) {
    QString prefix = QStringLiteral("?");
    if (project) {
        const auto found =
            std::find_if(project->sources.begin(), project->sources.end(),
                         [&](const SourceVersion& source) { return source.id == audit.sourceID; });
        if (found != project->sources.end()) {
            prefix = firstCharacters(found->metadataFingerprint, 8);
        }
    }
    const QString name = QString::fromStdString(audit.fileName);
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new state. The unreadable case leaves the switch and shares the final return, which
    // gives the function a result on every path.
    switch (audit.state) {
    case DraftSourceState::verified:
        return QStringLiteral("%1 · %2: unverändert").arg(name, prefix);
    case DraftSourceState::locationUnknown:
        return QStringLiteral("%1 · %2: Pfad noch unbekannt").arg(name, prefix);
    case DraftSourceState::fileMissing:
        return QStringLiteral("%1 · %2: Datei fehlt am bekannten Pfad").arg(name, prefix);
    case DraftSourceState::changed:
        return QStringLiteral("%1 · %2: Inhalt geändert").arg(name, prefix);
    case DraftSourceState::unreadable:
        break;
    }
    return QStringLiteral("%1 · %2: nicht lesbar").arg(name, prefix);
}

// A hash shorter than 12 characters, which an invalid reference may have, is shown whole. The
// verified case has a text too, although sourcesPanelResults skips such entries.
QString stagedFileLine(const StagedFileAuditEntry& entry) {
    const QString hash = firstCharacters(entry.hash, 12);
    switch (entry.state) {
    case StagedFileState::verified:
        return QStringLiteral("%1: intakt").arg(hash);
    case StagedFileState::missing:
        return QStringLiteral("%1: Datei fehlt").arg(hash);
    case StagedFileState::changed:
        return QStringLiteral("%1: Inhalt verändert").arg(hash);
    case StagedFileState::invalidHash:
        return QStringLiteral("%1: ungültiger Dateiverweis").arg(hash);
    case StagedFileState::unreadable:
        break;
    }
    return QStringLiteral("%1: nicht lesbar oder außerhalb des Datenordners").arg(hash);
}

// The order in which lines are pushed is the order on screen. A check without a result adds
// nothing: no source audits, no staged audit and no readiness report give an empty result.
SourcesPanelResults sourcesPanelResults(const std::optional<KronosProject>& project,
                                        const std::vector<DraftSourceAudit>& sourceAudits,
                                        const std::optional<StagedFileAuditReport>& stagedAudit,
                                        const std::optional<ProjectReadinessReport>& readiness) {
    using Look = SourcesLineLook;
    SourcesPanelResults results;
    std::vector<SourcesPanelLine>& lines = results.lines;
    for (const DraftSourceAudit& audit : sourceAudits) {
        lines.push_back({sourceAuditLine(audit, project), Look::footnote});
    }
    if (stagedAudit) {
        lines.push_back({QStringLiteral("%1/%2 Dateien intakt · %3 Ressourceneinträge")
                             .arg(shownCount(static_cast<qint64>(stagedAudit->verifiedCount())),
                                  shownCount(static_cast<qint64>(stagedAudit->entries.size())),
                                  shownCount(static_cast<qint64>(stagedAudit->resourceCount))),
                         Look::footnote});
        // Counts problems only, since intact entries are skipped before the increment. The
        // comparison uses the value before it is raised, so problems 1 to 30 are listed and the
        // 31st ends the loop without a line.
        std::size_t listed = 0;
        for (const StagedFileAuditEntry& entry : stagedAudit->entries) {
            if (entry.state == StagedFileState::verified) {
                continue;
            }
            if (listed++ == ProjectSourcesPanel::kShownStagedProblems) {
                break;
            }
            lines.push_back({stagedFileLine(entry), Look::footnote});
        }
        // The condition keeps the difference above zero: with a problem count of 33 the line reads
        // "3 weitere Probleme", and with exactly 30 there is no such line.
        if (stagedAudit->problemCount() > ProjectSourcesPanel::kShownStagedProblems) {
            lines.push_back(
                {QStringLiteral("%1 weitere Probleme")
                     .arg(stagedAudit->problemCount() - ProjectSourcesPanel::kShownStagedProblems),
                 Look::footnote});
        }
    }
    // Everything below reads the readiness report. Returning here also leaves drafts empty and
    // closing unset, so refresh adds no groups and no closing line.
    if (!readiness) {
        return results;
    }
    lines.push_back({QStringLiteral("Gesamtprüfung: %1 Entwürfe · %2/%3 Quellen intakt · %4 Dateiprobleme")
                         .arg(readiness->drafts.size())
                         .arg(readiness->verifiedSourceCount())
                         .arg(readiness->sources.size())
                         .arg(readiness->stagedFiles.problemCount()),
                     Look::footnote});
    const ProjectDemandPlan& plan = readiness->demandPlan;
    lines.push_back({QStringLiteral("Gemeinsamer Platzbedarf: %1 HD-1-Programs · %2 EXi-Programs · %3 Combis")
                         .arg(plan.hd1Count())
                         .arg(plan.exiCount())
                         .arg(plan.combiCount()),
                     Look::footnote});
    lines.push_back(
        {QStringLiteral("%1 Ressourcen von mehreren Entwürfen benötigt · nach Quellversion getrennt")
             .arg(plan.sharedResourceCount()),
         Look::footnote});
    // Marks the demand figures above as incomplete; with zero unanalysed drafts the warning is
    // left out.
    if (plan.unanalysedDraftCount != 0) {
        lines.push_back({QStringLiteral("Platzbedarf unvollständig: %1 Entwürfe nicht analysierbar")
                             .arg(plan.unanalysedDraftCount),
                         Look::warning});
    }
    // Added whenever there is a readiness report, whether or not blockers follow.
    lines.push_back({QStringLiteral("Zielplätze müssen vor einer Übernahme ausdrücklich freigegeben werden."),
                     Look::secondary});
    for (const std::string& blocker : readiness->globalBlockers) {
        lines.push_back({QString::fromStdString(blocker), Look::warning});
    }
    // Each draft becomes a group of its own. The title is more than a heading: refresh uses it to
    // recognise a group the user had opened, so a change to its format must give the same text on
    // each rebuild. Drafts with equal titles share that open state.
    for (const ProjectReadinessDraft& draft : readiness->drafts) {
        SourcesPanelGroup group;
        group.title = QStringLiteral("%1 · %2").arg(QString::fromStdString(draft.setlistName),
                                                    QString::fromStdString(draft.slotName));
        group.lines.push_back(
            {QStringLiteral("%1 · %2 Fundstellen · %3/%4 Sound-Kandidaten gesichert · %5 offene Punkte")
                 .arg(QString::fromStdString(draft.sourceFileName))
                 .arg(draft.findingCount)
                 .arg(draft.verifiedCandidateCount)
                 .arg(draft.requiredCandidateCount)
                 .arg(draft.blockers.size()),
             Look::footnote});
        // With 15 blockers, 12 become caption lines and the line after them reports 3 more; with
        // 12 or fewer, all are listed and that line is left out.
        const std::size_t shown = std::min(draft.blockers.size(), ProjectSourcesPanel::kShownDraftBlockers);
        for (std::size_t index = 0; index < shown; ++index) {
            group.lines.push_back({QString::fromStdString(draft.blockers[index]), Look::caption});
        }
        if (draft.blockers.size() > ProjectSourcesPanel::kShownDraftBlockers) {
            group.lines.push_back({QStringLiteral("%1 weitere offene Punkte")
                                       .arg(draft.blockers.size() - ProjectSourcesPanel::kShownDraftBlockers),
                                   Look::captionSecondary});
        }
        results.drafts.push_back(std::move(group));
    }
    // Kept apart from lines because it belongs below the draft groups, which are shown after all
    // of lines.
    results.closing =
        SourcesPanelLine{QStringLiteral("Lesende Prüfung; kein Export freigegeben."), Look::secondary};
    return results;
}

// Members are initialised in the order of their declaration, so content_ exists before the four
// buttons take it as their parent. resultsColumn_ starts without a parent and is taken over when
// it is added to the inner layout below.
ProjectSourcesPanel::ProjectSourcesPanel(ProjectChecks& checks, TaskRunner& tasks, ProjectSession& project,
                                         SourceSession& source, QWidget* parent)
    : QWidget(parent), checks_(checks), tasks_(tasks), project_(project), source_(source),
      header_(new QToolButton(this)), content_(new QWidget(this)), archive_(new QPushButton(content_)),
      wholeProject_(new QPushButton(content_)), sources_(new QPushButton(content_)),
      staged_(new QPushButton(content_)), resultsColumn_(new QVBoxLayout()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    header_->setObjectName(QStringLiteral("projectSourcesHeader"));
    header_->setCheckable(true);
    header_->setChecked(false);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setAutoRaise(true);
    header_->setFont(StudioTheme::font(13, QFont::DemiBold));
    column->addWidget(header_);
    column->addWidget(content_);
    // Hidden by hand to match the unchecked header, because toggled is emitted only when the
    // checked state changes.
    content_->setVisible(false);
    connect(header_, &QToolButton::toggled, this, [this](bool expanded) {
        header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        content_->setVisible(expanded);
    });

    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(16, 0, 0, 0);
    inner->setSpacing(kSourcesRowGap);
    // The order of this list is the order of the buttons on screen. The stretch keeps each button
    // at the left at its own width.
    for (QPushButton* button : {archive_, wholeProject_, sources_, staged_}) {
        auto* row = new QHBoxLayout();
        row->addWidget(button);
        row->addStretch(1);
        inner->addLayout(row);
    }
    resultsColumn_->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(resultsColumn_);

    // The clicks go straight to the controller and nothing is shown from here; the rows change
    // when it reports new results or the project changes.
    connect(archive_, &QPushButton::clicked, &checks_, &ProjectChecks::archiveProjectSources);
    connect(wholeProject_, &QPushButton::clicked, &checks_, &ProjectChecks::auditWholeProject);
    connect(sources_, &QPushButton::clicked, &checks_, &ProjectChecks::auditDraftSources);
    connect(staged_, &QPushButton::clicked, &checks_, &ProjectChecks::auditStagedFiles);
    connect(&checks_, &ProjectChecks::resultsChanged, this, &ProjectSourcesPanel::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ProjectSourcesPanel::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ProjectSourcesPanel::refreshEnabled);
    // Must come last: it runs the first refresh, which needs content_ as a parent and
    // resultsColumn_ in its place in the layout.
    retranslate();
}

// The pointers are valid only until the next refresh, which deletes the buttons together with the
// other result widgets.
std::vector<QPushButton*> ProjectSourcesPanel::openButtons() const {
    std::vector<QPushButton*> buttons;
    for (const auto& [button, known] : openButtons_) {
        buttons.push_back(button);
    }
    return buttons;
}

// shown_ holds labels and group buttons under their common base class, so the cast finds out which
// kind of text to read. Lines inside a collapsed group are included, as its body is hidden and not
// removed.
std::vector<QString> ProjectSourcesPanel::lines() const {
    std::vector<QString> texts;
    for (QWidget* widget : shown_) {
        if (const auto* label = qobject_cast<QLabel*>(widget)) {
            texts.push_back(label->text());
        } else if (const auto* group = qobject_cast<QToolButton*>(widget)) {
            texts.push_back(group->text());
        }
    }
    return texts;
}

// The result lines were translated when their labels were made, so they have to be built again to
// change language.
void ProjectSourcesPanel::retranslate() {
    header_->setText(localized(std::string_view("Projektquellen")));
    archive_->setText(localized(std::string_view("Quellen dauerhaft sichern")));
    wholeProject_->setText(localized(std::string_view("Gesamtes Projekt prüfen")));
    sources_->setText(localized(std::string_view("Gespeicherte Quellen prüfen")));
    staged_->setText(localized(std::string_view("Gesicherte Dateien prüfen")));
    refresh();
}

// Expects parent to be the widget that layout belongs to. Adding the label to shown_ is what makes
// it appear in lines(), so the calls must follow the order on screen.
QLabel* ProjectSourcesPanel::addLine(QVBoxLayout* layout, QWidget* parent, const SourcesPanelLine& given) {
    auto* line = new QLabel(localized(given.german), parent);
    line->setWordWrap(true);
    const SourcesLineLook look = given.look;
    // The look decides two things separately: the two caption looks share the smaller font, and
    // the two secondary looks share the muted colour. captionSecondary therefore gets both, while
    // footnote and caption keep the default colour.
    const bool caption = look == SourcesLineLook::caption || look == SourcesLineLook::captionSecondary;
    line->setFont(StudioTheme::font(caption ? kSourceCaptionPixels : kFootnotePixels));
    if (look == SourcesLineLook::secondary || look == SourcesLineLook::captionSecondary) {
        setTextColor(line, StudioTheme::secondaryText());
    } else if (look == SourcesLineLook::warning) {
        setTextColor(line, kSourcesWarningColor);
    }
    layout->addWidget(line);
    shown_.push_back(line);
    return line;
}

// The body may still be empty here, as refresh fills it afterwards; that way the title enters
// shown_ before the lines below it.
QToolButton* ProjectSourcesPanel::addGroup(QVBoxLayout* layout, QWidget* parent, const QString& title,
                                           bool expanded, QWidget* body) {
    auto* group = new QToolButton(parent);
    group->setText(title);
    group->setCheckable(true);
    group->setChecked(expanded);
    group->setAutoRaise(true);
    group->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    group->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    group->setFont(StudioTheme::font(kFootnotePixels, QFont::DemiBold));
    // Arrow and body are set directly for the starting state, since the handler is connected only
    // after setChecked. Later clicks reach it with the body as context, so the connection ends
    // when the body is destroyed.
    body->setVisible(expanded);
    connect(group, &QToolButton::toggled, body, [group, body](bool open) {
        group->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
    layout->addWidget(group);
    layout->addWidget(body);
    shown_.push_back(group);
    return group;
}

void ProjectSourcesPanel::refresh() {
    // Draft groups keep whether the user opened them while the panel is rebuilt.
    std::vector<QString> openGroups;
    // Must run before the old widgets are deleted, because their check marks are the only record
    // of which groups are open. Group buttons are the only tool buttons in shown_.
    for (QWidget* widget : shown_) {
        if (const auto* group = qobject_cast<QToolButton*>(widget); group != nullptr && group->isChecked()) {
            openGroups.push_back(group->text());
        }
    }
    // Both lists hold plain pointers to children of results_, so they are emptied before it is
    // deleted. On the first run results_ is null and the delete does nothing.
    shown_.clear();
    openButtons_.clear();
    delete results_;
    // One parent for every row, line and group of this build, so that a single delete removes them
    // all next time.
    results_ = new QWidget(content_);
    auto* column = new QVBoxLayout(results_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    resultsColumn_->addWidget(results_);

    const std::optional<KronosProject>& project = project_.project();
    if (project) {
        for (const SourceVersion& source : project->sources) {
            auto* row = new QHBoxLayout();
            column->addLayout(row);
            auto* line = new QLabel(localized(projectSourceLine(source)), results_);
            line->setFont(StudioTheme::font(kFootnotePixels));
            row->addWidget(line, 0, Qt::AlignVCenter);
            shown_.push_back(line);
            row->addStretch(1);
            // A source that is no combi variant gets a button even without a known path. That
            // button has no click handler, and the false stored with it keeps it disabled in
            // refreshEnabled.
            if (!source.combiVariant) {
                auto* open = new QPushButton(localized(std::string_view("Quelle öffnen")), results_);
                row->addWidget(open, 0, Qt::AlignVCenter);
                openButtons_.emplace_back(open, source.pcgLocationHint.has_value());
                if (source.pcgLocationHint) {
                    // Path and id are copied into the handler, because source refers to an element
                    // of the project's list and the click comes long after this loop.
                    connect(open, &QPushButton::clicked, this,
                            [this, pcg = *source.pcgLocationHint, id = source.id] { source_.open(pcg, id); });
                }
            }
        }
    }
    const SourcesPanelResults results = sourcesPanelResults(
        project, checks_.sourceAudits(), checks_.stagedAudit(), checks_.projectReadiness());
    for (const SourcesPanelLine& line : results.lines) {
        addLine(column, results_, line);
    }
    for (const SourcesPanelGroup& draft : results.drafts) {
        auto* body = new QWidget(results_);
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(16, 0, 0, 0);
        bodyColumn->setSpacing(2);
        // A draft whose title was not among the open groups, such as one that appears for the
        // first time, starts collapsed.
        const bool expanded =
            std::find(openGroups.begin(), openGroups.end(), draft.title) != openGroups.end();
        addGroup(column, results_, draft.title, expanded, body);
        for (const SourcesPanelLine& line : draft.lines) {
            addLine(bodyColumn, body, line);
        }
    }
    if (results.closing) {
        addLine(column, results_, *results.closing);
    }
    // Shown at once, with everything built above: a layout shows a new widget of a visible parent only
    // from a queued event, and until then the open panel would hold nothing but its buttons.
    results_->show();
    // New buttons start out enabled, so the rules are applied again after each rebuild.
    refreshEnabled();
}

// Running work disables every button handled here. When idle, archiving has no further condition
// here, the stored-source check needs a project, and the other two checks need a project URL. With
// a project but no URL, archive_ and sources_ are enabled while wholeProject_ and staged_ are not.
void ProjectSourcesPanel::refreshEnabled() {
    const bool idle = !tasks_.loading();
    archive_->setEnabled(idle);
    wholeProject_->setEnabled(idle && project_.projectURL().has_value());
    sources_->setEnabled(idle && project_.project().has_value());
    staged_->setEnabled(idle && project_.projectURL().has_value());
    // Being idle is not enough for these: the source must also have had a known path when its row
    // was built.
    for (const auto& [button, known] : openButtons_) {
        button->setEnabled(idle && known);
    }
}

} // namespace tessaro::app
