/*
 * Shows the record parameters of the sound in view as pages of rows and passes every input on to
 * the sound editor controller. The constructor builds the fixed widgets once; after that, control
 * runs in a circle: a widget calls a setter of SoundEditorController, its changed signal calls
 * refresh(), and refresh() reads section, slot, search text and page back from the controller. The
 * widget keeps no parameter values of its own, just a note of what the present rows were built
 * for. With that note rebuildRows() decides between building new row widgets and updating the
 * texts of the old ones. Programmatic updates of widgets that report each change run behind signal
 * blockers, so that showing a state does not write it back.
 */
#include "Tessaro/Editors/AdvancedSoundEditor.h"

#include "PCG/SoundParameterCatalog.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Editors/SoundControlEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kAdvancedGap = 14;
constexpr int kAdvancedTopSpace = 12;
constexpr int kAdvancedRowGap = 8;
constexpr int kAdvancedRowPartGap = 20;
constexpr int kAdvancedRowPadding = 9;
// The value field takes 90 of the 145 pixels, which leaves 55 for the two stepper buttons and the
// gaps between them. A row without an editor gives its number the full 145, so the right-hand
// column has the same width in both kinds of row.
constexpr int kAdvancedEditorWidth = 145;
constexpr int kAdvancedFieldWidth = 90;
constexpr int kAdvancedSlotWidth = 150;

// The second line of a row. A definition that is not editable gets a fixed sentence in place of
// its range; with a minimum of 0 and a maximum of 127 an editable one reads "Gerätewert 0…127 · "
// followed by its meaning. The meaning is inserted last, so a percent sign with a digit in it is
// not taken for a placeholder.
QString subtitleOf(const SoundParameterDefinition& definition) {
    if (!definition.editable()) {
        return localized(std::string_view("Ressourcenwahl · eigene Zuordnungsprüfung erforderlich"));
    }
    return localized(QStringLiteral("Gerätewert %1…%2 · %3")
                         .arg(definition.minimum)
                         .arg(definition.maximum)
                         .arg(QString::fromStdString(definition.meaning)));
}

// Writes a number the way the value field reads it back: in the default locale, which the field's
// handler also uses for parsing, but without group separators. 1234 becomes "1234" and not "1.234"
// under a German locale.
QString typedNumber(std::int64_t value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

} // namespace

// Builds the widgets first, connects them next and fills them last. Controller and details are
// kept as references and used by the handlers, so they have to live as long as this widget reacts
// to input.
AdvancedSoundEditor::AdvancedSoundEditor(SoundEditorController& editor, SoundDetails& details, QWidget* parent)
    : QWidget(parent), editor_(editor), details_(details) {
    setObjectName(QStringLiteral("advancedSoundEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    disclosure_ = new QToolButton(this);
    disclosure_->setCheckable(true);
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setAutoRaise(true);
    disclosure_->setFont(StudioTheme::font(13, QFont::DemiBold));
    layout->addWidget(disclosure_, 0, Qt::AlignLeft);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, kAdvancedTopSpace, 0, 0);
    column->setSpacing(kAdvancedGap);
    layout->addWidget(content_);

    auto* sectionRow = new QHBoxLayout();
    sectionTitle_ = new QLabel(content_);
    sectionRow->addWidget(sectionTitle_);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The button id is the index in sections_, and the click handler casts it straight to
    // AdvancedSoundSection. The order of the buttons, of their titles in retranslate() and of the
    // enumeration's values must therefore stay the same.
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        sections_[index] = new QPushButton(content_);
        sections_[index]->setCheckable(true);
        group->addButton(sections_[index], static_cast<int>(index));
        sectionRow->addWidget(sections_[index]);
    }
    sectionRow->addStretch(1);
    column->addLayout(sectionRow);

    effectRow_ = new QWidget(content_);
    auto* effects = new QVBoxLayout(effectRow_);
    effects->setContentsMargins(0, 0, 0, 0);
    auto* effectLine = new QHBoxLayout();
    slotTitle_ = new QLabel(effectRow_);
    slot_ = new QComboBox(effectRow_);
    slot_->setFixedWidth(kAdvancedSlotWidth);
    // The item index is the effect slot number. The items go in before currentIndexChanged is
    // connected: the first item added to an empty box moves its index from -1 to 0, which would
    // otherwise reach the controller as a choice of slot 0.
    for (int slot = 0; slot < SoundParameterCatalog::kEffectSlotCount; ++slot) {
        slot_->addItem(effectSlotName(slot));
    }
    effectName_ = new QLabel(effectRow_);
    effectName_->setFont(StudioTheme::font(13, QFont::Medium));
    adopt_ = new QToolButton(effectRow_);
    adopt_->setPopupMode(QToolButton::InstantPopup);
    // The button owns this one menu for good; fillAdoptMenu() exchanges just the actions in it.
    adopt_->setMenu(new QMenu(adopt_));
    effectLine->addWidget(slotTitle_);
    effectLine->addWidget(slot_);
    effectLine->addWidget(effectName_);
    effectLine->addStretch(1);
    effectLine->addWidget(adopt_);
    effects->addLayout(effectLine);
    effectHint_ = StudioTheme::secondaryLabel(effectRow_, 11);
    effects->addWidget(effectHint_);
    column->addWidget(effectRow_);

    search_ = new QLineEdit(content_);
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);

    auto* pager = new QHBoxLayout();
    count_ = StudioTheme::secondaryLabel(content_, 11);
    count_->setWordWrap(false);
    previous_ = new QPushButton(content_);
    range_ = new QLabel(content_);
    range_->setFont(StudioTheme::font(11));
    next_ = new QPushButton(content_);
    pager->addWidget(count_);
    pager->addStretch(1);
    pager->addWidget(previous_);
    pager->addWidget(range_);
    pager->addWidget(next_);
    column->addLayout(pager);

    rowColumn_ = new QVBoxLayout();
    rowColumn_->setSpacing(kAdvancedRowGap);
    column->addLayout(rowColumn_);
    footer_ = StudioTheme::secondaryLabel(content_, 11);
    column->addWidget(footer_);

    // The toggled signal also fires when code sets the state, which is why refresh() blocks the
    // signals of this button. The same holds for the slot box and the search field below.
    connect(disclosure_, &QToolButton::toggled, &editor_, &SoundEditorController::setShowAdvancedSound);
    // idClicked reports clicks and not setChecked(), so refresh() can check the current section's
    // button without a blocker.
    connect(group, &QButtonGroup::idClicked, &editor_,
            [this](int id) { editor_.setAdvancedSoundTab(static_cast<AdvancedSoundSection>(id)); });
    connect(slot_, &QComboBox::currentIndexChanged, &editor_,
            [this](int slot) { editor_.setAdvancedEffectSlot(slot); });
    connect(search_, &QLineEdit::textChanged, &editor_, &SoundEditorController::setAdvancedSoundSearch);
    connect(previous_, &QPushButton::clicked, &editor_, [this] {
        if (editor_.advancedSoundPage() > 0) {
            editor_.setAdvancedSoundPage(editor_.advancedSoundPage() - 1);
        }
    });
    // Unlike the step back, this one compares nothing itself: refresh() disables the button while
    // the page reports that it cannot go forward.
    connect(next_, &QPushButton::clicked, &editor_,
            [this] { editor_.setAdvancedSoundPage(editor_.advancedSoundPage() + 1); });
    connect(&editor_, &SoundEditorController::changed, this, &AdvancedSoundEditor::refresh);
    connect(&details_, &SoundDetails::detailChanged, this, &AdvancedSoundEditor::refresh);
    // Sets all texts and ends in the first refresh(), so it has to come after the last widget has
    // been created.
    retranslate();
}

void AdvancedSoundEditor::retranslate() {
    disclosure_->setText(localized(std::string_view("Engine, Effektparameter und KARMA bearbeiten")));
    sectionTitle_->setText(localized(std::string_view("Parameterbereich")));
    const std::array<QString, 3> sections{localized(std::string_view("Engine & Klang")),
                                          localized(std::string_view("Effektparameter")),
                                          localized(std::string_view("KARMA & GE"))};
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        // "&" names a shortcut in a button's title; these show it as written.
        QString title = sections[index];
        sections_[index]->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    slotTitle_->setText(localized(std::string_view("Effekt")));
    adopt_->setText(localized(std::string_view("Algorithmus aus Quelle übernehmen")));
    effectHint_->setText(localized(std::string_view(
        "Ein Algorithmuswechsel übernimmt einen vorhandenen Parametersatz derselben Effektrolle. Anschließend "
        "lassen sich die dokumentierten Werte anpassen.")));
    search_->setPlaceholderText(localized(std::string_view("Parameter suchen …")));
    previous_->setText(localized(std::string_view("Zurück")));
    next_->setText(localized(std::string_view("Weiter")));
    footer_->setText(localized(std::string_view(
        "Gespeichert wird über „Klangeinstellungen speichern“. Unbekannte und ressourcenwählende Felder werden "
        "unverändert erhalten; Gerätewerte werden nicht in ungesicherte physikalische Einheiten umgerechnet.")));
    // A field's placeholder and accessible name are set just once, while its row is built.
    // Forgetting what the rows were built for makes the following refresh() build a page's rows
    // anew in the new language.
    builtFor_.clear();
    refresh();
}

// Lists the effect settings that can be adopted, one action per template, with the sound it comes
// from in the tooltip. Runs in each refresh() that has a record, since the choice depends on the
// sound and the slot shown.
void AdvancedSoundEditor::fillAdoptMenu(const SoundDetail& detail) {
    QMenu* menu = adopt_->menu();
    menu->clear();
    for (const SoundEffectTemplate& effect : editor_.adoptableTemplates(detail)) {
        QAction* action = menu->addAction(shownEffectTypeName(effect.type));
        action->setToolTip(localized(
            QStringLiteral("Gesicherte Einstellung aus %1").arg(QString::fromStdString(effect.soundName))));
        // The template is copied into the handler because the list it comes from ends with this
        // call. The detail is read when the action fires instead, since the sound may have been
        // reloaded by then.
        connect(action, &QAction::triggered, &editor_,
                [this, effect] {
                    if (const std::optional<SoundDetail>& shown = details_.detail()) {
                        editor_.adoptEffectTemplate(*shown, effect);
                    }
                });
    }
}

// Brings the widgets in line with the controller and the sound shown. The disclosure button is
// updated in any case; without a detail, an original record or a current record the content is
// hidden and everything below keeps its last state until a sound with a record is shown.
void AdvancedSoundEditor::refresh() {
    const std::optional<SoundDetail>& detail = details_.detail();
    {
        // Without the blocker, setChecked() would emit toggled and call setShowAdvancedSound()
        // from within the display of that very state.
        const QSignalBlocker block(disclosure_);
        disclosure_->setChecked(editor_.showAdvancedSound());
    }
    disclosure_->setArrowType(editor_.showAdvancedSound() ? Qt::DownArrow : Qt::RightArrow);
    const std::optional<Bytes> record =
        detail && detail->originalRecord ? editor_.currentSoundRecord(*detail) : std::nullopt;
    content_->setVisible(editor_.showAdvancedSound() && record.has_value());
    if (!detail || !record) {
        return;
    }
    // Decides about changing, not about showing: the parameters of a sound that is not owned stay
    // readable while the fields, steppers and the adopt button are disabled.
    const bool owned = editor_.ownsSoundControls(*detail);
    const AdvancedSoundSection section = editor_.advancedSoundTab();
    sections_[static_cast<std::size_t>(section)]->setChecked(true);
    effectRow_->setVisible(section == AdvancedSoundSection::effects);
    {
        const QSignalBlocker block(slot_);
        slot_->setCurrentIndex(editor_.advancedEffectSlot());
    }
    // The effect type is a single byte of the record, at an offset that depends on the slot. A
    // record too short to contain that offset and a byte the catalogue has no name for both end as
    // "Unbekannter Effekt".
    const std::size_t typeOffset =
        SoundParameterCatalog::effectTypeOffsets[static_cast<std::size_t>(editor_.advancedEffectSlot())];
    const std::optional<std::string_view> typeName =
        typeOffset < record->size() ? PCGEffectCatalog::name((*record)[typeOffset]) : std::nullopt;
    effectName_->setText(typeName ? localized(QString::fromUtf8(typeName->data(), static_cast<qsizetype>(typeName->size())))
                                  : localized(std::string_view("Unbekannter Effekt")));
    adopt_->setEnabled(owned && !detail->effectTemplates.empty());
    fillAdoptMenu(*detail);
    // setText() puts the cursor at the end. While the user types in the middle of a word, the
    // controller already holds the same text, so the comparison leaves the field and its cursor
    // alone.
    if (search_->text() != editor_.advancedSoundSearch()) {
        const QSignalBlocker block(search_);
        search_->setText(editor_.advancedSoundSearch());
    }

    // Asked for after section, slot and search have been shown, and the one source for the count,
    // the range, the paging buttons and the rows, so these agree with each other. With first 31
    // and last 60 the range reads "31–60".
    const AdvancedSoundPage page = editor_.advancedSoundParameters(*detail);
    count_->setText(localized(QStringLiteral("%1 dokumentierte Parameter").arg(page.count)));
    range_->setText(QStringLiteral("%1–%2").arg(page.first).arg(page.last));
    previous_->setEnabled(page.canGoBack);
    next_->setEnabled(page.canGoForward);
    rebuildRows(page, *record, owned);
}

// Shows one page in two stages: row widgets are replaced if the page needs different ones, then
// labels, values and stepper states are written. Keeping the widgets when a value merely changes
// from 10 to 11 lets the field keep its focus and a held stepper button go on repeating.
void AdvancedSoundEditor::rebuildRows(const AdvancedSoundPage& page, ByteView record,
                                      bool owned) {
    std::vector<std::pair<std::string, bool>> wanted;
    std::vector<std::int64_t> values;
    for (const SoundParameterDefinition& definition : page.rows) {
        const std::int64_t value = SoundEditorController::parameterValue(definition, record);
        values.push_back(value);
        // Whether a row gets an editor depends on its value as well as its definition. A change of
        // value can therefore turn a field into a plain number, and the pair of key and editor
        // flag notices that where the key alone would not.
        wanted.emplace_back(definition.key(), SoundEditorController::offersEditor(definition, value));
    }
    // Ownership counts too, because the editor boxes are enabled or disabled at the time they are
    // built and not in the update below.
    if (wanted != builtFor_ || owned != builtOwned_) {
        // A row's controls may be the sender of the change being shown: they go once it has returned.
        for (Row& row : rows_) {
            row.frame->hide();
            row.frame->deleteLater();
        }
        rows_.clear();
        for (std::size_t index = 0; index < page.rows.size(); ++index) {
            const SoundParameterDefinition& definition = page.rows[index];
            Row row;
            row.key = wanted[index].first;
            row.frame = new QFrame(content_);
            row.frame->setObjectName(QStringLiteral("advancedParameterRow"));
            // The selector names the frame, so that background and rounded corners apply to the
            // row itself and not to the labels and fields inside it.
            row.frame->setStyleSheet(
                QStringLiteral("#advancedParameterRow { background: rgba(255, 255, 255, 6); border-radius: 5px; }"));
            auto* line = new QHBoxLayout(row.frame);
            line->setContentsMargins(kAdvancedRowPadding, kAdvancedRowPadding, kAdvancedRowPadding,
                                     kAdvancedRowPadding);
            line->setSpacing(kAdvancedRowPartGap);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(3);
            row.label = new QLabel(row.frame);
            row.label->setFont(StudioTheme::font(13));
            row.subtitle = StudioTheme::secondaryLabel(row.frame, 10);
            texts->addWidget(row.label);
            texts->addWidget(row.subtitle);
            line->addLayout(texts, 1);
            if (wanted[index].second) {
                auto* editorBox = new QWidget(row.frame);
                editorBox->setFixedWidth(kAdvancedEditorWidth);
                editorBox->setEnabled(owned);
                auto* controls = new QHBoxLayout(editorBox);
                controls->setContentsMargins(0, 0, 0, 0);
                row.field = new QLineEdit(editorBox);
                row.field->setFixedWidth(kAdvancedFieldWidth);
                // Admits whole numbers in the range of an int. The definition's own bounds are not
                // set here; they show in the subtitle and in the enabled state of the stepper.
                row.field->setValidator(new QIntValidator(row.field));
                row.field->setPlaceholderText(localized(std::string_view("Wert")));
                row.field->setAccessibleName(localized(QString::fromStdString(definition.label)));
                // The stepper: one step down and one up, resting at the documented bounds.
                row.down = new QToolButton(editorBox);
                row.down->setArrowType(Qt::DownArrow);
                row.down->setAutoRepeat(true);
                row.up = new QToolButton(editorBox);
                row.up->setArrowType(Qt::UpArrow);
                row.up->setAutoRepeat(true);
                controls->addWidget(row.field);
                controls->addWidget(row.down);
                controls->addWidget(row.up);
                line->addWidget(editorBox);
                const QLineEdit* field = row.field;
                // The definition is captured as a copy, since the page ends with the refresh that
                // built the row. The field is the sender, so its pointer is valid whenever the
                // handler runs. A text that cannot be read as a number is not passed on.
                connect(row.field, &QLineEdit::editingFinished, &editor_, [this, definition, field] {
                    bool ok = false;
                    const qlonglong typed = QLocale().toLongLong(field->text(), &ok);
                    const std::optional<SoundDetail>& shown = details_.detail();
                    if (ok && shown && shown->originalRecord) {
                        editor_.setSoundParameter(definition, typed, *shown->originalRecord);
                    }
                });
                for (QToolButton* button : {row.down, row.up}) {
                    const int step = button == row.up ? 1 : -1;
                    // Steps from the value in the current record and not from the text in the
                    // field: with 64 in the record, one click up asks for 65 and one down for 63.
                    // Reading it at each click makes repeated steps add up.
                    connect(button, &QToolButton::clicked, &editor_, [this, definition, step] {
                        const std::optional<SoundDetail>& shown = details_.detail();
                        const std::optional<Bytes> current =
                            shown ? editor_.currentSoundRecord(*shown) : std::optional<Bytes>();
                        // A current record exists only if a detail was found, so this check also
                        // covers the access to the detail next to it.
                        if (current && shown->originalRecord) {
                            editor_.setSoundParameter(
                                definition, SoundEditorController::parameterValue(definition, *current) + step,
                                *shown->originalRecord);
                        }
                    });
                }
            } else {
                row.value = new QLabel(row.frame);
                row.value->setFixedWidth(kAdvancedEditorWidth);
                row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                StudioTheme::useSecondaryText(row.value);
                line->addWidget(row.value);
            }
            rowColumn_->addWidget(row.frame);
            rows_.push_back(row);
        }
        builtFor_ = std::move(wanted);
        builtOwned_ = owned;
    }
    // Runs for new and for kept rows alike; new ones receive their texts and values here for the
    // first time.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const SoundParameterDefinition& definition = page.rows[index];
        Row& row = rows_[index];
        row.label->setText(localized(QString::fromStdString(definition.label)));
        row.subtitle->setText(subtitleOf(definition));
        if (row.field != nullptr) {
            const QSignalBlocker fieldBlock(row.field);
            row.field->setText(typedNumber(values[index]));
            // Each direction has its own bound. With a range of 0 to 127, the value 127 leaves
            // just the step down, and a recorded value of 130 does too, so a value beyond the
            // range can still be stepped back towards it.
            row.down->setEnabled(values[index] > definition.minimum);
            row.up->setEnabled(values[index] < definition.maximum);
        } else {
            row.value->setText(QString::number(values[index]));
        }
    }
}

} // namespace tessaro::app
