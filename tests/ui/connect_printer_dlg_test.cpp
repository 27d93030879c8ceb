/*
 * Drives the connection dialog as a user would and checks what it leaves in its public members. A
 * test builds the dialog with a cashier limit and a made-up port list, sets members before it is
 * shown, then either runs exec() with a DialogAnswerer filling the fields, or calls show() and
 * accept() and looks at the open dialog. The members are input and output at once: they prefill
 * the fields and take the new values only when the dialog is accepted. A port given beforehand
 * also keeps the port list from being asked for.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "connect_printer_dlg.h"
#include "help_window.h"
#include "mnemonics.h"
#include "qstring_printer.h"
#include "ui_test.h"

namespace kv5 {
namespace {

class ConnectPrinterDlgTest : public test::UiTest {
protected:
    // A dialog whose port list comes from `ports`; the test counts how often it is asked.
    std::unique_ptr<CConnectPrinterDlg> Make(int cashierLimit, QStringList ports = {}) {
        // The list is captured by value because the dialog may ask for it after Make() has
        // returned; `this` is captured for the counter, so the dialog must not outlive the test.
        return std::make_unique<CConnectPrinterDlg>(cashierLimit, [this, ports] {
            ++listed_;
            return ports;
        });
    }

    static QComboBox* Port(QDialog* d) { return d->findChild<QComboBox*>(); }
    // This and Password() rely on the order of the line edits in the dialog: cashier first,
    // password second. Another line edit placed before them would shift both.
    static QLineEdit* Cashier(QDialog* d) { return d->findChildren<QLineEdit*>().at(0); }
    static QLineEdit* Password(QDialog* d) { return d->findChildren<QLineEdit*>().at(1); }
    // The text must match in full, with the "&" of the Alt key; no match gives null.
    static QPushButton* Button(QDialog* d, const QString& text) {
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    static QStringList Entries(QComboBox* box) {
        QStringList entries;
        for (int i = 0; i < box->count(); ++i) {
            entries << box->itemText(i);
        }
        return entries;
    }
    // The limit message the dialog put up, if any.
    static QMessageBox* LimitBox(QDialog* d) {
        // A message already dismissed may still exist as a hidden child, so only a visible one
        // counts.
        QMessageBox* box = d->findChild<QMessageBox*>();
        return box != nullptr && box->isVisible() ? box : nullptr;
    }

    // Number of times a dialog of this test asked for the ports; a test that loops over dialogs
    // sets it back itself.
    int listed_ = 0;
};

TEST_F(ConnectPrinterDlgTest, OkGivesWhatWasChosenAndTyped) {
    auto dlg = Make(9, {"COM4", "COM1"});
    // It must exist before exec(), which does not return until the dialog is closed; the answerer
    // fills the fields and presses the button from inside that wait.
    test::DialogAnswerer person([](QDialog* d) {
        Port(d)->setCurrentText(QStringLiteral("COM4"));
        Cashier(d)->setText(QStringLiteral("Оксана"));
        Password(d)->setText(QStringLiteral("1234"));
        Button(d, QStringLiteral("&OK"))->click();
    });

    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(person.answered());
    EXPECT_EQ(dlg->m_strPortName, QStringLiteral("COM4"));
    EXPECT_EQ(dlg->m_strCashier, QStringLiteral("Оксана"));
    EXPECT_EQ(dlg->m_strPassword, QStringLiteral("1234"));  // the engine pads it, not the dialog
}

// Every field is changed before cancelling, so a value copied too early would show up in the
// members.
TEST_F(ConnectPrinterDlgTest, CancelLeavesTheMembersAsGiven) {
    auto dlg = Make(9, {"COM1", "COM2"});
    dlg->m_strCashier = QStringLiteral("Петро");
    dlg->m_strPassword = QStringLiteral("12");
    test::DialogAnswerer person([](QDialog* d) {
        Port(d)->setCurrentText(QStringLiteral("COM2"));
        Cashier(d)->setText(QStringLiteral("Інший"));
        Password(d)->setText(QStringLiteral("999"));
        Button(d, QStringLiteral("&Відміна"))->click();
    });

    EXPECT_EQ(dlg->exec(), QDialog::Rejected);
    EXPECT_TRUE(dlg->m_strPortName.isEmpty());  // not even the "COM1" the list started on
    EXPECT_EQ(dlg->m_strCashier, QStringLiteral("Петро"));
    EXPECT_EQ(dlg->m_strPassword, QStringLiteral("12"));
}

// The lister offers COM1, yet only the given COM3 appears and the lister is never called.
TEST_F(ConnectPrinterDlgTest, AGivenPortIsTheOnlyEntryAndCannotChange) {
    auto dlg = Make(9, {"COM1"});
    // Set before show(), as the fields are filled from the members.
    dlg->m_strPortName = QStringLiteral("COM3");
    dlg->show();

    EXPECT_EQ(Entries(Port(dlg.get())), QStringList{"COM3"});
    EXPECT_EQ(Port(dlg.get())->currentText(), QStringLiteral("COM3"));
    EXPECT_FALSE(Port(dlg.get())->isEnabled());
    EXPECT_EQ(listed_, 0);
    EXPECT_EQ(dlg->focusWidget(), Cashier(dlg.get()));  // the first field that takes input
    EXPECT_EQ(test::MnemonicProblems(*dlg), QStringList()) << "each button its own Alt key";
}

// COM1 is selected when it is among the ports, matched as a whole name; otherwise nothing is, even
// if there is just one port. Sorting as text puts COM10 before COM2, because "1" comes before "2".
TEST_F(ConnectPrinterDlgTest, WithoutAPortTheExistingOnesAreOffered) {
    struct Case {
        QStringList existing;
        QStringList listed;
        QString selected;  // empty: nothing selected
    };
    const Case cases[] = {
        {{"COM4", "COM1"}, {"COM1", "COM4"}, "COM1"},
        {{"COM2", "COM10", "COM1"}, {"COM1", "COM10", "COM2"}, "COM1"},  // sorted as text
        {{"COM5"}, {"COM5"}, ""},
        {{"COM11", "COM5"}, {"COM11", "COM5"}, ""},  // COM11 only begins like COM1
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        // The fixture lives through the whole loop, so the count starts anew for each dialog.
        listed_ = 0;
        auto dlg = Make(9, c.existing);
        dlg->show();
        QComboBox* port = Port(dlg.get());

        EXPECT_EQ(listed_, 1);
        EXPECT_EQ(Entries(port), c.listed) << c.existing.join(' ').toStdString();
        // Index -1 means no selection; the null string used for it equals the empty one in the
        // table.
        EXPECT_EQ(port->currentIndex() >= 0 ? port->currentText() : QString(), c.selected)
            << c.existing.join(' ').toStdString();
        EXPECT_TRUE(port->isEnabled());
        EXPECT_EQ(dlg->focusWidget(), port);
    }
}

// COM5 is offered but not preselected, and the person leaves it so. Accepting is still allowed and
// gives an empty port name.
TEST_F(ConnectPrinterDlgTest, NothingSelectedGivesAnEmptyPort) {
    auto dlg = Make(9, {"COM5"});
    dlg->m_strPortName.clear();
    test::DialogAnswerer person([](QDialog* d) {
        Cashier(d)->setText(QStringLiteral("Ann"));
        Password(d)->setText(QStringLiteral("1"));
        d->accept();
    });

    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(dlg->m_strPortName.isEmpty());
    EXPECT_EQ(dlg->m_strCashier, QStringLiteral("Ann"));
}

// The cashier limit is the one handed to the constructor, while the password limit is a constant
// of the dialog.
TEST_F(ConnectPrinterDlgTest, FieldsLimitWhatIsTyped) {
    for (const int limit : {9, 4}) {
        auto dlg = Make(limit);
        dlg->show();
        EXPECT_EQ(Cashier(dlg.get())->maxLength(), limit);
        EXPECT_EQ(Password(dlg.get())->maxLength(), CConnectPrinterDlg::kPasswordLimit);
        EXPECT_EQ(Password(dlg.get())->echoMode(), QLineEdit::Password);
    }
}

// A value over its limit keeps the dialog open with the limit message and the field in focus.
TEST_F(ConnectPrinterDlgTest, ValuesOverTheLimitAreRefused) {
    // The limit is the number expected in the message: the cashier's limit only in the two name
    // cases, 5 for a port name and 10 for a password.
    struct Case {
        const char* what;
        int cashierLimit;
        QString port, cashier, password;
        int limit;
        int field;  // 0 port, 1 cashier, 2 password
    };
    // A case breaks one limit only, so the message and the focus can be put down to one field:
    // "COM100" has 6 characters against 5, "Ivanenk" 7 against 4, "Ivanenkova" 10 against 9, and
    // the password 11 against 10.
    const Case cases[] = {
        {"port number 100", 9, "COM100", "Ann", "1", 5, 0},
        {"7 letters on family 0", 4, "COM3", "Ivanenk", "1", 4, 1},
        {"10 letters on family 1", 9, "COM3", "Ivanenkova", "1", 9, 1},
        {"11-character password", 9, "COM3", "Ann", "12345678901", 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = Make(c.cashierLimit);
        dlg->m_strPortName = c.port;
        dlg->m_strCashier = c.cashier;
        dlg->m_strPassword = c.password;
        dlg->show();
        QWidget* fields[] = {Port(dlg.get()), Cashier(dlg.get()), Password(dlg.get())};
        // A longer value given by the caller is shown whole.
        EXPECT_EQ(Cashier(dlg.get())->text(), c.cashier);
        EXPECT_EQ(Password(dlg.get())->text(), c.password);

        // Called directly on a dialog opened with show(), so it returns with the message still up
        // and the test can look at both.
        dlg->accept();

        QMessageBox* box = LimitBox(dlg.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Enter no more than %1 characters.").arg(c.limit));
        EXPECT_TRUE(dlg->isVisible());
        // A dialog that was never finished still has its initial result, which equals Rejected.
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_EQ(dlg->m_strPortName, c.port);
        box->button(QMessageBox::Ok)->click();
        // A port given beforehand leaves its box disabled, and a disabled widget cannot take the
        // focus, so the port case skips this check.
        if (fields[c.field]->isEnabled()) {
            EXPECT_EQ(dlg->focusWidget(), fields[c.field]);
        }
    }
}

// The seven letters given by the caller are first shown whole and refused. Once the field holds
// "Ivan" its maximum length is 4, and the same dialog can be accepted without being opened again.
TEST_F(ConnectPrinterDlgTest, AShortenedNameGoesThroughAndIsLimitedFromThenOn) {
    auto dlg = Make(4);
    dlg->m_strPortName = QStringLiteral("COM3");
    dlg->m_strCashier = QStringLiteral("Ivanenk");
    dlg->m_strPassword = QStringLiteral("1");
    dlg->show();
    QLineEdit* cashier = Cashier(dlg.get());
    dlg->accept();
    ASSERT_NE(LimitBox(dlg.get()), nullptr);
    // The message has to be closed before the second attempt, or the check that none is shown
    // would find this one.
    LimitBox(dlg.get())->button(QMessageBox::Ok)->click();

    cashier->setText(QStringLiteral("Ivan"));
    EXPECT_EQ(cashier->maxLength(), 4);
    dlg->accept();

    EXPECT_EQ(LimitBox(dlg.get()), nullptr);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->m_strCashier, QStringLiteral("Ivan"));
    EXPECT_EQ(dlg->m_strPortName, QStringLiteral("COM3"));
}

TEST_F(ConnectPrinterDlgTest, StaysInFrontWithItsCaption) {
    auto dlg = Make(9);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Підключення до ЕККР"));
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dlg->isModal());  // the caller decides how it is shown
    // The topic is asked of a field inside the dialog, so it must be found from the children too.
    EXPECT_EQ(help::TopicOf(Cashier(dlg.get())), help::kConnectDialog);
}

}  // namespace
}  // namespace kv5
