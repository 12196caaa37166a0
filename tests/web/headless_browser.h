#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocket>

#include <optional>

namespace korvalo::test {

// Debian's chromium, headless, with a profile of its own, driven over its DevTools protocol
// (a WebSocket) with one page. Every call waits on the page's own answer, within a generous time.
class HeadlessBrowser : public QObject {
public:
    HeadlessBrowser();
    ~HeadlessBrowser() override;

    // False, with why(), when the browser did not come up (not installed, for one).
    bool start();
    QString why() const { return m_why; }

    // A command of the protocol to the page; its result, or nothing (why() says why).
    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {});
    // Opens the address and waits until the page has loaded.
    bool open(const QString& url);
    // The value of a script run in the page; a promise is waited for.
    QJsonValue evaluate(const QString& script);
    // The page's size in CSS pixels; `phone` lays it out as a phone's touch screen.
    bool setViewport(int width, int height, bool phone);
    // The languages the browser asks for (its Accept-Language), as a browser set to them would.
    bool setLanguages(const QString& acceptLanguage);
    // A PNG of the page as it stands.
    bool screenshot(const QString& path);

    // Every address the page asked for, its live feed's included.
    QStringList requested;

private:
    void received(const QString& message);

    QProcess m_chromium;
    QTemporaryDir m_profile;
    QWebSocket m_devTools;
    QString m_session;
    int m_lastId = 0;
    QHash<int, QJsonObject> m_answers;
    bool m_loaded = false;
    QString m_why;
};

}  // namespace korvalo::test
