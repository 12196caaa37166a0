#include "common/folder_file.h"

#include <QDir>

namespace korvalo {

QString findFileIgnoringCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString best;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
            best = entry;
    }
    return best.isEmpty() ? QString() : dir.filePath(best);
}

}  // namespace korvalo
