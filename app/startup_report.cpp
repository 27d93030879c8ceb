#include "startup_report.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include <string_view>

#include "string_table.h"

namespace kv5 {

namespace {

QString TableText(unsigned id) {
    const std::string_view utf8 = StringTable::Utf8(id);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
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
    return TableText(static_cast<unsigned>(layer)) + QStringLiteral("\n\n") + reason;
}

void StartupReport::ShowBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

void StartupReport::Log(const QString& line) const {
    std::fputs(QStringLiteral("KV5ManagerPlus: %1\n").arg(line).toLocal8Bit().constData(), log_);
    std::fflush(log_);
}

}  // namespace kv5
