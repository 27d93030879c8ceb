#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QWidget>

namespace kv5::test {

// What is wrong with the Alt keys of a window: a button (check boxes included) without one,
// or a key that two buttons or labels share. Empty when every button has a key of its own.
// Hidden buttons count too: the one the window shows later must not take a key already used.
inline QStringList MnemonicProblems(const QWidget& window) {
    QStringList problems;
    QMap<QChar, QString> owners;
    const auto note = [&](const QString& text, bool required) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at < 0 || at + 1 >= text.size()) {
            if (required) {
                problems << QStringLiteral("no Alt key: ") + text;
            }
            return;
        }
        const QChar key = text.at(at + 1).toLower();
        if (owners.contains(key)) {
            problems << QStringLiteral("Alt+%1 twice: %2 and %3").arg(key, owners[key], text);
        }
        owners[key] = text;
    };
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // The tab bar's scroll arrows and other parts of composite controls have no text.
        if (!button->text().isEmpty()) {
            note(button->text(), true);
        }
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            note(label->text(), false);
        }
    }
    return problems;
}

}  // namespace kv5::test
