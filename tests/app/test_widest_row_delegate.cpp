#include "app/form1.h"
#include "app/widest_row_delegate.h"
#include "scores/score_list.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace korvalo;

namespace {

// Two views of one list in the form's font and the list box's size: one measuring every row as
// Qt does by default, one with uniform item sizes through the delegate.
struct Views {
    QListView measured;
    QListView uniform;
    WidestRowDelegate* delegate = nullptr;

    explicit Views(ScoreList& list)
    {
        for (QListView* view : {&measured, &uniform}) {
            view->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
            view->setModel(&list);
            view->setFixedSize(169, 82);
        }
        uniform.setUniformItemSizes(true);
        delegate = new WidestRowDelegate(&uniform);
        uniform.setItemDelegate(delegate);
        measured.move(0, 0);
        uniform.move(200, 0);
        measured.show();
        uniform.show();
    }
};

QString entry(int score, const QString& rest)
{
    return QStringLiteral("%1  %2").arg(score, 3, 10, QLatin1Char('0')).arg(rest);
}

}  // namespace

class TestWidestRowDelegate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutes(); }

    // With uniform item sizes the list scrolls sideways and down exactly as far as when every
    // row is measured: after a large batch (the loaded file, measured in slices), and after a
    // wider entry added alone in the middle of the list.
    void scrollsAsFarAsMeasuringEveryRow()
    {
        ScoreList list;
        QStringList entries;
        for (int i = 0; i < 300; ++i)
            entries << entry(i, QStringLiteral("Speler %1").arg(i));
        // The widest row neither first nor last, where a single sample would miss it.
        entries[150] = entry(150, QStringLiteral("Een lange naam Dorpsstraat 123 4567 XY Ergens"));
        list.prepend(entries);
        Views views(list);
        QTRY_VERIFY(!views.delegate->measuring());
        QTRY_COMPARE(views.uniform.horizontalScrollBar()->maximum(),
                     views.measured.horizontalScrollBar()->maximum());
        QVERIFY(views.measured.horizontalScrollBar()->maximum() > 0);
        QCOMPARE(views.uniform.verticalScrollBar()->maximum(),
                 views.measured.verticalScrollBar()->maximum());

        const int before = views.measured.horizontalScrollBar()->maximum();
        QCOMPARE(list.add(entry(150, QStringLiteral("Een nog veel langere naam, Dorpsstraat 123 4567 XY Ergens")))
                     .position,
                 151);
        QTRY_VERIFY(views.measured.horizontalScrollBar()->maximum() > before);
        QTRY_COMPARE(views.uniform.horizontalScrollBar()->maximum(),
                     views.measured.horizontalScrollBar()->maximum());
        QCOMPARE(views.uniform.verticalScrollBar()->maximum(),
                 views.measured.verticalScrollBar()->maximum());
    }

    // A list that is empty at first and then loaded is measured as it arrives.
    void loadedAfterTheViewIsShown()
    {
        ScoreList list;
        Views views(list);
        QStringList entries;
        for (int i = 0; i < 100; ++i)
            entries << entry(i, i == 40 ? QStringLiteral("De breedste regel van de hele lijst, echt waar") : QStringLiteral("kort"));
        list.prepend(entries);
        QTRY_VERIFY(!views.delegate->measuring());
        QTRY_COMPARE(views.uniform.horizontalScrollBar()->maximum(),
                     views.measured.horizontalScrollBar()->maximum());
        QVERIFY(views.measured.horizontalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(TestWidestRowDelegate)
#include "test_widest_row_delegate.moc"
