#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace tessaro::app {

// The red banner "Set wurde nicht gespeichert" with the failure's message, which the user can select
// and copy. It wraps a long message over as many lines as it needs and has no actions.
class ExportFailureBanner : public QFrame {
    Q_OBJECT

public:
    explicit ExportFailureBanner(QWidget* parent = nullptr);

    // The German failure text, translated when shown.
    void setMessage(const QString& message);
    const QString& message() const noexcept { return message_; }
    QLabel& titleLabel() const noexcept { return *title_; }
    QLabel& messageLabel() const noexcept { return *text_; }

    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString message_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* text_;
};

} // namespace tessaro::app
