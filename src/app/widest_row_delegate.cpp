/*
 * Gives a list view size hints as wide as the widest row measured so far, without measuring a long
 * list in one go. The first sizeHint() supplies the style option that measuring needs;
 * zero-interval timer slices then work through the rows from m_next up to m_end, and the view is
 * laid out again if the width differs from the one last given.
 */
#include "app/widest_row_delegate.h"

#include <QListView>

#include <algorithm>

namespace korvalo {

namespace {

// More rows than this at once are measured in slices rather than at once.
constexpr int kMeasureAtOnce = 64;
constexpr qint64 kSliceNs = 1'000'000;

}  // namespace

// The view must already have its model: only that one's signals are connected.
WidestRowDelegate::WidestRowDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &WidestRowDelegate::measureSlice);
    const QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &WidestRowDelegate::rowsInserted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &WidestRowDelegate::measureAll);
    connect(model, &QAbstractItemModel::modelReset, this, &WidestRowDelegate::measureAll);
    connect(model, &QAbstractItemModel::dataChanged, this, &WidestRowDelegate::measureAll);
    measureAll();
}

QSize WidestRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_option) {
        m_option = option;
        if (measuring())
            m_slices.start();
    }
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    m_given = std::max(hint.width(), m_widest);
    hint.setWidth(m_given);
    return hint;
}

void WidestRowDelegate::rowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int inserted = last - first + 1;
    // Rows still waiting move with the insert.
    if (measuring() && first <= m_next) {
        // With rows 100 to 499 waiting, 3 rows inserted at 40 leave 103 to 502 waiting.
        m_next += inserted;
        m_end += inserted;
    } else if (measuring() && first < m_end) {
        m_end += inserted;
    }
    if (m_option && inserted <= kMeasureAtOnce) {
        // Measured now, before the view lays itself out again for these rows (which it does later,
        // between events).
        for (int row = first; row <= last; ++row)
            measureRow(row);
        return;
    }
    if (measuring()) {
        // One range covers all waiting rows, so some already measured may be measured again; a
        // maximum is not changed by that.
        m_next = std::min(m_next, first);
        m_end = std::max(m_end, last + 1);
    } else {
        m_next = first;
        m_end = last + 1;
    }
    if (m_option)
        m_slices.start();
}

void WidestRowDelegate::measureAll()
{
    // A running maximum cannot shrink, so a removed or changed row means starting again from zero.
    m_widest = 0;
    m_next = 0;
    m_end = m_view->model()->rowCount();
    if (m_option && measuring())
        m_slices.start();
}

void WidestRowDelegate::measureSlice()
{
    if (!m_option)
        return;
    QElapsedTimer slice;
    slice.start();
    while (measuring()) {
        measureRow(m_next++);
        // The clock is read only when m_next reaches a multiple of 16, to keep its cost off each
        // row.
        if ((m_next & 15) == 0 && slice.nsecsElapsed() > kSliceNs)
            break;
    }
    if (measuring()) {
        m_slices.start();
        return;
    }
    if (m_widest != m_given)
        m_view->doItemsLayout();
}

void WidestRowDelegate::measureRow(int row)
{
    const QModelIndex index = m_view->model()->index(row, 0);
    // The base class's hint: this class's own is never narrower than m_widest and would overwrite
    // m_given.
    m_widest = std::max(m_widest, QStyledItemDelegate::sizeHint(*m_option, index).width());
}

}  // namespace korvalo
