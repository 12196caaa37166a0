#include "app/hall_placement.h"

#include <QSettings>

#include <algorithm>
#include <memory>

namespace korvalo {

namespace {

const char* const kScreenKey = "screen";
const char* const kGeometryKey = "geometry";
const char* const kFullScreenKey = "fullScreen";

std::unique_ptr<QSettings> openSettings(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Korvalo"), QStringLiteral("baan"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Keeps a rectangle on its screen's free area, should that screen have become smaller.
QRect keptOn(QRect geometry, const QRect& available, const QSize& minimum)
{
    geometry.setSize(geometry.size().boundedTo(available.size()).expandedTo(minimum));
    geometry.moveLeft(std::clamp(geometry.left(), available.left(),
                                 std::max(available.left(), available.right() + 1 - geometry.width())));
    geometry.moveTop(std::clamp(geometry.top(), available.top(),
                                std::max(available.top(), available.bottom() + 1 - geometry.height())));
    return geometry;
}

// The free area of the screen right of the main window once it stands at the left edge.
QRect besideMain(const QRect& available, const QRect& mainFrame)
{
    QRect rest = available;
    rest.setLeft(available.left() + mainFrame.width() + kHallGap);
    return rest;
}

}  // namespace

SavedHallPlace savedHallPlace(const QString& settingsFile)
{
    const std::unique_ptr<QSettings> settings = openSettings(settingsFile);
    SavedHallPlace saved;
    if (settings->contains(QLatin1String(kScreenKey)))
        saved.screen = settings->value(QLatin1String(kScreenKey)).toString();
    saved.geometry = settings->value(QLatin1String(kGeometryKey)).toRect();
    saved.fullScreen = settings->value(QLatin1String(kFullScreenKey), false).toBool();
    return saved;
}

void saveHallPlace(const QString& settingsFile, const SavedHallPlace& place)
{
    const std::unique_ptr<QSettings> settings = openSettings(settingsFile);
    settings->setValue(QLatin1String(kScreenKey), place.screen.value_or(QString()));
    settings->setValue(QLatin1String(kGeometryKey), place.geometry);
    settings->setValue(QLatin1String(kFullScreenKey), place.fullScreen);
}

HallPlace placeHall(const QList<ScreenArea>& screens, int mainScreen, const QRect& mainFrame,
                    const SavedHallPlace& saved, const QSize& minimum)
{
    HallPlace place;
    if (screens.isEmpty()) {  // a platform that tells of no screen: the window's usual size
        place.geometry = QRect(0, 0, 960, 600);
        return place;
    }
    mainScreen = std::clamp(mainScreen, 0, int(screens.size()) - 1);
    if (saved.screen) {
        for (int i = 0; i < screens.size() && place.screen < 0; ++i) {
            if (screens[i].name == *saved.screen)
                place.screen = i;
        }
    }
    const bool kept = place.screen >= 0 && saved.geometry.isValid();
    if (!kept) {
        place.screen = -1;
        for (int i = 0; i < screens.size() && place.screen < 0; ++i) {
            if (i != mainScreen)
                place.screen = i;
        }
        if (place.screen >= 0) {
            const QRect available = screens[place.screen].available;
            place.geometry = QRect(QPoint(), available.size() * 3 / 4);
            place.geometry.moveCenter(available.center());
            place.fullScreen = true;
            return place;
        }
        place.screen = mainScreen;
    }
    const ScreenArea& screen = screens[place.screen];
    if (place.screen != mainScreen) {
        place.geometry = keptOn(saved.geometry.translated(screen.geometry.topLeft()), screen.available, minimum);
        place.fullScreen = saved.fullScreen;
        return place;
    }
    // One screen for both: the main window at the left edge, in the middle of the height, and
    // the hall in what is left of the screen.
    place.sharesMainScreen = true;
    const QRect& available = screen.available;
    place.mainWindowAt = QPoint(available.left(),
                                available.top() + std::max(0, (available.height() - mainFrame.height()) / 2));
    const QRect rest = besideMain(available, mainFrame);
    if (kept) {
        // The operator's size is kept; a place on the main window moves beside it.
        QRect left = saved.geometry.translated(screen.geometry.topLeft());
        const QRect mainArea(*place.mainWindowAt, mainFrame.size() + QSize(kHallGap, 0));
        if (left.intersects(mainArea))
            left.moveLeft(rest.left());
        place.geometry = keptOn(left, available, minimum);
    } else {
        place.geometry = rest.width() >= minimum.width() ? rest : keptOn(rest, available, minimum);
    }
    return place;
}

}  // namespace korvalo
