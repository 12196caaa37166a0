// korvalo-scores: the operator's tool for the top-score list (korvalo-scores --help).
#include "score_tool.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvalo-scores"));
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
