#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace kv5 {

struct ConnectionRow;

// The connections page: the ports the manager has open, the device on each, whether a client
// holds the port's lock, and the programs using it.
//
// The list is a picture of one moment: it changes only on "Відновити" and when its owner
// brings the page to the front (Refresh), never by itself, so that a row the person is
// looking at does not move under the mouse. The list is named "connections", the button
// "refresh".
class CStatisticsDlg : public QWidget {
    Q_OBJECT
public:
    using Filler = std::function<void(std::vector<ConnectionRow>&)>;

    explicit CStatisticsDlg(Filler fill, QWidget* parent = nullptr);

    void Refresh();
    QTableWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildList();
    // The columns share the list's width as the page was first laid out; measured once, when
    // the page is first shown at its real size, and then left to the person.
    void SetColumnWidths();

    Filler fill_;
    QTableWidget* list_ = nullptr;
    QPushButton* refresh_ = nullptr;
    bool widthsSet_ = false;
};

}  // namespace kv5
