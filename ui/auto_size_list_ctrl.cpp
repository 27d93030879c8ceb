/*
 * A table dressed as a report list that refits its columns whenever rows come or go. The model's
 * signals start the fitting, except during InsertItem, which raises `inserting_` to silence them
 * and fits once its text is in place. Writing a cell with SetItemText does not refit, so a caller
 * filling further columns calls AutoSizeColumns afterwards. FittingSize adds up the current widths
 * and heights, so it is meaningful after a fit.
 */
#include "auto_size_list_ctrl.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>
#include <cstdlib>

namespace kv5 {
namespace {

// Drawing stays frozen while the columns change, so the list does not flicker through the
// intermediate widths.
class FrozenDrawing {
public:
    explicit FrozenDrawing(QWidget* widget)
        : widget_(widget), wasEnabled_(widget->updatesEnabled()) {
        // The earlier state is kept and put back, so a list whose owner had already switched
        // updates off stays frozen afterwards.
        widget_->setUpdatesEnabled(false);
    }
    ~FrozenDrawing() { widget_->setUpdatesEnabled(wasEnabled_); }
    FrozenDrawing(const FrozenDrawing&) = delete;
    FrozenDrawing& operator=(const FrozenDrawing&) = delete;

private:
    QWidget* widget_;
    bool wasEnabled_;
};

}  // namespace

CAutoSizeListCtrl::CAutoSizeListCtrl(QWidget* parent) : QTableWidget(parent) {
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows as close as a report list's: a line of text and a little air, not a table's cells.
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (!inserting_) {
            AutoSizeColumns();
        }
    });
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { AutoSizeColumns(); });
}

CAutoSizeListCtrl::~CAutoSizeListCtrl() = default;

void CAutoSizeListCtrl::InsertColumn(int column, const QString& heading, int width) {
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
    // Inserting a column triggers no fitting, so this width holds until the next change of rows or
    // direct call.
    setColumnWidth(column, width);
}

int CAutoSizeListCtrl::InsertItem(int row, const QString& text) {
    // A row equal to rowCount() is allowed and appends. Without columns there is no cell to hold
    // the text, so nothing is inserted.
    if (row < 0 || row > rowCount() || columnCount() == 0) {
        return -1;
    }
    // The row is fitted once its first text is in, not while it is still blank.
    inserting_ = true;
    insertRow(row);
    inserting_ = false;
    setItem(row, 0, new QTableWidgetItem(text));
    AutoSizeColumns();
    return row;
}

bool CAutoSizeListCtrl::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return false;
    }
    // The table owns its items and deletes the one replaced here.
    setItem(row, column, new QTableWidgetItem(text));
    return true;
}

QString CAutoSizeListCtrl::ItemText(int row, int column) const {
    // A cell that was never written has no item, and reads as empty text.
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

int CAutoSizeListCtrl::MinimumWidth(int longest, int charWidth) {
    // Whole-number arithmetic: 7 characters of 7 pixels give 49 + 24 = 73.
    const int width = longest * charWidth;
    return width + width / 2;
}

int CAutoSizeListCtrl::CharWidthOf(int averageWidth, int height) {
    int width = averageWidth;
    if (width <= 0) {
        // With no average width, a height of -16 gives 8. A height of 0, or of 1 halved to 0, ends
        // at 12.
        width = std::abs(height) / 2;
    }
    return width != 0 ? width : 12;
}

int CAutoSizeListCtrl::LongestText(int column) const {
    int longest = 0;
    for (int row = 0; row < rowCount(); ++row) {
        longest = std::max(longest, static_cast<int>(ItemText(row, column).size()));
    }
    return longest;
}

void CAutoSizeListCtrl::AutoSizeColumns() {
    const FrozenDrawing frozen(this);
    // Measured on the first fit and then kept, so a later change of font does not alter it.
    if (charWidth_ < 0) {
        const QFontMetrics metrics(font());
        charWidth_ = CharWidthOf(metrics.averageCharWidth(), metrics.height());
    }
    for (int column = 0; column < horizontalHeader()->count(); ++column) {
        const int least = MinimumWidth(LongestText(column), charWidth_);
        resizeColumnToContents(column);
        // Fitting to contents may narrow a column as well, so the minimum is applied after it.
        // With 7-pixel characters and a longest text of 10, the least is 105: a measured 90 is
        // raised to it, a measured 120 stays.
        if (columnWidth(column) < least) {
            setColumnWidth(column, least);
        }
    }
}

QSize CAutoSizeListCtrl::FittingSize() const {
    // The frame counts on both sides. The row header is hidden, so it adds no width.
    int width = 2 * frameWidth();
    for (int column = 0; column < columnCount(); ++column) {
        width += columnWidth(column);
    }
    int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height();
    for (int row = 0; row < rowCount(); ++row) {
        height += rowHeight(row);
    }
    return {width, height};
}

}  // namespace kv5
