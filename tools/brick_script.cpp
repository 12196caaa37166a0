/*
 * Turns a script's text into a brick that gives fixed answers and a plan of faults. parseScript()
 * splits each line into words with tokenize(), checks numbers with number(), and stops at the
 * first bad line. Once serving, FaultPlan::next() and ScriptedBrick::SendCommand() keep counters
 * that move with each call, so what they give depends on the order of requests. Those counters are
 * never reset here.
 */
#include "tools/brick_script.h"

#include "common/errors.h"
#include "link/brick_vocabulary.h"

#include <QRegularExpression>
#include <QStringList>

namespace korvalo::emulator {

namespace {

// FaultPlan::next() compares a rule's target with wire::verbName(), so the spelling here must
// match it: a name that differs would parse but never hit.
const QStringList kVerbs = {"HELLO", "INFO", "CMD", "KIND", "LINKA", "LINKB"};

// Blank-separated words; a word in double quotes may hold blanks. '#' outside quotes ends the line.
// A quote that does not start or end a whole word is a mistake, never part of a word.
std::optional<QStringList> tokenize(const QString& line, QList<bool>& quoted, QString& error)
{
    QStringList words;
    int i = 0;
    while (i < line.size()) {
        // Also skips the carriage return that a file with CRLF line ends leaves at the end of each
        // line.
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        if (line[i] == '"') {
            const int end = line.indexOf('"', i + 1);
            if (end < 0) {
                error = QStringLiteral("unmatched quote");
                return std::nullopt;
            }
            if (end + 1 < line.size() && !line[end + 1].isSpace() && line[end + 1] != '#') {
                error = QStringLiteral("a quoted text must stand as a word of its own");
                return std::nullopt;
            }
            // Two quotes with nothing between them give an empty word; parseScript() refuses it as
            // a target.
            words << line.mid(i + 1, end - i - 1);
            quoted << true;
            i = end + 1;
            continue;
        }
        int end = i;
        while (end < line.size() && !line[end].isSpace() && line[end] != '#') {
            if (line[end] == '"') {
                error = QStringLiteral("a quote inside a word");
                return std::nullopt;
            }
            ++end;
        }
        words << line.mid(i, end - i);
        quoted << false;
        i = end;
    }
    return words;
}

// Decimal with an optional minus, or 0x and hex digits: nothing else, no blanks, no plus.
std::optional<int32_t> number(const QString& word)
{
    static const QRegularExpression form(QStringLiteral("^(-?[0-9]+|0[xX][0-9a-fA-F]+)$"));
    if (!form.match(word).hasMatch())
        return std::nullopt;
    bool ok = false;
    if (word.startsWith("0x", Qt::CaseInsensitive)) {
        // Hex digits are taken as a bit pattern: 0xFFFFFFFF gives -1 and 0x80000000 the lowest
        // int32_t, while decimal 2147483648 is refused.
        const quint32 bits = word.mid(2).toUInt(&ok, 16);
        return ok ? std::optional<int32_t>(static_cast<int32_t>(bits)) : std::nullopt;
    }
    const int32_t value = word.toInt(&ok);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}

}  // namespace

Planned FaultPlan::next(const wire::Request& request)
{
    const QString verb = wire::verbName(request.verb);
    // Counting happens whether or not a rule hits, and a new key starts from 0, so the first call
    // is number 1. A command counts twice, under its verb and under its text.
    const int verbCount = ++m_verbCounts[verb];
    const int textCount = request.verb == wire::Verb::Cmd ? ++m_textCounts[request.text] : 0;
    Planned planned;
    for (const Rule& rule : m_rules) {
        const bool hit = rule.isText ? (request.verb == wire::Verb::Cmd && rule.target == request.text
                                        && rule.nth == textCount)
                                     : (rule.target == verb && rule.nth == verbCount);
        if (!hit)
            continue;
        // Failure and fault are merged separately, so a fail and a delay on the same call give a
        // late failure reply. Where two rules set the same part, the later one in the script wins,
        // and ms always goes with its fault.
        if (rule.planned.failure)
            planned.failure = rule.planned.failure;
        if (rule.planned.fault != FaultKind::None) {
            planned.fault = rule.planned.fault;
            planned.ms = rule.planned.ms;
        }
    }
    return planned;
}

int32_t ScriptedBrick::QueryInfo(int selector)
{
    const auto found = info.constFind(selector);
    // BrickServer::answer() catches this and sends it to the host as a failed reply.
    if (found == info.constEnd())
        throw Failure(errors::kScriptNoAnswer,
                      QStringLiteral("The script gives no answer for selector %1").arg(selector));
    return *found;
}

int32_t ScriptedBrick::SendCommand(const QString& command, int32_t, int32_t,
                                   const std::optional<QVariant>&)
{
    if (command != brick::pollCommand())
        return 0;
    if (polls.isEmpty())
        return 50;
    const auto& [value, times] = polls[m_pollIndex];
    // Moves on after the value has been given its number of times, but never past the last. With
    // polls 10 x2 and 20, the answers are 10, 10, 20, 20 and so on. value still refers to the
    // entry chosen above, so moving the index does not change this answer.
    if (++m_pollRepeat >= times && m_pollIndex + 1 < polls.size()) {
        ++m_pollIndex;
        m_pollRepeat = 0;
    }
    return value;
}

std::optional<Script> parseScript(const QString& text, QString& error)
{
    Script script;
    const QStringList lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QList<bool> quoted;
        QString wordError;
        const auto words = tokenize(lines[n], quoted, wordError);
        auto bad = [&](const QString& why) {
            error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return std::nullopt;
        };
        if (!words)
            return bad(wordError);
        if (words->isEmpty())
            continue;
        const QString keyword = words->at(0);
        const QStringList args = words->mid(1);
        // Only a command text is quoted; a quoted keyword or number is not understood.
        const bool textTarget = keyword == "fail" || keyword == "delay" || keyword == "drop"
                                || keyword == "corrupt" || keyword == "unplug";
        // For fail, words 0 to 3 are the keyword, target, call number and error number; the
        // description after them may hold quoted words. For other keywords every word is checked.
        const qsizetype lastPlain = keyword == "fail" ? 3 : quoted.size() - 1;
        for (qsizetype w = 0; w < quoted.size() && w <= lastPlain; ++w) {
            if (quoted[w] && !(textTarget && w == 1))
                return bad(QStringLiteral("only a command text may be quoted"));
        }
        if (keyword == "kind" || keyword == "status") {
            const auto value = args.size() == 1 ? number(args[0]) : std::nullopt;
            if (!value)
                return bad(keyword + " takes one number");
            // Both keywords write to the same map as info, so the last line for a selector wins,
            // over the defaults too.
            script.brick.info[keyword == "kind" ? brick::kSelectorBrickKind
                                                : brick::kSelectorLinkStatus] = *value;
        } else if (keyword == "info") {
            const auto selector = args.size() == 2 ? number(args[0]) : std::nullopt;
            const auto value = args.size() == 2 ? number(args[1]) : std::nullopt;
            if (!selector || !value)
                return bad("info takes a selector and a value");
            script.brick.info[*selector] = *value;
        } else if (keyword == "poll") {
            const auto value = !args.isEmpty() ? number(args[0]) : std::nullopt;
            std::optional<int32_t> times = 1;
            // The pattern insists on the x, so a bare 3 is refused. x0 passes it but fails the
            // test for at least 1 below.
            if (args.size() == 2)
                times = QRegularExpression(QStringLiteral("^x[0-9]+$")).match(args[1]).hasMatch()
                            ? number(args[1].mid(1))
                            : std::nullopt;
            if (!value || args.size() > 2 || !times || *times < 1)
                return bad("poll takes a value and optionally xN (N from 1)");
            script.brick.polls.append({*value, *times});
        } else if (keyword == "fail" || keyword == "delay" || keyword == "drop"
                   || keyword == "corrupt" || keyword == "unplug") {
            if (args.size() < 2)
                return bad(keyword + " needs a target and a call number");
            FaultPlan::Rule rule;
            rule.target = args[0];
            // The quotes alone decide the kind of target: INFO is the verb, "INFO" a command with
            // that text. Index 1 in quoted is args[0], as args leaves out the keyword.
            rule.isText = quoted.at(1);
            if (rule.isText && rule.target.isEmpty())
                return bad("a command text cannot be empty");
            if (!rule.isText && !kVerbs.contains(rule.target))
                return bad("target must be one of " + kVerbs.join(", ") + " or a quoted command text");
            // next() counts before it compares, so a rule for call 0 could never hit.
            const auto nth = number(args[1]);
            if (!nth || *nth < 1)
                return bad("the call number counts from 1");
            rule.nth = *nth;
            if (keyword == "fail") {
                const auto errorNumber = args.size() >= 3 ? number(args[2]) : std::nullopt;
                if (!errorNumber || args.size() < 4)
                    return bad("fail needs an error number and a description");
                // Words are joined with single blanks; wider gaps in the description survive only
                // inside quotes.
                rule.planned.failure = ErrorRecord{*errorNumber, args.mid(3).join(' '), {}};
            } else if (keyword == "delay" || keyword == "unplug") {
                const auto ms = args.size() == 3 ? number(args[2]) : std::nullopt;
                if (!ms || *ms < 0)
                    return bad(keyword + " needs a time in milliseconds");
                rule.planned.fault = keyword == "delay" ? FaultKind::Delay : FaultKind::Unplug;
                rule.planned.ms = *ms;
            } else {
                if (args.size() != 2)
                    return bad(keyword + " takes a target and a call number only");
                rule.planned.fault = keyword == "drop" ? FaultKind::Drop : FaultKind::Corrupt;
            }
            // Rules keep the order of the script, which next() relies on when two hit the same
            // call.
            script.faults.add(rule);
        } else {
            return bad("unknown keyword " + keyword);
        }
    }
    return script;
}

}  // namespace korvalo::emulator
