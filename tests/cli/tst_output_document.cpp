// The output document (docs/output.md) and the program agree: the fields and columns are
// read from the document's tables, and one checker holds both the document's examples
// and vellinor-cli's real output, against the local storefront and registry, to them.
#include "registry/local_registry.h"
#include "storefront/local_storefront.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;

namespace {

// One row of a table of fields or columns.
struct Field {
    QString name;
    QString type; // empty for CSV columns
    bool withRegistryOnly = false;
};

// What the document says.
struct Document {
    QList<Field> line;
    QList<Field> result;
    QList<Field> answer;
    QList<Field> verdict;
    QList<Field> columns;
    QStringList statuses;
    QStringList errorKinds;
    QString jsonCommand;
    QString jsonExample;
    QString csvCommand;
    QString csvExample;
};

QString readDocument()
{
    QFile file(QStringLiteral(VELLINOR_SOURCE_DIR "/docs/output.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The text of the section that begins with the heading line, up to the next heading of
// the same or a higher level.
QString section(const QString& text, const QString& heading)
{
    const qsizetype at = text.indexOf(QLatin1Char('\n') + heading + QLatin1Char('\n'));
    if (at < 0)
        return {};
    const qsizetype level = heading.indexOf(QLatin1Char(' '));
    const qsizetype start = at + heading.size() + 2;
    const QRegularExpression next(QStringLiteral("\n#{1,%1} ").arg(level));
    const QRegularExpressionMatch match = next.match(text, start);
    return text.mid(start, match.hasMatch() ? match.capturedStart() - start : -1);
}

// The rows of the first table of a section, each a list of its cells.
QList<QStringList> tableRows(const QString& text)
{
    QList<QStringList> rows;
    bool header = true;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|'))) {
            if (!rows.isEmpty())
                break;
            continue;
        }
        QStringList cells = line.mid(1, line.size() - 2).split(QLatin1Char('|'));
        for (QString& cell : cells)
            cell = cell.trimmed();
        if (header || cells.first().startsWith(QLatin1String("---"))) {
            header = false;
            continue;
        }
        rows.append(cells);
    }
    return rows;
}

QString unquoted(QString cell)
{
    return cell.remove(QLatin1Char('`'));
}

// A table of | field | type | when | meaning | (or | column | when | meaning |).
QList<Field> fields(const QString& text, bool typed)
{
    QList<Field> out;
    for (const QStringList& cells : tableRows(text)) {
        Field field;
        field.name = unquoted(cells.value(0));
        field.type = typed ? cells.value(1) : QString();
        const QString when = cells.value(typed ? 2 : 1);
        field.withRegistryOnly = when.contains(QLatin1String("--registry"));
        out.append(field);
    }
    return out;
}

// The first fenced block of a kind in a section, and the command the sentence before it
// names in backticks.
void example(const QString& text, const QString& kind, QString* command, QString* block)
{
    const QString fence = QStringLiteral("```") + kind + QLatin1Char('\n');
    const qsizetype open = text.indexOf(fence);
    if (open < 0)
        return;
    const qsizetype start = open + fence.size();
    *block = text.mid(start, text.indexOf(QLatin1String("```"), start) - start);
    const QRegularExpression named(QStringLiteral("`(vellinor-cli [^`]*)`"));
    QRegularExpressionMatchIterator matches = named.globalMatch(text.left(open));
    while (matches.hasNext())
        *command = matches.next().captured(1);
}

Document document()
{
    const QString text = readDocument();
    Document d;
    const QString json = section(text, QStringLiteral("## JSON lines (`--format json`)"));
    d.line = fields(section(json, QStringLiteral("### The line")), true);
    d.result = fields(section(json, QStringLiteral("### A result")), true);
    d.answer = fields(section(json, QStringLiteral("### A registry answer")), true);
    d.verdict = fields(section(json, QStringLiteral("### A result's registry verdict")), true);
    const QRegularExpression word(QStringLiteral("`([a-z_]+)`"));
    for (QRegularExpressionMatchIterator it =
             word.globalMatch(section(json, QStringLiteral("### Error kinds")));
         it.hasNext();)
        d.errorKinds.append(it.next().captured(1));
    example(section(json, QStringLiteral("### Example")), QStringLiteral("json"), &d.jsonCommand,
            &d.jsonExample);
    const QString csv = section(text, QStringLiteral("## CSV (`--format csv`)"));
    d.columns = fields(csv, false);
    example(section(csv, QStringLiteral("### Example")), QStringLiteral("csv"), &d.csvCommand,
            &d.csvExample);
    for (const QStringList& cells :
         tableRows(section(text, QStringLiteral("## The status of a name"))))
        d.statuses.append(unquoted(cells.value(0)));
    return d;
}

const QStringList kTrees{"common", "international", "premium", "smart"};
const QStringList kCurrencies{"USD", "CAD", "AUD", "EUR", "GBP"};
const QRegularExpression kDecimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
const QRegularExpression kDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));

class Checker {
public:
    Checker(const Document& document, bool withRegistry)
        : m_d(document)
        , m_withRegistry(withRegistry)
    {
    }

    // Empty when the JSON line keeps every rule; else what it breaks.
    QStringList jsonLine(const QByteArray& line)
    {
        QJsonParseError error{};
        const QJsonDocument parsed = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !parsed.isObject())
            return {QStringLiteral("not a JSON object: ") + QString::fromUtf8(line)};
        const QJsonObject object = parsed.object();
        object_(object, m_d.line, QStringLiteral("line"));
        if (!m_d.statuses.contains(object.value(QLatin1String("status")).toString()))
            fault(QStringLiteral("unknown status"));
        if (!kCurrencies.contains(object.value(QLatin1String("currency")).toString()))
            fault(QStringLiteral("unknown currency"));
        const QJsonArray errors = object.value(QLatin1String("errors")).toArray();
        const QJsonArray kinds = object.value(QLatin1String("error_kinds")).toArray();
        if (errors.size() != kinds.size())
            fault(QStringLiteral("errors and error_kinds differ in length"));
        for (const QJsonValue& kind : kinds)
            if (!m_d.errorKinds.contains(kind.toString()))
                fault(QStringLiteral("undocumented error kind ") + kind.toString());
        for (const QJsonValue& value : object.value(QLatin1String("results")).toArray()) {
            const QJsonObject result = value.toObject();
            const QString tree = result.value(QLatin1String("tree")).toString();
            if (!kTrees.contains(tree))
                fault(QStringLiteral("unknown tree ") + tree);
            else if (!object.value(tree).toArray().contains(result.value(QLatin1String("caption"))))
                fault(QStringLiteral("a result's caption is not in its tree"));
            const QString caption = result.value(QLatin1String("caption")).toString();
            if (!caption.startsWith(result.value(QLatin1String("domain")).toString()) ||
                result.value(QLatin1String("domain")).toString().isEmpty())
                fault(QStringLiteral("a result's domain does not begin its caption"));
            const QJsonValue price = result.value(QLatin1String("price"));
            if (price.isString() && !kDecimal.match(price.toString()).hasMatch())
                fault(QStringLiteral("price not a plain decimal: ") + price.toString());
            const QJsonValue currency = result.value(QLatin1String("currency"));
            if (currency.isString() && !kCurrencies.contains(currency.toString()))
                fault(QStringLiteral("unknown currency of a result"));
            if (price.isNull() && !currency.isNull())
                fault(QStringLiteral("a currency without a price"));
            const QJsonValue expires = result.value(QLatin1String("expires"));
            if (expires.isString() && !kDate.match(expires.toString()).hasMatch())
                fault(QStringLiteral("expiry not a date"));
        }
        return m_faults;
    }

    // Empty when the CSV output keeps every rule.
    QStringList csv(const QByteArray& text)
    {
        QStringList columns;
        for (const Field& column : m_d.columns)
            if (m_withRegistry || !column.withRegistryOnly)
                columns.append(column.name);
        const QList<QByteArray> lines = text.trimmed().split('\n');
        if (lines.first() != columns.join(QLatin1Char(',')).toUtf8())
            fault(QStringLiteral("header ") + QString::fromUtf8(lines.first()));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList cells = csvCells(QString::fromUtf8(lines[i]));
            if (cells.size() != columns.size()) {
                fault(QStringLiteral("row with %1 cells: ").arg(cells.size()) +
                      QString::fromUtf8(lines[i]));
                continue;
            }
            const auto cell = [&](const char* name) {
                return cells.value(columns.indexOf(QLatin1String(name)));
            };
            if (!m_d.statuses.contains(cell("status")))
                fault(QStringLiteral("unknown status in ") + QString::fromUtf8(lines[i]));
            if (!cell("tree").isEmpty() && !kTrees.contains(cell("tree")))
                fault(QStringLiteral("unknown tree in ") + QString::fromUtf8(lines[i]));
            if (!QStringList{"true", "false", ""}.contains(cell("taken")))
                fault(QStringLiteral("taken neither true nor false"));
            if (!cell("price").isEmpty() && !kDecimal.match(cell("price")).hasMatch())
                fault(QStringLiteral("price not a plain decimal: ") + cell("price"));
            if (!cell("currency").isEmpty() && !kCurrencies.contains(cell("currency")))
                fault(QStringLiteral("unknown currency: ") + cell("currency"));
            if (!cell("domain").isEmpty() && !cell("caption").startsWith(cell("domain")))
                fault(QStringLiteral("domain does not begin the caption"));
        }
        return m_faults;
    }

private:
    void fault(const QString& what) { m_faults.append(what); }

    void object_(const QJsonObject& object, const QList<Field>& table, const QString& what)
    {
        QSet<QString> documented;
        for (const Field& field : table) {
            documented.insert(field.name);
            const bool expected = m_withRegistry || !field.withRegistryOnly;
            if (!object.contains(field.name)) {
                if (expected)
                    fault(what + QStringLiteral(" without ") + field.name);
                continue;
            }
            if (!expected)
                fault(what + QStringLiteral(" with ") + field.name + QStringLiteral(" unasked"));
            value(object.value(field.name), field.type, what + QLatin1Char('.') + field.name);
        }
        for (const QString& key : object.keys())
            if (!documented.contains(key))
                fault(what + QStringLiteral(" has the undocumented field ") + key);
    }

    void value(const QJsonValue& value, const QString& type, const QString& where)
    {
        if (type == QLatin1String("string")            ? value.isString()
            : type == QLatin1String("string or null")  ? value.isString() || value.isNull()
            : type == QLatin1String("boolean")         ? value.isBool()
            : type == QLatin1String("boolean or null") ? value.isBool() || value.isNull()
            : type == QLatin1String("object or null")  ? value.isObject() || value.isNull()
                                                       : value.isArray())
            ;
        else
            fault(where + QStringLiteral(" is not a ") + type);
        if (value.isObject())
            object_(value.toObject(), m_d.verdict, where);
        if (!value.isArray())
            return;
        for (const QJsonValue& item : value.toArray()) {
            if (type == QLatin1String("array of strings") && !item.isString())
                fault(where + QStringLiteral(" holds a value that is no string"));
            else if (type == QLatin1String("array of results"))
                object_(item.toObject(), m_d.result, where);
            else if (type == QLatin1String("array of registry answers"))
                object_(item.toObject(), m_d.answer, where);
        }
    }

    static QStringList csvCells(const QString& line)
    {
        QStringList cells{QString()};
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted && c == QLatin1Char('"') && i + 1 < line.size() &&
                line[i + 1] == QLatin1Char('"')) {
                cells.last() += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (c == QLatin1Char(',') && !quoted) {
                cells.append(QString());
            } else {
                cells.last() += c;
            }
        }
        return cells;
    }

    const Document& m_d;
    bool m_withRegistry;
    QStringList m_faults;
};

} // namespace

class OutputDocumentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void documentDefinesEveryPart();
    void examplesKeepTheRules();
    void programKeepsTheRules_data();
    void programKeepsTheRules();
    void checkerFindsFaults_data();
    void checkerFindsFaults();

private:
    QByteArray run(const QStringList& arguments, int* exitCode);

    Document m_document;
    QTemporaryDir m_dir;
    registry::LocalRegistry m_registry;
    storefront::LocalStorefront m_storefront;
};

void OutputDocumentTest::initTestCase()
{
    m_document = document();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_storefront.start());
    QVERIFY(m_registry.start());
    QFile authorities(m_dir.filePath("ca.pem"));
    QVERIFY(authorities.open(QIODevice::WriteOnly));
    authorities.write(m_registry.authorityPem() + m_storefront.authority().toPem());
    authorities.close();
    QFile bootstrap(m_dir.filePath("bootstrap.json"));
    QVERIFY(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(m_registry.bootstrapFor({"com", "net"}));
    bootstrap.close();
    m_registry.setScenario("fastcars2009.com",
                           registry::Scenario::registered("2027-03-01T00:00:00Z", {}));
    m_registry.setFallback(registry::Scenario::notFound());
}

void OutputDocumentTest::cleanupTestCase()
{
    QVERIFY(m_registry.stop());
    QVERIFY(m_storefront.stop());
}

QByteArray OutputDocumentTest::run(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Extensions without a service ask a loopback address where no DNS server listens.
    environment.insert("VELLINOR_DNS_SERVER", "127.0.0.1");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLINOR_CLI),
                  QStringList{"--storefront", m_storefront.hostAndPort(), "--ca-file",
                              m_dir.filePath("ca.pem"), "--rdap-bootstrap",
                              m_dir.filePath("bootstrap.json")} +
                      arguments);
    *exitCode = -1;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() == QProcess::NormalExit)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

void OutputDocumentTest::documentDefinesEveryPart()
{
    QVERIFY(!m_document.line.isEmpty());
    QVERIFY(!m_document.result.isEmpty());
    QVERIFY(!m_document.answer.isEmpty());
    QVERIFY(!m_document.columns.isEmpty());
    QCOMPARE(m_document.statuses, (QStringList{"complete", "partial", "failed"}));
    QVERIFY(m_document.errorKinds.contains(QStringLiteral("not_asked")));
    QStringList resultFields;
    for (const Field& field : m_document.result)
        resultFields.append(field.name);
    for (const char* part : {"domain", "price", "currency", "taken", "verdict", "expires"})
        QVERIFY2(resultFields.contains(QLatin1String(part)), part);
    QVERIFY(!m_document.jsonExample.isEmpty());
    QVERIFY(!m_document.csvExample.isEmpty());
}

void OutputDocumentTest::examplesKeepTheRules()
{
    const bool jsonWithRegistry = m_document.jsonCommand.contains(QLatin1String("--registry"));
    QVERIFY2(m_document.jsonCommand.contains(QLatin1String("--format json")),
             qPrintable(m_document.jsonCommand));
    const QStringList jsonFaults =
        Checker(m_document, jsonWithRegistry).jsonLine(m_document.jsonExample.trimmed().toUtf8());
    QVERIFY2(jsonFaults.isEmpty(), qPrintable(jsonFaults.join(QLatin1Char('\n'))));

    const bool csvWithRegistry = m_document.csvCommand.contains(QLatin1String("--registry"));
    QVERIFY2(m_document.csvCommand.contains(QLatin1String("--format csv")),
             qPrintable(m_document.csvCommand));
    const QStringList csvFaults =
        Checker(m_document, csvWithRegistry).csv(m_document.csvExample.toUtf8());
    QVERIFY2(csvFaults.isEmpty(), qPrintable(csvFaults.join(QLatin1Char('\n'))));
}

void OutputDocumentTest::programKeepsTheRules_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withRegistry");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("JSON") << QStringList{"--format", "json", "fastcars", "fastcars2009"} << false
                          << 0;
    QTest::newRow("JSON in euros")
        << QStringList{"--format", "json", "--currency", "eur", "fastcars"} << false << 0;
    QTest::newRow("JSON with the registries")
        << QStringList{"--format", "json", "--registry", "fastcars2009"} << true << 0;
    QTest::newRow("JSON, only free, with the registries")
        << QStringList{"--format", "json", "--registry", "--only-free", "fastcars", "fastcars2009"}
        << true << 0;
    QTest::newRow("JSON of a query that failed")
        << QStringList{"--format", "json", "--storefront", "127.0.0.1:1", "fastcars"} << false << 1;
    QTest::newRow("CSV") << QStringList{"--format", "csv", "fastcars", "fastcars2009"} << false
                         << 0;
    QTest::newRow("CSV in pounds")
        << QStringList{"--format", "csv", "--currency", "GBP", "fastcars"} << false << 0;
    QTest::newRow("CSV with the registries")
        << QStringList{"--format", "csv", "--registry", "fastcars2009"} << true << 0;
    QTest::newRow("CSV, only free")
        << QStringList{"--format", "csv", "--only-free", "fastcars"} << false << 0;
}

void OutputDocumentTest::programKeepsTheRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withRegistry);
    int exitCode = -1;
    const QByteArray out = run(arguments, &exitCode);
    QTEST(exitCode, "exitCode");
    QVERIFY(!out.isEmpty());
    Checker checker(m_document, withRegistry);
    QStringList faults;
    if (arguments.contains(QLatin1String("json"))) {
        const QList<QByteArray> lines = out.trimmed().split('\n');
        for (const QByteArray& line : lines)
            faults += checker.jsonLine(line);
        // Every result line of a working search holds results in their parts.
        if (exitCode == 0)
            QVERIFY(!QJsonDocument::fromJson(lines.first())
                         .object()
                         .value(QLatin1String("results"))
                         .toArray()
                         .isEmpty());
    } else {
        faults = checker.csv(out);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                          QString::fromUtf8(out)));
}

// The checker is no rubber stamp: lines that break the document's rules are caught.
void OutputDocumentTest::checkerFindsFaults_data()
{
    QTest::addColumn<QByteArray>("line");
    const QByteArray good =
        R"({"name": "a", "currency": "USD", "status": "complete", "common": ["a.com - 1.00"], )"
        R"("international": [], "premium": [], "smart": [], "results": [{"tree": "common", )"
        R"("caption": "a.com - 1.00", "domain": "a.com", "price": "1.00", "currency": "USD", )"
        R"("taken": false}], "errors": [], "error_kinds": []})";
    QTest::newRow("undocumented field")
        << QByteArray(good).replace(R"("name": "a")", R"("name": "a", "extra": 1)");
    QTest::newRow("missing field") << QByteArray(good).replace(R"("status": "complete", )", "");
    QTest::newRow("registry field without --registry")
        << QByteArray(good).replace(R"("taken": false)", R"("taken": false, "verdict": null)");
    QTest::newRow("price with a thousands separator")
        << QByteArray(good).replace(R"("price": "1.00")", R"("price": "1,000.00")");
    QTest::newRow("taken as a string")
        << QByteArray(good).replace(R"("taken": false)", R"("taken": "false")");
    QTest::newRow("undocumented status") << QByteArray(good).replace(R"("complete")", R"("done")");
    QTest::newRow("an error without its kind")
        << QByteArray(good).replace(R"("errors": [])", R"("errors": ["x"])");
    QTest::newRow("a result not among its tree's captions")
        << QByteArray(good).replace(R"("common": ["a.com - 1.00"])", R"("common": [])");

    QVERIFY(Checker(m_document, false).jsonLine(good).isEmpty());
}

void OutputDocumentTest::checkerFindsFaults()
{
    QFETCH(QByteArray, line);
    QVERIFY(!Checker(m_document, false).jsonLine(line).isEmpty());
}

QTEST_GUILESS_MAIN(OutputDocumentTest)
#include "tst_output_document.moc"
