#pragma once

#include <QWidget>

namespace tessaro::app {

class WorkspaceBrand;

// The toolbar row across the top of the window, 78 pixels high, with the brand at its leading end. The
// brand turns compact while the row is narrower than 1120 pixels.
class WorkspaceToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 78;
    static constexpr int kCompactBelowWidth = 1120;

    explicit WorkspaceToolbar(QWidget* parent = nullptr);

    WorkspaceBrand& brand() const noexcept { return *brand_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WorkspaceBrand* brand_;
};

} // namespace tessaro::app
