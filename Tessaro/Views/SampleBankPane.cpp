/*
 * Shows one side of the sample browser, source or target, as a searchable tree of banks,
 * multisamples, zones and drum samples, each playable row with a play cell. The controller holds
 * the state: typing, expanding and playing are passed to it, and its sideChanged signal brings the
 * pane back through refresh. There the labels are set from the controller, the project and the
 * export plan, the tree is rebuilt if the side's revision moved, and the filter is then applied.
 * Rows hold no samples, only positions in the side's vectors, which playRow looks up again when a
 * play cell is clicked.
 */
#include "Tessaro/Views/SampleBankPane.h"

#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>

namespace tessaro::app {

namespace {

// Stored as an int under kKindRole. The kind decides which of the other tags on a row mean
// something and which vector its zone position refers to.
enum RowKind { bankRow, multisampleRow, zoneRow, drumRow };

// tagRow puts the kind and the three positions on every cell of a row, so a click in the play
// column can be resolved without going back to the first cell. The path is set on the first cell
// of multisample rows alone, and that is the cell whose index the tree's expanded and collapsed
// signals carry.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kBankRole = Qt::UserRole + 2;
constexpr int kMultisampleRole = Qt::UserRole + 3;
constexpr int kZoneRole = Qt::UserRole + 4;
constexpr int kPathRole = Qt::UserRole + 5;
constexpr int kMinimumTreeHeight = 280;

QString fileText(const std::string& text) {
    return QString::fromStdString(text);
}

// Falls back to the file name both when the zone has no info and when its display name is empty,
// so a zone without a readable name can still be told apart.
QString zoneName(const SampleBrowserZone& zone) {
    return zone.info && !zone.info->displayName.empty() ? fileText(zone.info->displayName)
                                                        : fileText(zone.filename);
}

QStandardItem* textItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// The cell has no text, so the accessible text is what a screen reader can announce. The enabled
// flag is more than looks: the click handler checks it before playing anything.
QStandardItem* playItem(bool enabled, const QString& help, const QString& accessible) {
    auto* item = textItem(QString());
    item->setIcon(StudioTheme::symbol({"media-playback-start"}, QStyle::SP_MediaPlay));
    item->setToolTip(help);
    item->setData(accessible, Qt::AccessibleTextRole);
    item->setEnabled(enabled);
    return item;
}

// Positions that do not apply are passed as -1. The others index the side's vectors as they were
// when the tree was built, so they belong to that revision of the side.
void tagRow(const QList<QStandardItem*>& row, RowKind kind, int bank, int multisample, int zone) {
    for (QStandardItem* item : row) {
        item->setData(kind, kKindRole);
        item->setData(bank, kBankRole);
        item->setData(multisample, kMultisampleRole);
        item->setData(zone, kZoneRole);
    }
}

} // namespace

// Needs zone.info to be set; the caller tests it first. 66150 frames at 44100 Hz give "1.50"
// seconds. A sample rate of 0 is raised to 1 for the division only, while the text still shows the
// 0.
QString sampleZoneDetail(const SampleBrowserZone& zone) {
    const KSFInfo& info = *zone.info;
    const double seconds = static_cast<double>(info.frameCount) / std::max<std::uint32_t>(info.sampleRate, 1);
    const QString file = fileText(zone.filename);
    const QString rate = QString::number(info.sampleRate);
    const QString length = QString::number(seconds, 'f', 2);
    // All three values go into one arg call, which replaces the markers in a single pass. With
    // chained calls, a file name containing "%2" would have the sample rate put into it.
    return info.smfFilename
               ? localized(QStringLiteral("%1 · %2 Hz · %3 s · geteilte Audiodaten").arg(file, rate, length))
               : localized(QStringLiteral("%1 · %2 Hz · %3 s").arg(file, rate, length));
}

// Builds the widgets without their language-dependent texts and connects them. The closing
// retranslate call supplies those texts and the first tree, so it has to follow the creation of
// every widget that refresh touches.
SampleBankPane::SampleBankPane(SampleController& samples, bool target, SourceSession& source,
                               ProjectSession& project, ExportWorkflow& exports, QWidget* parent)
    : StudioPanel(parent), samples_(samples), target_(target), source_(source), project_(project),
      exports_(exports) {
    QVBoxLayout* column = this->column();
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    title_ = new QLabel(this);
    title_->setFont(StudioTheme::font(20, QFont::Bold));
    busy_ = new BusyIndicator(this);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    titleRow->addWidget(busy_);
    column->addLayout(titleRow);
    subtitle_ = new QLabel(this);
    subtitle_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(subtitle_);
    column->addWidget(subtitle_);
    warning_ = new QLabel(this);
    warning_->setFont(StudioTheme::font(12));
    warning_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::warning().name()));
    warning_->setWordWrap(true);
    column->addWidget(warning_);
    search_ = new QLineEdit(this);
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);

    model_ = new QStandardItemModel(this);
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setMinimumHeight(kMinimumTreeHeight);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(tree_, 1);

    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 20, 0, 20);
    StudioTheme::useSecondaryText(empty_);
    column->addWidget(empty_);
    emptyDetail_ = new QLabel(this);
    emptyDetail_->setFont(StudioTheme::font(12));
    emptyDetail_->setWordWrap(true);
    StudioTheme::useSecondaryText(emptyDetail_);
    column->addWidget(emptyDetail_);
    issues_ = new QLabel(this);
    issues_->setFont(StudioTheme::font(12));
    issues_->setWordWrap(true);
    issues_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    issues_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::warning().name()));
    column->addWidget(issues_);

    // textEdited fires for the user's typing only. The setText call in refresh therefore does not
    // send the query back to the controller.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { samples_.setQuery(target_, text); });
    // rebuilding_ is set while the code itself opens or closes rows, so only the user's own
    // changes are recorded. Bank rows fail the kind test, which means their open state is not
    // stored.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!rebuilding_ && index.data(kKindRole).toInt() == multisampleRow) {
            samples_.setExpanded(target_, index.data(kPathRole).toString().toStdString(), true);
        }
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!rebuilding_ && index.data(kKindRole).toInt() == multisampleRow) {
            samples_.setExpanded(target_, index.data(kPathRole).toString().toStdString(), false);
        }
    });
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == playColumn && (index.flags() & Qt::ItemIsEnabled)) {
            playRow(index);
        }
    });
    // The signal is shared by both sides; the flag tells which one changed, and the pane for the
    // other side leaves its tree alone.
    connect(&samples_, &SampleController::sideChanged, this, [this](bool target) {
        if (target == target_) {
            refresh();
        }
    });
    retranslate();
}

// Row texts are localized while the tree is built, so new label texts alone would leave the rows
// in the old language. Setting builtRevision_ to all ones makes it differ from the side's
// revision, and refresh then rebuilds the tree.
void SampleBankPane::retranslate() {
    search_->setPlaceholderText(localized(std::string_view("Multisample oder Sample suchen …")));
    emptyDetail_->setText(localized(std::string_view(
        "Lokale KSC-, KMP- und KSF-Dateien werden hier als Baum angezeigt. Interne ROM-/EXs-Audiodaten sind "
        "in einer PCG-Datei nicht enthalten.")));
    builtRevision_ = ~std::uint64_t{0};
    refresh();
}

// Safe to call repeatedly: it derives every label from the current state and keeps the existing
// rows unless the revision differs. In plan mode, which only the target side can have, the titles
// depend on whether the project has a base PCG; otherwise the target is named after the
// comparison's file.
void SampleBankPane::refresh() {
    const SampleBrowserSide& side = samples_.side(target_);
    const SampleComparison comparison = samples_.comparison();
    const std::optional<std::filesystem::path> base = project_.fullSetBasePCG();
    const bool planMode = target_ && comparison.mode == 0;
    if (!target_) {
        title_->setText(localized(std::string_view("Quelle · Samplebank")));
        // With a source URL the name is shown as it stands. Without one it is a text to be
        // translated.
        subtitle_->setText(source_.sourceURL() ? source_.sourceName() : localized(source_.sourceName()));
    } else {
        title_->setText(planMode && !base ? localized(std::string_view("Ziel · Benötigte Samples"))
                                          : localized(std::string_view("Ziel · Samplebanken")));
        if (!planMode) {
            subtitle_->setText(comparison.url ? fileText(comparison.url->filename().string())
                                              : localized(std::string_view("Ziel-PCG wählen")));
        } else {
            // A new set's base is the window's own empty set, whose file name says nothing to the user.
            subtitle_->setText(
                !base ? localized(std::string_view("Vorschau lokal aufgelöster Samples aus dem Kompaktplan"))
                : project_.targetIsNewSet() ? localized(std::string_view("Neues Set"))
                                            : fileText(base->filename().string()));
        }
    }
    // Counted in plan mode with an existing export plan only. In all other cases it stays 0, which
    // hides the warning.
    std::size_t blockers = 0;
    if (planMode && exports_.exportPlan()) {
        blockers = exports_.exportPlan()->assessment.softwareBlockers().size();
    }
    warning_->setVisible(blockers > 0);
    if (blockers > 0) {
        warning_->setText(localized(
            QStringLiteral(
                "Vorläufige Sample-Vorschau · %1 weitere Exportvoraussetzungen offen; kein Exportnachweis")
                .arg(blockers)));
    }
    busy_->setVisible(side.loading);
    // While the side is loading, an empty bank list is not yet a result, so the empty texts wait
    // until loading has ended.
    const bool empty = !side.loading && side.banks.empty();
    empty_->setVisible(empty);
    emptyDetail_->setVisible(empty);
    empty_->setText(planMode ? localized(std::string_view("Keine lokalen Samples aufgelöst"))
                             : localized(std::string_view("Keine lokale Samplebank verfügbar")));
    QStringList lines;
    for (const std::string& issue : side.issues) {
        lines << localized(fileText(issue));
    }
    issues_->setText(lines.join(QLatin1Char('\n')));
    issues_->setVisible(!lines.isEmpty());
    // Writing an identical text would still move the cursor to the end, disturbing someone typing
    // in the middle of the query.
    if (search_->text() != side.query) {
        search_->setText(side.query);
    }
    // A change of query or expansion that leaves the revision alone keeps the items, and with them
    // the banks the user has collapsed. The filter runs every time, and after a rebuild, because
    // new rows start out visible and closed.
    if (builtRevision_ != side.revision) {
        rebuildTree();
    }
    filterTree();
}

// Replaces all rows from the current side. The revision is noted first and rebuilding_ stays set
// to the end, so that opening the banks below is not taken for user input.
void SampleBankPane::rebuildTree() {
    const SampleBrowserSide& side = samples_.side(target_);
    builtRevision_ = side.revision;
    rebuilding_ = true;
    model_->clear();
    // clear() also drops the columns, so they have to be restored before the header sections are
    // configured further down.
    model_->setColumnCount(3);
    for (int bankIndex = 0; bankIndex < static_cast<int>(side.banks.size()); ++bankIndex) {
        const SampleBrowserBank& bank = side.banks[static_cast<std::size_t>(bankIndex)];
        QStandardItem* bankItem = textItem(fileText(bank.kscURL.filename().string()));
        bankItem->setFont(StudioTheme::font(14, QFont::DemiBold));
        QStandardItem* caption = textItem(localized(QStringLiteral("Bank %1 · %2 Multisamples")
                                                        .arg(QString::fromStdString(bank.uuid.substr(0, 8)))
                                                        .arg(bank.multisamples.size())));
        const QList<QStandardItem*> bankRowItems{bankItem, caption, textItem(QString())};
        tagRow(bankRowItems, bankRow, bankIndex, -1, -1);
        model_->appendRow(bankRowItems);
        for (int index = 0; index < static_cast<int>(bank.multisamples.size()); ++index) {
            const SampleBrowserMultisample& multisample = bank.multisamples[static_cast<std::size_t>(index)];
            const QString name = fileText(multisample.name);
            // The number is padded to three digits: 7 and "Piano" become "007 · Piano". Without a
            // number the name stands alone.
            QStandardItem* first = textItem(
                multisample.number
                    ? QStringLiteral("%1 · %2").arg(*multisample.number, 3, 10, QLatin1Char('0')).arg(name)
                    : name);
            first->setData(QString::fromStdString(multisample.fileURL.string()), kPathRole);
            // An issue takes the place of the zone count and is shown in the warning colour.
            QStandardItem* second =
                textItem(multisample.issue
                             ? localized(fileText(*multisample.issue))
                             : localized(QStringLiteral("%1 Sample-Zonen").arg(multisample.zones.size())));
            if (multisample.issue) {
                second->setForeground(StudioTheme::warning());
            }
            // One zone that can be previewed is enough to enable the row. A multisample without
            // zones gets a disabled play cell.
            const bool playable =
                std::any_of(multisample.zones.begin(), multisample.zones.end(),
                            [](const SampleBrowserZone& zone) { return zone.canPreview(); });
            const QList<QStandardItem*> row{
                first, second,
                playItem(playable, localized(std::string_view("Enthaltene Samples nacheinander vorhören")),
                         localized(QStringLiteral("Multisample %1 vorhören").arg(name)))};
            tagRow(row, multisampleRow, bankIndex, index, -1);
            first->setData(QString::fromStdString(multisample.fileURL.string()), kPathRole);
            for (int zoneIndex = 0; zoneIndex < static_cast<int>(multisample.zones.size()); ++zoneIndex) {
                const SampleBrowserZone& zone = multisample.zones[static_cast<std::size_t>(zoneIndex)];
                // Zone ids count from 0 but are shown from 1 with two digits, so id 0 reads "01".
                QStandardItem* zoneItem = textItem(
                    QStringLiteral("%1  %2").arg(zone.id + 1, 2, 10, QLatin1Char('0')).arg(zoneName(zone)));
                QStandardItem* detail = textItem(zone.issue  ? localized(fileText(*zone.issue))
                                                 : zone.info ? sampleZoneDetail(zone)
                                                             : QString());
                if (zone.issue) {
                    detail->setForeground(StudioTheme::warning());
                }
                const QList<QStandardItem*> zoneRowItems{
                    zoneItem, detail,
                    playItem(zone.canPreview(), localized(std::string_view("Sample vorhören")),
                             localized(QStringLiteral("Sample %1 vorhören").arg(fileText(zone.filename))))};
                tagRow(zoneRowItems, zoneRow, bankIndex, index, zoneIndex);
                // Children hang on the row's first cell, since the tree view shows only the
                // children of column 0.
                first->appendRow(zoneRowItems);
            }
            bankItem->appendRow(row);
        }
        // Direct samples follow the bank's multisamples in the same list of children. Their
        // multisample tag is -1, and their zone tag is a position in directSamples, not in a
        // multisample's zones.
        for (int zoneIndex = 0; zoneIndex < static_cast<int>(bank.directSamples.size()); ++zoneIndex) {
            const SampleBrowserZone& zone = bank.directSamples[static_cast<std::size_t>(zoneIndex)];
            const QString name = zone.info ? fileText(zone.info->displayName) : fileText(zone.filename);
            const QList<QStandardItem*> row{
                textItem(localized(QStringLiteral("Drumsample · %1").arg(name))), textItem(QString()),
                playItem(zone.canPreview(), localized(std::string_view("Sample vorhören")),
                         localized(QStringLiteral("Sample %1 vorhören").arg(fileText(zone.filename))))};
            tagRow(row, drumRow, bankIndex, -1, zoneIndex);
            bankItem->appendRow(row);
        }
    }
    // The play column is the last one and would otherwise be stretched. The name column takes the
    // width left over by the detail texts and the 32 pixels for play.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(detailColumn, QHeaderView::ResizeToContents);
    tree_->header()->setSectionResizeMode(playColumn, QHeaderView::Fixed);
    tree_->header()->resizeSection(playColumn, 32);
    // Banks are open after every rebuild. Multisamples are left to filterTree, which knows their
    // stored state.
    for (int bankIndex = 0; bankIndex < model_->rowCount(); ++bankIndex) {
        tree_->expand(model_->index(bankIndex, 0));
    }
    rebuilding_ = false;
}

// Brings visibility and expansion of the multisample rows in line with the side, without creating
// or removing items. passing() is read as one list per bank with one flag per multisample; banks
// beyond the end of the result are left as they are.
void SampleBankPane::filterTree() {
    const SampleBrowserSide& side = samples_.side(target_);
    const std::vector<std::vector<bool>> passing = side.search.passing(side.query);
    // setExpanded emits the same signals as a click on the branch arrow. Without the flag,
    // restoring the state would write it back to the controller while it is being read.
    rebuilding_ = true;
    for (int bankIndex = 0; bankIndex < model_->rowCount() && bankIndex < static_cast<int>(passing.size());
         ++bankIndex) {
        QStandardItem* bank = model_->item(bankIndex);
        const QModelIndex bankIndexInModel = bank->index();
        const std::vector<bool>& passes = passing[static_cast<std::size_t>(bankIndex)];
        for (int row = 0; row < bank->rowCount(); ++row) {
            QStandardItem* child = bank->child(row);
            // Drum rows have no flag in the search result and no stored expansion, so the query
            // does not hide them.
            if (child->data(kKindRole).toInt() != multisampleRow) {
                continue;
            }
            const auto index = static_cast<std::size_t>(child->data(kMultisampleRole).toInt());
            // A multisample without a flag stays visible. With the flags {true, false}, position 0
            // is shown, position 1 is hidden and position 2 would be shown.
            tree_->setRowHidden(row, bankIndexInModel, index < passes.size() && !passes[index]);
            // Expansion is keyed by file path rather than row position, so it survives a rebuild
            // in which rows have moved.
            const bool expanded = side.expanded.contains(child->data(kPathRole).toString().toStdString());
            if (tree_->isExpanded(child->index()) != expanded) {
                tree_->setExpanded(child->index(), expanded);
            }
        }
    }
    rebuilding_ = false;
}

// Resolves the tags of the clicked cell against the side as it is now, not as it was when the row
// was built. A bank position past the end of the current list plays nothing.
void SampleBankPane::playRow(const QModelIndex& index) {
    const SampleBrowserSide& side = samples_.side(target_);
    const auto bank = static_cast<std::size_t>(index.data(kBankRole).toInt());
    if (bank >= side.banks.size()) {
        return;
    }
    const SampleBrowserBank& shown = side.banks[bank];
    const int kind = index.data(kKindRole).toInt();
    const int zone = index.data(kZoneRole).toInt();
    // Drum rows must be finished here: their multisample tag of -1 is no position in the
    // multisamples looked up next.
    if (kind == drumRow) {
        samples_.startBrowserAudition({shown.directSamples.at(static_cast<std::size_t>(zone))},
                                      localized(std::string_view("Drumsample")));
        return;
    }
    const SampleBrowserMultisample& multisample =
        shown.multisamples.at(static_cast<std::size_t>(index.data(kMultisampleRole).toInt()));
    const QString title = fileText(multisample.name);
    // A multisample row hands over all its zones, including those that cannot be previewed. A zone
    // row hands over just its own zone, yet under the multisample's name as title.
    if (kind == multisampleRow) {
        samples_.startBrowserAudition(multisample.zones, title);
    } else if (kind == zoneRow) {
        samples_.startBrowserAudition({multisample.zones.at(static_cast<std::size_t>(zone))}, title);
    }
}

} // namespace tessaro::app
