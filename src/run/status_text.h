#pragma once

#include <QObject>
#include <QString>

namespace korvalo {

// The status box's text as the handlers write it. Each write replaces the whole text and is told,
// even when the text is the same: the box shows every write.
class StatusText : public QObject {
    Q_OBJECT
public:
    const QString& text() const { return m_text; }
    void setText(const QString& text)
    {
        m_text = text;
        emit written(m_text);
    }

signals:
    void written(const QString& text);

private:
    QString m_text;
};

}  // namespace korvalo
