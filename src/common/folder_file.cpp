#include "common/folder_file.h"

#include <QDir>

namespace korvalo {

QString findFileIgnoringCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString best;
    // Folders and dangling links count too: a caller that finds one must not create a second file
    // beside it.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
            best = entry;
    }
    return best.isEmpty() ? QString() : dir.filePath(best);
}

}  // namespace korvalo
