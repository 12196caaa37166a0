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
        return at(index.row());
    return {};
}

QString ScoreList::at(int row) const
{
    const Piece& piece = m_pieces.at(row);
    if (piece.file < 0)
        return m_typed.at(piece.start);
    return decodeWindows1252(QByteArrayView(m_files.at(piece.file)).sliced(piece.start, piece.length));
}

QStringList ScoreList::entries() const
{
    QStringList all;
    all.reserve(count());
    for (int row = 0; row < count(); ++row)
        all.append(at(row));
    return all;
}

QString ScoreList::lastEntry() const
{
    return m_pieces.isEmpty() ? QString() : at(count() - 1);
}

void ScoreList::appendInCodePage(int row, QByteArray& out) const
{
    const Piece& piece = m_pieces.at(row);
    if (piece.file < 0)
        out += encodeWindows1252(m_typed.at(piece.start));
    else
        out += QByteArrayView(m_files.at(piece.file)).sliced(piece.start, piece.length);
}

void ScoreList::prepend(const QStringList& entries)
{
    QList<Piece> pieces;
    pieces.reserve(entries.size());
    for (const QString& entry : entries) {
        pieces.append(Piece{m_typed.size(), entry.size(), -1});
        m_typed.append(entry);
    }
    insertPieces(0, pieces);
}

void ScoreList::prepend(const QByteArray& fileBytes, const QList<ByteSpan>& lines)
{
    if (lines.isEmpty())
        return;
    const int file = static_cast<int>(m_files.size());
    m_files.append(fileBytes);
    QList<Piece> pieces;
    pieces.reserve(lines.size());
    for (const ByteSpan& line : lines)
        pieces.append(Piece{line.start, line.length, file});
    insertPieces(0, pieces);
}

Placement ScoreList::add(const QString& text)
{
    const Placement placement = findPlacement(count(), [this](int i) { return at(i); }, text);
    m_typed.append(text);
    insertPieces(placement.position, {Piece{m_typed.size() - 1, text.size(), -1}});
    return placement;
}

void ScoreList::insertPieces(int row, const QList<Piece>& pieces)
{
    if (pieces.isEmpty())
        return;
    beginInsertRows({}, row, row + static_cast<int>(pieces.size()) - 1);
    if (m_pieces.isEmpty()) {
        m_pieces = pieces;
    } else {
        m_pieces.insert(row, pieces.size(), Piece{});
        std::copy(pieces.begin(), pieces.end(), m_pieces.begin() + row);
    }
    endInsertRows();
}

}  // namespace korvalo
