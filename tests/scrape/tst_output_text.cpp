// The visible form of the characters that could steer a terminal or reorder a line. (The
// parts of a result are made by the readers: tst_result_row.)
#include "scrape/visible_text.h"

#include <QTest>

using namespace vellinor;

class OutputTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void visibleForms_data();
    void visibleForms();
};

void OutputTextTest::visibleForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("escape and bell")
        << QByteArray("a\x1B]0;x\x07z") << QByteArray("a\\x1B]0;x\\x07z");
    QTest::newRow("8-bit CSI") << QByteArray("a\xC2\x9B"
                                             "31m")
                               << QByteArray("a\\u009B31m");
    QTest::newRow("left-to-right and right-to-left marks") << QByteArray("\xE2\x80\x8E"
                                                                         "a\xE2\x80\x8F")
                                                           << QByteArray("\\u200Ea\\u200F");
    QTest::newRow("embeddings and overrides")
        << QByteArray("\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE")
        << QByteArray("\\u202A\\u202B\\u202C\\u202D\\u202E");
    QTest::newRow("isolates") << QByteArray("\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9")
                              << QByteArray("\\u2066\\u2067\\u2068\\u2069");
    // Their neighbours are ordinary text: a dash, a zero-width joiner, a word joiner.
    QTest::newRow("neighbours of the controls stay")
        << QByteArray("\xE2\x80\x94\xE2\x80\x8D\xE2\x81\xA0\xE2\x81\xAA")
        << QByteArray("\xE2\x80\x94\xE2\x80\x8D\xE2\x81\xA0\xE2\x81\xAA");
    QTest::newRow("letters of other scripts and a lone lead byte stay")
        << QByteArray("caf\xC3\xA9 \xE4\xBE\x8B \xE2\x80")
        << QByteArray("caf\xC3\xA9 \xE4\xBE\x8B \xE2\x80");
    QTest::newRow("escaping twice changes nothing")
        << QByteArray("a\\u202Eb\\x1B") << QByteArray("a\\u202Eb\\x1B");
}

void OutputTextTest::visibleForms()
{
    QFETCH(QByteArray, text);
    QTEST(QByteArray::fromStdString(withVisibleControls(text.toStdString())), "shown");
}

QTEST_APPLESS_MAIN(OutputTextTest)
#include "tst_output_text.moc"
