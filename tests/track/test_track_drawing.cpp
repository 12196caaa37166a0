#include "fakes/fake_steady_clock.h"
#include "link/brick_vocabulary.h"
#include "sim/virtual_brick.h"
#include "track/course_painter.h"
#include "track/frame_pacer.h"
#include "track/reading_painter.h"
#include "track/run_trace.h"
#include "track/tone.h"
#include "track/track_layout.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace korvalo;
using namespace std::chrono_literals;
using korvalo::test::FakeSteadyClock;

namespace {

QImage render(CoursePainter& painter, QSize size, const CourseScene& scene)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter p(&image);
    painter.paint(p, QRectF(QPointF(0, 0), QSizeF(size)), scene);
    return image;
}

QColor at(const QImage& image, QPointF point)
{
    return image.pixelColor(point.toPoint());
}

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestTrackDrawing : public QObject {
    Q_OBJECT
private slots:
    // The robot is drawn where the simulation puts it after driving, not where it started; the
    // course around it stays visible.
    void robotDrawnAtSimulatedPose()
    {
        auto clock = std::make_shared<FakeSteadyClock>();
        VirtualBrick brick(clock);
        QString port;
        brick.LocatePort(port);
        brick.OpenPort(port);
        // Straight ahead for 3 s, then a right swing for 0.5 s.
        brick.SendCommand(brick::driveCommand(51), brick::kCommandArg2, 0);
        for (int i = 0; i < 12; ++i) {
            clock->time += 250ms;
            brick.SendCommand(brick::driveCommand(51), brick::kCommandArg2, 0);
        }
        brick.SendCommand(brick::driveCommand(50), brick::kCommandArg2, 0);
        clock->time += 200ms;
        brick.update();
        const Pose pose = brick.pose();
        QVERIFY(pose.x > 50);
        QVERIFY(pose.heading < -0.1);

        CoursePainter painter(brick.course());
        CourseScene scene;
        scene.robot = pose;
        const QSize size(960, 540);
        const QImage image = render(painter, size, scene);
        const QTransform world = painter.transform(QRectF(0, 0, size.width(), size.height()));
        QVERIFY(near(at(image, world.map(QPointF(pose.x, pose.y))), CoursePainter::robotColour()));
        // The sensor's spot, 10 cm ahead along the heading, is drawn yellow.
        const QPointF nose = world.map(brick.nose());
        QVERIFY(near(at(image, nose), QColor(0xff, 0xeb, 0x3b), 40));
        QVERIFY(near(at(image, world.map(QPointF(0, 0))), QColor(0xc8, 0xe6, 0xc9)));
        QVERIFY(near(at(image, world.map(QPointF(300, 60))), CoursePainter::trackColour()));
        QVERIFY(near(at(image, world.map(QPointF(200, 60))), CoursePainter::floorColour()));
    }

    // Redrawing only where the moving parts were and are gives the same picture as drawing the
    // whole frame: nothing of the last frame is left behind.
    void partialFrameMatchesWholeFrame()
    {
        CoursePainter painter;
        const QSize size(1280, 720);
        const QRectF area(0, 0, size.width(), size.height());
        CourseScene before;
        before.robot = Pose{140, 30, 1.2};
        before.trail = QPolygonF({QPointF(100, 0), QPointF(130, 5), QPointF(140, 30)});
        before.offTrack = {QPolygonF({QPointF(120, 20), QPointF(128, 26)})};
        CourseScene after = before;
        after.robot = Pose{146, 42, 1.4};
        after.trail << QPointF(146, 42);
        after.trail.removeFirst();
        after.offTrack.last() << QPointF(140, 40);

        QImage partial = render(painter, size, before);
        {
            QPainter p(&partial);
            p.setClipRect(painter.movingBounds(area, before) | painter.movingBounds(area, after));
            painter.paint(p, area, after);
        }
        QCOMPARE(partial, render(painter, size, after));
        QVERIFY(painter.movingBounds(area, after).width() < size.width() / 4);
    }

    // North is up: a robot heading north has its sensor above its axle on screen.
    void northIsUp()
    {
        CoursePainter painter;
        const QTransform world = painter.transform(QRectF(0, 0, 800, 400));
        QVERIFY(world.map(QPointF(150, 100)).y() < world.map(QPointF(150, 0)).y());
        QVERIFY(world.map(QPointF(300, 0)).x() > world.map(QPointF(150, 0)).x());
    }

    // The finish line is a chequered band across the track at its place.
    void finishLine()
    {
        CoursePainter painter;
        const QImage image = render(painter, QSize(1600, 900), CourseScene{false, {}, {}, {}});
        const QTransform world = painter.transform(QRectF(0, 0, 1600, 900));
        QCOMPARE(at(image, world.map(QPointF(418, -10))), QColor(Qt::black));
        QCOMPARE(at(image, world.map(QPointF(422, -10))), QColor(Qt::white));
        QCOMPARE(at(image, world.map(QPointF(418, -6))), QColor(Qt::white));
        QCOMPARE(at(image, world.map(QPointF(422, -6))), QColor(Qt::black));
        QVERIFY(near(at(image, world.map(QPointF(400, 0))), CoursePainter::trackColour()));
    }

    // Where the sensor was off the track, the way is marked red; the trail shows in its colour.
    void offTrackMarksAndTrail()
    {
        CoursePainter painter;
        CourseScene scene;
        scene.showRobot = false;
        scene.offTrack = {QPolygonF({QPointF(200, 40), QPointF(230, 40)}), QPolygonF({QPointF(380, 60)})};
        scene.trail = QPolygonF({QPointF(60, 0), QPointF(80, 0), QPointF(100, 0), QPointF(120, 0)});
        const QImage image = render(painter, QSize(1280, 720), scene);
        const QTransform world = painter.transform(QRectF(0, 0, 1280, 720));
        for (QPointF mark : {QPointF(205, 40), QPointF(225, 40), QPointF(380, 60)}) {
            const QColor colour = at(image, world.map(mark));
            QVERIFY2(colour.red() > 180 && colour.green() < 90, qPrintable(colour.name()));
        }
        QVERIFY(near(at(image, world.map(QPointF(215, 50))), CoursePainter::floorColour()));
        // The newest end of the trail is nearly opaque, its oldest faint.
        const QColor newest = at(image, world.map(QPointF(118, 0)));
        const QColor oldest = at(image, world.map(QPointF(62, 0)));
        QVERIFY2(newest.blue() > 200 && newest.red() < 120, qPrintable(newest.name()));
        QVERIFY(oldest.red() > newest.red());
    }

    // The bar fills to the reading, green above the threshold and red below, with the threshold
    // across it; the pad shows the stick.
    void readingBar_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<bool>("above");
        QTest::newRow("on the track") << 62 << true;
        QTest::newRow("off the track") << 16 << false;
        QTest::newRow("at the threshold") << 34 << true;
    }
    void readingBar()
    {
        QFETCH(int, reading);
        QFETCH(bool, above);
        const QSize size(900, 500);
        const QRectF area(0, 0, size.width(), size.height());
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        paintReadingScene(p, area, ReadingScene{reading, 34, QPointF(1, 0)});
        p.end();
        const QRectF bar = readingBarRect(area);
        const auto levelY = [&](double value) { return bar.bottom() - bar.height() * value / 100; };
        const QColor filled = at(image, QPointF(bar.center().x(), levelY(reading * 0.5)));
        QVERIFY(near(filled, above ? readingAboveColour() : readingBelowColour(), 4));
        QVERIFY(!near(at(image, QPointF(bar.center().x(), levelY(reading + 10))),
                      above ? readingAboveColour() : readingBelowColour(), 4));
        QVERIFY(near(at(image, QPointF(bar.center().x(), levelY(34))), thresholdColour(), 30));
        const QRectF pad = stickPadRect(area);
        QVERIFY(near(at(image, pad.topRight() + QPointF(-3, 3)), QColor(0xff, 0x8f, 0x00), 40));
    }

    // The threshold's label is shown whole beside the bar at every size and shape of the window.
    void thresholdLabelWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("threshold");
        for (QSize size : {QSize(320, 200), QSize(823, 514), QSize(1280, 720), QSize(1920, 1080),
                           QSize(600, 1000), QSize(2560, 600)}) {
            QTest::addRow("%dx%d, 34", size.width(), size.height()) << size << 34;
            // The largest threshold a click can set; the smallest window has no room to show it.
            if (size.width() > 320)
                QTest::addRow("%dx%d, 32767", size.width(), size.height()) << size << 32767;
        }
    }
    void thresholdLabelWhole()
    {
        QFETCH(QSize, size);
        QFETCH(int, threshold);
        const QRect scene = trackLayout(size, true).scene;  // the reading matters during a run
        const QRectF area(QPointF(0, 0), QSizeF(scene.size()));
        QImage image(scene.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        paintReadingScene(p, area, ReadingScene{50, threshold, std::nullopt});
        p.end();
        // The label's ink: threshold-coloured pixels past the end of the threshold line.
        const QRect box = thresholdLabelRect(area, threshold).toAlignedRect() & image.rect();
        const QRectF bar = readingBarRect(area);
        int inkRight = -1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = int(bar.right() + bar.width() * 0.3); x <= box.right(); ++x)
                if (near(image.pixelColor(x, y), thresholdColour(), 60))
                    inkRight = std::max(inkRight, x);
        QVERIFY(inkRight > box.left());
        // Text cut short at the box's edge leaves ink in its last columns.
        QVERIFY2(inkRight < box.right() - 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(inkRight).arg(box.right())));
    }

    // The layout keeps every region inside the window and apart, at any size and shape.
    void layoutRegions_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("running");
        for (QSize size : {QSize(320, 200), QSize(640, 360), QSize(800, 600), QSize(1280, 720),
                           QSize(1920, 1080), QSize(1920, 1200), QSize(3840, 2160), QSize(600, 1000),
                           QSize(1080, 1920), QSize(2560, 600)})
            for (bool running : {false, true})
                QTest::addRow("%dx%d%s", size.width(), size.height(), running ? ", run" : "")
                    << size << running;
    }
    void layoutRegions()
    {
        QFETCH(QSize, size);
        QFETCH(bool, running);
        const TrackLayout layout = trackLayout(size, running);
        const QRect window(QPoint(0, 0), size);
        QList<QRect> regions = {layout.timeCaption, layout.timeValue, layout.pointsCaption,
                                layout.pointsValue, layout.scoreCaption, layout.scoreValue,
                                layout.place,       layout.scene,        layout.tableTitle,
                                layout.devices,     layout.banner};
        QCOMPARE(layout.rows.size(), TrackLayout::kTableRows);
        for (const QRect& row : layout.rows)
            regions << TrackLayout::placeCell(row) << TrackLayout::nameCell(row) << TrackLayout::scoreCell(row);
        for (qsizetype i = 0; i < regions.size(); ++i) {
            QVERIFY2(window.contains(regions[i]), qPrintable(QString::number(i)));
            QVERIFY(regions[i].height() > 0 && regions[i].width() > 0);
            for (qsizetype j = i + 1; j < regions.size(); ++j)
                QVERIFY2(!regions[i].intersects(regions[j]),
                         qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
    }

    // At 1080p the texts are large enough to read across a hall (5 m: 60 px on a 55-inch screen),
    // the run's digits larger still, during a run and between runs.
    void sizesAtFullHd()
    {
        for (bool running : {false, true}) {
            const TrackLayout layout = trackLayout(QSize(1920, 1080), running);
            QVERIFY(layout.rowPx >= 60);
            QVERIFY(layout.placePx >= 60);
            QVERIFY(layout.bannerPx >= 60);
            QVERIFY(layout.valuePx >= layout.rowPx + 40);
            QVERIFY(layout.devicesPx >= 28);
            QVERIFY(layout.captionPx >= 26);
            const TrackLayout half = trackLayout(QSize(960, 540), running);
            QVERIFY(std::abs(half.valuePx * 2 - layout.valuePx) <= 4);
        }
    }

    // fitPixelSize gives the nominal size where the text fits, and a size that fits otherwise.
    void fitPixelSize()
    {
        QCOMPARE(korvalo::fitPixelSize("12", QSize(400, 100), 40), 40);
        const int px = korvalo::fitPixelSize("32767e van 32767", QSize(200, 100), 80, true);
        QVERIFY(px < 80);
        const QFontMetricsF metrics(trackFont(px, true));
        QVERIFY(metrics.horizontalAdvance("32767e van 32767") <= 200);
        QVERIFY(korvalo::fitPixelSize("x", QSize(0, 0), 30) >= 1);
    }

    // Between two polls the pose is blended, the heading the short way round; a long gap or the
    // ends are held, never extrapolated.
    void poseBlending_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("heading");
        const double pi = std::numbers::pi;
        QTest::newRow("before the first") << qint64(50) << 0.0 << 0.0;
        QTest::newRow("first") << qint64(100) << 0.0 << 0.0;
        QTest::newRow("a third on") << qint64(125) << 5.0 << 0.1;
        QTest::newRow("second") << qint64(175) << 15.0 << 0.3;
        QTest::newRow("across the half turn") << qint64(212) << 15.0 << pi;
        QTest::newRow("long gap holds") << qint64(400) << 15.0 << -pi + 0.1;
        QTest::newRow("after the last") << qint64(2000) << 40.0 << 0.0;
    }
    void poseBlending()
    {
        QFETCH(qint64, ms);
        QFETCH(double, x);
        QFETCH(double, heading);
        const double pi = std::numbers::pi;
        RunTrace trace;
        trace.add({100, Pose{0, 0, 0}, {}, false});
        trace.add({175, Pose{15, 0, 0.3}, {}, false});
        trace.add({176, Pose{15, 0, pi - 0.1}, {}, false});
        trace.add({250, Pose{15, 0, -pi + 0.1}, {}, false});
        trace.add({1000, Pose{40, 0, 0}, {}, false});
        const Pose pose = trace.poseAt(ms + 75, 75);
        QVERIFY2(std::abs(pose.x - x) < 0.2, qPrintable(QString::number(pose.x)));
        QVERIFY2(std::abs(std::remainder(pose.heading - heading, 2 * pi)) < 0.05,
                 qPrintable(QString::number(pose.heading)));
    }

    // Polls that cost points make stretches of the sensor's way; the trail covers its span.
    void stretchesAndTrail()
    {
        RunTrace trace;
        const bool off[] = {false, true, true, false, true, false};
        for (int i = 0; i < 6; ++i) {
            trace.add({i * 75, Pose{i * 10.0, 0, 0}, QPointF(i * 10.0 + 10, 0), false});
            if (off[i])
                trace.markLastOffTrack();
        }
        const QList<QPolygonF> stretches = trace.offTrackStretches();
        QCOMPARE(stretches.size(), 2);
        QCOMPARE(stretches[0], QPolygonF({QPointF(20, 0), QPointF(30, 0)}));
        QCOMPARE(stretches[1], QPolygonF({QPointF(50, 0)}));
        const QPolygonF trail = trace.trail(375 + 75, 75, 150);
        QCOMPARE(trail, QPolygonF({QPointF(30, 0), QPointF(40, 0), QPointF(50, 0), QPointF(50, 0)}));
        trace.clear();
        QVERIFY(trace.trail(0, 75, 150).isEmpty());
    }

    // A frame that would still be drawing when the tick falls due waits until just after it.
    void framePacing_data()
    {
        QTest::addColumn<QList<double>>("costs");
        QTest::addColumn<int>("untilTick");
        QTest::addColumn<int>("delay");
        QTest::newRow("no tick coming") << QList<double>{3.0} << -1 << 0;
        QTest::newRow("room before the tick") << QList<double>{3.0} << 10 << 0;
        QTest::newRow("tick too close") << QList<double>{3.0} << 4 << 5;
        QTest::newRow("tick due now") << QList<double>{3.0} << 0 << 1;
        QTest::newRow("longest recent frame counts") << QList<double>{1.0, 8.0, 1.0} << 9 << 10;
        QTest::newRow("unmeasured yet, margin only") << QList<double>{} << 1 << 2;
    }
    void framePacing()
    {
        QFETCH(QList<double>, costs);
        QFETCH(int, untilTick);
        QFETCH(int, delay);
        FramePacer pacer;
        for (double cost : costs)
            pacer.addCost(cost);
        QCOMPARE(pacer.delayBeforeDrawing(untilTick), delay);
    }

    // An old long frame stops counting once enough newer ones were measured.
    void framePacingForgets()
    {
        FramePacer pacer;
        pacer.addCost(30);
        for (int i = 0; i < FramePacer::kKeptCosts; ++i)
            pacer.addCost(2);
        QCOMPARE(pacer.budgetMs(), 2 + FramePacer::kMarginMs);
    }

    // The cues are short and audible, start and end silent (no click), and sound at their pitch.
    void cueSamples_data()
    {
        QTest::addColumn<int>("cue");
        QTest::addColumn<double>("shortest");
        QTest::addColumn<double>("longest");
        QTest::newRow("charge") << int(SoundCue::Charge) << 0.02 << 0.08;
        QTest::newRow("finish") << int(SoundCue::Finish) << 0.8 << 2.0;
    }
    void cueSamples()
    {
        QFETCH(int, cue);
        QFETCH(double, shortest);
        QFETCH(double, longest);
        const int rate = 48000;
        const QList<int16_t> samples = korvalo::cueSamples(SoundCue(cue), rate);
        const double seconds = double(samples.size()) / rate;
        QVERIFY(seconds >= shortest && seconds <= longest);
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(int(s)));
        QVERIFY(peak > 8000);
        QVERIFY(std::abs(samples.front()) < 200);
        QVERIFY(std::abs(samples.back()) < 200);
        // Zero crossings over the first 15 ms give the pitch within a tenth.
        const int window = rate * 15 / 1000;
        int crossings = 0;
        for (int i = 1; i < window; ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        const double pitch = crossings / 2.0 / 0.015;
        QVERIFY2(std::abs(pitch - cuePitch(SoundCue(cue))) < cuePitch(SoundCue(cue)) * 0.1,
                 qPrintable(QString::number(pitch)));
    }
};

QTEST_MAIN(TestTrackDrawing)
#include "test_track_drawing.moc"
