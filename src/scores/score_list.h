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

// The most characters of an entry a row of the list shows. A longer entry (no run makes one; a
// file may hold one) is shown cut, with "…" at the end, and kept whole: the file keeps every
// byte. Laying out a row of megabytes at every paint would hold the window for seconds.
constexpr qsizetype kShownEntryLength = 200;

// The entry as a row shows it: whole up to kShownEntryLength characters, else cut with "…".
QString shownEntry(QStringView entry);

// A stretch of bytes: where it starts and how many bytes it has.
struct ByteSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The list's entries as they stood when taken: cheap to copy (the containers are shared, nothing
// is copied per entry) and safe to read on another thread while the list itself changes.
class ScoreEntries {
public:
    int count() const { return static_cast<int>(m_pieces.size()); }
    QString at(int row) const;
    // shownEntry(at(row)), without turning more of a long entry into text than is shown.
    QString shownAt(int row) const;
    // The first `length` characters of the entry (all of a shorter one), the rest not decoded.
    QString startAt(int row, qsizetype length) const;
    // Every entry, top to bottom, each followed by CR LF, in the file's code page: what a save
    // writes. Entries read from the file go out as the bytes they were read as.
    QByteArray fileBytes() const;

private:
    friend class ScoreList;
    // Where each entry's text is: a stretch of m_file, or (a negative start) m_typed[-start - 1].
    QList<ByteSpan> m_pieces;
    QByteArray m_file;
    QStringList m_typed;
};

// The top-score list: its entries top to bottom and its placement rule. A list view shows it as
// one row per entry, the entry's text as it stands (cut to kShownEntryLength characters).
//
// Entries read from the score file stay in the file's bytes, one block for the whole file, and
// become text only when asked for: loading a long list costs no allocation per entry, and an
// entry takes its length in bytes rather than twice that as text. Entries added later keep the
// text they were given, characters outside the file's code page included.
class ScoreList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ScoreList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return m_entries.count(); }
    QString at(int row) const { return m_entries.at(row); }
    // The entries as they stand now, to be read later or elsewhere.
    ScoreEntries snapshot() const { return m_entries; }
    // Every entry, top to bottom, as text: one copy each.
    QStringList entries() const;
    // The entry at the bottom of the list, or its first `length` characters; the empty text for
    // an empty list.
    QString lastEntry(qsizetype length = -1) const;
    // The entry in the score file's code page: for an entry read from the file, the very bytes
    // it was read as (valid while the list lives); else its text encoded, kept in `encoded`.
    QByteArrayView inCodePage(int row, QByteArray& encoded) const;
    // The bytes of every entry in the file's code page, line ends left out: exact for entries read
    // from the file; for entries typed since, their length as text, which their bytes never exceed.
    qsizetype codePageSize() const;

    // Puts the entries, in their order, on top of the list.
    void prepend(const QStringList& entries);
    // Puts stretches of a score file's bytes, in the order given, on top of the list, each one
    // entry; the list keeps the bytes and the stretches themselves, shared, and nothing per entry.
    void prepend(const QByteArray& fileBytes, const QList<ByteSpan>& lines);
    // Adds an entry without a position (the list's own placement rule); says where it went.
    Placement add(const QString& text);

private:
    void insertPieces(int row, const QList<ByteSpan>& pieces);

    ScoreEntries m_entries;
};

}  // namespace korvalo
