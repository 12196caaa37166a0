#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvalo {

// The list's text order: ascending without regard to case (Unicode case folding), otherwise by
// character code, so blanks and "-" come before digits, digits before letters, and accented
// letters after "z". Negative when a sorts before b, 0 when they are equal.
int compareEntries(const QString& a, const QString& b);

struct Placement {
    int position = 0;     // where the new entry goes: 0 (top) to count (after the last entry)
    int comparisons = 0;  // entries the search compared the new text with
};

// Binary search over the entries in their current order, never re-sorting them. Of a range of n
// entries starting at entry f, the middle one is entry f + n/2 (the later of the two middle
// entries when n is even). A new text equal to an entry met goes after it, so equal texts keep
// the order in which they were added.
Placement findPlacement(int count, const std::function<QString(int)>& entryAt, const QString& text);

// The top-score list: its entries top to bottom and its placement rule. A list view shows it as
// one row per entry, the entry's text as it stands.
class ScoreList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ScoreList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    const QString& at(int row) const { return m_entries.at(row); }
    const QStringList& entries() const { return m_entries; }
    // The entry at the bottom of the list; the empty text for an empty list.
    QString lastEntry() const;

    // Puts the entries, in their order, on top of the list.
    void prepend(const QStringList& entries);
    // Adds an entry without a position (the list's own placement rule); says where it went.
    Placement add(const QString& text);

private:
    QStringList m_entries;
};

}  // namespace korvalo
