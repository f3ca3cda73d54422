// The pattern grammar: what each pattern makes (its count, first and last names, and
// for small ones every name in order), the faults refused with their place, matching a
// name against a pattern, and domain hacks.
#include "fetch/search_name.h"
#include "names/domain_hacks.h"
#include "names/name_generator.h"
#include "names/pattern.h"
#include "names/word_lists.h"
#include "platform/pattern_faults.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <set>

using namespace vellinor;
using namespace vellinor::names;

namespace {

struct Made {
    std::uint64_t count = 0;
    std::string first;
    std::string last;
    std::vector<std::string> some; // the first twelve
};

Made makeAll(const Pattern& pattern)
{
    Made made;
    NameGenerator generator(pattern);
    std::string_view name;
    while (generator.next(name)) {
        if (made.count == 0)
            made.first = name;
        if (made.some.size() < 12)
            made.some.emplace_back(name);
        made.last = name;
        ++made.count;
    }
    return made;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out.append(out.empty() ? "" : " ").append(name);
    return out;
}

} // namespace

class PatternsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void makes_data();
    void makes();
    void refuses_data();
    void refuses();
    void refusalWordedAgainFromItsKind_data() { refuses_data(); }
    void refusalWordedAgainFromItsKind();
    void withoutFiles_data();
    void withoutFiles();
    void countsBeyondSixtyFourBits();
    void builtinWords();
    void matches_data();
    void matches();
    void hacks_data();
    void hacks();
    void madeNamesFollowTheNameRules_data();
    void madeNamesFollowTheNameRules();

private:
    QTemporaryDir m_dir;
    std::string m_words; // alpha, beta (a comment, a blank line, a CRLF and alpha again)
    std::string m_empty;
};

void PatternsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_words = m_dir.filePath(QStringLiteral("words.txt")).toStdString();
    std::ofstream(m_words) << "alpha\n# not a word\n\n  beta \r\nalpha\n";
    m_empty = m_dir.filePath(QStringLiteral("empty.txt")).toStdString();
    std::ofstream(m_empty) << "";
}

void PatternsTest::makes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<qulonglong>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("firstTwelve"); // empty: not compared

    const QString words = QString::fromStdString(m_words);
    const QString empty = QString::fromStdString(m_empty);
    QTest::newRow("one letter") << "{a-z}" << 26ull << "a"
                                << "z"
                                << "a b c d e f g h i j k l";
    QTest::newRow("text and two letters, the last fastest")
        << "fast{a-z}{2}" << 676ull << "fastaa"
        << "fastzz"
        << "fastaa fastab fastac fastad fastae fastaf fastag fastah fastai fastaj fastak fastal";
    QTest::newRow("four letters") << "{a-z}{4}" << 456976ull << "aaaa"
                                  << "zzzz"
                                  << "";
    QTest::newRow("three digits") << "{0-9}{3}" << 1000ull << "000"
                                  << "999"
                                  << "";
    QTest::newRow("letters and digits in one class") << "x{a-z0-9}" << 36ull << "xa"
                                                     << "x9"
                                                     << "";
    QTest::newRow("a class of single characters and a range") << "{x0-2}" << 4ull << "x"
                                                              << "2"
                                                              << "x 0 1 2";
    QTest::newRow("a hyphen last in a class stands for itself") << "{a-b-}" << 3ull << "a"
                                                                << "-"
                                                                << "a b -";
    QTest::newRow("characters given twice are taken once") << "{a-ca-b}" << 3ull << "a"
                                                           << "c"
                                                           << "a b c";
    QTest::newRow("fewer repeats before more") << "x{a-c}{1,2}" << 12ull << "xa"
                                               << "xcc"
                                               << "xa xb xc xaa xab xac xba xbb xbc xca xcb xcc";
    QTest::newRow("a repeat from none") << "{a-b}{0,2}x" << 7ull << "x"
                                        << "bbx"
                                        << "x ax bx aax abx bax bbx";
    QTest::newRow("an optional hyphen") << "fast-?{a-b}" << 4ull << "fasta"
                                        << "fast-b"
                                        << "fasta fastb fast-a fast-b";
    QTest::newRow("an optional letter in the text") << "colou?r" << 2ull << "color"
                                                    << "colour"
                                                    << "color colour";
    QTest::newRow("a repeated letter in the text") << "ba{2,3}" << 2ull << "baa"
                                                   << "baaa"
                                                   << "baa baaa";
    QTest::newRow("doubled braces are braces") << "{{x}}" << 1ull << "{x}"
                                               << "{x}"
                                               << "{x}";
    QTest::newRow("alternatives") << "{fast,quick}{a-b}" << 4ull << "fasta"
                                  << "quickb"
                                  << "fasta fastb quicka quickb";
    QTest::newRow("a word file, comments and repeats left out")
        << "{file:" + words + "}-{0-1}" << 4ull << "alpha-0"
        << "beta-1"
        << "alpha-0 alpha-1 beta-0 beta-1";
    QTest::newRow("a word file repeated") << "{file:" + words + "}{2}" << 4ull << "alphaalpha"
                                          << "betabeta"
                                          << "alphaalpha alphabeta betaalpha betabeta";
    QTest::newRow("an empty word file, optional") << "x{file:" + empty + "}?" << 1ull << "x"
                                                  << "x"
                                                  << "x";
    QTest::newRow("an empty word file makes nothing") << "x{file:" + empty + "}" << 0ull << ""
                                                      << ""
                                                      << "";
    QTest::newRow("prefixes and suffixes")
        << "{prefix}{suffix}"
        << qulonglong(builtinPrefixes()->items.size() * builtinSuffixes()->items.size()) << "getly"
        << "helloway"
        << "";
    QTest::newRow("text in another script") << "münchen{1-2}" << 2ull << "münchen1"
                                            << "münchen2"
                                            << "münchen1 münchen2";
}

void PatternsTest::makes()
{
    QFETCH(QString, pattern);
    QFETCH(qulonglong, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, firstTwelve);

    PatternError error;
    const std::optional<Pattern> parsed = Pattern::parse(pattern.toStdString(), &error);
    QVERIFY2(parsed, error.message().c_str());
    QCOMPARE(parsed->count().value, count);
    QVERIFY(!parsed->count().overflow);
    const Made made = makeAll(*parsed);
    QCOMPARE(made.count, count);
    QCOMPARE(QString::fromStdString(made.first), first);
    QCOMPARE(QString::fromStdString(made.last), last);
    if (!firstTwelve.isEmpty())
        QCOMPARE(QString::fromStdString(joined(made.some)), firstTwelve);
}

void PatternsTest::refuses_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("words"); // a piece of the reason

    QTest::newRow("a brace not closed") << QByteArray("fast{a-z") << 5 << "not closed";
    QTest::newRow("a closing brace alone") << QByteArray("ab}c") << 3 << "no opening one";
    QTest::newRow("a repeat with no part before it") << QByteArray("{3}abc") << 1 << "none is";
    QTest::newRow("a question mark first") << QByteArray("?ab") << 1 << "none is";
    QTest::newRow("two repeats on one part") << QByteArray("a{2}{3}") << 5 << "not two";
    QTest::newRow("a question mark after a repeat") << QByteArray("{a-z}{2}?") << 9 << "not two";
    QTest::newRow("a repeat of none") << QByteArray("a{0}") << 2 << "at least once";
    QTest::newRow("a repeat's numbers the wrong way round")
        << QByteArray("a{4,2}") << 2 << "smaller number";
    QTest::newRow("more repeats than a label holds") << QByteArray("a{64}") << 2 << "at most 63";
    QTest::newRow("an unknown named part") << QByteArray("get{prefx}") << 4 << "{p,r,e,f,x}";
    QTest::newRow("a class in upper case") << QByteArray("x{A-Z}") << 3 << "lower case";
    QTest::newRow("a range backwards") << QByteArray("{z-a}") << 2 << "later letter";
    QTest::newRow("a range from a letter to a digit") << QByteArray("{a-9}") << 2 << "later";
    QTest::newRow("a sign in a class") << QByteArray("{a-z_}") << 5 << "letters a-z";
    QTest::newRow("an empty part") << QByteArray("x{}") << 2 << "empty part";
    QTest::newRow("an empty alternative") << QByteArray("{a,,b}") << 4 << "empty alternative";
    QTest::newRow("a brace inside a part") << QByteArray("{a{b}") << 3 << "inside a part";
    QTest::newRow("a word file that is missing")
        << QByteArray("x{file:/nonexistent/words}") << 2 << "cannot be read";
    QTest::newRow("a word file without a path") << QByteArray("{file:}") << 1 << "names a file";
    QTest::newRow("the place counts characters, not bytes")
        << QByteArray("müller{") << 7 << "not closed";
    QTest::newRow("bytes that are no UTF-8") << QByteArray("ab\xff") << 3 << "not UTF-8";
    QTest::newRow("an empty pattern") << QByteArray("") << 1 << "empty pattern";
    QTest::newRow("a pattern too long") << QByteArray(5000, 'a') << 4097 << "at most 4096";
}

void PatternsTest::refuses()
{
    QFETCH(QByteArray, pattern);
    QFETCH(int, column);
    QFETCH(QString, words);

    PatternError error;
    QVERIFY(!Pattern::parse(pattern.toStdString(), &error));
    QCOMPARE(error.column, std::size_t(column));
    QVERIFY2(QString::fromStdString(error.reason).contains(words), error.reason.c_str());
    QVERIFY(QString::fromStdString(error.message())
                .startsWith(QStringLiteral("at character %1: ").arg(column)));
}

// The programs word a fault again from its kind and words, for the person's language; with
// no catalogue loaded that is the library's English to the byte.
void PatternsTest::refusalWordedAgainFromItsKind()
{
    QFETCH(QByteArray, pattern);

    PatternError error;
    QVERIFY(!Pattern::parse(pattern.toStdString(), &error));
    QCOMPARE(
        vellinor::patternFaultText(int(error.fault), error.column, error.arguments, error.reason)
            .toStdString(),
        error.message());
}

// Patterns from someone who may not read this machine's files: a word file, even one
// that can be read, is a fault at its part; every other part is read as ever.
void PatternsTest::withoutFiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("column"); // of the fault; 0: the pattern is read
    QTest::addColumn<qulonglong>("count");

    const QString words = QString::fromStdString(m_words);
    QTest::newRow("a word file that can be read") << "x{file:" + words + "}" << 2 << 0ull;
    QTest::newRow("a word file without a path") << "{file:}" << 1 << 0ull;
    QTest::newRow("a file part after others") << "{a-b}{2}-{file:" + words + "}" << 10 << 0ull;
    QTest::newRow("braces that are text") << "{{file:x}}" << 0 << 1ull;
    QTest::newRow("the built-in lists") << "{prefix}{a-b}" << 0 << 0ull;
}

void PatternsTest::withoutFiles()
{
    QFETCH(QString, pattern);
    QFETCH(int, column);
    QFETCH(qulonglong, count);

    PatternError error;
    const std::optional<Pattern> parsed = Pattern::parseWithoutFiles(pattern.toStdString(), &error);
    if (column == 0) {
        QVERIFY2(parsed, error.message().c_str());
        if (count > 0)
            QCOMPARE(parsed->count().value, count);
        QVERIFY(parsed->count().value > 0);
        return;
    }
    QVERIFY(!parsed);
    QCOMPARE(error.column, std::size_t(column));
    QVERIFY2(QString::fromStdString(error.reason).contains(QLatin1String("not taken here")),
             error.reason.c_str());
    // The same pattern is read where files are taken, when its file can be read.
    if (pattern.contains(QString::fromStdString(m_words)))
        QVERIFY(Pattern::parse(pattern.toStdString()));
}

void PatternsTest::countsBeyondSixtyFourBits()
{
    const std::optional<Pattern> pattern = Pattern::parse("{a-z}{40}{0-9}{40}");
    QVERIFY(pattern);
    const NameCount count = pattern->count();
    QVERIFY(count.overflow);
    QCOMPARE(Pattern::parse("{a-z}{6}")->count().value, 308915776ull);
    QVERIFY(count.exceeds(100000));
    QCOMPARE(QString::fromStdString(count.text()),
             QStringLiteral("more than 18,446,744,073,709,551,615"));
    // Still made one at a time.
    NameGenerator generator(*pattern);
    std::string_view name;
    QVERIFY(generator.next(name));
    QCOMPARE(name, std::string(40, 'a') + std::string(40, '0'));
    QVERIFY(generator.next(name));
    QCOMPARE(name, std::string(40, 'a') + std::string(39, '0') + "1");
    QCOMPARE(QString::fromStdString((NameCount{1234567, false}).text()),
             QStringLiteral("1,234,567"));
}

void PatternsTest::builtinWords()
{
    const auto words = names::builtinWords();
    QVERIFY2(words->items.size() > 40000, "the word list is far smaller than wamerican's");
    std::set<std::string_view> seen;
    for (const std::string_view word : words->items) {
        QVERIFY(word.size() >= 3 && word.size() <= 12);
        QVERIFY(std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        QVERIFY(seen.insert(word).second);
    }
    QVERIFY(std::is_sorted(words->items.begin(), words->items.end()));
    QVERIFY(seen.count("house") && seen.count("garden"));
    const std::optional<Pattern> pattern = Pattern::parse("{words}");
    QVERIFY(pattern);
    QCOMPARE(pattern->count().value, words->items.size());
    const Made made = makeAll(*pattern);
    QCOMPARE(made.first, std::string(words->items.front()));
    QCOMPARE(made.last, std::string(words->items.back()));
}

void PatternsTest::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("letters, in") << "fast{a-z}{2}"
                                 << "fastxy" << true;
    QTest::newRow("letters, one too many") << "fast{a-z}{2}"
                                           << "fastxyz" << false;
    QTest::newRow("letters, a digit") << "fast{a-z}{2}"
                                      << "fastx1" << false;
    QTest::newRow("letter case does not count") << "fast{a-z}{2}"
                                                << "FastXY" << true;
    QTest::newRow("an optional hyphen there") << "fast-?{0-9}"
                                              << "fast-7" << true;
    QTest::newRow("an optional hyphen not there") << "fast-?{0-9}"
                                                  << "fast7" << true;
    QTest::newRow("words that overlap") << "{fast,fas}{t,tt}"
                                        << "fastt" << true;
    QTest::newRow("a built-in word and a suffix") << "{words}{suffix}"
                                                  << "househub" << true;
    QTest::newRow("no built-in word") << "{words}"
                                      << "xqzvk" << false;
    QTest::newRow("a range of repeats, too few") << "x{a-z}{2,3}"
                                                 << "xa" << false;
    QTest::newRow("a range of repeats, enough") << "x{a-z}{2,3}"
                                                << "xabc" << true;
    QTest::newRow("nothing of an empty name") << "x?"
                                              << "" << true;
    QTest::newRow("a long name of many choices")
        << "{a-z0-9-}{1,63}"
        << "a-very-long-name-made-of-many-letters-and-digits-0123456789-xyz" << true;
}

void PatternsTest::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(patternMatches(pattern.toStdString(), name.toStdString()), expected);
    // Every name a small pattern makes, it matches.
    const std::optional<Pattern> parsed = Pattern::parse(pattern.toStdString());
    QVERIFY(parsed);
    if (parsed->count().value <= 5000) {
        const PatternMatcher matcher(*parsed);
        NameGenerator generator(*parsed);
        std::string_view made;
        while (generator.next(made))
            QVERIFY2(matcher.matches(made), std::string(made).c_str());
    }
}

void PatternsTest::hacks_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");

    QTest::newRow("an extension of two letters") << "delicious"
                                                 << "delicio.us";
    QTest::newRow("a short word") << "bitly"
                                  << "bit.ly";
    QTest::newRow("upper case taken as lower") << "BitLy"
                                               << "bit.ly";
    QTest::newRow("two endings, the longer name first") << "bitcom"
                                                        << "bitc.om bit.com";
    QTest::newRow("no ending known") << "abcdef"
                                     << "";
    QTest::newRow("a hyphen before the ending") << "bit-ly"
                                                << "";
    QTest::newRow("a dot is no part of a word") << "bit.ly"
                                                << "";
}

void PatternsTest::hacks()
{
    QFETCH(QString, word);
    QFETCH(QString, expected);
    const std::set<std::string_view> known{"us", "ly", "om", "com"};
    const auto isKnown = [&known](std::string_view ending) { return known.count(ending) != 0; };
    QCOMPARE(QString::fromStdString(joined(domainHacks(word.toStdString(), isKnown))), expected);
}

void PatternsTest::madeNamesFollowTheNameRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("letters") << "fastab" << true;
    QTest::newRow("letters, digits, hyphens and dots") << "a-1.b" << true;
    QTest::newRow("upper-case letters") << "FastAB" << true;
    QTest::newRow("another script") << "münchen" << true;
    QTest::newRow("two characters") << "ab" << false;
    QTest::newRow("two characters of another script") << "ü1" << false;
    QTest::newRow("a blank inside") << "fast ab" << false;
    QTest::newRow("a blank at the end, not trimmed") << "fastab " << false;
    QTest::newRow("a sign") << "fast_ab" << false;
    QTest::newRow("a brace") << "{ab}" << false;
}

void PatternsTest::madeNamesFollowTheNameRules()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const std::string made = name.toStdString();
    QCOMPARE(!madeNameProblem(made).has_value(), accepted);
    // The same answer as a typed name's, wherever no trimming is involved.
    if (!made.ends_with(' '))
        QVERIFY(madeNameProblem(made) == nameProblem(made));
}

QTEST_APPLESS_MAIN(PatternsTest)
#include "tst_patterns.moc"
