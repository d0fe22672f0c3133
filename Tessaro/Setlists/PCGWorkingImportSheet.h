#pragma once

// The controller's header comes first: it brings Qt's headers, without which Qt's moc cannot read the
// standard <concepts> that the core's headers include.
#include "Tessaro/Session/TaskRunner.h"

#include <QString>
#include <QWidget>

#include "Slots/PCGWorkingSetImport.h"
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tessaro::app {

// The sheet "Setlists aus PCG importieren": the 128 set lists of a PCG with their named slots, ticked to be
// taken into a new working copy. The file is read off the interface thread once, when the sheet is built;
// "Arbeitskopie erstellen …" hands the ticked numbers and the omit flag to the window, which closes the
// sheet.
class PCGWorkingImportSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 570;
    using ImportSelection = std::function<void(const std::set<int>& setlists, bool omitUnnamed)>;

    // Fills `dialog` with the sheet for `pcg`; the file is read on `tasks`' pool, unseen by the busy flag.
    static PCGWorkingImportSheet* fill(QDialog& dialog, std::filesystem::path pcg, TaskRunner& tasks,
                                       ImportSelection importSelection);

    // The set list ticked first: the first with a named slot whose name does not begin with "init" in any
    // case, else the first of all; nothing for no set lists.
    static std::set<int> initialSelection(const std::vector<PCGImportSetlist>& lists);

    const std::vector<PCGImportSetlist>& lists() const noexcept { return lists_; }
    const std::set<int>& selected() const noexcept { return selected_; }
    const std::optional<QString>& issue() const noexcept { return issue_; }
    // The checkbox of set list `id`; null before the list is read.
    QCheckBox* row(int id) const;
    // The label "<n> benannte Kacheln" of set list `id`; null before the list is read.
    QLabel* rowCount(int id) const;
    QCheckBox& omitUnnamedBox() const { return *omit_; }
    QLabel& note() const { return *note_; }
    QLabel& issueLabel() const { return *issueLabel_; }
    QLabel& selectionCount() const { return *count_; }
    QPushButton& confirmButton() const { return *confirm_; }
    QPushButton& cancelButton() const { return *cancel_; }

    // The read's result, as the background read hands it over.
    void showLists(std::vector<PCGImportSetlist> lists);
    void showIssue(const QString& description);

Q_SIGNALS:
    // Emitted after the read's result was shown.
    void listsRead();

private:
    PCGWorkingImportSheet(QDialog& dialog, std::filesystem::path pcg, ImportSelection importSelection);
    void build();
    void refresh();
    void read(TaskRunner& tasks);

    QDialog& dialog_;
    std::filesystem::path pcg_;
    ImportSelection importSelection_;
    std::vector<PCGImportSetlist> lists_;
    std::set<int> selected_;
    bool omitUnnamed_ = false;
    std::optional<QString> issue_;

    QStackedWidget* body_ = nullptr;
    QLabel* issueLabel_ = nullptr;
    QWidget* listPage_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    std::vector<QLabel*> counts_;
    QCheckBox* omit_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace tessaro::app
