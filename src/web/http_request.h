#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace korvalo {

// The head of one HTTP/1.x request, read strictly and no further than a bound: the hall's server
// answers GET and HEAD for a few fixed paths and takes no request bodies.
struct HttpRequest {
    enum class Status {
        Incomplete,  // the head has not all arrived yet
        Complete,
        Malformed,   // not a request head of HTTP/1.0 or 1.1
        TooLarge,    // no end of the head within the bound
        HasBody,     // a body announced (Content-Length above 0, Transfer-Encoding)
    };
    Status status = Status::Incomplete;
    QByteArray method;
    QByteArray path;            // the target without its query
    bool keepAlive = false;     // HTTP/1.1 without "Connection: close"
    bool webSocket = false;     // asks to upgrade to a WebSocket
    QByteArray acceptLanguage;  // as sent
    qsizetype headSize = 0;     // bytes of the head, its blank line included
};

// Reads the head at the start of `bytes`. A head longer than maxHead bytes is TooLarge; so are
// maxHead bytes without its end.
HttpRequest parseRequestHead(QByteArrayView bytes, qsizetype maxHead);

}  // namespace korvalo
