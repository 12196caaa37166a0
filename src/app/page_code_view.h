#pragma once

#include "common/qr_code.h"

#include <QString>
#include <QWidget>

namespace korvalo {

// The live standings page's address as a QR code for the phones in the hall, black on a white
// square with the quiet zone a reader needs, and the address in small type under it. Hidden while
// it has no address.
class PageCodeView : public QWidget {
    Q_OBJECT
public:
    explicit PageCodeView(QWidget* parent = nullptr);

    // Says whether it changed.
    bool setUrl(const QString& url);
    const QString& url() const { return m_url; }
    const QrCode& code() const { return m_code; }
    // The square the code is drawn in, quiet zone included (for tests of the layout).
    QRect codeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_url;
    QrCode m_code;
};

}  // namespace korvalo
