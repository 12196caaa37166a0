#pragma once

#include <QElapsedTimer>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTimer>

#include <optional>

class QListView;

namespace korvalo {

// Lets a list view lay out its rows with uniform item sizes (one size for all, taken from a
// single row, so a long list costs no measuring per row) and still scroll sideways exactly as far
// as its widest entry, as it would when measuring every row: the one width it gives is the
// widest row's. A row added alone is measured at once; a large batch (the loaded score file) is
// measured in slices of about a millisecond between events, so neither the start nor a finish
// waits for it, and the view is laid out again when the batch is done.
class WidestRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The view must have its model already.
    explicit WidestRowDelegate(QListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // True while rows wait to be measured.
    bool measuring() const { return m_next < m_end; }

private:
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void measureAll();
    void measureSlice();
    void measureRow(int row);

    QListView* m_view;
    // The view's own item options, as it first passed them: measuring needs its font and style.
    mutable std::optional<QStyleOptionViewItem> m_option;
    int m_widest = 0;
    // The width the view was last given; a wider row found later needs a new layout.
    mutable int m_given = 0;
    // Rows still to measure: m_next up to (not including) m_end.
    int m_next = 0;
    int m_end = 0;
    mutable QTimer m_slices;
};

}  // namespace korvalo
