/*
 * Lets the user tick library numbers in a searchable list, and name the instrument, inside a
 * dialog supplied by the caller. One EXsProfileSelection holds the ticks, the name and the query;
 * the list model reads and writes it directly, so there is no second copy to keep in step. Ticks
 * pass from the list through the search filter to the model, into the selection, and then on to
 * the footer's count. Nothing reaches the settings or the caller until save() runs.
 */
#include "Tessaro/ExportReview/KronosEXsProfileView.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Export/ExportPanelLines.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kProfileTitle = 20;
constexpr int kProfileCallout = 13;
constexpr int kProfileFootnote = 12;

// One checkable row per library number 1–9999, ticked from the selection.
class EXsNumberModel final : public QAbstractListModel {
public:
    // Keeps a reference to the selection, which must therefore outlive any use of the model. The
    // callback is invoked without a test, so it must not be empty.
    EXsNumberModel(EXsProfileSelection& selection, std::function<void()> ticked, QObject* parent)
        : QAbstractListModel(parent), selection_(selection), ticked_(std::move(ticked)) {}

    // Rows count from 0 and library numbers from 1: row 0 is EXs1 and row 9998 is EXs9999. The
    // search filter uses the same mapping.
    static std::int64_t number(int row) { return row + 1; }

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: rows have no children, so a valid parent yields none.
        return parent.isValid() ? 0 : static_cast<int>(EXsProfileSelection::kHighestNumber);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return QStringLiteral("EXs%1").arg(number(index.row()));
        }
        if (role == Qt::CheckStateRole) {
            return selection_.isTicked(number(index.row())) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole) {
            return false;
        }
        // The selection is changed before the view and the callback hear of it, because both read
        // it again: the view for the check mark, the footer for its count. Any value other than
        // Checked removes the tick.
        selection_.setTicked(number(index.row()), value.toInt() == Qt::Checked);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        ticked_();
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Rows can be ticked but not selected, since the selectable flag is left out.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

private:
    EXsProfileSelection& selection_;
    std::function<void()> ticked_;
};

// Lists the numbers whose decimal form holds the search text; one pass over the rows per search.
class EXsSearchFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void search(const QString& query) {
        // The query is converted once here, and the filter then reuses the result for every row it
        // tests.
        searchText_ = EXsProfileSelection::searchText(query);
        invalidateFilter();
    }

protected:
    // The row given here is a row of the source model, not of the filtered list, so number()
    // yields the right library even when the list is narrowed.
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        return EXsProfileSelection::lists(searchText_, EXsNumberModel::number(row));
    }

private:
    std::optional<std::string> searchText_ = std::string();
};

} // namespace

KronosEXsProfileView::KronosEXsProfileView(std::vector<std::int64_t> preloadedNumbers, QString instrumentName,
                                           AppSettings& settings, SaveAction onSave, QDialog& dialog)
    : QWidget(&dialog), selection_(preloadedNumbers, std::move(instrumentName)), settings_(settings),
      onSave_(std::move(onSave)), dialog_(dialog) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = exportTextLabel(this, kProfileTitle, QFont::Bold);
    title->setText(localized(std::string_view("Kronos · Installierte EXs")));
    column->addWidget(title);
    auto* explanation = exportTextLabel(this, kProfileCallout, QFont::Normal, true);
    explanation->setText(localized(std::string_view(
        "Markiere nur Libraries, die auf diesem Kronos installiert, autorisiert und ladbar sind. Nicht "
        "markierte Einträge gelten als nicht bestätigt.")));
    column->addWidget(explanation);
    name_ = new QLineEdit(selection_.instrumentName(), this);
    name_->setPlaceholderText(localized(std::string_view("Instrumentname (optional)")));
    column->addWidget(name_);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(localized(std::string_view("EXs suchen")));
    column->addWidget(search_);

    // The footer label does not exist yet at this point. That is fine, because the callback runs
    // only when a row is ticked, after construction is finished.
    auto* model = new EXsNumberModel(
        selection_, [this] { refreshFooter(); }, this);
    auto* filter = new EXsSearchFilter(this);
    filter->setSourceModel(model);
    // The member has the Qt base type because EXsSearchFilter is known only in this source file.
    // The search connection below captures the derived pointer, as it needs search().
    filter_ = filter;
    list_ = new QListView(this);
    // Equal rows let the list lay out only the rows in view, whatever their number.
    list_->setUniformItemSizes(true);
    list_->setModel(filter_);
    column->addWidget(list_, 1);

    auto* footer = new QHBoxLayout();
    footer_ = exportTextLabel(this, kProfileFootnote, QFont::Normal, true);
    footer_->setWordWrap(false);
    footer->addWidget(footer_, 1);
    cancel_ = new QPushButton(localized(std::string_view("Abbrechen")), this);
    cancel_->setAutoDefault(false);
    footer->addWidget(cancel_);
    save_ = new QPushButton(localized(std::string_view("Speichern")), this);
    // Enter saves, as this is the dialog's default button. Cancel has autoDefault turned off so
    // that it does not take over that role when it gets the focus.
    save_->setDefault(true);
    footer->addWidget(save_);
    column->addLayout(footer);

    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { selection_.setInstrumentName(text); });
    // The text goes to two places: the selection keeps the query, and the filter narrows the
    // visible rows. Ticks on rows that are filtered out stay in the selection.
    connect(search_, &QLineEdit::textChanged, this, [this, filter](const QString& text) {
        selection_.setQuery(text);
        filter->search(text);
    });
    connect(cancel_, &QPushButton::clicked, &dialog_, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &KronosEXsProfileView::save);
    refreshFooter();
}

KronosEXsProfileView* KronosEXsProfileView::fill(QDialog& dialog, std::vector<std::int64_t> preloadedNumbers,
                                                 QString instrumentName, AppSettings& settings,
                                                 SaveAction onSave) {
    // The dialog should not have a layout yet, since a widget accepts only one. The dialog owns
    // the view, so the returned pointer must not be deleted by the caller. With a minimum of 420
    // by 560, the dialog opens at 480 by 640.
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new KronosEXsProfileView(std::move(preloadedNumbers), std::move(instrumentName), settings,
                                          std::move(onSave), dialog);
    layout->addWidget(view);
    dialog.setWindowTitle(localized(std::string_view("Kronos · Installierte EXs")));
    dialog.setMinimumSize(kMinimumWidth, kMinimumHeight);
    dialog.resize(kMinimumWidth + 60, kMinimumHeight + 80);
    return view;
}

void KronosEXsProfileView::refreshFooter() {
    footer_->setText(localized(QStringLiteral("%1 bestätigt").arg(selection_.confirmedCount())));
}

void KronosEXsProfileView::save() {
    // The selection is stored first, and the callback receives the values that the store returned
    // rather than the raw text of the field. The callback is optional and runs before accept(),
    // while the dialog is still open.
    const EXsProfileSelection::Saved saved = selection_.save(settings_);
    if (onSave_) {
        onSave_(saved.numbers, saved.instrumentName);
    }
    dialog_.accept();
}

} // namespace tessaro::app
