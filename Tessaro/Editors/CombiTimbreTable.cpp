/*
 * Shows the timbres of the combi on display as a scrolling list, with actions for the whole
 * selection above it. The table keeps no timbre values of its own: refresh reads the detail and
 * the editor, builds new rows only when the sound or its number of timbres differs, and then fills
 * each row again. A row's controls remember just the timbre id and pass every action to the editor
 * or the library. The editor's changed signal leads back to refresh, which closes the circle. Rows
 * and timbres are paired by index, so rebuilding has to come before filling.
 */
#include "Tessaro/Editors/CombiTimbreTable.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Editors/TimbreRowSelection.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kTableSpacing = 12;
constexpr int kActionGap = 6;
// The two buttons and their gap fill the actions column exactly: 85 + 6 + 86 = 177 pixels.
// Widening one means narrowing another or widening the column.
constexpr int kProgramButtonWidth = 85;
constexpr int kListButtonWidth = 86;
constexpr int kSwitchGap = 3;
constexpr int kRowRadius = 5;
constexpr int kTableHeaderGap = 8;
constexpr double kSelectedOpacity = 0.22;
constexpr double kEditedOpacity = 0.09;
const QColor kTableBlue(0x0A, 0x84, 0xFF);
const QColor kMuteOrange(0xFF, 0x9F, 0x0A);
const QColor kSoloYellow(0xFF, 0xD6, 0x0A);
// Item data of the extra output entry, which stands for a path that is unresolved or has no output
// from the list. Choosing it stores nothing.
const QString kCurrentOutput = QStringLiteral("current");
const QString kTableUnresolved = QStringLiteral("Nicht aufgelöst");

// The columns of CombiTimbreTable::kColumns.
constexpr std::size_t kNumberColumn = 0;
// Index 1 is the program column; it has no constant because its cell takes no fixed width.
constexpr std::size_t kMuteSoloColumn = 2;
constexpr std::size_t kStatusColumn = 3;
constexpr std::size_t kOutputColumn = 4;
constexpr std::size_t kPlaceColumn = 5;
constexpr std::size_t kMidiColumn = 6;
constexpr std::size_t kVolumeColumn = 7;
constexpr std::size_t kPanColumn = 8;
constexpr std::size_t kTransposeColumn = 9;
constexpr std::size_t kActionsColumn = 10;

// A width of 0 leaves the label free to stretch; any positive width is fixed.
QLabel* tableCell(QWidget* parent, int width, int pixelSize = 13) {
    auto* label = new QLabel(parent);
    label->setFont(StudioTheme::font(pixelSize));
    if (width > 0) {
        label->setFixedWidth(width);
    }
    return label;
}

// A column of the row: fixed width (the program column stretches), its content centred vertically.
QWidget* tableColumn(QWidget* parent, int width) {
    auto* cell = new QWidget(parent);
    if (width > 0) {
        cell->setFixedWidth(width);
    }
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSwitchGap);
    column->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return cell;
}

// Codes 1 and 2 share the positive colour and every other code gets the secondary one, including
// codes that the picker does not offer by default.
QString tableStatusTint(std::int64_t status) {
    return status == 1 || status == 2 ? StudioTheme::positive().name() : StudioTheme::secondaryText().name();
}

} // namespace

// A click does not flip the switch by itself. The table passes the click to the editor, and setOn
// shows the state the editor reports at the next refresh.
CombiSwitch::CombiSwitch(const QString& title, QColor color, QWidget* parent)
    : QPushButton(title, parent), color_(std::move(color)) {
    setFixedSize(kWidth, kHeight);
    setFont(StudioTheme::font(11, QFont::Bold));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    restyle();
}

// Each refresh calls this for each row, so an unchanged state returns without the cost of setting
// a new style sheet.
void CombiSwitch::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        restyle();
    }
}

// The translucent colours are written as HexArgb, because the plain colour name would drop the
// alpha and paint the switched-off state in solid white.
void CombiSwitch::restyle() {
    const QColor fill = on_ ? color_ : StudioTheme::withOpacity(Qt::white, 0.09);
    const QColor border = on_ ? color_ : StudioTheme::withOpacity(Qt::white, 0.15);
    const QColor text = on_ ? QColor(Qt::black) : StudioTheme::secondaryText();
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 4px; color: %3; "
                                 "padding: 0; } QPushButton:disabled { color: %4; }")
                      .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb), text.name(),
                           StudioTheme::withOpacity(text, 0.5).name(QColor::HexArgb)));
    // The state is otherwise told by colour alone, so screen readers get it as a description.
    setAccessibleDescription(localized(on_ ? std::string_view("On") : std::string_view("Off")));
}

CombiTimbreRow::CombiTimbreRow(QWidget* parent) : QWidget(parent) {
    // The style sheet in setHighlight selects this object name, which keeps the row's background
    // from spreading to the labels and buttons inside it.
    setObjectName(QStringLiteral("combiTimbreRow"));
    // Without this attribute a plain QWidget subclass may not paint the background its style sheet
    // asks for.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    // The rows take their widths from the same array as the table's header, so a change there
    // moves both together.
    const auto& widths = CombiTimbreTable::kColumns;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    // Number and program share the selection area laid over them.
    selectionArea_ = new QWidget(this);
    auto* area = new QHBoxLayout(selectionArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    number_ = tableCell(selectionArea_, widths[kNumberColumn]);
    number_->setFont(StudioTheme::font(13, QFont::DemiBold));
    number_->setAlignment(Qt::AlignCenter);
    area->addWidget(number_);
    QWidget* programCell = tableColumn(selectionArea_, 0);
    name_ = tableCell(programCell, 0, 13);
    name_->setFont(StudioTheme::font(13, QFont::Medium));
    zones_ = StudioTheme::secondaryLabel(programCell, 11);
    zones_->setWordWrap(false);
    programCell->layout()->addWidget(name_);
    programCell->layout()->addWidget(zones_);
    area->addWidget(programCell, 1);
    // The area holds the fixed number column and the stretching program column. Stretched as a
    // whole, it ends where the header's program label ends, and the fixed columns after it line
    // up.
    line->addWidget(selectionArea_, 1);
    // The overlay is in no layout; resizeEvent gives it its size.
    selection_ = new TimbreRowSelection(selectionArea_);

    auto* switches = new QWidget(this);
    switches->setFixedWidth(widths[kMuteSoloColumn]);
    auto* pair = new QHBoxLayout(switches);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(kSwitchGap);
    pair->setAlignment(Qt::AlignCenter);
    mute_ = new CombiSwitch(QStringLiteral("M"), kMuteOrange, switches);
    solo_ = new CombiSwitch(QStringLiteral("S"), kSoloYellow, switches);
    pair->addWidget(mute_);
    pair->addWidget(solo_);
    line->addWidget(switches);

    QWidget* statusCell = tableColumn(this, widths[kStatusColumn]);
    status_ = new QComboBox(statusCell);
    // The picker stays 4 pixels short of its column, which leaves a gap before the output column.
    status_->setFixedWidth(widths[kStatusColumn] - 4);
    status_->setFont(StudioTheme::font(11));
    statusCell->layout()->addWidget(status_);
    line->addWidget(statusCell);

    QWidget* outputCell = tableColumn(this, widths[kOutputColumn]);
    output_ = new QComboBox(outputCell);
    output_->setFixedWidth(widths[kOutputColumn] - 8);
    output_->setFont(StudioTheme::font(12));
    path_ = StudioTheme::secondaryLabel(outputCell, 11);
    // The row has a fixed height, so a long path must stay on one line instead of wrapping.
    path_->setWordWrap(false);
    outputCell->layout()->addWidget(output_);
    outputCell->layout()->addWidget(path_);
    line->addWidget(outputCell);

    place_ = tableCell(this, widths[kPlaceColumn], 12);
    line->addWidget(place_);
    midi_ = tableCell(this, widths[kMidiColumn]);
    line->addWidget(midi_);
    volume_ = tableCell(this, widths[kVolumeColumn]);
    line->addWidget(volume_);
    pan_ = tableCell(this, widths[kPanColumn]);
    line->addWidget(pan_);
    transpose_ = tableCell(this, widths[kTransposeColumn]);
    line->addWidget(transpose_);

    auto* buttons = new QWidget(this);
    buttons->setFixedWidth(widths[kActionsColumn]);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kActionGap);
    // Small controls: the two buttons share the fixed 177-pixel column.
    program_ = new QPushButton(buttons);
    program_->setFixedWidth(kProgramButtonWidth);
    program_->setFont(StudioTheme::font(11));
    program_->setIcon(StudioTheme::symbol({"go-next"}, QStyle::SP_ArrowForward));
    program_->setIconSize(QSize(10, 10));
    program_->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 4px; }"));
    list_ = new QPushButton(buttons);
    list_->setFixedWidth(kListButtonWidth);
    list_->setFont(StudioTheme::font(11));
    // Copies the sheet of the other button, so it has to come after that one is set.
    list_->setStyleSheet(program_->styleSheet());
    row->addWidget(program_);
    row->addWidget(list_);
    row->addStretch(1);
    line->addWidget(buttons);
    setHighlight(false, false);
}

// Selection wins over the edited mark: a row that is both is painted with opacity 0.22, not 0.09.
// A row that is neither becomes transparent.
void CombiTimbreRow::setHighlight(bool selected, bool edited) {
    const QColor fill = selected ? StudioTheme::withOpacity(kTableBlue, kSelectedOpacity)
                                 : (edited ? StudioTheme::withOpacity(kTableBlue, kEditedOpacity) : QColor(Qt::transparent));
    setStyleSheet(QStringLiteral("#combiTimbreRow { background: %1; border-radius: %2px; }")
                      .arg(fill.name(QColor::HexArgb))
                      .arg(kRowRadius));
}

// Qt lets the layout handle the resize first, so the area already has its new size here. Raising
// the overlay keeps it above the labels, where it receives the mouse for the number and the
// program alike.
void CombiTimbreRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    selection_->setGeometry(selectionArea_->rect());
    selection_->raise();
}

// The controllers are kept as references and must outlive the table. All widgets have to exist
// before the closing retranslate, which writes to each of them and then refreshes.
CombiTimbreTable::CombiTimbreTable(CombiEditorController& editor, SoundDetails& details, LibraryController& library,
                                   TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), editor_(editor), details_(details), library_(library), tasks_(tasks) {
    setObjectName(QStringLiteral("combiTimbreTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTableSpacing);

    auto* header = new QHBoxLayout();
    title_ = StudioTheme::headlineLabel(this);
    count_ = StudioTheme::secondaryLabel(this, 11);
    count_->setWordWrap(false);
    selectAll_ = new QPushButton(this);
    off_ = new QPushButton(this);
    off_->setIcon(StudioTheme::symbol({"system-shutdown"}, QStyle::SP_BrowserStop));
    header->addWidget(title_);
    header->addWidget(count_);
    header->addWidget(selectAll_);
    header->addStretch(1);
    header->addWidget(off_);
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFixedHeight(kTableHeight);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll_);
    // In a narrower window the content scrolls sideways instead of squeezing its columns; in a
    // wider one the program column takes the extra room.
    content->setMinimumWidth(kContentWidth);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    auto* headerRow = new QWidget(content);
    auto* headerLine = new QHBoxLayout(headerRow);
    headerLine->setContentsMargins(0, 0, 0, kTableHeaderGap);
    headerLine->setSpacing(0);
    // A width of 0 marks the stretching column. The labels are stored in column order, so the
    // column constants also index headers_.
    for (const int width : kColumns) {
        QLabel* cell = StudioTheme::secondaryLabel(headerRow, 11);
        cell->setWordWrap(false);
        if (width > 0) {
            cell->setFixedWidth(width);
            headerLine->addWidget(cell);
        } else {
            headerLine->addWidget(cell, 1);
        }
        headers_.push_back(cell);
    }
    headers_[kNumberColumn]->setAlignment(Qt::AlignCenter);
    headers_[kMuteSoloColumn]->setAlignment(Qt::AlignCenter);
    body_->addWidget(headerRow);
    // This stretch must stay the last item: rebuildRows inserts everything directly before it, and
    // it takes up the free space below a short list.
    body_->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_);

    help_ = StudioTheme::secondaryLabel(this, 11);
    column->addWidget(help_);

    // The detail is looked up at the click, not when connecting, since it may have been replaced
    // or closed in between.
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        if (const std::optional<SoundDetail>& detail = details_.detail()) {
            editor_.toggleAllTimbres(*detail);
        }
    });
    connect(off_, &QPushButton::clicked, this, [this] {
        if (const std::optional<SoundDetail>& detail = details_.detail()) {
            editor_.switchSelectedOff(*detail);
        }
    });
    connect(&editor_, &CombiEditorController::changed, this, &CombiTimbreTable::refresh);
    retranslate();
}

void CombiTimbreTable::retranslate() {
    title_->setText(localized(std::string_view("Timbres")));
    off_->setText(localized(std::string_view("Ausgewählte auf Off")));
    // One title for each entry of kColumns, in the same order; the loop below uses its index for
    // headers_ too. The actions column has an empty title.
    const std::array<QString, 11> titles = {localized(std::string_view("Timbre")),
                                            localized(std::string_view("Program")),
                                            QStringLiteral("M / S"),
                                            localized(std::string_view("Status")),
                                            localized(std::string_view("Output")),
                                            localized(std::string_view("Bank / Platz")),
                                            localized(std::string_view("MIDI")),
                                            localized(std::string_view("Vol")),
                                            localized(std::string_view("Pan")),
                                            localized(std::string_view("Transp.")),
                                            QString()};
    for (std::size_t index = 0; index < titles.size(); ++index) {
        headers_[index]->setText(titles[index]);
    }
    help_->setText(localized(std::string_view(
        "Klick: auswählen · Umschalt-Klick: Bereich · Mausziehen über Nummer und Program: Bereich markieren · "
        "Strg-Klick: Auswahl ergänzen. Status und Output werden direkt gespeichert. Output zeigt den "
        "Hauptsignalweg nach IFX; MFX-Rückwege bleiben separat auf L/R. L und R verwenden Pan ganz links bzw. "
        "rechts.")));
    // Only the fixed captions are set here. Texts that depend on the timbre are written by the
    // refresh at the end.
    for (CombiTimbreRow* row : rows_) {
        row->programButton().setText(localized(std::string_view("Program")));
        row->listButton().setText(localized(std::string_view("Prg. Liste")));
        row->selection().retranslate();
    }
    refresh();
}

// The old widgets are deleted later, not at once, because a rebuild can start from a signal of one
// of their own controls. Until the event loop removes them they still sit in the layout, ahead of
// the new rows.
void CombiTimbreTable::rebuildRows(const SoundDetail& detail) {
    for (CombiTimbreRow* row : rows_) {
        row->deleteLater();
    }
    for (QWidget* divider : dividers_) {
        divider->deleteLater();
    }
    // Cleared right away, so that nothing fills or searches a row already marked for deletion.
    rows_.clear();
    dividers_.clear();
    QWidget* content = scroll_->widget();
    for (const DetailTimbre& timbre : detail.timbres) {
        QFrame* divider = StudioTheme::dividerLine(Qt::Horizontal, content);
        divider->setFixedHeight(1);
        auto* row = new CombiTimbreRow(content);
        // Before the closing stretch, in timbre order.
        body_->insertWidget(body_->count() - 1, divider);
        // With only the header and the stretch there are 2 items, so the first divider goes to
        // index 1; then there are 3, and its row goes to index 2.
        body_->insertWidget(body_->count() - 1, row);
        dividers_.push_back(divider);
        rows_.push_back(row);
        // The handlers keep this copy of the id, because the timbre reference does not outlive a
        // reload of the detail.
        const int id = timbre.id;
        row->selection().setRow(id);
        row->selection().setActions(
            [this](int pressed, bool shift, bool command) { editor_.beginCombiSelection(pressed, shift, command); },
            [this](int target) { editor_.dragCombiSelection(target); },
            [this](int released, bool isDouble) {
                // Pressing and dragging need only ids, but finishing needs the detail; if it was
                // closed during the drag, the release does nothing.
                if (const std::optional<SoundDetail>& shown = details_.detail()) {
                    editor_.finishCombiSelection(*shown, released, isDouble);
                }
            });
        row->programButton().setText(localized(std::string_view("Program")));
        row->listButton().setText(localized(std::string_view("Prg. Liste")));
        // Ids count from 0 and the spoken names from 1, so id 0 is read as "Status Timbre 1".
        row->statusPicker().setAccessibleName(localized(QStringLiteral("Status Timbre %1").arg(id + 1)));
        row->outputPicker().setAccessibleName(localized(QStringLiteral("Output Timbre %1").arg(id + 1)));
        row->muteSwitch().setAccessibleName(QStringLiteral("M · %1").arg(id + 1));
        row->soloSwitch().setAccessibleName(QStringLiteral("S · %1").arg(id + 1));
        // Every control finds its timbre again when it acts: the detail may have been read anew.
        const auto act = [this, id](const std::function<void(const SoundDetail&, const DetailTimbre&)>& action) {
            const std::optional<SoundDetail>& shown = details_.detail();
            if (!shown) {
                return;
            }
            // An id the present detail no longer has makes the action do nothing.
            const auto found = std::ranges::find(shown->timbres, id, &DetailTimbre::id);
            if (found != shown->timbres.end()) {
                action(*shown, *found);
            }
        };
        connect(&row->muteSwitch(), &QPushButton::clicked, this, [this, act] {
            act([this](const SoundDetail& shown, const DetailTimbre& found) { editor_.toggleMute(shown, found); });
        });
        connect(&row->soloSwitch(), &QPushButton::clicked, this, [this, act] {
            act([this](const SoundDetail& shown, const DetailTimbre& found) { editor_.toggleSolo(shown, found); });
        });
        // activated fires only for a choice made by the user, so filling the picker in fillRow
        // never stores a status.
        connect(&row->statusPicker(), &QComboBox::activated, this, [this, act, row](int index) {
            const std::int64_t code = row->statusPicker().itemData(index).toLongLong();
            act([this, code](const SoundDetail& shown, const DetailTimbre& found) {
                // Picking the entry already shown also fires the signal; comparing with the
                // effective status avoids a save that changes nothing.
                if (code != editor_.effectiveCombiStatus(shown, found)) {
                    editor_.setTimbreStatus(shown, found, code);
                }
            });
        });
        connect(&row->outputPicker(), &QComboBox::activated, this, [this, act, row](int index) {
            const std::optional<CombiOutput> chosen =
                combiOutputFromString(row->outputPicker().itemData(index).toString().toStdString());
            if (chosen) {
                act([this, chosen](const SoundDetail& shown, const DetailTimbre& found) {
                    editor_.changeCombiOutput(shown, found, *chosen);
                });
            }
            // "current" chooses nothing; the picker returns to what is stored once the save is read back.
            refresh();
        });
        connect(&row->programButton(), &QPushButton::clicked, this, [this, act] {
            act([this](const SoundDetail& shown, const DetailTimbre& found) {
                editor_.openEffectiveTimbreProgram(shown, found);
            });
        });
        connect(&row->listButton(), &QPushButton::clicked, this, [this, act] {
            act([this](const SoundDetail& shown, const DetailTimbre& found) {
                library_.showSoundInLibrary(shown, editor_.effectiveCombiProgram(shown, found));
            });
        });
    }
    // Forgets the last scroll target, so the new rows are scrolled even when the selected timbre
    // has the same index as before.
    scrolledTo_ = -1;
}

// Offers the codes 0, 1, 3 and 4, and appends the recorded one if it is none of these. A recorded
// 2 gives the list 0, 1, 3, 4, 2, while a recorded 3 adds nothing. The recorded code thus stays
// available after another has been chosen.
void fillCombiStatusPicker(QComboBox& picker, std::int64_t recorded, std::int64_t current) {
    const QSignalBlocker blocker(&picker);
    picker.clear();
    std::vector<std::int64_t> codes = {0, 1, 3, 4};
    if (std::ranges::find(codes, recorded) == codes.end()) {
        codes.push_back(recorded);
    }
    for (const std::int64_t code : codes) {
        picker.addItem(localized(combiStatusLabel(code)), QVariant::fromValue<qlonglong>(code));
    }
    // The data is stored and searched as the same type, qlonglong. A current code that is not in
    // the list gives index -1, which shows no entry.
    picker.setCurrentIndex(picker.findData(QVariant::fromValue<qlonglong>(current)));
}

// Writes one row entirely from the editor's view of the timbre, including changes that differ from
// the recorded values. `owned` and `idle` govern the pickers, while some other controls follow
// their own rules.
void CombiTimbreTable::fillRow(CombiTimbreRow& row, const SoundDetail& detail, const DetailTimbre& timbre, bool owned,
                               bool idle) {
    const CombiTimbreRowTexts texts = editor_.rowTexts(detail, timbre);
    const bool selected = editor_.selectedCombiTimbres().contains(timbre.id);
    row.setHighlight(selected, editor_.isOpenInEditor(detail, timbre));
    row.numberLabel().setText(texts.number);
    // Only a name marked as german goes through the translation; any other is shown unchanged.
    row.nameLabel().setText(texts.name.german ? localized(texts.name.text) : texts.name.text);
    row.zonesLabel().setText(localized(texts.zones));
    row.placeLabel().setText(texts.place);
    row.midiLabel().setText(localized(texts.midi));
    row.volumeLabel().setText(texts.volume);
    row.panLabel().setText(texts.pan);
    row.transposeLabel().setText(texts.transpose);

    row.selection().setSelectionEnabled(idle);
    row.selection().setSelected(selected);

    const bool switches = editor_.muteSoloEnabled(detail);
    row.muteSwitch().setOn(editor_.timbreMuted(detail, timbre));
    row.soloSwitch().setOn(editor_.timbreSoloed(detail, timbre));
    row.muteSwitch().setEnabled(switches);
    row.soloSwitch().setEnabled(switches);

    const std::int64_t status = editor_.effectiveCombiStatus(detail, timbre);
    {
        QComboBox& picker = row.statusPicker();
        // The recorded status decides which entries exist and the effective one which is selected:
        // recorded 2 and effective 0 list five codes with 0 chosen.
        fillCombiStatusPicker(picker, timbre.status, status);
        picker.setStyleSheet(QStringLiteral("QComboBox { color: %1; }").arg(tableStatusTint(status)));
        picker.setEnabled(owned && idle);
    }

    const std::optional<CombiOutputPath> path = editor_.combiOutputPath(detail, timbre);
    {
        QComboBox& picker = row.outputPicker();
        const QSignalBlocker blocker(&picker);
        picker.clear();
        // There are three cases. An unresolved path adds "Nicht aufgelöst", a path without a
        // listed output adds its own label, and a path with an output adds nothing, since its
        // entry is among those below.
        if (!path || !path->output) {
            picker.addItem(path ? QString::fromStdString(path->label) : localized(kTableUnresolved), kCurrentOutput);
        }
        for (const CombiOutput output : kCombiOutputs) {
            // The length is passed with the pointer, so the text needs no terminating null.
            const QString raw = QString::fromUtf8(toString(output).data(), static_cast<qsizetype>(toString(output).size()));
            picker.addItem(raw, raw);
        }
        // The value is either the name of the output or the placeholder, and the entry for it was
        // added above in both cases, so the search finds one.
        const QString value = path && path->output ? QString::fromUtf8(toString(*path->output).data(),
                                                                       static_cast<qsizetype>(toString(*path->output).size()))
                                                   : kCurrentOutput;
        picker.setCurrentIndex(picker.findData(value));
        // A path without a listed output can still be changed to one; only an unresolved path
        // locks the picker of an owned combi.
        picker.setEnabled(path.has_value() && owned && idle);
        const QString description = path ? localized(QString::fromStdString(path->description())) : QString();
        row.pathLabel().setText(path ? description : localized(kTableUnresolved));
        picker.setToolTip(path ? description : localized(std::string_view("Routing nicht aufgelöst")));
        row.pathLabel().setToolTip(picker.toolTip());
    }

    const bool readable = editor_.effectiveCombiProgram(detail, timbre).isSupportedSource();
    // Opening the program needs just a supported source, so it also works for a combi not owned
    // and during running work. The jump to the library waits until work is done.
    row.programButton().setEnabled(readable);
    row.listButton().setEnabled(readable && idle);
}

// For anything but a combi the table hides and leaves its rows alone, so coming back to the same
// combi can use them again.
void CombiTimbreTable::refresh() {
    const std::optional<SoundDetail>& detail = details_.detail();
    const bool combi = detail && detail->entry.address.kind == PCGObjectKind::combi;
    setVisible(combi);
    if (!combi) {
        return;
    }
    const std::string id = detail->id();
    // A reload of the same sound keeps its rows and with them the scroll position. The size check
    // guarantees that the index loop below finds a row for each timbre.
    if (id != shownDetail_ || rows_.size() != detail->timbres.size()) {
        shownDetail_ = id;
        rebuildRows(*detail);
    }
    const bool owned = editor_.ownsCombi(*detail);
    const bool idle = !tasks_.loading();
    const std::size_t selected = editor_.selectedCombiTimbres().size();
    count_->setVisible(owned);
    selectAll_->setVisible(owned);
    off_->setVisible(owned);
    count_->setText(localized(QStringLiteral("%1 ausgewählt").arg(selected)));
    // Only a complete selection turns the button into "Auswahl aufheben"; a partial one still
    // offers to select all.
    selectAll_->setText(selected == PCGCombiReader::kTimbres ? localized(std::string_view("Auswahl aufheben"))
                                                              : localized(std::string_view("Alle auswählen")));
    off_->setEnabled(selected > 0 && idle);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        fillRow(*rows_[index], *detail, detail->timbres[index], owned, idle);
    }
    scrollToEdited();
}

void CombiTimbreTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows have their places only once shown; the first showing centres the edited row.
    QTimer::singleShot(0, this, [this] {
        // The mark is reset at each show event, since scrollToEdited skips an index it has already
        // scrolled to.
        scrolledTo_ = -1;
        scrollToEdited();
    });
}

void CombiTimbreTable::scrollToEdited() {
    const int edited = editor_.selectedTimbreIndex();
    // Runs after every refresh, but scrolls only when the edited timbre has changed. Otherwise
    // each change in the editor would pull the list away from where the user scrolled it.
    if (edited == scrolledTo_ || !scroll_->isVisible()) {
        return;
    }
    const auto found = std::ranges::find_if(rows_, [edited](CombiTimbreRow* row) { return row->selection().row() == edited; });
    if (found == rows_.end()) {
        return;
    }
    // Set only once a row was found; a missing row or a hidden table leaves the scroll to a later
    // call.
    scrolledTo_ = edited;
    // Centred in the visible area, vertically only: the number column stays in view.
    body_->activate();
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A row at y = 500 in a viewport 400 high would, with a row height of 60, give 500 - (400 -
    // 60) / 2 = 330. Near the top the result is negative and near the end too large; the scroll
    // bar limits both to its range.
    bar->setValue((*found)->y() - (scroll_->viewport()->height() - CombiTimbreRow::kHeight) / 2);
}

} // namespace tessaro::app
