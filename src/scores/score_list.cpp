#include "scores/score_list.h"

namespace korvalo {

int compareEntries(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

Placement findPlacement(int count, const std::function<QString(int)>& entryAt, const QString& text)
{
    Placement placement;
    int first = 0;     // candidate places first..last
    int last = count;
    while (first < last) {
        const int middle = first + (last - first) / 2;
        ++placement.comparisons;
        if (compareEntries(text, entryAt(middle)) < 0)
            last = middle;
        else
            first = middle + 1;
    }
    placement.position = first;
    return placement;
}

ScoreList::ScoreList(QObject* parent) : QAbstractListModel(parent) {}

int ScoreList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ScoreList::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_entries.at(index.row());
    return {};
}

QString ScoreList::lastEntry() const
{
    return m_entries.isEmpty() ? QString() : m_entries.last();
}

void ScoreList::prepend(const QStringList& entries)
{
    if (entries.isEmpty())
        return;
    beginInsertRows({}, 0, static_cast<int>(entries.size()) - 1);
    m_entries = entries + m_entries;
    endInsertRows();
}

Placement ScoreList::add(const QString& text)
{
    const Placement placement =
        findPlacement(count(), [this](int i) { return m_entries.at(i); }, text);
    beginInsertRows({}, placement.position, placement.position);
    m_entries.insert(placement.position, text);
    endInsertRows();
    return placement;
}

}  // namespace korvalo
