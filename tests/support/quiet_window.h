// Stand-ins for the desktop around a window under test: an opener that opens nothing and
// dialogs that answer No and Cancel at once, keeping the messages they were given.
#pragma once

#include "platform/dialogs.h"
#include "platform/url_opener.h"

#include <QStringList>

namespace vellinor::testing {

class NoOpener final : public UrlOpener {
public:
    void open(const QString&) override {}
};

class SilentDialogs final : public Dialogs {
public:
    void message(const QString&, const QString& text) override { messages.append(text); }
    void question(const QString&, const QString&, Answer answered) override { answered(false); }
    void input(const QString&, const QString&, const QString&, TextAnswer answered) override
    {
        answered(std::nullopt);
    }
    void closeAll() override {}
    QStringList messages;
};

} // namespace vellinor::testing
