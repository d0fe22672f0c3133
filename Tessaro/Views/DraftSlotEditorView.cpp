/*
 * Provides the slot editor page and two controls it is built from, a colour swatch and a stepper
 * with a typed field. Input goes one way, from a control's signal into the draft held by the
 * inspector, and returns through refresh(), which runs when the draft or the loading state
 * changes. Because refresh() writes into the same controls the user types in, it changes a text
 * only where it differs and relies on signals that are silent, or blocked, for changes made in
 * code. buildEditor() has to run before retranslate() and refresh(), which use the controls
 * unchecked.
 */
#include "Tessaro/Views/DraftSlotEditorView.h"

#include "Tessaro/Controllers/SlotLabels.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kColumnGap = 20;
constexpr int kRowGap = 8;
constexpr int kTileWidth = 180;
constexpr int kSwatchGap = 5;
constexpr int kFontPickerWidth = 185;
constexpr int kLevelsWidth = 190;
constexpr int kOutlineWidth = 2;
constexpr int kPlaceholderHeight = 100;
// The comment field's height limits are counted in text lines, so they follow the font instead of
// being fixed in pixels.
constexpr int kCommentMinimumLines = 2;
constexpr int kCommentMaximumLines = 4;
constexpr int kCaptionPixels = 11;

QLabel* editorCaption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(StudioTheme::font(kCaptionPixels));
    StudioTheme::useSecondaryText(label);
    return label;
}

// The tile shows the slot as stored, never the working values.
SoundTileContent storedTile(const DraftSlot& slot, int position) {
    SoundTileContent content;
    content.number = position;
    content.name = QString::fromStdString(slot.name);
    content.kind = slotKind(slot);
    content.color = slotColor(slot);
    // refresh() builds this content for an existing slot alone, so the tile is never marked empty
    // here.
    content.empty = false;
    return content;
}

// The field of a StepControl: a typed number, with a "+" before a positive one when asked.
class StepField : public QSpinBox {
public:
    explicit StepField(QWidget* parent) : QSpinBox(parent) {}

    void setSigned(bool shown) {
        signed_ = shown;
        update();
    }

protected:
    // The signed form puts a plus before zero as well: 5 gives "+5", 0 gives "+0" and -3 gives
    // "-3".
    QString textFromValue(int value) const override {
        return signed_ ? QString::asprintf("%+d", value) : QSpinBox::textFromValue(value);
    }

private:
    bool signed_ = false;
};

} // namespace

// `color` is the number of a palette entry, not a colour value; paintEvent() looks the colour up
// when drawing.
ColorSwatch::ColorSwatch(int color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

// The view calls this for all its swatches on each refresh. Comparing first limits repainting to
// the swatches whose state really changes.
void ColorSwatch::setChosen(bool chosen) {
    if (chosen != chosen_) {
        chosen_ = chosen;
        update();
    }
}

QColor ColorSwatch::outlineColor() const {
    return chosen_ ? QColor(Qt::white) : QColor(Qt::transparent);
}

QSize ColorSwatch::sizeHint() const {
    return {kSize, kSize};
}

void ColorSwatch::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), StudioTheme::paletteColor(color_));
    if (chosen_) {
        painter.setPen(QPen(outlineColor(), kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the rectangle's edge, so half its width would fall outside the
        // button. With a width of 2 the inset is 1: the edges lie at 1 and 19 of 20, and the line
        // covers 0 to 2 and 18 to 20.
        const int inset = kOutlineWidth / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
    }
}

StepControl::StepControl(QString word, QString unit, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), word_(std::move(word)), minimum_(minimum), maximum_(maximum), value_(minimum),
      label_(new QLabel(this)), field_(new StepField(this)), down_(new QToolButton(this)),
      up_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label_, 1);
    // The range is set before valueChanged is connected, so a correction of the field's value
    // can't be reported as input. With -60 to 60 the field still stands at 0 while `value_` starts
    // at -60; the refresh() at the end brings them together.
    field_->setRange(minimum_, maximum_);
    field_->setSuffix(unit);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The − and + beside it step; the field itself only takes what is typed, once it is complete.
    field_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without this, typing 100 would report 1, 10 and 100 in turn, and the answer to the first
    // would disturb the typing.
    field_->setKeyboardTracking(false);
    field_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    row->addWidget(field_);
    down_->setText(QStringLiteral("−"));
    up_->setText(QStringLiteral("+"));
    // A button held down sends `clicked` again and again. Each press starts from `value_`, so the
    // number moves on only if the owner answers `stepped` with setValue() in between.
    down_->setAutoRepeat(true);
    up_->setAutoRepeat(true);
    row->addWidget(down_);
    row->addWidget(up_);
    // A press doesn't change `value_`; it asks for a new value and leaves it to the owner to
    // accept it through setValue(). The step is cut at the end of the range: from 3 with a step of
    // 5 and a minimum of 0, the request is for 0.
    connect(down_, &QToolButton::clicked, this, [this] {
        if (value_ > minimum_) {
            Q_EMIT stepped(std::max(value_ - step_, minimum_));
        }
    });
    connect(up_, &QToolButton::clicked, this, [this] {
        if (value_ < maximum_) {
            Q_EMIT stepped(std::min(value_ + step_, maximum_));
        }
    });
    // Reports a typed number only if it differs from the value held, so confirming an unchanged
    // field sends nothing.
    connect(field_, &QSpinBox::valueChanged, this, [this](int typed) {
        if (typed != value_) {
            Q_EMIT stepped(typed);
        }
    });
    refresh();
}

// For the owner's side: it clamps and shows the value but never emits `stepped`, so it can be
// called from a refresh without starting a loop. std::clamp requires that the minimum is not above
// the maximum.
void StepControl::setValue(int value) {
    value_ = std::clamp(value, minimum_, maximum_);
    refresh();
}

void StepControl::setWord(QString word) {
    word_ = std::move(word);
    refresh();
}

void StepControl::setStep(int step) {
    // Zero or a negative step becomes 1; otherwise a button could do nothing or move the value the
    // wrong way.
    step_ = std::max(step, 1);
}

void StepControl::setFormat(std::function<QString(int)> format) {
    // An empty function switches back to the word and the typed field, since refresh() tests
    // whether a format is present.
    format_ = std::move(format);
    refresh();
}

void StepControl::setSigned(bool shown) {
    // The cast holds because the constructor creates `field_` as a StepField and nothing replaces
    // it.
    static_cast<StepField*>(field_)->setSigned(shown);
}

void StepControl::refresh() {
    // "Transpose" and "Hold" are the instrument's own labels in every language.
    label_->setText(format_ ? format_(value_) : word_);
    field_->setVisible(!format_);
    // The control's own accessible name is used only when there is no word, and it is read here,
    // not followed. A name set later reaches the field with the next refresh.
    field_->setAccessibleName(word_.isEmpty() ? accessibleName() : word_);
    if (field_->value() != value_) {
        // The shown value follows the stored one; a value still being typed stays until it is complete.
        const QSignalBlocker block(field_);
        field_->setValue(value_);
    }
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}

DraftSlotEditorView::DraftSlotEditorView(SlotInspector& inspector, TaskRunner& tasks, QWidget* parent)
    : QWidget(parent), inspector_(inspector), tasks_(tasks), pages_(new QStackedWidget(this)),
      placeholder_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pages_);
    placeholder_->setObjectName(QStringLiteral("slotPlaceholder"));
    placeholder_->setWordWrap(true);
    placeholder_->setMinimumHeight(kPlaceholderHeight);
    placeholder_->setAlignment(Qt::AlignCenter);
    StudioTheme::useSecondaryText(placeholder_);
    // The placeholder has to be added first: a stacked widget shows its first page, and refresh()
    // isn't called until the inspector or the task runner sends a signal.
    pages_->addWidget(placeholder_);
    pages_->addWidget(buildEditor());

    connect(&inspector_, &SlotInspector::draftChanged, this, &DraftSlotEditorView::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &DraftSlotEditorView::refresh);
    retranslate();
}

// Creates the controls, connects them to the inspector and returns the page for the constructor to
// add. It is meant to run once, as a second call would overwrite the member pointers.
QWidget* DraftSlotEditorView::buildEditor() {
    editor_ = new QWidget(pages_);
    auto* row = new QHBoxLayout(editor_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kColumnGap);

    tile_ = new SoundTile(editor_);
    tile_->setFixedWidth(kTileWidth);
    row->addWidget(tile_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(kRowGap);
    nameCaption_ = editorCaption(editor_);
    name_ = new QLineEdit(editor_);
    name_->setObjectName(QStringLiteral("slotNameField"));
    commentCaption_ = editorCaption(editor_);
    comment_ = new QPlainTextEdit(editor_);
    comment_->setObjectName(QStringLiteral("slotCommentField"));
    // With a line spacing of 16 and a frame width of 1, the frame part is 10, so the field is
    // between 2 × 16 + 10 = 42 and 4 × 16 + 10 = 74 pixels high.
    const int line = QFontMetrics(comment_->font()).lineSpacing();
    const int frame = 2 * comment_->frameWidth() + 8;
    comment_->setMinimumHeight(kCommentMinimumLines * line + frame);
    comment_->setMaximumHeight(kCommentMaximumLines * line + frame);
    texts->addWidget(nameCaption_);
    texts->addWidget(name_);
    texts->addWidget(commentCaption_);
    texts->addWidget(comment_);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto* looks = new QVBoxLayout();
    looks->setSpacing(kRowGap);
    colorCaption_ = editorCaption(editor_);
    looks->addWidget(colorCaption_);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(kSwatchGap);
    grid->setVerticalSpacing(kSwatchGap);
    // Fills the whole array, which retranslate() and refresh() later walk without null checks. The
    // palette number also gives the place in the grid: with four columns, colour 6 goes to row 1,
    // column 2, counted from 0.
    for (int color = 0; color < static_cast<int>(swatches_.size()); ++color) {
        auto* swatch = new ColorSwatch(color, editor_);
        swatches_[static_cast<std::size_t>(color)] = swatch;
        grid->addWidget(swatch, color / kSwatchColumns, color % kSwatchColumns);
        connect(swatch, &ColorSwatch::clicked, this, [this, color] { inspector_.setDraftColor(color); });
    }
    looks->addLayout(grid);
    font_ = new QComboBox(editor_);
    fontLabel_ = new QLabel(editor_);
    fontLabel_->setBuddy(font_);
    for (int font = 0; font <= SlotInspector::kMaximumFont; ++font) {
        // Fonts are stored from 0 and shown from 1: font 0 appears as "1" and carries 0 as its
        // data, which the picker's handler and refresh() use.
        font_->addItem(QString::number(font + 1), font);
    }
    auto* fontRow = new QWidget(editor_);
    fontRow->setFixedWidth(kFontPickerWidth);
    auto* fontLayout = new QHBoxLayout(fontRow);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    fontLayout->addWidget(fontLabel_);
    fontLayout->addWidget(font_, 1);
    looks->addWidget(fontRow);
    looks->addStretch(1);
    row->addLayout(looks);

    auto* levelsBox = new QWidget(editor_);
    levelsBox->setFixedWidth(kLevelsWidth);
    auto* levels = new QVBoxLayout(levelsBox);
    levels->setContentsMargins(0, 0, 0, 0);
    levels->setSpacing(kRowGap);
    // The word given here lasts until retranslate() replaces it; Transpose and Hold keep theirs.
    volume_ =
        new StepControl(QStringLiteral("Lautstärke"), QString(), 0, SlotInspector::kMaximumVolume, levelsBox);
    transpose_ = new StepControl(QStringLiteral("Transpose"), QString(), -SlotInspector::kTransposeRange,
                                 SlotInspector::kTransposeRange, levelsBox);
    hold_ = new StepControl(QStringLiteral("Hold"), QStringLiteral(" s"), 0, SlotInspector::kMaximumHold,
                            levelsBox);
    save_ = new QPushButton(levelsBox);
    save_->setObjectName(QStringLiteral("saveSlotButton"));
    save_->setDefault(true);
    levels->addWidget(volume_);
    levels->addWidget(transpose_);
    levels->addWidget(hold_);
    levels->addWidget(save_);
    levels->addStretch(1);
    row->addWidget(levelsBox, 0, Qt::AlignTop);

    // `textEdited` is sent for the user's edits only, so refresh() may set the name without
    // blocking. The comment field's `textChanged` is also sent for text set in code, which is why
    // refresh() blocks it there.
    connect(name_, &QLineEdit::textEdited, &inspector_, &SlotInspector::setDraftName);
    connect(comment_, &QPlainTextEdit::textChanged, this,
            [this] { inspector_.setDraftComment(comment_->toPlainText()); });
    connect(font_, &QComboBox::activated, this,
            [this](int index) { inspector_.setDraftFont(font_->itemData(index).toInt()); });
    connect(volume_, &StepControl::stepped, &inspector_, &SlotInspector::setDraftVolume);
    connect(transpose_, &StepControl::stepped, &inspector_, &SlotInspector::setDraftTranspose);
    connect(hold_, &StepControl::stepped, &inspector_, &SlotInspector::setDraftHold);
    connect(save_, &QPushButton::clicked, this, [this] { inspector_.saveDraftChanges(); });
    return editor_;
}

bool DraftSlotEditorView::showsPlaceholder() const {
    return pages_->currentWidget() == placeholder_;
}

void DraftSlotEditorView::retranslate() {
    placeholder_->setText(localized(std::string_view(
        "Wähle rechts einen Slot aus. Ziehe links einen Sound in Mein Set; ein Doppelklick öffnet die "
        "Klangdetails.")));
    nameCaption_->setText(localized(std::string_view("Name")));
    name_->setPlaceholderText(localized(std::string_view("Slotname")));
    commentCaption_->setText(localized(std::string_view("Kommentar")));
    comment_->setPlaceholderText(localized(std::string_view("Kommentar")));
    colorCaption_->setText(localized(std::string_view("Slotfarbe")));
    fontLabel_->setText(localized(std::string_view("Schrift")));
    font_->setAccessibleName(localized(std::string_view("Schrift")));
    for (ColorSwatch* swatch : swatches_) {
        swatch->setToolTip(localized(QStringLiteral("Kronos-Farbnummer %1").arg(swatch->color())));
        swatch->setAccessibleName(localized(QStringLiteral("Farbe %1").arg(swatch->color())));
    }
    save_->setText(localized(std::string_view("Änderungen speichern")));
    // setWord() redraws the control itself, so the new word shows without a refresh of the view.
    volume_->setWord(localized(std::string_view("Lautstärke")));
}

// Chooses the page first, then copies the draft into the controls. No slot and no batch selection
// gives the placeholder, and the controls stay as they were; a batch selection shows the editor
// page but disabled, even without an inspected slot.
void DraftSlotEditorView::refresh() {
    const DraftSlot* slot = inspector_.inspectedSlot();
    if (slot == nullptr && !inspector_.batchSelection()) {
        pages_->setCurrentWidget(placeholder_);
        return;
    }
    pages_->setCurrentWidget(editor_);
    // Two or more active slots are edited together by the batch editor, which is not here yet; the
    // single-slot editor rests meanwhile.
    editor_->setEnabled(!tasks_.loading() && slot != nullptr && !inspector_.batchSelection());
    // In a batch selection the inspected slot can be null; the tile then keeps its last content.
    if (slot != nullptr) {
        tile_->setContent(storedTile(*slot, inspector_.inspectedPosition().value_or(0)));
    }
    // While the user types, the draft comes back here with the same text. Setting it again would
    // move the cursor to the end, so it is written only if it differs, for instance after another
    // slot was chosen.
    if (name_->text() != inspector_.draftName()) {
        name_->setText(inspector_.draftName());
    }
    if (comment_->toPlainText() != inspector_.draftComment()) {
        const QSignalBlocker quiet(comment_);
        comment_->setPlainText(inspector_.draftComment());
    }
    for (ColorSwatch* swatch : swatches_) {
        swatch->setChosen(swatch->color() == inspector_.draftColor());
    }
    // findData() returns -1 for a font that isn't in the list, and the picker then shows no
    // choice. Setting the index in code doesn't send `activated`, so the draft stays untouched.
    font_->setCurrentIndex(font_->findData(inspector_.draftFont()));
    volume_->setValue(inspector_.draftVolume());
    transpose_->setValue(inspector_.draftTranspose());
    hold_->setValue(inspector_.draftHold());
}

} // namespace tessaro::app
