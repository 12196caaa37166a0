#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvalo {

// korvalo-scores' command line: its options, and what the dispatcher settles before a command
// runs.
struct CommandLine {
    // The event store, instead of a list file: its connection and the event's name (empty: the
    // store's only event).
    struct Store {
        QString connection;
        QString event;
    };

    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    bool isSet(const QCommandLineOption& option) const { return parser.isSet(option); }
    QString value(const QCommandLineOption& option) const { return parser.value(option); }
    QStringList values(const QCommandLineOption& option) const { return parser.values(option); }

    // An option given that the command does not take: what to tell; nothing when there is none.
    std::optional<QString> foreignOption() const;

    QCommandLineParser parser;
    const QCommandLineOption scoresOption;
    const QCommandLineOption csvOption;
    const QCommandLineOption jsonOption;
    const QCommandLineOption spreadsheetOption;
    const QCommandLineOption separatorOption;
    const QCommandLineOption noBackupOption;
    const QCommandLineOption removeCopiesOption;
    const QCommandLineOption linesOption;
    const QCommandLineOption outputOption;
    const QCommandLineOption intoOption;
    const QCommandLineOption standOption;
    const QCommandLineOption placeOption;
    const QCommandLineOption lineOption;
    const QCommandLineOption entryOption;
    const QCommandLineOption toOption;
    const QCommandLineOption eventOption;
    const QCommandLineOption dateOption;
    const QCommandLineOption topOption;
    const QCommandLineOption htmlOption;
    const QCommandLineOption pdfOption;
    const QCommandLineOption nameOption;
    const QCommandLineOption storeOption;
    const QCommandLineOption playerOption;
    const QCommandLineOption helpOption;

    QString command;             // "anonymize" is taken as "anonymise"
    QStringList args;            // the arguments after the command
    QString eventName;           // --name, where given
    std::optional<Store> store;  // --store, where given
    QString path;                // the list file (not for merge and event)
};

}  // namespace korvalo
