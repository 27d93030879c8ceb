#pragma once

#include <QTableWidget>

namespace kv5 {

// A list in report style (a row per entry, a column per field, grid lines, whole rows
// selected one at a time) that widens its columns so that no value is cut. The platform's
// own fitting measures what is drawn; the minimum from the number of characters keeps a
// column wide enough for its longest text even when the platform's measure falls short.
class CAutoSizeListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CAutoSizeListCtrl(QWidget* parent = nullptr);
    ~CAutoSizeListCtrl() override;

    // Appends a column with its heading, `width` pixels wide until fitted.
    void InsertColumn(int column, const QString& heading, int width);
    // Inserts a row whose first column reads `text`; the new row's index, -1 when it failed.
    int InsertItem(int row, const QString& text);
    // Writes one cell of an existing row; false when there is no such cell.
    bool SetItemText(int row, int column, const QString& text);
    QString ItemText(int row, int column) const;

    // Widens every column to its contents and heading, and to at least MinimumWidth of its
    // longest text. Runs by itself after rows are inserted or removed.
    void AutoSizeColumns();

    // The size that shows every row and every column without scrolling.
    QSize FittingSize() const;

    // The character width used for fitting: -1 until first measured.
    int CharWidth() const { return charWidth_; }

    // Half again as wide as `longest` characters: room for wide letters and the cell's margins.
    static int MinimumWidth(int longest, int charWidth);
    // The font's average character width; without one half the height's magnitude (a height
    // may be given negative, as a character height); 12 when neither tells.
    static int CharWidthOf(int averageWidth, int height);

private:
    int LongestText(int column) const;

    int charWidth_ = -1;
    bool inserting_ = false;
};

}  // namespace kv5
