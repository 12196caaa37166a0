#pragma once

#include <QColor>
#include <QLabel>

namespace korvalo {

// A label of the track window: its text as large as its box allows up to a nominal size, so no
// text is ever clipped. A label that elides (a name) shrinks only so far, then ends in "...";
// screen readers still get the whole text.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(const QString& objectName, QWidget* parent = nullptr);

    void setNominalPixelSize(int px);
    void setBold(bool bold);
    // An eliding label shrinks to smallestShare of its nominal size, then ends in "...".
    void setElides(bool elides, double smallestShare = 0.75);
    void setFittedText(const QString& text);
    const QString& fittedText() const { return m_text; }
    // A rounded box drawn behind the text; transparent for none. Says whether it changed.
    bool setBackdrop(const QColor& colour);
    const QColor& backdrop() const { return m_backdrop; }
    // Whether the text as drawn fits the label's box (for tests of the layout).
    bool textFits() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refit();

    QString m_text;
    int m_nominal = 12;
    bool m_bold = false;
    bool m_elides = false;
    double m_smallestShare = 0.75;
    QColor m_backdrop = Qt::transparent;
};

}  // namespace korvalo
