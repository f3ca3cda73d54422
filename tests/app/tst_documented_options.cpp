// Every option that either program's --help lists is in the README and in that
// program's manual page, with the same default.
#include "options/program_options.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace vellinor;

namespace {

QString readSource(const char* path)
{
    QFile file(QStringLiteral(VELLINOR_SOURCE_DIR "/") + QLatin1String(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

struct HelpOption {
    QString name;         // "--timeout"
    QString defaultValue; // "20"; empty when the help names none
};

// The options of a --help text: lines "  --name VALUE   help", the default as "(default X)"
// or "X (default)".
QList<HelpOption> helpOptions(const std::string& help)
{
    QList<HelpOption> options;
    const QRegularExpression line(QStringLiteral("^  (?:-[a-z?], )?(--[a-z-]+)(.*)$"));
    const QRegularExpression after(QStringLiteral("\\(default ([^)]+)\\)"));
    const QRegularExpression before(QStringLiteral("(\\S+) \\(default\\)"));
    for (const QString& text : QString::fromStdString(help).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        HelpOption option{match.captured(1), {}};
        if (const auto found = after.match(match.captured(2)); found.hasMatch())
            option.defaultValue = found.captured(1);
        else if (const auto first = before.match(match.captured(2)); first.hasMatch())
            option.defaultValue = first.captured(1);
        options.append(option);
    }
    return options;
}

// The README's words on an option: the lines of its options lists that begin with it.
QString readmeLines(const QString& readme, const QString& option)
{
    QString out;
    const QRegularExpression line(QStringLiteral("^\\s+(?:-[a-z?], )?") +
                                      QRegularExpression::escape(option) + QStringLiteral("\\b.*$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(readme); it.hasNext();)
        out += it.next().captured(0) + QLatin1Char('\n');
    return out;
}

// A manual page's paragraph on an option, as plain text: from the tagged line that names
// it to the next paragraph or section.
QString manParagraph(const QString& page, const QString& option)
{
    QString roffName = option;
    roffName.replace(QLatin1String("-"), QLatin1String("\\-"));
    const QStringList lines = page.split(QLatin1Char('\n'));
    QString out;
    bool inside = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& text = lines[i];
        if (!inside) {
            const bool tagged = i > 0 && lines[i - 1] == QLatin1String(".TP");
            const QRegularExpression name(QRegularExpression::escape(roffName) +
                                          QStringLiteral("(?![a-z\\\\-])"));
            inside = tagged && name.match(text).hasMatch();
            if (!inside)
                continue;
        } else if (text.startsWith(QLatin1String(".TP")) || text.startsWith(QLatin1String(".SH")) ||
                   text.startsWith(QLatin1String(".PP"))) {
            break;
        }
        QString plain = text;
        plain.remove(QRegularExpression(QStringLiteral("^\\.[A-Z]+ ?")));
        plain.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
        plain.replace(QLatin1String("\\-"), QLatin1String("-"));
        plain.remove(QLatin1Char('"'));
        out += plain + QLatin1Char(' ');
    }
    return out.simplified();
}

} // namespace

class DocumentedOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyOptionIsDocumented_data();
    void everyOptionIsDocumented();
    void theRowsAreReadAtAll();
};

void DocumentedOptionsTest::everyOptionIsDocumented_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("page");

    const struct {
        Program program;
        const char* page;
    } programs[] = {{Program::Window, "src/app/vellinor.1.in"},
                    {Program::CommandLine, "src/cli/vellinor-cli.1.in"}};
    for (const auto& [program, page] : programs)
        for (const HelpOption& option : helpOptions(usageText(program)))
            QTest::newRow(qPrintable(QString::fromLatin1(page).section(QLatin1Char('/'), -1) +
                                     QLatin1Char(' ') + option.name))
                << option.name << option.defaultValue << QString::fromLatin1(page);
}

void DocumentedOptionsTest::everyOptionIsDocumented()
{
    QFETCH(QString, option);
    QFETCH(QString, defaultValue);
    QFETCH(QString, page);

    const QString readme = readmeLines(readSource("README.md"), option);
    QVERIFY2(!readme.isEmpty(), "not in an options list of the README");
    const QString manual = manParagraph(readSource(page.toLatin1().constData()), option);
    QVERIFY2(!manual.isEmpty(), "no paragraph of its own in the manual page");
    if (defaultValue.isEmpty())
        return;
    QVERIFY2(readme.contains(QLatin1String("default")) && readme.contains(defaultValue),
             qPrintable(QStringLiteral("the README does not give the default %1: %2")
                            .arg(defaultValue, readme)));
    QVERIFY2(manual.contains(QLatin1String("default")) && manual.contains(defaultValue),
             qPrintable(QStringLiteral("the manual page does not give the default %1: %2")
                            .arg(defaultValue, manual)));
}

// The readers above find what they look for: the options with defaults are found with them.
void DocumentedOptionsTest::theRowsAreReadAtAll()
{
    const QList<HelpOption> options = helpOptions(usageText(Program::CommandLine));
    const auto defaultOf = [&options](const char* name) {
        for (const HelpOption& option : options)
            if (option.name == QLatin1String(name))
                return option.defaultValue;
        return QStringLiteral("(missing)");
    };
    QCOMPARE(defaultOf("--timeout"), QStringLiteral("20"));
    QCOMPARE(defaultOf("--currency"), QStringLiteral("USD"));
    QCOMPARE(defaultOf("--tlds"), QStringLiteral("com,net,org,info,biz,io,co,app,dev,xyz"));
    QCOMPARE(defaultOf("--help"), QString());
    QCOMPARE(manParagraph(QStringLiteral(".TP\n.BI \\-\\-jobs \" N\"\nAt most N (default 4).\n.TP\n"
                                         ".B \\-\\-jobs\\-more\nOther.\n"),
                          QStringLiteral("--jobs")),
             QStringLiteral("--jobs N At most N (default 4)."));
}

QTEST_APPLESS_MAIN(DocumentedOptionsTest)
#include "tst_documented_options.moc"
