#pragma once

#include <QStyle>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace kv5 {

// The manager's own help viewer: the embedded pages in a browser with back, forward and
// contents. Non-modal, and it deletes itself when closed (Escape or the close box).
class HelpBrowserWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpBrowserWindow(QUrl contents);
    ~HelpBrowserWindow() override;

    // Shows `page` (a qrc: address, optionally with an anchor) and records it in the history.
    void Open(const QUrl& page);
    // Shows the window in front of the others, restored if it was minimised.
    void BringToFront();
    // A modal window blocks every window that is not its own: the help window therefore
    // belongs to the modal window that is up (null: none), and leaves it when it closes so
    // that the help stays open.
    void BelongTo(QWidget* modal);

    QUrl Page() const;
    QString PageTitle() const;
    QTextBrowser* Browser() const { return browser_; }
    QToolButton* BackButton() const { return back_; }
    QToolButton* ForwardButton() const { return forward_; }
    QToolButton* ContentsButton() const { return contents_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* AddButton(QWidget* bar, QStyle::StandardPixmap picture, const QString& text,
                           const QKeySequence& key);
    void FollowLink(const QUrl& link);
    void UpdateTitle();

    const QUrl contents_page_;
    QTextBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* contents_ = nullptr;
};

}  // namespace kv5
