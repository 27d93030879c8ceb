#pragma once

#include <QLabel>
#include <QString>

#include <functional>

namespace kv5 {

// A text that opens an address when clicked: the maker's web site and mail addresses in the
// about box. The owner sets the text shown and, apart from it, the address opened.
//
// The address goes to the desktop's default handler for it (a browser, a mail program);
// when none takes it, the control says so itself, in a box over its window, since the
// person clicked and expects something to happen.
class CCJHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit CCJHyperLink(QWidget* parent = nullptr);

    // A web address may lack its scheme ("www.example.ua"); a mail address needs "mailto:".
    void SetURL(const QString& url);
    const QString& URL() const { return url_; }
    // Instead of an address, a window of the program's own (its help) that a click opens;
    // `tip` says which. A later SetURL replaces it.
    void SetAction(std::function<void()> action, const QString& tip);
    bool Visited() const { return visited_; }

    // Opens the address; false (after the box) when no handler took it, or when there is no
    // address to open.
    bool Open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowAsLink();
    void ReportFailure();

    QString url_;
    std::function<void()> action_;
    bool visited_ = false;
    bool pressed_ = false;
};

}  // namespace kv5
