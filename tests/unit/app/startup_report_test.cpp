// What a start tells the person who started it: always in the log, and in a box that waits
// for OK only when somebody can see it.

#include "startup_report.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <cstdio>
#include <functional>
#include <string>

#include "string_table.h"
#include "ui_test.h"

namespace kv5 {
namespace {

const QString kReason =
    QStringLiteral("cannot listen on 127.0.0.1 port 17654: The bound address is already in use");

// Built from the data and its size together, so it does not rely on a zero at the end.
QString TableText(unsigned id) {
    return QString::fromUtf8(StringTable::Utf8(id).data(),
                             static_cast<qsizetype>(StringTable::Utf8(id).size()));
}

// Gives each test a temporary log of its own: the reports write to it and Logged reads it back.
class StartupReportTest : public test::UiTest {
protected:
    ~StartupReportTest() override { std::fclose(log_); }

    // Flushes what is still buffered, then reads from the start. Reading ends at the end of the
    // file, so the next report is added after the earlier ones: the text grows from row to row,
    // and the tests search it instead of comparing it whole.
    std::string Logged() const {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        // An int, because EOF has to differ from every byte value.
        for (int c = std::fgetc(log_); c != EOF; c = std::fgetc(log_)) {
            text += static_cast<char>(c);
        }
        return text;
    }

    // The system removes a tmpfile when it is closed, so nothing is left on the disk.
    FILE* log_ = std::tmpfile();
};

struct Case {
    const char* name;
    std::function<void(const StartupReport&)> report;
    QString box;
    std::string logLine;
};

// Built at program start in order of definition, so kReason has to stay above it. A failure's box
// shows a sentence chosen by the layer, an empty line and the reason; a notice shows its first
// text in the box and logs only the second.
const Case kCases[] = {
    {"the transport cannot listen",
     [](const StartupReport& r) { r.Failure(StartupReport::Layer::Sockets, kReason); },
     TableText(103) + "\n\n" + kReason, "KV5ManagerPlus: cannot start: " + kReason.toStdString()},
    {"the runtime folder cannot be used",
     [](const StartupReport& r) {
         r.Failure(StartupReport::Layer::Objects, QStringLiteral("cannot create the folder"));
     },
     TableText(100) + "\n\ncannot create the folder",
     "KV5ManagerPlus: cannot start: cannot create the folder"},
    {"the settings file cannot be used",
     [](const StartupReport& r) {
         r.Failure(StartupReport::Layer::Settings,
                   QStringLiteral("the settings file /c is a folder"));
     },
     QStringLiteral("Не вдається прочитати файл налаштувань програми. Програму не запущено, щоб "
                    "вона не працювала з налаштуваннями за замовчуванням.\n\nthe settings file /c "
                    "is a folder"),
     "KV5ManagerPlus: cannot start: the settings file /c is a folder"},
    {"a notice", [](const StartupReport& r) { r.Notice("Вікно не можна показати", "no display"); },
     QStringLiteral("Вікно не можна показати"), "KV5ManagerPlus: no display"},
};

TEST_F(StartupReportTest, APersonWhoCanSeeGetsABoxAndTheLogTheLine) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QString shown;
        // Must be in place before the report, which waits in the box until OK is clicked.
        test::DialogAnswerer answerer([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        c.report(StartupReport(true, log_));
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(shown, c.box);
        // The line break is part of the search, so nothing may follow the reason on its line.
        EXPECT_NE(Logged().find(c.logLine + "\n"), std::string::npos) << Logged();
    }
}

TEST_F(StartupReportTest, WithNobodyAtTheScreenOnlyTheLogHasIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.report(StartupReport(false, log_));
        // No answerer is set in this test: the report has to return by itself and leave no window
        // behind.
        EXPECT_TRUE(test::LeftOverWindows().isEmpty());
        EXPECT_NE(Logged().find(c.logLine + "\n"), std::string::npos) << Logged();
    }
}

}  // namespace
}  // namespace kv5
