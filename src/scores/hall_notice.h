#pragma once

#include <QDateTime>
#include <QString>

namespace korvalo {

// How korvalo-hall tells the games on this computer that it serves their list's page: a small file
// per list in the user's runtime folder (private to the user, gone at log-out), named by the list's
// key, holding the server's process id and the page's address. A game shows the address as a QR
// code on its hall window while that process runs.
QString hallNoticePath(const QString& listFile);

// Written by korvalo-hall once it serves the list on a network; false, with the reason, when the
// runtime folder cannot take it.
bool writeHallNotice(const QString& listFile, const QString& url, QString* error = nullptr);
// Removed by korvalo-hall when it stops serving: only a notice that is its own (its process id).
void removeHallNotice(const QString& listFile);

// The page's address from the list's notice, or empty: no notice, a damaged one, or one whose
// server has stopped without removing it. It reads the file again only when it changed, so it is
// cheap to ask often.
class HallNoticeReader {
public:
    explicit HallNoticeReader(QString listFile) : m_listFile(std::move(listFile)) {}
    QString url();

private:
    QString m_listFile;
    QDateTime m_modified;
    qint64 m_pid = 0;
    QString m_url;
};

}  // namespace korvalo
