/*
 * Shows a table of connections and rebuilds it whole at each refresh, with rows supplied by a
 * callback. A refresh comes from the button, from the page being shown, or from a change notice
 * that arrives while the page is visible. Each refresh turns the selected rows into keys, fills
 * the table anew, and then selects the rows whose keys are still present. The link between the two
 * is shownKeys_, which holds the key of table row i at index i, so the table and that vector have
 * to change together.
 */
#include "statistics_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

#include "app_icons.h"
#include "dialog_units.h"
#include "help_window.h"
#include "kv5_port_manager.h"
#include "plain_label.h"
#include "ui_text.h"

namespace kv5 {

namespace {

struct Column {
    unsigned heading;  // string number
    int widthOffset;   // added to a third of the list's width
};

// The offsets add up to -3, so the columns together stay just inside the list. In a viewport 400
// pixels wide a third is 133, and the columns get 102, 132 and 162, 396 in all.
constexpr Column kColumns[] = {
    {108, -31},  // "COM Порт"
    {109, -1},   // "Серійний номер ЕККР"
    {111, 29},   // "Програма, що підключена"
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
// Below this a column cannot show even its first letters; a very narrow list still gets
// columns the person can widen.
constexpr int kNarrowestColumn = 16;

QTableWidgetItem* Cell(const std::string& win1251) {
    auto* cell = new QTableWidgetItem(FromWin1251(win1251));
    // A long program name is cut to its column: the whole of it is one hover away.
    cell->setToolTip(cell->text());
    return cell;
}

// The device's cell: its serial number, and while its line is lost what the row's state
// says, so that a port that only looks connected does not pass for one.
QTableWidgetItem* DeviceCell(const ConnectionRow& row) {
    if (row.state.empty()) {
        return Cell(row.serialNumber);
    }
    // Byte 0x97 is the long dash in Windows-1251, so the text is joined while still in that
    // encoding and decoded once, in Cell. The space after the escape also ends it: a hex digit
    // directly behind would be read as part of the number.
    return Cell(row.serialNumber + " \x97 " + row.state);
}

}  // namespace

CStatisticsDlg::CStatisticsDlg(Filler fill, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), changes_(this, [this] { RefreshIfShown(); }) {
    help::SetTopic(this, help::kConnectionsPage);
    const DialogUnits units(font());

    auto* group = new QGroupBox(QStringLiteral("Стан підключень до ЕККР"), this);
    auto* icon = new QLabel(group);
    icon->setPixmap(ConnectionsIcon().pixmap(QSize(32, 32)));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* intro = new QHBoxLayout;
    intro->addWidget(icon);
    intro->addWidget(
        PlainLabel(QStringLiteral("Тут ви можете побачити, які ЕККР зараз підключені, та "
                                  "які програми зараз використовують ці ЕККР."),
                   group, true),
        1);

    list_ = new QTableWidget(group);
    BuildList();
    list_->setMinimumSize(units.Size(273, 127));

    refresh_ = new QPushButton(QStringLiteral("&Відновити"), group);
    refresh_->setObjectName(QStringLiteral("refresh"));
    refresh_->setMinimumSize(units.Size(50, 14));
    connect(refresh_, &QPushButton::clicked, this, &CStatisticsDlg::Refresh);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(refresh_);

    auto* inside = new QVBoxLayout(group);
    inside->addLayout(intro);
    inside->addWidget(
        PlainLabel(QStringLiteral("ЭККР та програми, яки зараз підключені"), group, false));
    inside->addWidget(list_, 1);
    inside->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // The filler is called here, before the constructor returns, so whatever it reads must be
    // ready by the time the page is made.
    Refresh();
}

void CStatisticsDlg::BuildList() {
    list_->setObjectName(QStringLiteral("connections"));
    list_->setColumnCount(kColumnCount);
    QStringList headings;
    for (const Column& column : kColumns) {
        headings << UiString(column.heading);
    }
    list_->setHorizontalHeaderLabels(headings);
    QHeaderView* header = list_->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    list_->verticalHeader()->hide();
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row i of the table must stay the row that shownKeys_[i] describes. Sorting would break that,
    // and could also move a row between the setItem calls that fill it.
    list_->setSortingEnabled(false);
    list_->setWordWrap(false);
    // Tab goes on to the buttons rather than from cell to cell: nothing here is edited.
    list_->setTabKeyNavigation(false);
    list_->setFrameShadow(QFrame::Sunken);
}

void CStatisticsDlg::Refresh() {
    std::vector<ConnectionRow> rows;
    if (fill_) {
        fill_(rows);
    }
    // Taken before the table is touched: the selection still refers to the old rows, and
    // shownKeys_ still describes them.
    const std::set<RowKey> selected = SelectedKeys();
    list_->setUpdatesEnabled(false);
    // Deletes the old cells but leaves the headings, which BuildList sets only once.
    list_->clearContents();
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const ConnectionRow& row = rows[static_cast<std::size_t>(i)];
        list_->setItem(i, 0, Cell(row.port));
        list_->setItem(i, 1, DeviceCell(row));
        list_->setItem(i, 2, Cell(row.client));
    }
    // Select looks rows up in shownKeys_, so the new keys have to be in place before it runs.
    shownKeys_ = KeysOf(rows);
    Select(selected);
    list_->setUpdatesEnabled(true);
}

void CStatisticsDlg::RefreshIfShown() {
    if (isVisible()) {
        Refresh();
    }
}

std::vector<CStatisticsDlg::RowKey> CStatisticsDlg::KeysOf(const std::vector<ConnectionRow>& rows) {
    std::map<std::pair<int, std::string>, int> seen;
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (const ConnectionRow& row : rows) {
        // The counter starts at 0 for each pair of port and client. Rows (3, A), (3, A), (4, A)
        // get occurrences 0, 1, 0. If one of the two on port 3 goes, the remaining one has
        // occurrence 0, whichever it was.
        keys.push_back({row.portNumber, row.client, seen[{row.portNumber, row.client}]++});
    }
    return keys;
}

std::set<CStatisticsDlg::RowKey> CStatisticsDlg::SelectedKeys() const {
    std::set<RowKey> keys;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        const auto row = static_cast<std::size_t>(index.row());
        // Skips a table row that has no key, rather than reading past the end of the vector.
        if (row < shownKeys_.size()) {
            keys.insert(shownKeys_[row]);
        }
    }
    return keys;
}

void CStatisticsDlg::Select(const std::set<RowKey>& keys) {
    QItemSelectionModel* model = list_->selectionModel();
    model->clearSelection();
    QItemSelection selection;
    for (int i = 0; i < static_cast<int>(shownKeys_.size()); ++i) {
        // A key whose row has gone matches nothing here and so drops out of the selection.
        if (keys.contains(shownKeys_[static_cast<std::size_t>(i)])) {
            const QModelIndex first = list_->model()->index(i, 0);
            selection.select(first, first);
        }
    }
    // Only the first cell of each row was collected; the Rows flag widens it to the full row.
    // Applying them in one call changes the selection in one step.
    model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CStatisticsDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!widthsSet_) {
        widthsSet_ = true;
        SetColumnWidths();
    }
    Refresh();
}

void CStatisticsDlg::SetColumnWidths() {
    const int third = list_->viewport()->width() / 3;
    for (int i = 0; i < kColumnCount; ++i) {
        // The floor matters for the first column: with a third of 40 pixels its width would be 9,
        // and it gets 16 instead.
        list_->setColumnWidth(i, std::max(kNarrowestColumn, third + kColumns[i].widthOffset));
    }
}

}  // namespace kv5
