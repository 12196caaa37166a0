/*
 * Fits one line of text to the label's box. Setters and resizes lead to refit, which picks the
 * font size and hands QLabel the text to draw. The whole text stays in m_text, so a box that grows
 * later can show it in full again.
 */
#include "app/fit_label.h"

#include "track/track_layout.h"

#include <QFontMetricsF>
#include <QPainter>

namespace korvalo {

FitLabel::FitLabel(const QString& objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    // QLabel would otherwise guess the format and could read a typed name as HTML.
    setTextFormat(Qt::PlainText);
}

void FitLabel::setNominalPixelSize(int px)
{
    if (px == m_nominal)
        return;
    m_nominal = px;
    refit();
}

void FitLabel::setBold(bool bold)
{
    m_bold = bold;
    refit();
}

void FitLabel::setElides(bool elides, double smallestShare)
{
    m_elides = elides;
    m_smallestShare = smallestShare;
    refit();
}

void FitLabel::setFittedText(const QString& text)
{
    // An empty text equals the unset m_text, so a label that never had a text still gets its first
    // fit.
    if (text == m_text && !this->text().isNull())
        return;
    m_text = text;
    refit();
}

bool FitLabel::setBackdrop(const QColor& colour)
{
    if (colour == m_backdrop)
        return false;
    m_backdrop = colour;
    update();
    return true;
}

bool FitLabel::textFits() const
{
    const QFontMetricsF metrics(font());
    const QRect box = contentsRect();
    return metrics.horizontalAdvance(text()) <= box.width() && metrics.height() <= box.height();
}

void FitLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void FitLabel::paintEvent(QPaintEvent* event)
{
    // The block ends this painter before QLabel opens its own on the same widget.
    if (m_backdrop.alpha() > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backdrop);
        const double radius = height() * 0.15;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}

void FitLabel::refit()
{
    const QSize box = contentsRect().size();
    int px = fitPixelSize(m_text, box, m_nominal, m_bold);
    QString shown = m_text;
    // With nominal 40 and share 0.75 the limit is 30: a fit of 24 is dropped, and the text is cut
    // at a size fitted from 30 down.
    if (m_elides && px < m_nominal * m_smallestShare) {
        px = fitPixelSize(QString(), box, static_cast<int>(m_nominal * m_smallestShare), m_bold);
        shown = QFontMetricsF(trackFont(px, m_bold))
                    .elidedText(m_text, Qt::ElideRight, box.width());
    }
    setFont(trackFont(px, m_bold));
    QLabel::setText(shown);
    // A label's accessible name is its text; an elided one names the whole text instead.
    setAccessibleName(shown == m_text ? QString() : m_text);
}

}  // namespace korvalo
