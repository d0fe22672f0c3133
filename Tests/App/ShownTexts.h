#pragma once

#include "Services/AppLanguage.h"
#include "Support/CoreResources.h"
#include "Tests/Support/CatalogCoverage.h"
#include "Tests/Support/InMemoryAppEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::app::test {

// The interface language `language` in force while it lives, as if the user had chosen it.
class ChosenLanguage {
public:
    explicit ChosenLanguage(AppLanguage language)
        : environment_({{"app.language.v1", std::string(toString(language))}}, {"en-US"}) {}

private:
    tessaro::test::ScopedAppEnvironment environment_;
};

// The German pieces of the catalogs that `text`, shown in `language`, still holds.
inline std::vector<std::string> germanIn(const QString& text, AppLanguage language) {
    static std::map<AppLanguage, std::unique_ptr<tessaro::test::GermanPieces>> pieces;
    std::unique_ptr<tessaro::test::GermanPieces>& found = pieces[language];
    if (!found) {
        found = std::make_unique<tessaro::test::GermanPieces>(coreResourceFolder().value(), language);
    }
    return found->foundIn(text.toStdString());
}

// Every text `root` shows now: its window title, and the texts, placeholders, titles, list entries and
// tooltips of its visible widgets.
inline QStringList shownTexts(const QWidget& root) {
    QStringList texts{root.windowTitle()};
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets << child;
    }
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        texts << widget->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            texts << field->text() << field->placeholderText();
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            texts << box->title();
        } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            for (int index = 0; index < list->count(); ++index) {
                texts << list->itemText(index);
            }
        } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
            texts << plain->toPlainText() << plain->placeholderText();
        } else if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
            texts << rich->toPlainText();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// One line per text `root` shows in `language` that still holds a German piece of the catalogs.
inline std::vector<std::string> germanShownIn(const QWidget& root, AppLanguage language) {
    std::vector<std::string> faults;
    for (const QString& text : shownTexts(root)) {
        const std::vector<std::string> pieces = germanIn(text, language);
        if (!pieces.empty()) {
            faults.push_back(std::string(toString(language)) + ": „" + text.toStdString() + "“ shows „" +
                             pieces.front() + "“");
        }
    }
    return faults;
}

} // namespace tessaro::app::test
