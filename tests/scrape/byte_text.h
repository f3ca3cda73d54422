// Conversions between the core's byte texts and Qt's byte arrays, so that QCOMPARE
// prints a failing text readably and table cells can hold any byte, zero included.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

namespace testing {

inline std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

inline QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Text> QByteArrayList byteList(const std::vector<Text>& texts)
{
    QByteArrayList list;
    for (const auto& text : texts)
        list.append(bytes(text));
    return list;
}

// A page fixture from tests/data, byte for byte.
inline QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(VELLINOR_TEST_DATA "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open page fixture %s", name);
    return file.readAll();
}

} // namespace testing
