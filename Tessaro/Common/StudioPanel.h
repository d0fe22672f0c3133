#pragma once

#include <QFrame>
#include <QVBoxLayout>

namespace tessaro::app {

// The untitled card every panel of the window sits in: a rounded surface with a faint outline and 16
// pixels of padding. Callers put their heading and rows into `column()`, 14 pixels apart.
class StudioPanel : public QFrame {
    Q_OBJECT

public:
    explicit StudioPanel(QWidget* parent = nullptr);

    QVBoxLayout* column() const noexcept { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

} // namespace tessaro::app
