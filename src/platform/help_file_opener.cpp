#include "platform/help_file_opener.h"

#include "common/help_file.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace korvalo {

namespace {

// The desktop entry of the viewer for a kind of file, or nothing.
QString defaultViewer(const QString& mimeType)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return {};
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // The desktop's answer is quick; a tool that hangs must not freeze the game.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

}  // namespace

bool DesktopHelpFileOpener::open(const QString& path, int16_t helpCommand)
{
    if (helpCommand != kHelpContents)
        return false;  // a topic other than the contents cannot be asked of a desktop viewer
    const QString mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    if (defaultViewer(mimeType).isEmpty())
        return false;
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !launcher.isEmpty() && QProcess::startDetached(launcher, {path});
}

}  // namespace korvalo
