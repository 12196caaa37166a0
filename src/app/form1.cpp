#include "app/form1.h"

#include "app/code_page_marker.h"
#include "app/help_viewer.h"
#include "app/text_box.h"
#include "app/widest_row_delegate.h"
#include "common/error_record.h"
#include "common/errors.h"
#include "common/help_file.h"
#include "common/number_text.h"
#include "link/brick_link.h"
#include "platform/qt_yes_no_box.h"
#include "scores/score_file.h"
#include "scores/score_file_check.h"
#include "scores/score_lock.h"
#include "scores/score_recovery.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace korvalo {

namespace {

// The layout is kept in twips, 15 to a pixel at 96 dpi; Qt scales logical pixels to the screen.
constexpr int kTwipsPerPixel = 15;
// When the connection sequence starts if the window is shown but never painted.
constexpr int kActivateUnpaintedMs = 500;

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                        height / kTwipsPerPixel);
}

QFont largeBold()
{
    QFont font(QStringLiteral("MS Sans Serif"), 24);
    font.setBold(true);
    return font;
}

template <typename W>
W* control(QWidget* parent, const char* name, const QString& text = {})
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    if constexpr (!std::is_same_v<W, QPlainTextEdit> && !std::is_same_v<W, QListView>)
        widget->setText(text);
    return widget;
}

// Writes a box only when its text changes: QLineEdit repaints (and tells an accessibility
// client) on every setText, even of the text it already shows, and most boxes keep theirs from
// one tick to the next. A label already skips an unchanged text by itself.
void showText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

}  // namespace

void installFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_services(std::move(services)),
      m_session(std::make_unique<RunSession>(m_services.messages, m_keys,
                                             m_services.clock, m_services.scoreLocation,
                                             *m_services.steadyClock))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvalo-Tbm"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(7845 / kTwipsPerPixel, 7080 / kTwipsPerPixel);
    createControls();
    if (!m_services.questions) {
        m_ownQuestions = std::make_unique<QtYesNoBox>(this);
        m_services.questions = m_ownQuestions.get();
    }
    m_session->setQuestions(m_services.questions);
    connectEvents();
    connectSession();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    cmdTest = control<QPushButton>(this, "cmdTest", QStringLiteral("Test"));
    place(cmdTest, 1680, 0, 855, 255);

    txtResult = control<QPlainTextEdit>(this, "txtResult");
    place(txtResult, 120, 6480, 7575, 435);
    txtResult->setReadOnly(true);
    txtResult->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtResult->setTabChangesFocus(true);
    // The inactive-caption-text colour of the classic desktop scheme; Qt has no such role.
    QPalette resultPalette = txtResult->palette();
    resultPalette.setColor(QPalette::Base, QColor(212, 208, 200));
    txtResult->setPalette(resultPalette);

    cmdHelp = control<QPushButton>(this, "cmdHelp", QStringLiteral("Help"));
    place(cmdHelp, 240, 0, 495, 255);
    chkHelp = control<QCheckBox>(this, "chkHelp", QStringLiteral("Help"));
    place(chkHelp, 840, 0, 675, 255);
    chkHelp->setChecked(true);

    TxtX = control<TextBox>(this, "TxtX");
    place(TxtX, 600, 720, 1215, 615);
    Label1 = control<QLabel>(this, "Label1", QStringLiteral("x"));
    place(Label1, 600, 360, 975, 375);
    TxtY = control<TextBox>(this, "TxtY");
    place(TxtY, 2040, 720, 1215, 615);
    Label2 = control<QLabel>(this, "Label2", QStringLiteral("Y"));
    place(Label2, 2040, 360, 615, 375);
    Label3 = control<QLabel>(this, "Label3", QStringLiteral("dx"));
    place(Label3, 600, 1440, 615, 495);
    Label4 = control<QLabel>(this, "Label4", QStringLiteral("dy"));
    place(Label4, 2040, 1440, 495, 375);
    TxtDX = control<TextBox>(this, "TxtDX");
    place(TxtDX, 600, 1920, 1215, 615);
    TxtDY = control<TextBox>(this, "TxtDY");
    place(TxtDY, 2040, 1920, 1215, 615);
    Text1 = control<TextBox>(this, "Text1");
    place(Text1, 600, 2880, 1335, 375);
    Text2 = control<TextBox>(this, "Text2");
    place(Text2, 2160, 2880, 1215, 375);
    Label5 = control<QLabel>(this, "Label5", QStringLiteral("motor"));
    place(Label5, 600, 2640, 1095, 255);
    Label6 = control<QLabel>(this, "Label6", QStringLiteral("direction"));
    place(Label6, 2160, 2640, 1095, 375);

    CmdStart = control<QPushButton>(this, "CmdStart", QStringLiteral("Start"));
    place(CmdStart, 600, 3720, 2655, 855);
    Label7 = control<QLabel>(this, "Label7", QStringLiteral("Strafpunten"));
    place(Label7, 3840, 120, 3255, 615);
    LblPunt = control<QLabel>(this, "LblPunt", QStringLiteral("0"));
    place(LblPunt, 3720, 960, 3375, 735);
    Label9 = control<QLabel>(this, "Label9", QStringLiteral("Aantal seconden"));
    place(Label9, 3720, 1920, 3975, 735);
    LblTijd = control<QLabel>(this, "LblTijd", QStringLiteral("0"));
    place(LblTijd, 3720, 2880, 855, 855);
    for (QWidget* large : {static_cast<QWidget*>(CmdStart), static_cast<QWidget*>(Label7),
                           static_cast<QWidget*>(LblPunt), static_cast<QWidget*>(Label9),
                           static_cast<QWidget*>(LblTijd)})
        large->setFont(largeBold());

    Text3 = control<TextBox>(this, "Text3");
    place(Text3, 5280, 3840, 2415, 375);
    Text4 = control<TextBox>(this, "Text4");
    place(Text4, 5280, 4320, 2415, 375);
    Label8 = control<QLabel>(this, "Label8", QStringLiteral("Naam"));
    place(Label8, 3720, 3960, 1335, 255);
    Label10 = control<QLabel>(this, "Label10", QStringLiteral("Straat en nummer"));
    place(Label10, 3600, 4320, 1575, 375);
    Label11 = control<QLabel>(this, "Label11", QStringLiteral("Postcode en plaats"));
    place(Label11, 3600, 4800, 1575, 375);
    Text5 = control<TextBox>(this, "Text5");
    place(Text5, 5280, 4800, 2415, 375);

    List1 = control<QListView>(this, "List1");
    place(List1, 720, 5040, 2535, 1230);
    List1->setModel(&m_session->scores());  // entries are placed by the score list's own rule
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One size for every row, the widest row's: a list of many thousand entries is laid out
    // without measuring each row at the start and after every finish.
    List1->setUniformItemSizes(true);
    List1->setItemDelegate(new WidestRowDelegate(List1));
    Label12 = control<QLabel>(this, "Label12", QStringLiteral("Lijst Topscores (lager is beter!)"));
    place(Label12, 720, 4680, 2535, 375);
    Text6 = control<TextBox>(this, "Text6");
    place(Text6, 1440, 3360, 1095, 285);

    // Labels are drawn from the top-left corner of their box, as the layout expects.
    for (QLabel* label : findChildren<QLabel*>())
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QWidget* tabOrder[] = {cmdTest, txtResult, cmdHelp, chkHelp, TxtX, TxtY, TxtDX, TxtDY, Text1,
                           Text2, CmdStart, Text3, Text4, Text5, List1, Text6};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    for (QPushButton* button : {cmdTest, cmdHelp, CmdStart}) {
        button->setFocusPolicy(Qt::StrongFocus);
        // Enter clicks a focused button, as Space does; outside a dialog Qt leaves Enter alone.
        button->setAutoDefault(true);
    }
    chkHelp->setFocusPolicy(Qt::StrongFocus);
    cmdTest->setFocus();

    TmrRefresh = &m_session->refreshTimer();
}

void Form1::connectEvents()
{
    // Both buttons may open a modal box; no tick may run inside them.
    connect(cmdTest, &QPushButton::clicked, m_session.get(), &RunSession::checkBrick);
    connect(cmdHelp, &QPushButton::clicked, this,
            [this] { m_session->runBetweenTicks([this] { cmdHelp_Click(); }); });
    connect(CmdStart, &QPushButton::clicked, m_session.get(), &RunSession::StartRun);
    connect(Text6, &TextBox::clicked, this, [this] { m_session->Text6_Click(Text6->text()); });
    for (TextBox* box : {Text3, Text4, Text5}) {
        connect(box, &TextBox::clicked, box, [box] { box->clear(); });
        connect(box, &QLineEdit::textChanged, this, [this] {
            m_session->setPlayer(Player{Text3->text(), Text4->text(), Text5->text()});
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Form1::escapePressed);
    // A new search for the brick (a board plugged in late, a brick swapped), when no run is on.
    auto* search = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(search, &QShortcut::activated, m_session.get(), &RunSession::searchAgain);
    // The track window again, after it was closed; no key of the game's own.
    auto* track = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(track, &QShortcut::activated, this, &Form1::trackWindowRequested);
    for (TextBox* box : {Text3, Text4, Text5})
        new CodePageMarker(box);
}

void Form1::connectSession()
{
    RunSession& session = *m_session;
    // Each control is written as the tick writes it, in the same order.
    connect(&session, &RunSession::stickRead, this, [this](const JoystickReading& stick, const Drive& drive) {
        showText(TxtX, integerText(stick.x));
        showText(TxtY, integerText(stick.y));
        showText(TxtDX, floatText(drive.dx));
        showText(TxtDY, floatText(drive.dy));
        showText(Text1, integerText(drive.code.motorCode));
        showText(Text2, integerText(drive.code.directionCode));
    });
    connect(&session, &RunSession::secondsChanged, this,
            [this](int32_t seconds) { LblTijd->setText(integerText(seconds)); });
    connect(&session, &RunSession::polled, this,
            [this](int32_t pollValue) { showText(Text6, integerText(pollValue)); });
    connect(&session, &RunSession::pointsChanged, this,
            [this](double points) { LblPunt->setText(floatText(points)); });
    connect(&session, &RunSession::runningChanged, this, [this](bool running) {
        m_driveKeys.setActive(running);
        keepKeysOffTextBoxes(running);
        CmdStart->setVisible(!running);
    });
    connect(&session.status(), &StatusText::written, txtResult, &QPlainTextEdit::setPlainText);
    connect(&session, &RunSession::linkNoticeChanged, this, &Form1::linkNoticeChanged);
}

void Form1::Form_Load()
{
    // A named pipe, a device or an oversized file ends the start-up before any lock or read.
    requireUsableScoreFile(scoreFilePath(m_services.scoreLocation));
    lockScores();
    m_session->useLink(m_services.createBrickLink());
    LoadScores(m_session->scores(), m_services.scoreLocation);
    // A list the game cannot write is told now, not at the first finish.
    if (const QStringList notes = m_session->scoreKeeper().startupNotes(); !notes.isEmpty())
        m_services.messages.show(notes.join(QStringLiteral("\n\n")));
}

void Form1::lockScores()
{
    // The lock lives beside the list, so a data folder that no run has needed yet is made now.
    const ScoreLocation& location = m_services.scoreLocation;
    if (location.kind == ScoreLocation::Kind::DataFolder)
        QDir().mkpath(location.path);
    m_scoreLock = std::make_unique<ScoreLock>(scoreFilePath(location));
    switch (m_scoreLock->acquire()) {
    case ScoreLock::State::HeldElsewhere:
        throw Failure(errors::kScoreListInUse, m_scoreLock->heldText());
    case ScoreLock::State::Unlockable:
    case ScoreLock::State::Unlocked:
        // The game can still be played and saved; the operator has to know the risk.
        m_services.messages.show(m_scoreLock->unlockableText());
        return;
    case ScoreLock::State::Locked:
        break;
    }
    const SaveRecovery recovery = recoverInterruptedSave(m_scoreLock->scoreFile());
    QStringList notes;
    if (!recovery.restoredFrom.isEmpty()) {
        notes << tr("De laatste keer dat de topscores werden bewaard, is dat halverwege afgebroken. "
                    "De lijst is terug zoals hij daarvoor was; de score van de rit die toen werd "
                    "bewaard, kan ontbreken.");
        if (!recovery.interruptedCopy.isEmpty())
            notes << tr("Het half geschreven bestand staat in %1.")
                         .arg(QDir::toNativeSeparators(recovery.interruptedCopy));
    }
    notes += recovery.undecided;
    notes += recovery.problems;
    if (!notes.isEmpty())
        m_services.messages.show(notes.join(QStringLiteral("\n\n")));
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The sequence holds the window for as long as it talks to the brick, so it waits for the
    // window's first paint: the player sees the form meanwhile, not an empty frame. Where no
    // paint comes (a window started minimised), it runs a little later all the same. This is the
    // form's one activation.
    m_awaitingPaint = true;
    QTimer::singleShot(kActivateUnpaintedMs, this, &Form1::activateOnce);
}

void Form1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Queued, so the painted window reaches the screen first, and before the sequence's first
    // box can appear.
    if (m_awaitingPaint)
        QTimer::singleShot(0, this, &Form1::activateOnce);
}

void Form1::activateOnce()
{
    if (!m_awaitingPaint)
        return;
    m_awaitingPaint = false;
    Form_Activate();
}

void Form1::closeEvent(QCloseEvent* event)
{
    m_session->runBetweenTicks([this] {
        m_session->saveUnsavedScores(m_closingReport ? *m_closingReport : m_services.messages);
    });
    QWidget::closeEvent(event);
}

void Form1::closeOnSignal(MessageBox& report)
{
    m_closingReport = &report;
    close();
}

void Form1::Form_Activate()
{
    m_session->connectBrick();
}

void Form1::cmdHelp_Click()
{
    m_services.help.showHelp(gameHelpFile(), kHelpContents);
}

void Form1::escapePressed()
{
    // No tick runs and the run's clock stands while the question waits.
    m_session->askToVoid([this] { return m_services.questions->ask(tr("Rit afbreken?")); });
}

void Form1::keepKeysOffTextBoxes(bool running)
{
    // During a run the player's hands are on the stick or the drive keys: a stray key must not
    // reach a text box (Qt would give the name box the focus, its text selected, when Start
    // hides). The boxes still take the focus from a click. The list takes it instead; the drive
    // keys drive wherever the focus is.
    QList<QWidget*> boxes{txtResult};
    for (TextBox* box : findChildren<TextBox*>())
        boxes << box;
    for (QWidget* box : boxes) {
        const Qt::FocusPolicy policy = box->focusPolicy();
        box->setFocusPolicy(running ? Qt::FocusPolicy(policy & ~Qt::TabFocus)
                                    : Qt::FocusPolicy(policy | Qt::TabFocus));
    }
    if (running)
        List1->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvalo
