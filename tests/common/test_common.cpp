/*
 * Tests number formatting and parsing, 16-bit conversion, seconds since midnight and file lookup
 * that ignores case. The number tests are table driven: Qt Test runs a slot ending in _data first,
 * then calls the slot of the same base name once per row, which fetches the columns by name. The
 * clock and file tests build their own input instead. The class has no data members, so no test
 * relies on what another one left behind.
 */
#include "common/clock.h"
#include "common/folder_file.h"
#include "common/number_text.h"
#include "fakes/fake_clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace korvalo;

class TestCommon : public QObject {
    Q_OBJECT
private slots:
    // Float displays keep 15 (64-bit) or 7 (32-bit) significant digits, drop trailing zeros and
    // use the user's decimal separator.
    void floatText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 150.0 << false << "en_US" << "150";
        QTest::newRow("negative fraction") << -327.28 << false << "en_US" << "-327.28";
        // Expected texts are written with a point, and the test body swaps in the locale's
        // separator, so this row really asks for -327,28.
        QTest::newRow("comma separator") << -327.28 << false << "nl_NL" << "-327.28";
        // 327.28f widened to double is about 327.2799988, which 15 digits would expose; 7 digits
        // bring back 327.28.
        QTest::newRow("float narrowed") << double(327.28f) << true << "en_US" << "327.28";
        QTest::newRow("15 digits") << 1.0 / 3.0 << false << "en_US" << "0.333333333333333";
        QTest::newRow("7 digits") << double(1.0f / 3.0f) << true << "en_US" << "0.3333333";
        QTest::newRow("no group separator") << 1234567.0 << false << "en_US" << "1234567";
        // Negative zero must lose its sign.
        QTest::newRow("zero") << -0.0 << false << "en_US" << "0";
        QTest::newRow("points") << 10.0 << false << "nl_NL" << "10";
        // Regions with digits of their own, or U+2212 as their minus: digits and "-" stay ASCII.
        QTest::newRow("Persian digits") << -327.28 << false << "fa_IR" << "-327.28";
        QTest::newRow("Arabic digits") << 30.0 << false << "ar_EG" << "30";
        QTest::newRow("Swedish minus") << -5.5 << true << "sv_SE" << "-5.5";
        QTest::newRow("Norwegian minus") << -150.0 << false << "nb_NO" << "-150";
    }
    void floatText()
    {
        QFETCH(double, value);
        QFETCH(bool, single);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QLocale loc(locale);
        if (locale != u"en_US")
            expected.replace(u'.', loc.decimalPoint());
        // The cast picks the float overload and so the 7-digit limit; passing the double would
        // select the 15-digit one.
        const QString text = single ? korvalo::floatText(static_cast<float>(value), loc)
                                    : korvalo::floatText(value, loc);
        QCOMPARE(text, expected);
    }

    // The strict rule takes one number in the user's format and nothing else.
    void strictNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "40" << "en_US" << true << 40.0;
        QTest::newRow("blanks around") << "  -12  " << "en_US" << true << -12.0;
        QTest::newRow("plus") << "+7" << "en_US" << true << 7.0;
        QTest::newRow("fraction") << "34.5" << "en_US" << true << 34.5;
        QTest::newRow("comma locale") << "34,5" << "nl_NL" << true << 34.5;
        // Dutch uses the point to group thousands, so a lenient parser could read this as 345; the
        // strict rule refuses it.
        QTest::newRow("point in comma locale") << "34.5" << "nl_NL" << false << 0.0;
        // Where ok is false the value column is only a filler, as the test body doesn't compare
        // it.
        QTest::newRow("empty") << "" << "en_US" << false << 0.0;
        QTest::newRow("blank") << "   " << "en_US" << false << 0.0;
        QTest::newRow("letters") << "abc" << "en_US" << false << 0.0;
        QTest::newRow("trailing letters") << "12a" << "en_US" << false << 0.0;
        QTest::newRow("inner blank") << "1 2" << "en_US" << false << 0.0;
        QTest::newRow("sign only") << "-" << "en_US" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << "en_US" << false << 0.0;
        QTest::newRow("leading separator") << ".5" << "en_US" << true << 0.5;
    }
    void strictNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto result = korvalo::strictNumber(text, QLocale(locale));
        QCOMPARE(result.has_value(), ok);
        // QCOMPARE leaves the slot on a mismatch, so the optional is dereferenced only when it
        // holds a value.
        if (ok)
            QCOMPARE(*result, value);
    }

    // 16-bit conversion rounds halves to even and refuses what does not fit.
    void toInt16_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected");
        // Rounding halves away from zero would give 3 here, while the next row gives 4 under both
        // rules.
        QTest::newRow("half down to even") << 2.5 << true << 2;
        QTest::newRow("half up to even") << 3.5 << true << 4;
        QTest::newRow("negative half") << -2.5 << true << -2;
        QTest::newRow("max") << 32767.0 << true << 32767;
        QTest::newRow("max rounded") << 32767.4 << true << 32767;
        // The limit applies after rounding: 32767.4 becomes 32767 and fits, but 32767.5 goes to
        // the even 32768 and is refused.
        QTest::newRow("over") << 32767.5 << false << 0;
        QTest::newRow("min") << -32768.0 << true << -32768;
        QTest::newRow("under") << -32768.6 << false << 0;
        // NaN compares false with both limits, so a check for too small or too large alone would
        // let it through.
        QTest::newRow("nan") << std::nan("") << false << 0;
    }
    void toInt16()
    {
        QFETCH(double, value);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        const auto result = korvalo::toInt16(value);
        QCOMPARE(result.has_value(), ok);
        // QCOMPARE wants both sides of the same type, hence the widening to int.
        if (ok)
            QCOMPARE(int(*result), expected);
    }

    // secondOfDay counts from midnight.
    void secondOfDay()
    {
        // The time is set by hand, so the results don't depend on when the test runs.
        test::FakeClock clock;
        clock.now = QTime(0, 0, 0);
        QCOMPARE(korvalo::secondOfDay(clock), 0);
        clock.now = QTime(23, 59, 59);
        QCOMPARE(korvalo::secondOfDay(clock), 86399);
        clock.now = QTime(1, 2, 3);
        // 1 * 3600 + 2 * 60 + 3 = 3723.
        QCOMPARE(korvalo::secondOfDay(clock), 3723);
    }

    // Files beside the program are found whatever the case of their name, and always the same one
    // when several names differ only in case.
    void findFileIgnoringCase()
    {
        QTemporaryDir dir;
        // An empty string means that nothing matched.
        QVERIFY(korvalo::findFileIgnoringCase(dir.path(), "Topscore.txt").isEmpty());
        // The temporary QFile closes at the end of the statement and leaves an empty file on disk.
        QFile(dir.filePath("TOPSCORE.TXT")).open(QIODevice::WriteOnly);
        QCOMPARE(korvalo::findFileIgnoringCase(dir.path(), "topscore.txt"), dir.filePath("TOPSCORE.TXT"));
        // A case-sensitive file system now holds two files; elsewhere this reopens the first one,
        // and the expected paths stay the same.
        QFile(dir.filePath("topscore.txt")).open(QIODevice::WriteOnly);
        QCOMPARE(korvalo::findFileIgnoringCase(dir.path(), "Topscore.txt"), dir.filePath("TOPSCORE.TXT"));
        // Even an exact match does not win: the upper case file is returned for either spelling.
        QCOMPARE(korvalo::findFileIgnoringCase(dir.path(), "topscore.txt"), dir.filePath("TOPSCORE.TXT"));
        // A folder in the file's place is found too, so nobody creates a second file beside it.
        QDir(dir.path()).mkdir("tevro.hlp");
        QCOMPARE(korvalo::findFileIgnoringCase(dir.path(), "Tevro.hlp"), dir.filePath("tevro.hlp"));
    }
};

// Supplies a main without a GUI application, so the tests need no display. The moc include below
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
