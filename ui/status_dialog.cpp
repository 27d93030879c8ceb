#include "status_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <array>

#include "dialog_units.h"
#include "help_window.h"
#include "ui_text.h"

namespace kv5 {
namespace {

// A field that keeps its place when hidden, so the others do not move and the window keeps
// its size. Device texts are shown as they are, never read as markup.
QLabel* NewField(QWidget* parent, Qt::Alignment alignment, bool sunken) {
    auto* field = new QLabel(parent);
    field->setTextFormat(Qt::PlainText);
    field->setAlignment(alignment);
    if (sunken) {
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    QSizePolicy policy = field->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    field->setSizePolicy(policy);
    return field;
}

QRect CentreArea(const QWidget* owner, const QWidget* window) {
    if (owner != nullptr && owner->isVisible()) {
        return owner->frameGeometry();
    }
    const QScreen* screen = owner != nullptr ? owner->screen() : window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

CStatusDialog::CStatusDialog(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint) {
    // The person goes on typing in the cash program while the device works.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Once clicked, F1 tells what the window is saying and why it is up.
    help::SetTopic(this, help::kStatusWindow);
    help::InstallHelpKey(this);

    // Without a caption the window draws its own border, raised like a sizing frame.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    const DialogUnits units(font());
    operation_ = NewField(frame, Qt::AlignCenter, true);
    goods_ = NewField(frame, Qt::AlignLeft | Qt::AlignTop, false);
    goods_->setWordWrap(true);
    amount_ = NewField(frame, Qt::AlignRight | Qt::AlignVCenter, true);
    operation_->setFixedHeight(units.Y(19));
    goods_->setFixedHeight(units.Y(21));
    amount_->setFixedSize(units.Size(78, 14));

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(units.X(6), units.Y(7), units.X(7), units.Y(7));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(units.Y(6));
    grid->addWidget(operation_, 0, 0, 1, 2);
    grid->addWidget(goods_, 1, 0, Qt::AlignTop);
    grid->addWidget(amount_, 1, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);

    setFixedSize(units.Size(299, 60));
}

CStatusDialog::~CStatusDialog() = default;

void CStatusDialog::ShowStatusText(const QString& operation, const QString& goods,
                                   const QString& amount) {
    m_strOperation = operation;
    m_strGoods = goods;
    m_strAmount = amount;
    RefreshStatus();
}

void CStatusDialog::ShowStatusMessage(unsigned messageId) {
    m_strOperation = UiString(messageId);
    m_strGoods.clear();
    m_strAmount.clear();
    RefreshStatus();
}

void CStatusDialog::RefreshStatus() {
    goods_->setText(m_strGoods);
    operation_->setText(m_strOperation);
    amount_->setText(m_strAmount);
    for (QLabel* field : std::array{goods_, operation_, amount_}) {
        field->setVisible(!field->text().isEmpty());
    }
    const QRect area = CentreArea(parentWidget(), this);
    if (area.isValid()) {
        move(area.center() - rect().center());
    }
    show();
    raise();
    // The caller goes back to waiting for the device and does not run the event loop until
    // it is done: what is not painted now would not be seen at all.
    repaint();
}

}  // namespace kv5
