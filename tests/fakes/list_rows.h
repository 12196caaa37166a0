#pragma once

#include <QListView>
#include <QStringList>

namespace korvalo::test {

// The rows a list view shows, top to bottom, as its model gives them to it.
inline QStringList listRows(const QAbstractItemView* view)
{
    QStringList rows;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

}  // namespace korvalo::test
