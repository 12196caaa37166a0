/*
 * Checks the rules behind the hall page as plain function and object calls, with no server:
 * request heads, the page language, listen addresses, page addresses, request rates, new finishes
 * and the terminal QR code. Most tests are a table in a `_data` slot, which Qt Test runs before
 * the slot of the same name; that slot then runs once per row. Times are passed in as values, so
 * the rate and finish tests never wait. The QR test is the exception to plain calls: it writes an
 * image and needs the external program zbarimg.
 */
#include "scores/score_list.h"
#include "web/finish_tracker.h"
#include "web/http_request.h"
#include "web/listen_address.h"
#include "web/page_language.h"
#include "web/rate_limit.h"
#include "web/terminal_qr.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;
using namespace std::chrono_literals;

// addColumn and QFETCH find a column's type through its meta-type, so the two types used as
// columns below are declared here.
Q_DECLARE_METATYPE(HttpRequest::Status)
Q_DECLARE_METATYPE(QList<QStringList>)

class TestHallRules : public QObject {
    Q_OBJECT
private slots:
    // A request head is read strictly, never past its bound, and a body is refused.
    void requestHead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxHead");
        QTest::addColumn<HttpRequest::Status>("status");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<bool>("webSocket");
        using S = HttpRequest::Status;
        // This head is 30 bytes long, blank line included. The next two rows use it with a bound
        // of 30, which passes, and of 29, which is too large although the head itself is complete.
        const QByteArray get = "GET / HTTP/1.1\r\nHost: hall\r\n\r\n";
        QTest::newRow("GET") << get << 8192 << S::Complete << QByteArray("/") << true << false;
        QTest::newRow("exactly the bound") << get << int(get.size()) << S::Complete << QByteArray("/") << true << false;
        QTest::newRow("one byte over the bound") << get << int(get.size() - 1) << S::TooLarge << QByteArray() << false << false;
        // 119 bytes without a blank line, against a bound of 64. The answer has to be TooLarge and
        // not Incomplete, or a reader would go on collecting bytes for an end that may never come.
        QTest::newRow("no end within the bound") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(100, 'a')
                                                 << 64 << S::TooLarge << QByteArray() << false << false;
        // The header line is finished but the blank line is not there yet, and 28 bytes are well
        // under the bound, so more may still come.
        QTest::newRow("not all there") << QByteArray("GET / HTTP/1.1\r\nHost: hall\r\n") << 8192 << S::Incomplete
                                       << QByteArray() << false << false;
        QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /hall.css HTTP/1.0\r\n\r\n") << 8192 << S::Complete
                                         << QByteArray("/hall.css") << false << false;
        // Name and value are written in unusual case on purpose: both must match whatever their
        // case.
        QTest::newRow("Connection: close") << QByteArray("GET / HTTP/1.1\r\nconnection: Close\r\n\r\n") << 8192
                                           << S::Complete << QByteArray("/") << false << false;
        QTest::newRow("query left off") << QByteArray("HEAD /api/standings?x=1 HTTP/1.1\r\n\r\n") << 8192
                                        << S::Complete << QByteArray("/api/standings") << true << false;
        // Connection holds a list here, so Upgrade has to be found as one of its items and not as
        // the whole value.
        QTest::newRow("WebSocket") << QByteArray("GET /ws HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\n"
                                                 "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n\r\n")
                                   << 8192 << S::Complete << QByteArray("/ws") << true << true;
        // An upgrade to another protocol is no error: the request stays Complete and is treated as
        // an ordinary one, with webSocket false.
        QTest::newRow("upgrade to something else") << QByteArray("GET /ws HTTP/1.1\r\nConnection: Upgrade\r\n"
                                                                 "Upgrade: h2c\r\n\r\n")
                                                   << 8192 << S::Complete << QByteArray("/ws") << true << false;
        // HasBody still fills in the path and the flags, and headSize stops before the body: 38 of
        // these 43 bytes.
        QTest::newRow("a body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 8192
                                << S::HasBody << QByteArray("/") << true << false;
        // A length of 0 announces no body, so the header alone must not lead to a refusal.
        QTest::newRow("an empty body") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 8192
                                       << S::Complete << QByteArray("/") << true << false;
        // Chunked coding announces a body without giving a length, so it counts as one even though
        // no chunk has arrived.
        QTest::newRow("chunked") << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 8192
                                 << S::HasBody << QByteArray("/") << true << false;
        // The empty path and the two false flags only fill the columns; requestHead() returns
        // before comparing them for a malformed head.
        const auto malformed = [](const char* name, const QByteArray& bytes) {
            QTest::newRow(name) << bytes << 8192 << HttpRequest::Status::Malformed << QByteArray() << false << false;
        };
        malformed("length not a number", "GET / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n");
        malformed("negative length", "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n");
        malformed("absolute target", "GET http://hall/ HTTP/1.1\r\n\r\n");
        malformed("HTTP/2", "GET / HTTP/2.0\r\n\r\n");
        malformed("two blanks", "GET  / HTTP/1.1\r\n\r\n");
        // The line starting with a blank would continue the header above it. It is refused, not
        // joined to that header.
        malformed("folded header", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n");
        malformed("no colon", "GET / HTTP/1.1\r\nHost hall\r\n\r\n");
        malformed("bare line feed inside", "GET / HTTP/1.1\r\nX: a\nY: b\r\n\r\n");
        // The blank line is found at position 0, so the head has ended but there is no request
        // line in it.
        malformed("nothing", "\r\n\r\n");
        // Sized by the array, not by hand: the NUL ends the text for strlen, not for the request.
        static constexpr char nulInHeader[] = "GET / HTTP/1.1\r\nX: a\0b\r\n\r\n";
        // The size leaves out the NUL that the compiler adds at the end, and keeps the one in the
        // middle. Built from the bare pointer, the bytes would stop after "X: a", have no blank
        // line and test an incomplete head instead.
        malformed("NUL in a header", QByteArray(nulInHeader, sizeof nulInHeader - 1));
    }
    void requestHead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxHead);
        QFETCH(HttpRequest::Status, status);
        QFETCH(QByteArray, path);
        QFETCH(bool, keepAlive);
        QFETCH(bool, webSocket);
        const HttpRequest request = parseRequestHead(bytes, maxHead);
        QCOMPARE(request.status, status);
        // For the other statuses the remaining columns are only filler, so nothing more is
        // compared.
        if (status != HttpRequest::Status::Complete && status != HttpRequest::Status::HasBody)
            return;
        QCOMPARE(request.path, path);
        QCOMPARE(request.keepAlive, keepAlive);
        QCOMPARE(request.webSocket, webSocket);
        // The size includes the four bytes of the blank line, so it is also the position where a
        // following request or a body would start.
        QCOMPARE(request.headSize, bytes.indexOf("\r\n\r\n") + 4);
    }

    // Dutch unless the browser weighs English higher; regions count as their language.
    void language_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("english");
        QTest::newRow("none") << QByteArray() << false;
        // Dutch has no weight on its first item, which counts as 1, against 0.8 for the best
        // English item.
        QTest::newRow("Dutch first") << QByteArray("nl-NL,nl;q=0.9,en-US;q=0.8,en;q=0.7") << false;
        QTest::newRow("British") << QByteArray("en-GB,en;q=0.9") << true;
        QTest::newRow("upper case") << QByteArray("EN-us") << true;
        // Languages the page does not have are passed over: English at 0.8 wins because Dutch is
        // not named at all.
        QTest::newRow("German, then English") << QByteArray("de-DE,de;q=0.9,en;q=0.8") << true;
        QTest::newRow("German alone") << QByteArray("de-DE,de;q=0.9") << false;
        // English comes first but weighs 0.5 against 0.8 for nl-BE. The blank after the comma must
        // not get in the way.
        QTest::newRow("weights over order") << QByteArray("en;q=0.5, nl-BE;q=0.8") << false;
        // Both weigh 1, so the order in the header decides. With the two swapped Dutch would win.
        QTest::newRow("tie: the first") << QByteArray("en, nl") << true;
        // A weight of 0 means "not this one", so English is not chosen although it is the only
        // known language named.
        QTest::newRow("English refused") << QByteArray("fr, en;q=0") << false;
        // An unreadable weight must not fall back to 1, or this header would give English.
        QTest::newRow("a weight that is none") << QByteArray("en;q=high") << false;
        // The wildcard accepts both languages equally, so the default stays.
        QTest::newRow("any") << QByteArray("*") << false;
    }
    void language()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, english);
        QCOMPARE(pageLanguage(header) == PageLanguage::English, english);
    }

    // What may be given as the address to listen on. A text without a port gets 8155, and an IPv6
    // address needs brackets as soon as a port follows, since its own colons would make the port
    // ambiguous.
    void listen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");  // empty: refused
        QTest::addColumn<int>("port");
        QTest::newRow("all IPv4, port") << "0.0.0.0:8155" << "0.0.0.0" << 8155;
        QTest::newRow("address alone") << "127.0.0.1" << "127.0.0.1" << 8155;
        // Port 0 is accepted: it asks the system for a free port when listening starts.
        QTest::newRow("any free port") << "192.168.1.20:0" << "192.168.1.20" << 0;
        QTest::newRow("IPv6 in brackets") << "[::]:9000" << "::" << 9000;
        // Without brackets the whole text is read as the address, so the last ":1" is not taken
        // for port 1.
        QTest::newRow("IPv6 alone") << "::1" << "::1" << 8155;
        QTest::newRow("IPv6 in brackets alone") << "[::1]" << "::1" << 8155;
        // Near misses, each of which has to fail as a whole and not be partly read: a missing
        // address or port, a host name, 65536 as the first number past the highest port, signs and
        // trailing letters, a port with no colon after the bracket, and brackets around IPv4.
        for (const char* wrong : {"", ":8155", "hall:80", "1.2.3.4:", "1.2.3.4:65536", "1.2.3.4:-1",
                                  "1.2.3.4:+80", "1.2.3.4:80x", "[::1]:x", "[::1]8155", "[1.2.3.4]:80", "1.2.3:80"})
            QTest::newRow(qPrintable(QStringLiteral("refused: '%1'").arg(QLatin1String(wrong))))
                << QString::fromLatin1(wrong) << QString() << 0;
    }
    void listen()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        const auto parsed = parseListenAddress(text);
        // An empty address column stands for a refusal, so this one comparison covers both the
        // accepted and the refused rows.
        QCOMPARE(bool(parsed), !address.isEmpty());
        if (!parsed)
            return;
        QCOMPARE(parsed->address, QHostAddress(address));
        QCOMPARE(int(parsed->port), port);
    }

    // The addresses a phone can use: the machine's own for "all", never loopback or link-local.
    void urls()
    {
        // The order matters: the results below keep it within each address family. Loopback and
        // link-local addresses of both families are mixed in to be left out.
        const QList<QHostAddress> machine = {QHostAddress("127.0.0.1"), QHostAddress("2001:db8::5"),
                                             QHostAddress("192.168.1.20"), QHostAddress("fe80::1"),
                                             QHostAddress("::1"), QHostAddress("10.0.0.2")};
        // A specific address is given back as it is, even loopback; the machine's own addresses
        // only count when listening on all.
        QCOMPARE(pageUrls(QHostAddress("127.0.0.1"), 8155, machine), QStringList{"http://127.0.0.1:8155/"});
        QCOMPARE(pageUrls(QHostAddress("0.0.0.0"), 8155, machine),
                 (QStringList{"http://192.168.1.20:8155/", "http://10.0.0.2:8155/"}));
        // Listening on all IPv6 addresses gives no IPv4 ones. The address gets brackets so that
        // its colons stay apart from the port, and port 80 is still written out.
        QCOMPARE(pageUrls(QHostAddress("::"), 80, machine), QStringList{"http://[2001:db8::5]:80/"});
        // Any covers both families, and IPv4 comes first even though the IPv6 address stands
        // earlier in the machine's list.
        QCOMPARE(pageUrls(QHostAddress(QHostAddress::Any), 8155, machine),
                 (QStringList{"http://192.168.1.20:8155/", "http://10.0.0.2:8155/", "http://[2001:db8::5]:8155/"}));
        QCOMPARE(pageUrls(QHostAddress("::1"), 8155, machine), QStringList{"http://[::1]:8155/"});
        // With nothing but loopback there is no address a phone could use, so the list is empty
        // and callers must be ready for that.
        QVERIFY(pageUrls(QHostAddress("0.0.0.0"), 8155, {QHostAddress("127.0.0.1")}).isEmpty());
    }

    // A burst of 3, then one more per second, counting from 100 s. After three takes the next is
    // due at 101 s, and the one after at 102 s. The refused takes at 100.9 s and 101.5 s must not
    // push those moments back: if the one at 101.5 s restarted the wait, the take at 102.1 s would
    // fail.
    void rateLimit()
    {
        RateLimit rate(3, 1s, 100s);
        for (int i = 0; i < 3; ++i)
            QVERIFY(rate.take(100s));
        QVERIFY(!rate.take(100s));
        QVERIFY(!rate.take(100s + 900ms));
        QVERIFY(rate.take(101s));
        QVERIFY(!rate.take(101s + 500ms));
        QVERIFY(rate.take(102s + 100ms));  // the refill keeps its own pace
        for (int i = 0; i < 3; ++i)
            QVERIFY(rate.take(200s));  // a long pause fills up to the burst, no further
        QVERIFY(!rate.take(200s));
    }

    // The newest finishes of a list read again and again: readings in order, then the entries
    // the newest show, newest first.
    void finishes_data()
    {
        QTest::addColumn<QList<QStringList>>("readings");
        QTest::addColumn<QStringList>("newest");
        // Readings are counted from 1 here; 0 stands in rows that expect no finish and is then not
        // compared.
        QTest::addColumn<int>("seenIn");  // the reading that brought the newest
        using L = QList<QStringList>;
        // What is already there at the first reading has no known time of arrival, so it is not
        // news.
        QTest::newRow("the first reading has none") << L{{"045  A", "050  B"}} << QStringList() << 0;
        QTest::newRow("a finish") << L{{"045  A", "050  B"}, {"045  A", "047  C", "050  B"}} << QStringList{"047  C"} << 2;
        QTest::newRow("newest first") << L{{"045  A"}, {"045  A", "050  B"}, {"030  C", "045  A", "050  B"}}
                                      << QStringList{"030  C", "050  B"} << 3;
        // Both arrive at the same moment, so their order is that of the list, not of time.
        QTest::newRow("two in one reading") << L{{"045  A"}, {"030  C", "045  A", "050  B"}}
                                            << QStringList{"030  C", "050  B"} << 2;
        // Entries are counted, not just looked up: a second "045  A" is one more than before and
        // therefore a finish.
        QTest::newRow("the same entry again") << L{{"045  A"}, {"045  A", "045  A"}} << QStringList{"045  A"} << 2;
        // The first entry changes its text in the same reading that brings "060  C". Neither the
        // changed text nor the addition counts as a finish.
        QTest::newRow("an edit is no finish")
            << L{{"045  A Straat 1", "050  B"}, {"045  A", "050  B", "060  C"}} << QStringList() << 0;
        // "060  C" arrives in reading 3 and is gone in reading 4, so "050  B" is the newest again
        // and keeps its time from reading 2.
        QTest::newRow("a removed finish leaves, the one before shows")
            << L{{"045  A"}, {"045  A", "050  B"}, {"045  A", "050  B", "060  C"}, {"045  A", "050  B"}}
            << QStringList{"050  B"} << 2;
        // Reading 3 has lost two entries that return in reading 4. "060  C" keeps its time from
        // reading 2, and "050  B", there from the start, does not become a finish by coming back.
        QTest::newRow("a save read half-way brings no finish")
            << L{{"045  A", "050  B"}, {"045  A", "050  B", "060  C"}, {"045  A"}, {"045  A", "050  B", "060  C"}}
            << QStringList{"060  C"} << 2;
        // An empty reading between two lists marks the new event, so the first entry after it
        // counts, unlike at the very first reading.
        QTest::newRow("a new event: its first finish")
            << L{{"045  A", "050  B"}, {}, {"070  D"}} << QStringList{"070  D"} << 3;
        QTest::newRow("a hand line is a finish too; the page leaves it out")
            << L{{"045  A"}, {"045  A", "note"}} << QStringList{"note"} << 2;
    }
    void finishes()
    {
        QFETCH(QList<QStringList>, readings);
        QFETCH(QStringList, newest);
        QFETCH(int, seenIn);
        FinishTracker tracker;
        // Kept outside the loop because the finishes refer to rows of the last reading, which is
        // needed after it.
        ScoreEntries entries;
        const QDateTime start(QDate(2026, 12, 15), QTime(14, 0));
        for (int i = 0; i < readings.size(); ++i) {
            // A fresh list for each reading, as if loaded anew, so the tracker has only the
            // contents to compare.
            ScoreList list;
            list.prepend(readings[i]);
            entries = list.snapshot();
            // Reading 1 gets 14:01, reading 2 gets 14:02 and so on, which lets the time of a
            // finish tell which reading brought it.
            tracker.update(entries, start.addSecs(60 * (i + 1)));
        }
        QStringList shown;
        // A finish holds a row and not the text, so it is only valid with the entries of the
        // latest update.
        for (const FinishTracker::Finish& finish : tracker.newest(10))
            shown << entries.at(finish.row);
        QCOMPARE(shown, newest);
        if (!newest.isEmpty())
            QCOMPARE(tracker.newest(10).front().at, start.addSecs(60 * seenIn));
        // The argument is an upper limit: asking for one gives one at most, and none where there
        // are no finishes.
        QCOMPARE(tracker.newest(1).size(), std::min<qsizetype>(1, newest.size()));
    }

    // The printed code reads back as the page's address with a common reader (zbar), in both of
    // its forms; the coloured one only adds colours.
    void qrCodeScans()
    {
        const QByteArray url = "http://192.168.178.20:8155/";
        const QStringList plain = terminalQr(url, false);
        QVERIFY(!plain.isEmpty());
        // Removing the colour sequences (escape, bracket, numbers, "m") must leave exactly the
        // plain form, so scanning the plain one below covers both.
        QStringList uncoloured = terminalQr(url, true);
        for (QString& line : uncoloured)
            line.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
        QCOMPARE(uncoloured, plain);

        // Each character is two modules, one above the other; the glyphs draw the light ones.
        constexpr int kScale = 6;
        // A character is one module wide and two high, so the height is doubled to keep modules
        // square. 29 characters by 15 lines would give 174 by 180 pixels.
        QImage image(int(plain.front().size()) * kScale, int(plain.size()) * 2 * kScale, QImage::Format_Grayscale8);
        // Everything starts dark and only the light modules are painted. Terminal text is taken as
        // light glyphs on a dark ground.
        image.fill(0);
        for (int y = 0; y < plain.size(); ++y) {
            // The image width comes from the first line, so a longer line would be painted outside
            // it.
            QCOMPARE(plain[y].size(), plain.front().size());
            for (int x = 0; x < plain[y].size(); ++x) {
                const QChar c = plain[y][x];
                // A blank and the upper, lower and full block are the only characters the drawing
                // below understands; another one would silently become two dark modules.
                QVERIFY(QStringView(u" \u2580\u2584\u2588").contains(c));
                const bool top = c == u'\u2580' || c == u'\u2588';
                const bool bottom = c == u'\u2584' || c == u'\u2588';
                for (int half = 0; half < 2; ++half)
                    if (half == 0 ? top : bottom)
                        for (int dy = 0; dy < kScale; ++dy)
                            for (int dx = 0; dx < kScale; ++dx)
                                image.setPixel(x * kScale + dx, (2 * y + half) * kScale + dy, qRgb(255, 255, 255));
            }
        }
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("qr.png"));
        QVERIFY(image.save(png));
        QProcess zbar;
        // With --raw the output is the decoded text alone, without the kind of code in front, so
        // it can be compared directly.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        // This also fails when the program is not installed, since a process that never started
        // does not finish.
        QVERIFY2(zbar.waitForFinished(60000), "zbarimg (Debian: zbar-tools) did not run");
        QCOMPARE(zbar.exitCode(), 0);
        // The reader ends its output with a line break, which is not part of the address.
        QCOMPARE(zbar.readAllStandardOutput().trimmed(), url);
    }
};

// No GUI application is created, so the tests run without a display; QImage does not need one.
QTEST_GUILESS_MAIN(TestHallRules)
#include "test_hall_rules.moc"
