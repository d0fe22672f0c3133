/*
 * Builds a form for the installed RAM and the reserved megabytes and shows the capacity and budget
 * that follow from them. The values live in the settings object: an edit is written there, and
 * refresh() reads it back into the widgets. refresh() also runs on the settings' change signal, so
 * a change made elsewhere appears here too. The constructor leaves the texts to retranslate(),
 * which ends in refresh().
 */
#include "Tessaro/Samples/SampleMemorySettings.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Samples/SampleMemoryFigures.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace tessaro::app {

namespace {

constexpr int kSettingsSpacing = 14;
constexpr int kReservedFieldWidth = 85;
// The choices of the picker, in their order.
constexpr std::int64_t kInstalledChoices[] = {3, 2};

// The reserved value as typed in `locale`: at most one fractional digit, no grouping.
QString reservedText(double megabytes, const QLocale& locale) {
    QLocale shown = locale;
    shown.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounding comes before the choice of digits, so 12.04 becomes 12 and is written without a
    // fraction, while 12.34 keeps one digit as 12.3.
    const double tenths = std::round(megabytes * 10) / 10;
    return shown.toString(tenths, 'f', tenths == std::trunc(tenths) ? 0 : 1);
}

} // namespace

SampleMemorySettings::SampleMemorySettings(AppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("sampleMemorySettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSettingsSpacing);
    headline_ = StudioTheme::headlineLabel(this);
    column->addWidget(headline_);

    auto* installedRow = new QHBoxLayout();
    installedTitle_ = new QLabel(this);
    installed_ = new QComboBox(this);
    // The item data holds the amount in GB as qlonglong, the type refresh() looks up with
    // findData(). retranslate() sets the texts by index, so its order must match
    // kInstalledChoices.
    installed_->addItem(QString(), QVariant::fromValue<qlonglong>(kInstalledChoices[0]));
    installed_->addItem(QString(), QVariant::fromValue<qlonglong>(kInstalledChoices[1]));
    installedRow->addWidget(installedTitle_);
    installedRow->addWidget(installed_, 1);
    column->addLayout(installedRow);
    capacity_ = StudioTheme::secondaryLabel(this, 11);
    column->addWidget(capacity_);

    auto* reservedRow = new QHBoxLayout();
    reservedTitle_ = new QLabel(this);
    reserved_ = new QLineEdit(this);
    reserved_->setFixedWidth(kReservedFieldWidth);
    reserved_->setAlignment(Qt::AlignRight);
    reservedUnit_ = new QLabel(this);
    reservedRow->addWidget(reservedTitle_);
    reservedRow->addWidget(reserved_);
    reservedRow->addWidget(reservedUnit_);
    reservedRow->addStretch(1);
    column->addLayout(reservedRow);

    budget_ = new QLabel(this);
    budget_->setFont(StudioTheme::font(13, QFont::Bold));
    column->addWidget(budget_);
    note_ = StudioTheme::secondaryLabel(this, 11);
    column->addWidget(note_);

    // activated comes from a choice by the user, not from setCurrentIndex(), so showing a stored
    // value does not write it back.
    connect(installed_, &QComboBox::activated, this, &SampleMemorySettings::chooseInstalled);
    connect(reserved_, &QLineEdit::editingFinished, this, &SampleMemorySettings::takeReserved);
    connect(&settings_, &AppSettings::sampleMemoryChanged, this, &SampleMemorySettings::refresh);
    retranslate();
}

void SampleMemorySettings::retranslate() {
    headline_->setText(localized(std::string_view("Kronos · Samplespeicher")));
    installedTitle_->setText(localized(std::string_view("RAM-Ausbau")));
    installed_->setItemText(0, localized(std::string_view("3 GB · Kronos X / maximaler Ausbau")));
    installed_->setItemText(1, localized(std::string_view("2 GB · erster Kronos ohne Erweiterung")));
    reservedTitle_->setText(localized(std::string_view("Bereits anderweitig belegt / reserviert")));
    reserved_->setPlaceholderText(localized(std::string_view("MB")));
    reservedUnit_->setText(localized(std::string_view("MB")));
    // The settings hold for every project of this user on this computer, whatever the platform.
    note_->setText(localized(std::string_view(
        "Trage hier den RAM deiner übrigen geladenen Libraries ein. Die Anzeige vergleicht das Budget mit den "
        "vollständigen lokalen PCM-Daten. Streaming-RAM lässt sich daraus nicht exakt bestimmen; die "
        "tatsächliche freie Kapazität zeigt dein Kronos an. Einstellungen gelten für alle Projekte auf diesem "
        "Computer.")));
    // The capacity and budget lines mix translated text with numbers, so they have to be rebuilt
    // after a language change too.
    refresh();
}

void SampleMemorySettings::refresh() {
    const std::int64_t installed = settings_.sampleMemoryInstalledGB();
    const double reserved = settings_.sampleMemoryReservedMB();
    {
        const QSignalBlocker quiet(installed_);
        // findData() gives -1 for an amount that is not among the choices, and the box then shows
        // no selection.
        const int index = installed_->findData(QVariant::fromValue<qlonglong>(installed));
        installed_->setCurrentIndex(index);
    }
    capacity_->setText(
        localized(QStringLiteral("Etwa 1 GB nutzt das System inklusive ROM. Für EXs, User-Samplebanken und "
                                 "Sampling bleiben bei diesem Ausbau ungefähr %1 MB.")
                      .arg(SampleMemoryFigures::shownBudget(SampleMemoryFigures::capacityMB(installed)))));
    // While the field has the focus it is left alone, or a settings change would overwrite a
    // half-typed number.
    if (!reserved_->hasFocus()) {
        reserved_->setText(reservedText(reserved, locale()));
    }
    budget_->setText(localized(
        QStringLiteral("Budget für dein Set: %1 MB")
            .arg(SampleMemoryFigures::shownBudget(SampleMemoryFigures::budgetMB(installed, reserved)))));
}

// Stores the chosen RAM and cuts the reserved value to the new capacity. Going from 3 to 2 GB with
// 1500 MB reserved stores 1024; going back to 3 GB leaves 1024, as the earlier value is not kept.
void SampleMemorySettings::chooseInstalled(int index) {
    const std::int64_t installed = installed_->itemData(index).toLongLong();
    // A smaller instrument leaves less: what is reserved shrinks with it.
    const double reserved =
        std::min(settings_.sampleMemoryReservedMB(), SampleMemoryFigures::capacityMB(installed));
    settings_.setSampleMemoryInstalledGB(installed);
    settings_.setSampleMemoryReservedMB(reserved);
    refresh();
}

// Runs on Return as well as on leaving the field. After Return the field can still have the focus,
// and refresh() would skip it, so the text is set here directly. With 3 GB installed, 5000 is
// stored as 2048 and -5 as 0.
void SampleMemorySettings::takeReserved() {
    bool number = false;
    // Reads with the same widget locale that reservedText() is given, so the decimal sign it
    // writes is understood again here.
    const double typed = locale().toDouble(reserved_->text().trimmed(), &number);
    if (number) {
        // The field holds at most one fractional digit; what it shows is what is stored.
        const double tenths = std::round(typed * 10) / 10;
        settings_.setSampleMemoryReservedMB(
            SampleMemoryFigures::keptReservedMB(tenths, settings_.sampleMemoryInstalledGB()));
    }
    // Text that is no number goes back to the stored value.
    reserved_->setText(reservedText(settings_.sampleMemoryReservedMB(), locale()));
    refresh();
}

} // namespace tessaro::app
