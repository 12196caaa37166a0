// korvalo-scores: the operator's tool for the top-score list (korvalo-scores --help).
#include "score_tool.h"

#include "common/language.h"

#include <QFile>
#include <QGuiApplication>

#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

QtMessageHandler defaultHandler = nullptr;

// Qt GUI, started for the report only, warns when a terminal session has no runtime folder
// (su, ssh): nothing the tool uses needs one, so the operator is spared the line.
void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The report draws text and a chart, which needs Qt GUI's fonts; the tool never shows a
    // window, so it does so on the offscreen platform, with or without a display. The other
    // commands start no GUI at all.
    bool report = false;
    for (int i = 1; i < argc; ++i)
        report = report || std::strcmp(argv[i], "report") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (report) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultHandler = qInstallMessageHandler(dropRuntimeFolderWarning);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("korvalo-scores"));
    // The list's texts are the game's, Dutch first; this tool speaks English.
    korvalo::installGameTexts(korvalo::Language::English);
    QFile out;
    QFile err;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return korvalo::ScoreTool::kFailed;
    korvalo::ScoreTool tool(out, err);
    const int code = tool.run(QCoreApplication::arguments());
    if (out.error() != QFileDevice::NoError) {
        // A full disk or a closed pipe behind standard output: what was asked for is not there.
        err.write(QStringLiteral("korvalo-scores: standard output: %1\n").arg(out.errorString()).toUtf8());
        return korvalo::ScoreTool::kFailed;
    }
    return code;
}
