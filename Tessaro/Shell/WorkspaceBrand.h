#pragma once

#include <QWidget>

class QLabel;

namespace tessaro::app {

// The brand at the leading end of the toolbar: the application icon and the name "Tessaro", in a
// regular and a compact size. Passive: no actions, no state of the window.
class WorkspaceBrand : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRegularIcon = 42;
    static constexpr int kCompactIcon = 32;

    explicit WorkspaceBrand(QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool compact() const noexcept { return compact_; }

private:
    void refresh();

    bool compact_ = false;
    QLabel* icon_;
    QLabel* name_;
};

} // namespace tessaro::app
