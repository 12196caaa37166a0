/*
 * Drives a headless Chromium over its DevTools WebSocket, so that tests can load pages, run
 * scripts in them, note their requests and take pictures. start() comes first: it launches the
 * process, connects and attaches to a fresh tab. Everything after that goes through call(), which
 * sends a numbered command and waits until received() has stored the answer with that number.
 * Events arriving meanwhile set m_loaded or add to requested. When the browser refuses a command
 * or a wait runs out, m_why holds the reason.
 */
#include "headless_browser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace korvalo::test {

namespace {

// In milliseconds and for each single wait; start() has several in a row, so it can take minutes
// to give up.
constexpr int kWait = 60000;  // generous: a busy machine only makes things later

}  // namespace

HeadlessBrowser::HeadlessBrowser()
{
    connect(&m_devTools, &QWebSocket::textMessageReceived, this, &HeadlessBrowser::received);
}

HeadlessBrowser::~HeadlessBrowser()
{
    m_devTools.close();
    if (m_chromium.state() != QProcess::NotRunning) {
        // Ten seconds to quit when asked, then killed. The last wait collects a killed process and
        // returns at once after a normal exit.
        m_chromium.terminate();
        if (!m_chromium.waitForFinished(10000))
            m_chromium.kill();
        m_chromium.waitForFinished(10000);
    }
}

bool HeadlessBrowser::start()
{
    // Root has no sandbox to give it; the browser reaches nothing but the server under test.
    // Port 0: the browser picks a free port and names it in DevToolsActivePort.
    m_chromium.setStandardOutputFile(m_profile.filePath(QStringLiteral("chromium.log")));
    // Both streams share one log; opening it a second time in the default mode would empty it.
    m_chromium.setStandardErrorFile(m_profile.filePath(QStringLiteral("chromium.log")), QIODevice::Append);
    m_chromium.start(QStringLiteral("chromium"),
                     {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                      "--disable-extensions", "--disable-background-networking", "--disable-sync",
                      "--disable-component-update", "--hide-scrollbars", "--remote-debugging-port=0",
                      "--user-data-dir=" + m_profile.path(), "about:blank"});
    if (!m_chromium.waitForStarted(kWait)) {
        m_why = QStringLiteral("chromium did not start (Debian: apt install chromium): ") + m_chromium.errorString();
        return false;
    }
    QFile active(m_profile.filePath(QStringLiteral("DevToolsActivePort")));
    // The wait also ends when the browser exits, so a failed launch is reported at once rather
    // than after the full minute.
    if (!QTest::qWaitFor([&] { return active.size() > 0 || m_chromium.state() == QProcess::NotRunning; }, kWait)
        || !active.open(QIODevice::ReadOnly)) {
        m_why = QStringLiteral("chromium did not open its DevTools port");
        return false;
    }
    const QList<QByteArray> lines = active.readAll().split('\n');
    m_devTools.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(QString::fromLatin1(lines.value(0)),
                                                                    QString::fromLatin1(lines.value(1)))));
    if (!QTest::qWaitFor([&] { return m_devTools.state() == QAbstractSocket::ConnectedState; }, kWait)) {
        m_why = QStringLiteral("no DevTools connection: ") + m_devTools.errorString();
        return false;
    }
    // m_session is still empty here, so this command and the next address the browser itself, not
    // a tab.
    const auto target = call(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}});
    if (!target)
        return false;
    // With flatten the tab's messages travel over this same socket, told apart by their sessionId.
    const auto attached = call(QStringLiteral("Target.attachToTarget"),
                               {{"targetId", target->value("targetId")}, {"flatten", true}});
    if (!attached)
        return false;
    m_session = attached->value("sessionId").toString();
    // Without Page events open() would never see the load, and without Network events requested
    // would stay empty.
    return call(QStringLiteral("Page.enable")) && call(QStringLiteral("Network.enable"));
}

void HeadlessBrowser::received(const QString& message)
{
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    if (object.contains("id")) {
        m_answers.insert(object.value("id").toInt(), object);
        return;
    }
    const QString method = object.value("method").toString();
    const QJsonObject params = object.value("params").toObject();
    if (method == QLatin1String("Page.loadEventFired"))
        m_loaded = true;
    else if (method == QLatin1String("Network.requestWillBeSent"))
        requested << params.value("request").toObject().value("url").toString();
    else if (method == QLatin1String("Network.webSocketCreated"))
        requested << params.value("url").toString();
}

std::optional<QJsonObject> HeadlessBrowser::call(const QString& method, const QJsonObject& params)
{
    const int id = ++m_lastId;
    QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
    if (!m_session.isEmpty())
        command.insert("sessionId", m_session);
    m_devTools.sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    // Waiting runs the event loop, which is what delivers the answer to received(); a blocking
    // wait would never end early.
    if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, kWait)) {
        m_why = method + QStringLiteral(": no answer from the browser");
        return std::nullopt;
    }
    const QJsonObject answer = m_answers.take(id);
    if (answer.contains("error")) {
        m_why = method + QStringLiteral(": ") + answer.value("error").toObject().value("message").toString();
        return std::nullopt;
    }
    // Many commands answer with an empty object; the optional still holds it and so counts as
    // success.
    return answer.value("result").toObject();
}

bool HeadlessBrowser::open(const QString& url)
{
    // Cleared before navigating, because the load event can arrive while call() is still waiting
    // for its answer.
    m_loaded = false;
    const auto navigated = call(QStringLiteral("Page.navigate"), {{"url", url}});
    if (!navigated)
        return false;
    // An unreachable address is no protocol error: the command succeeds and carries errorText.
    if (navigated->contains("errorText")) {
        m_why = url + QStringLiteral(": ") + navigated->value("errorText").toString();
        return false;
    }
    if (!QTest::qWaitFor([&] { return m_loaded; }, kWait)) {
        m_why = url + QStringLiteral(": the page did not load");
        return false;
    }
    return true;
}

QJsonValue HeadlessBrowser::evaluate(const QString& script)
{
    const auto result = call(QStringLiteral("Runtime.evaluate"),
                             {{"expression", script}, {"awaitPromise", true}, {"returnByValue", true}});
    if (!result)
        return QJsonValue::Undefined;
    if (result->contains("exceptionDetails")) {
        m_why = result->value("exceptionDetails").toObject().value("exception").toObject().value("description").toString();
        return QJsonValue::Undefined;
    }
    // A script without a value, such as "void 0", also gives Undefined, just as a failure does.
    return result->value("result").toObject().value("value");
}

bool HeadlessBrowser::setViewport(int width, int height, bool phone)
{
    return bool(call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                     {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", phone}}));
}

bool HeadlessBrowser::setLanguages(const QString& acceptLanguage)
{
    // The override demands a user agent, so the browser's own is handed back and only the
    // languages change.
    const QJsonValue agent = evaluate(QStringLiteral("navigator.userAgent"));
    return agent.isString() && call(QStringLiteral("Network.setUserAgentOverride"),
                                     {{"userAgent", agent}, {"acceptLanguage", acceptLanguage}});
}

bool HeadlessBrowser::screenshot(const QString& path)
{
    const auto shot = call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
    if (!shot)
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(QByteArray::fromBase64(shot->value("data").toString().toLatin1())) > 0;
}

}  // namespace korvalo::test
