/*
 * Builds the whole sheet once in the constructor from its own copy of the resolved multisample;
 * afterwards the preview texts, the busy sign and the enabled state of the play buttons follow the
 * sample controller. Button clicks and slider moves call that controller, and its previewChanged
 * signal leads back to showPreview. The zone panels are stored in the order of the zones, and
 * showPreview pairs the two by index. Closing works in both directions: the sheet tells the links
 * when it finishes, and a change in the links can make the sheet reject itself.
 */
#include "Tessaro/Views/MultisampleDetailSheet.h"

#include "Tessaro/Views/BusyIndicator.h"
#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/ScreenFit.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kSheetPadding = 24;
constexpr int kSheetSpacing = 18;
constexpr int kZoneSpacing = 8;
constexpr int kZonePadding = 12;
constexpr int kZoneRowSpacing = 14;
constexpr int kZoneNumberWidth = 28;
constexpr int kVolumeWidth = 120;
// The slider counts whole steps, so one step is a volume change of 0.01.
constexpr int kVolumeSteps = 100;
// Below this sample rate the length is given in frames: a rate of 0 or 1 says nothing about time.
constexpr std::uint32_t kLowestSampleRate = 2;

// One zone that can be previewed is enough. An empty list gives false, which leaves "Alle Samples
// vorhören" disabled.
bool previewable(const std::vector<SampleBrowserZone>& zones) {
    return std::any_of(zones.begin(), zones.end(), [](const SampleBrowserZone& zone) { return zone.canPreview(); });
}

} // namespace

// Dereferences zone.info without a test, so a caller must check it first, as the constructor does.
QString multisampleZoneFacts(const SampleBrowserZone& zone) {
    const KSFInfo& info = *zone.info;
    const QString file = QString::fromStdString(zone.filename);
    const QString rate = QString::number(info.sampleRate);
    // A sample with its audio elsewhere gets no length: this branch returns before the frame count
    // is looked at.
    if (info.smfFilename) {
        return localized(QStringLiteral("%1 · %2 Hz").arg(file, rate)) +
               localized(std::string_view(" · geteilte Audiodaten"));
    }
    // 132300 frames at 44100 Hz give "3.00". With a rate of 0 the divisor is 1, so 500 frames read
    // "500.00" and nothing is divided by zero.
    const double divisor = info.sampleRate < kLowestSampleRate ? 1.0 : static_cast<double>(info.sampleRate);
    const QString seconds = QString::number(static_cast<double>(info.frameCount) / divisor, 'f', 2);
    // The arg() call with several strings fills all places in one pass, so a file name that itself
    // contains "%2" is shown as it is.
    return localized(QStringLiteral("%1 · %2 Hz · %3 s").arg(file, rate, seconds));
}

// The selected multisample is copied, but the links and the sample controller are held by
// reference and must outlive the sheet. The widgets come first, then the connections, then the
// first showPreview, which uses the widget pointers set here.
MultisampleDetailSheet::MultisampleDetailSheet(const ResolvedProgramMultisample& selected,
                                               ProgramSampleLinks& links, SampleController& samples,
                                               QWidget* parent)
    : ReadingOrderDialog(parent), selected_(selected), links_(links), samples_(samples) {
    setObjectName(QStringLiteral("multisampleDetailSheet"));
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, so it must be created with new, and a pointer kept by
    // the caller dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    ScreenFit::keepOnScreen(*this);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    const SampleBrowserMultisample& multisample = selected_.multisample;
    setWindowTitle(QString::fromStdString(multisample.name));
    setAutoFillBackground(true);
    QPalette backdrop = palette();
    backdrop.setColor(QPalette::Window, StudioTheme::background());
    setPalette(backdrop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    column->setSpacing(kSheetSpacing);

    auto* top = new QHBoxLayout();
    back_ = new QPushButton(StudioTheme::symbol({"go-previous"}, QStyle::SP_ArrowLeft),
                            localized(std::string_view("Zurück zum Program")), this);
    close_ = new QPushButton(localized(std::string_view("Schließen")), this);
    top->addWidget(back_);
    top->addStretch(1);
    top->addWidget(close_);
    column->addLayout(top);

    name_ = new QLabel(QString::fromStdString(multisample.name), this);
    name_->setFont(StudioTheme::font(26, QFont::Bold));
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name_);
    heading_ = StudioTheme::secondaryLabel(this, 13);
    // A multisample without a number is shown as "Multisample -1".
    heading_->setText(localized(QStringLiteral("%1 › Multisample %2 · %3 Sample-Zonen")
                                    .arg(QString::fromStdString(selected_.pcgURL.filename().string()))
                                    .arg(multisample.number.value_or(-1))
                                    .arg(multisample.zones.size())));
    column->addWidget(heading_);
    auto* origin = StudioTheme::secondaryLabel(this, 11);
    origin->setText(localized(std::string_view("Samples aus der verknüpften Quellbank · Originalnummer der Klangquelle")));
    origin->setToolTip(localized(QStringLiteral("Bank-ID: %1").arg(QString::fromStdString(selected_.bankUUID))));
    column->addWidget(origin);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* zones = new QVBoxLayout(list);
    zones->setContentsMargins(0, 0, 0, 0);
    zones->setSpacing(kZoneSpacing);
    // The problem of the multisample as a whole stands above the panels and scrolls with them; the
    // zones are listed all the same.
    if (multisample.issue) {
        auto* issue = new QLabel(localized(*multisample.issue), list);
        issue->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::warning().name()));
        zones->addWidget(issue);
    }
    // Each pass adds exactly one entry to panels_, even for a zone without facts or with a
    // problem. Skipping a zone here would shift the indexes that showPreview relies on.
    for (const SampleBrowserZone& zone : multisample.zones) {
        auto* panel = new QFrame(list);
        panel->setObjectName(QStringLiteral("multisampleZone"));
        // The selector names the object because QLabel derives from QFrame: a plain QFrame rule
        // would give the labels inside the panel the background and round corners too.
        panel->setStyleSheet(QStringLiteral("QFrame#multisampleZone { background: %1; border-radius: 8px; }")
                                 .arg(StudioTheme::surface().name()));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(kZonePadding, kZonePadding, kZonePadding, kZonePadding);
        row->setSpacing(kZoneRowSpacing);
        auto* number = StudioTheme::secondaryLabel(panel, 11);
        number->setWordWrap(false);
        // Ids count from 0 and are shown from 1, padded to two digits: 0 reads "01", 11 reads
        // "12", 99 reads "100".
        number->setText(QStringLiteral("%1").arg(zone.id + 1, 2, 10, QLatin1Char('0')));
        number->setFixedWidth(kZoneNumberWidth);
        row->addWidget(number);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        ZonePanel shown;
        // The title falls back to the file name both when the facts are absent and when their
        // display name is empty. The presence test must come first, since the second one
        // dereferences info.
        const bool named = zone.info && !zone.info->displayName.empty();
        shown.title = new QLabel(QString::fromStdString(named ? zone.info->displayName : zone.filename), panel);
        shown.title->setFont(StudioTheme::font(14, QFont::DemiBold));
        texts->addWidget(shown.title);
        shown.facts = StudioTheme::secondaryLabel(panel, 11);
        if (zone.info) {
            shown.facts->setText(multisampleZoneFacts(zone));
        } else {
            // The label is hidden rather than left out, so ZonePanel::facts points to a label for
            // each zone.
            shown.facts->hide();
        }
        texts->addWidget(shown.facts);
        if (zone.issue) {
            auto* issue = new QLabel(localized(*zone.issue), panel);
            issue->setFont(StudioTheme::font(11));
            issue->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::warning().name()));
            texts->addWidget(issue);
        }
        row->addLayout(texts, 1);
        shown.play = new QPushButton(StudioTheme::symbol({"media-playback-start"}, QStyle::SP_MediaPlay),
                                     localized(std::string_view("Vorhören")), panel);
        // The visible caption is the same on each panel; the accessible name adds the file name to
        // tell the buttons apart.
        shown.play->setAccessibleName(
            localized(QStringLiteral("Sample %1 vorhören").arg(QString::fromStdString(zone.filename))));
        // The handler keeps its own copy of the zone and passes it as a list of one, so a single
        // zone takes the same path as "Alle Samples vorhören", under the same multisample name.
        connect(shown.play, &QPushButton::clicked, this, [this, zone] {
            samples_.startBrowserAudition({zone}, QString::fromStdString(selected_.multisample.name));
        });
        row->addWidget(shown.play);
        zones->addWidget(panel);
        panels_.push_back(shown);
    }
    zones->addStretch(1);
    // Handed over after the list has its layout, from which the scroll area takes the size of its
    // content.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(StudioTheme::dividerLine(Qt::Horizontal, this));

    auto* controls = new QHBoxLayout();
    auto* preview = new QVBoxLayout();
    preview->setSpacing(3);
    previewTitle_ = new QLabel(this);
    previewTitle_->setFont(StudioTheme::font(14, QFont::DemiBold));
    playback_ = StudioTheme::secondaryLabel(this, 11);
    preview->addWidget(previewTitle_);
    preview->addWidget(playback_);
    controls->addLayout(preview, 1);
    preparing_ = new BusyIndicator(this);
    controls->addWidget(preparing_);
    playAll_ = new QPushButton(StudioTheme::symbol({"media-playback-start"}, QStyle::SP_MediaPlay),
                               localized(std::string_view("Alle Samples vorhören")), this);
    stop_ = new QPushButton(StudioTheme::symbol({"media-playback-stop"}, QStyle::SP_MediaStop),
                            localized(std::string_view("Stop")), this);
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setRange(0, kVolumeSteps);
    volume_->setFixedWidth(kVolumeWidth);
    volume_->setAccessibleName(localized(std::string_view("Vorschau-Lautstärke")));
    // The cast cuts off decimals, so 0.5 is added to round: 0.29 times 100 can come out just below
    // 29 and would otherwise show as 28. The value is set before valueChanged is connected, so
    // opening the sheet does not write the volume back.
    volume_->setValue(static_cast<int>(samples_.previewVolume() * kVolumeSteps + 0.5));
    controls->addWidget(playAll_);
    controls->addWidget(stop_);
    controls->addWidget(volume_);
    column->addLayout(controls);
    auto* footnote = StudioTheme::secondaryLabel(this, 11);
    footnote->setText(localized(std::string_view(
        "Einzelne KSF-Dateien oder alle vorhandenen Samples nacheinander vorhören · ohne Program-Effekte.")));
    column->addWidget(footnote);

    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(playAll_, &QPushButton::clicked, this, [this] {
        samples_.startBrowserAudition(selected_.multisample.zones, QString::fromStdString(selected_.multisample.name));
    });
    connect(stop_, &QPushButton::clicked, &samples_, &SampleController::stopBrowserAudition);
    connect(volume_, &QSlider::valueChanged, this,
            [this](int value) { samples_.setPreviewVolume(static_cast<double>(value) / kVolumeSteps); });
    connect(&samples_, &SampleController::previewChanged, this, &MultisampleDetailSheet::showPreview);
    // However the sheet goes (its buttons, Escape, the window's close), the multisample closes with it.
    connect(this, &QDialog::finished, &links_, [this] {
        // The links may already hold another multisample or none; the id test keeps this sheet
        // from closing one that it does not show.
        if (links_.openedMultisample() && links_.openedMultisample()->id() == selected_.id()) {
            links_.closeMultisample();
        }
    });
    connect(&links_, &ProgramSampleLinks::openedChanged, this, [this] {
        // Replacing the multisample counts like closing it. The finished handler above then finds
        // another id or none and leaves the links alone.
        if (!links_.openedMultisample() || links_.openedMultisample()->id() != selected_.id()) {
            reject();
        }
    });
    showPreview();
}

// Runs once from the constructor and then on each previewChanged. The volume slider is not updated
// here.
void MultisampleDetailSheet::showPreview() {
    const QString& title = samples_.sampleName();
    previewTitle_->setText(title.isEmpty() ? localized(std::string_view("Sample-Vorschau")) : title);
    playback_->setText(localized(samples_.samplePlaybackState()));
    const bool preparing = samples_.samplePreparing();
    preparing_->setVisible(preparing);
    // While a preview is being prepared, this button and those of the zones are locked, so no
    // further audition can be started from the sheet. Stop stays enabled throughout.
    playAll_->setEnabled(!preparing && previewable(selected_.multisample.zones));
    // The sizes match because neither panels_ nor the copied zones change after the constructor.
    for (std::size_t index = 0; index < panels_.size(); ++index) {
        panels_[index].play->setEnabled(!preparing && selected_.multisample.zones[index].canPreview());
    }
}

} // namespace tessaro::app
