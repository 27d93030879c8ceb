#pragma once

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "coalesced_notifier.h"

class QPushButton;
class QTableWidget;

namespace kv5 {

struct ConnectionRow;

// The connections page: the ports the manager has open, the device on each, whether a client
// holds the port's lock, and the programs using it.
//
// The list follows the ports while the page is in sight: it is rebuilt each time the page
// is shown (the window opened from the tray, the tab chosen) and whenever the port manager
// reports a change through ChangeNotifier. A hidden page does no work; it catches up when it
// is shown. "Відновити" stays, for a serial number learnt after the last reported change. The
// selected rows stay selected across a rebuild while their clients are still there. The list is
// named "connections", the button "refresh".
class CStatisticsDlg : public QWidget {
    Q_OBJECT
public:
    using Filler = std::function<void(std::vector<ConnectionRow>&)>;

    explicit CStatisticsDlg(Filler fill, QWidget* parent = nullptr);

    void Refresh();
    QTableWidget* List() const { return list_; }
    // To be called whenever the rows may have changed, from any thread, as often as it
    // likes: the page refreshes once per turn of its event loop, and only while shown. Stays
    // harmless to call after the page has gone.
    std::function<void()> ChangeNotifier() const { return changes_.Notifier(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A row as the selection remembers it: the port, the client and which of the port's
    // clients of that name it is (a name may be attached twice).
    struct RowKey {
        int port;
        std::string client;
        int occurrence;
        auto operator<=>(const RowKey&) const = default;
    };
    static std::vector<RowKey> KeysOf(const std::vector<ConnectionRow>& rows);

    void BuildList();
    void RefreshIfShown();
    std::set<RowKey> SelectedKeys() const;
    void Select(const std::set<RowKey>& keys);
    // The columns share the list's width as the page was first laid out; measured once, when
    // the page is first shown at its real size, and then left to the person.
    void SetColumnWidths();

    Filler fill_;
    QTableWidget* list_ = nullptr;
    QPushButton* refresh_ = nullptr;
    bool widthsSet_ = false;
    std::vector<RowKey> shownKeys_;  // one per row of the list
    CoalescedNotifier changes_;
};

}  // namespace kv5
