/*
 * Keeps each entry as a span that points either into one block of file bytes or into a list of
 * typed texts, and shows the entries to Qt views as rows. Reading goes by the sign of a span's
 * start and decodes file bytes on request. Adding stores the text or bytes first, then hands the
 * spans to insertPieces, which changes the row order and tells the views. The binary search gives
 * a sorted position only where the rows already are in compareEntries order; prepend does not
 * sort.
 */
#include "scores/score_list.h"

#include "scores/code_page.h"

#include <algorithm>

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
        // Stays below last, so entryAt is not asked for row count. With 4 entries and a text equal
        // to entry 2 but before entry 3, middle 2 gives first 3, middle 3 gives last 3: position 3
        // after 2 comparisons.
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
        return m_entries.shownAt(index.row());
    return {};
}

QString shownEntry(QStringView entry)
{
    if (entry.size() <= kShownEntryLength)
        return entry.toString();
    // Cut between whole characters: a surrogate pair stays together or goes.
    qsizetype keep = kShownEntryLength - 1;
    if (entry[keep - 1].isHighSurrogate())
        --keep;
    // 201 plain characters become 199 and the ellipsis, 200 in all.
    return entry.left(keep).toString() + QChar(0x2026);
}

QString ScoreEntries::shownAt(int row) const
{
    const ByteSpan& piece = m_pieces.at(row);
    if (piece.start < 0)
        return shownEntry(m_typed.at(-piece.start - 1));
    // One byte a character: no more than one past what is shown needs decoding.
    const qsizetype length = std::min(piece.length, kShownEntryLength + 1);
    // The one extra byte lets shownEntry see that there is more: 200 bytes come back whole, 201
    // come back cut.
    return shownEntry(decodeWindows1252(QByteArrayView(m_file).sliced(piece.start, length)));
}

QString ScoreEntries::at(int row) const
{
    const ByteSpan& piece = m_pieces.at(row);
    if (piece.start < 0)
        return m_typed.at(-piece.start - 1);
    return decodeWindows1252(QByteArrayView(m_file).sliced(piece.start, piece.length));
}

QStringList ScoreList::entries() const
{
    QStringList all;
    all.reserve(count());
    for (int row = 0; row < count(); ++row)
        all.append(at(row));
    return all;
}

QString ScoreList::lastEntry(qsizetype length) const
{
    if (m_entries.m_pieces.isEmpty())
        return {};
    return length < 0 ? at(count() - 1) : m_entries.startAt(count() - 1, length);
}

// length must be 0 or more, as sliced() takes no negative one; lastEntry sends its -1 to at()
// instead.
QString ScoreEntries::startAt(int row, qsizetype length) const
{
    const ByteSpan& piece = m_pieces.at(row);
    if (piece.start < 0)
        return m_typed.at(-piece.start - 1).left(length);
    return decodeWindows1252(QByteArrayView(m_file).sliced(piece.start, std::min(piece.length, length)));
}

QByteArray ScoreEntries::fileBytes() const
{
    qsizetype size = 0;
    for (const ByteSpan& piece : m_pieces)
        size += piece.length + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const ByteSpan& piece : m_pieces) {
        if (piece.start >= 0)
            bytes += QByteArrayView(m_file).sliced(piece.start, piece.length);
        else
            bytes += encodeWindows1252(m_typed.at(-piece.start - 1));
        bytes += "\r\n";
    }
    return bytes;
}

qsizetype ScoreList::codePageSize() const
{
    qsizetype size = 0;
    for (const ByteSpan& piece : m_entries.m_pieces)
        size += piece.length;
    return size;
}

// For a typed entry the view points into encoded, which must outlive it and stay unchanged while
// it is read.
QByteArrayView ScoreList::inCodePage(int row, QByteArray& encoded) const
{
    const ByteSpan& piece = m_entries.m_pieces.at(row);
    if (piece.start >= 0)
        return QByteArrayView(m_entries.m_file).sliced(piece.start, piece.length);
    encoded = encodeWindows1252(m_entries.m_typed.at(-piece.start - 1));
    return encoded;
}

void ScoreList::prepend(const QStringList& entries)
{
    QList<ByteSpan> pieces;
    pieces.reserve(entries.size());
    for (const QString& entry : entries) {
        m_entries.m_typed.append(entry);
        // The size is read after the append, so the first text gets -1, read back as m_typed[0],
        // and 0 stays free for the file's first byte.
        pieces.append(ByteSpan{-m_entries.m_typed.size(), entry.size()});
    }
    insertPieces(0, pieces);
}

void ScoreList::prepend(const QByteArray& fileBytes, const QList<ByteSpan>& lines)
{
    if (lines.isEmpty())
        return;
    if (m_entries.m_file.isEmpty()) {
        m_entries.m_file = fileBytes;
        insertPieces(0, lines);
        return;
    }
    // A second file: its bytes go after the first one's.
    const qsizetype offset = m_entries.m_file.size();
    // The offset is taken before this: with 1000 bytes held, a line at 20 is found at 1020, while
    // older spans still fit.
    m_entries.m_file += fileBytes;
    QList<ByteSpan> pieces = lines;
    for (ByteSpan& piece : pieces)
        piece.start += offset;
    insertPieces(0, pieces);
}

Placement ScoreList::add(const QString& text)
{
    // Texts compare character by character, so an entry's first text.size() + 1 characters give
    // the same order as the whole entry: a long one is not turned into text for it.
    const Placement placement = findPlacement(
        count(), [this, length = text.size() + 1](int i) { return m_entries.startAt(i, length); }, text);
    m_entries.m_typed.append(text);
    insertPieces(placement.position, {ByteSpan{-m_entries.m_typed.size(), text.size()}});
    return placement;
}

void ScoreList::insertPieces(int row, const QList<ByteSpan>& pieces)
{
    // beginInsertRows takes an inclusive last row: 3 pieces at row 0 announce 0 to 2, and none
    // would announce 0 to -1.
    if (pieces.isEmpty())
        return;
    beginInsertRows({}, row, row + static_cast<int>(pieces.size()) - 1);
    if (m_entries.m_pieces.isEmpty()) {
        m_entries.m_pieces = pieces;
    } else {
        // Opens the whole gap at once, so the rows below move one time; begin() is taken
        // afterwards because the insert may reallocate.
        m_entries.m_pieces.insert(row, pieces.size(), ByteSpan{});
        std::copy(pieces.begin(), pieces.end(), m_entries.m_pieces.begin() + row);
    }
    endInsertRows();
}

}  // namespace korvalo
