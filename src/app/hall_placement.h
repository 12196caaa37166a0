#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace korvalo {

// A screen as the hall window's placement needs it.
struct ScreenArea {
    QString name;
    QRect geometry;
    QRect available;  // without panels and docks
};

// Where the hall window was left last time; nothing kept: the first start.
struct SavedHallPlace {
    std::optional<QString> screen;
    QRect geometry;  // relative to its screen's top-left; invalid: none kept
    bool fullScreen = false;
};

// The place kept in the settings file (empty: the user's own settings, "Korvalo/baan").
SavedHallPlace savedHallPlace(const QString& settingsFile);
void saveHallPlace(const QString& settingsFile, const SavedHallPlace& place);

// Where the hall window opens, and where the main window goes so that both are in sight.
struct HallPlace {
    int screen = -1;          // index into the screens; -1: none known
    QRect geometry;           // the window's own area, out of full screen
    bool fullScreen = false;  // full screen from the start
    // The hall shares the main window's screen: full screen then only while a run is on (or when
    // the command line asks for it at the start), and the main window stays whole in sight.
    bool sharesMainScreen = false;
    std::optional<QPoint> mainWindowAt;  // the main window's new top-left (its frame's)
};

// The room kept between the main window's frame and the hall window, for the hall's own frame.
inline constexpr int kHallGap = 16;

// The hall window's place at start. A second screen is the hall's: full screen there the first
// time (out of it, three quarters of the screen in its middle). On the main window's screen the
// main window moves to the left edge and the hall takes the rest of the screen beside it, or
// what the operator left there, kept clear of the main window.
HallPlace placeHall(const QList<ScreenArea>& screens, int mainScreen, const QRect& mainFrame,
                    const SavedHallPlace& saved, const QSize& minimum);

}  // namespace korvalo
