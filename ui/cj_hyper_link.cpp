#include "cj_hyper_link.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>

namespace kv5 {

CCJHyperLink::CCJHyperLink(QWidget* parent) : QLabel(parent) {
    // The text is shown as written: an address must never be read as markup.
    setTextFormat(Qt::PlainText);
    ShowAsLink();
}

void CCJHyperLink::SetURL(const QString& url) {
    action_ = nullptr;
    url_ = url.trimmed();
    setToolTip(url_);
    if (url_.isEmpty()) {
        unsetCursor();
    } else {
        setCursor(Qt::PointingHandCursor);
    }
}

void CCJHyperLink::SetAction(std::function<void()> action, const QString& tip) {
    url_.clear();
    action_ = std::move(action);
    setToolTip(tip);
    setCursor(Qt::PointingHandCursor);
}

bool CCJHyperLink::Open() {
    if (action_) {
        action_();
        visited_ = true;
        ShowAsLink();
        return true;
    }
    if (url_.isEmpty()) {
        return false;
    }
    // fromUserInput adds the scheme a typed web address lacks and keeps the ones given.
    const QUrl url = QUrl::fromUserInput(url_);
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
        ReportFailure();
        return false;
    }
    visited_ = true;
    ShowAsLink();
    return true;
}

void CCJHyperLink::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void CCJHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // Like a button: the click counts only when the button is let go over the text, so a
    // press dragged away changes nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        Open();
    }
}

void CCJHyperLink::ShowAsLink() {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText,
                     colours.color(visited_ ? QPalette::LinkVisited : QPalette::Link));
    setPalette(colours);
}

void CCJHyperLink::ReportFailure() {
    // Not modal for the whole program: the manager's other windows keep working.
    auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                QStringLiteral("Не вдається відкрити адресу:\n%1").arg(url_),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace kv5
