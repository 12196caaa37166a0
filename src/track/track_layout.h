#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace korvalo {

// The track window's face, Liberation Sans (metric-compatible with the form's face) at a pixel size.
QFont trackFont(int pixelSize, bool bold = false);

// The largest pixel size up to `nominal` at which the text fits the box in width and height;
// never below 1.
int fitPixelSize(const QString& text, QSize box, int nominal, bool bold = false);

// Where everything in the track window goes, in proportion to its size, so that it reads the same
// from across the hall at any size: the run's numbers in a band across the top, the state line
// (the player during a run, "Volgende speler" between runs) over the course (or the light
// reading), the best ten beside or below them, the devices line at the bottom. Between runs the
// best ten take the larger share. At 1920 x 1080 the rows, the place and the state line are drawn
// at 60 px or more, the run's digits larger still.
struct TrackLayout {
    static constexpr int kBestRows = 10;
    static constexpr int kTableRows = 11;  // the best ten, and the newest entry when it is lower

    QRect timeCaption, timeValue;
    QRect pointsCaption, pointsValue;
    QRect scoreCaption, scoreValue, place;
    QRect banner;
    QRect scene;
    QRect tableTitle;
    QList<QRect> rows;  // kTableRows of them
    // With an event, between runs: the event's best ten beside the stand's, the table's area
    // shared in two columns with rows as tall as before. Empty otherwise.
    QRect eventTitle;
    QList<QRect> eventRows;  // kTableRows of them, or none
    QRect devices;
    QRect pageCode;  // between runs, the live page's code in the course's corner; empty during a run
    int captionPx = 0, valuePx = 0, placePx = 0, bannerPx = 0, titlePx = 0, rowPx = 0, devicesPx = 0;

    // A row's three cells: place, name, score.
    static QRect placeCell(const QRect& row);
    static QRect nameCell(const QRect& row);
    static QRect scoreCell(const QRect& row);
};

// running: a run is on, and the course has the larger share. event: the stand takes part in an
// event, whose table shares the stand's table's place between runs.
TrackLayout trackLayout(QSize size, bool running = false, bool event = false);

}  // namespace korvalo
