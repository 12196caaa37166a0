#include "scores/score_list.h"

#include <QListWidget>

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

Placement addEntry(QListWidget* list, const QString& text)
{
    const Placement placement =
        findPlacement(list->count(), [list](int i) { return list->item(i)->text(); }, text);
    list->insertItem(placement.position, text);
    return placement;
}

QString lastEntry(const QListWidget* list)
{
    const int count = list->count();
    return count > 0 ? list->item(count - 1)->text() : QString();
}

}  // namespace korvalo
