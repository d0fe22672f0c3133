#pragma once

#include "Tessaro/ExportReview/EXsProfileSelection.h"
#include "Tessaro/Session/AppSettings.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;

namespace tessaro::app {

// "Kronos · Installierte EXs": the EXs libraries installed on the user's instrument and its name. The 9,999
// library numbers are rows of a list over a filter model, laid out only as they scroll into view. Saving
// keeps the profile on this computer, reports the numbers and the cleaned name, and closes the dialog.
class KronosEXsProfileView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 420;
    static constexpr int kMinimumHeight = 560;

    using SaveAction = std::function<void(const std::vector<std::int64_t>& numbers, const QString& name)>;

    KronosEXsProfileView(std::vector<std::int64_t> preloadedNumbers, QString instrumentName,
                         AppSettings& settings, SaveAction onSave, QDialog& dialog);

    // Fills `dialog` with a new profile view.
    static KronosEXsProfileView* fill(QDialog& dialog, std::vector<std::int64_t> preloadedNumbers,
                                      QString instrumentName, AppSettings& settings, SaveAction onSave);

    const EXsProfileSelection& selection() const noexcept { return selection_; }
    QLineEdit& nameField() const noexcept { return *name_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    QListView& list() const noexcept { return *list_; }
    QLabel& footer() const noexcept { return *footer_; }
    QPushButton& cancelButton() const noexcept { return *cancel_; }
    QPushButton& saveButton() const noexcept { return *save_; }

    void save();

private:
    void refreshFooter();

    EXsProfileSelection selection_;
    AppSettings& settings_;
    SaveAction onSave_;
    QDialog& dialog_;
    QLineEdit* name_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    QSortFilterProxyModel* filter_ = nullptr;
    QLabel* footer_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace tessaro::app
