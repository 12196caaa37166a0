/*
 * Shows the built-in help pages in a window with two buttons that drive the browser directly.
 * HelpBrowser reads each page from the Qt resources and fills in its placeholders while loading,
 * so a changed value reaches an open page only through a reload.
 */
#include "app/help_window.h"

#include "common/number_text.h"
#include "link/brick_vocabulary.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace korvalo {

namespace {

const QUrl kContents(QStringLiteral("qrc:/help/index.html"));

// Serves the pages from the resources and fills in what only the running game knows.
class HelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QString scoreFilePlace;

    QVariant loadResource(int type, const QUrl& name) override
    {
        // Other resource types, such as images, keep the base class's handling and get no
        // substitution.
        if (type != QTextDocument::HtmlResource)
            return QTextBrowser::loadResource(type, name);
        // Maps the URL to a resource path: qrc:/help/index.html becomes :/help/index.html. The
        // scheme is lost here, hence the separate test for it below.
        QFile page(QLatin1Char(':') + name.path());
        if (name.scheme() != QLatin1String("qrc") || !page.open(QIODevice::ReadOnly))
            return {};  // nothing outside the game's own pages
        QString html = QString::fromUtf8(page.readAll());
        // Escaped, so that a & or < in the path shows as text and is not read as markup.
        html.replace(QStringLiteral("@SCORE_FILE_PLACE@"), scoreFilePlace.toHtmlEscaped());
        html.replace(QStringLiteral("@PENALTY_POINTS@"), integerText(static_cast<int32_t>(brick::kPenaltyPoints)));
        return html;
    }
};

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(tr("Korvalo - Help"));
    // Closing the game's window ends the program, help open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(620, 560);

    m_contents = new QPushButton(tr("Inhoud"), this);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_back = new QPushButton(tr("Terug"), this);
    m_back->setObjectName(QStringLiteral("helpBack"));
    // Disabled until backwardAvailable, connected below, reports a page to go back to.
    m_back->setEnabled(false);
    auto* browser = new HelpBrowser(this);
    m_browser = browser;
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(m_contents, &QPushButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    // This first load runs with scoreFilePlace still empty; setScoreFilePlace reloads the page
    // with the real place.
    m_browser->setSource(kContents);
}

void HelpWindow::setScoreFilePlace(const QString& place)
{
    // The cast holds because the constructor makes m_browser a HelpBrowser.
    static_cast<HelpBrowser*>(m_browser)->scoreFilePlace = place;
    m_browser->reload();
}

void HelpWindow::showContents()
{
    m_browser->clearHistory();
    m_browser->setSource(kContents);
    show();
    // show() does nothing for a window already visible, so one behind others has to be raised and
    // activated too.
    raise();
    activateWindow();
}

}  // namespace korvalo
