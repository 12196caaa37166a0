#include "web/http_request.h"

#include <QList>

namespace korvalo {

namespace {

// RFC 9110's token characters: what a method and a header's name are made of.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// A comma-separated header value holds `word` as one of its items, ignoring case.
bool listHas(QByteArrayView value, QByteArrayView word)
{
    for (const QByteArrayView item : value.toByteArray().split(','))
        if (item.trimmed().compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

HttpRequest parseRequestHead(QByteArrayView bytes, qsizetype maxHead)
{
    HttpRequest request;
    const qsizetype end = bytes.first(std::min(bytes.size(), maxHead)).indexOf("\r\n\r\n");
    if (end < 0 || end + 4 > maxHead) {
        request.status = bytes.size() >= maxHead ? HttpRequest::Status::TooLarge
                                                 : HttpRequest::Status::Incomplete;
        return request;
    }
    request.headSize = end + 4;
    request.status = HttpRequest::Status::Malformed;
    QList<QByteArrayView> lines;
    const QByteArrayView head = bytes.first(end);
    for (qsizetype from = 0; from <= head.size();) {
        qsizetype to = head.indexOf("\r\n", from);
        if (to < 0)
            to = head.size();
        lines.append(head.sliced(from, to - from));
        from = to + 2;
    }
    for (const QByteArrayView line : lines)
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            return request;

    // METHOD SP target SP HTTP/1.x
    const QList<QByteArray> start = lines.front().toByteArray().split(' ');
    if (start.size() != 3 || !isToken(start[0]) || !start[1].startsWith('/'))
        return request;
    const bool http11 = start[2] == "HTTP/1.1";
    if (!http11 && start[2] != "HTTP/1.0")
        return request;
    request.method = start[0];
    const qsizetype query = start[1].indexOf('?');
    request.path = query < 0 ? start[1] : start[1].left(query);

    QByteArray connection;
    QByteArray upgrade;
    bool body = false;
    for (const QByteArrayView line : lines.sliced(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return request;  // folded lines included: they start with a blank
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (name == "connection")
            connection += value + ',';
        else if (name == "upgrade")
            upgrade = value;
        else if (name == "accept-language")
            request.acceptLanguage = value;
        else if (name == "transfer-encoding")
            body = true;
        else if (name == "content-length") {
            bool number = false;
            const qulonglong length = value.toULongLong(&number);
            if (!number)
                return request;
            body = body || length > 0;
        }
    }
    request.status = body ? HttpRequest::Status::HasBody : HttpRequest::Status::Complete;
    request.keepAlive = http11 && !listHas(connection, "close");
    request.webSocket = listHas(connection, "upgrade") && listHas(upgrade, "websocket");
    return request;
}

}  // namespace korvalo
