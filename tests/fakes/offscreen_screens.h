#pragma once

#include <QFile>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace korvalo::test {

// Gives Qt's offscreen platform the named screens, as a window system with that many monitors
// gives them; call before the application is made. The folder keeps the platform's file.
inline bool useOffscreenScreens(const QTemporaryDir& folder, const std::vector<std::pair<QString, QRect>>& screens)
{
    QString list;
    for (const auto& [name, geometry] : screens) {
        list += QStringLiteral("%1{\"name\": \"%2\", \"x\": %3, \"y\": %4, \"width\": %5, \"height\": %6, "
                               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}")
                    .arg(list.isEmpty() ? QString() : QStringLiteral(", "), name)
                    .arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height());
    }
    QFile file(folder.filePath(QStringLiteral("screens.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("{\"screens\": [%1]}").arg(list).toUtf8());
    file.close();
    return qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
}

}  // namespace korvalo::test
