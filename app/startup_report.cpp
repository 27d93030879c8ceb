/*
 * Writes each message to the log and then, when a person can see the windows, shows it in a box
 * that blocks the caller until it is closed. Failure builds its box text from a heading looked up
 * by layer plus the reason, while Notice takes separate texts for box and log. Logging comes first
 * so that the line is out before that wait.
 */
#include "startup_report.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include <string_view>

#include "string_table.h"

namespace kv5 {

namespace {

struct Heading {
    StartupReport::Layer layer;
    unsigned tableId;  // 0: the text below
    const char* text;
};

constexpr Heading kHeadings[] = {
    {StartupReport::Layer::Objects, 100, nullptr},
    {StartupReport::Layer::Sockets, 103, nullptr},
    {StartupReport::Layer::Settings, 0,
     "Не вдається прочитати файл налаштувань програми. Програму не запущено, щоб вона не "
     "працювала з налаштуваннями за замовчуванням."},
};

QString Utf8Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString HeadingOf(StartupReport::Layer layer) {
    for (const Heading& heading : kHeadings) {
        // A nonzero id picks the string table and leaves `text` unread, so those rows can hold a
        // null pointer: Objects reads entry 100, while Settings has id 0 and uses its own text.
        if (heading.layer == layer) {
            return heading.tableId != 0 ? Utf8Text(StringTable::Utf8(heading.tableId))
                                        : Utf8Text(heading.text);
        }
    }
    // A layer without a row gets an empty heading.
    return {};
}

}  // namespace

StartupReport::StartupReport(bool personSees, FILE* log) : personSees_(personSees), log_(log) {}

void StartupReport::Failure(Layer layer, const QString& reason) const {
    Log(QStringLiteral("cannot start: %1").arg(reason));
    if (personSees_) {
        ShowBox(FailureText(layer, reason));
    }
}

void StartupReport::Notice(const QString& boxText, const QString& logLine) const {
    Log(logLine);
    if (personSees_) {
        ShowBox(boxText);
    }
}

QString StartupReport::FailureText(Layer layer, const QString& reason) {
    return HeadingOf(layer) + QStringLiteral("\n\n") + reason;
}

void StartupReport::ShowBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("&OK"));
    box.exec();
}

void StartupReport::Log(const QString& line) const {
    std::fputs(QStringLiteral("KV5ManagerPlus: %1\n").arg(line).toLocal8Bit().constData(), log_);
    // Pushes the line out even when `log_` is a buffered stream.
    std::fflush(log_);
}

}  // namespace kv5
