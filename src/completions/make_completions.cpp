// Writes a program's completion script for one shell, from the option table.
//   vellinor_make_completions bash|zsh|fish PROGRAM OUTPUT BOOTSTRAP.json WHOIS.json
#include "completions/completion_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <set>

namespace {

using namespace vellinor::completions;

QJsonDocument readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// The extensions of the bootstrap table (RDAP) and of the WHOIS servers file; only plain
// lower-case ones, since they are written into shell code.
std::vector<std::string> extensionsOf(const QString& bootstrap, const QString& whois)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)*$"));
    std::set<std::string> extensions;
    const auto take = [&extensions](const QString& extension) {
        if (plain.match(extension.toLower()).hasMatch())
            extensions.insert(extension.toLower().toStdString());
    };
    for (const QJsonValue service : readJson(bootstrap).object().value("services").toArray())
        for (const QJsonValue extension : service.toArray().at(0).toArray())
            take(extension.toString());
    const QJsonObject servers = readJson(whois).object();
    for (auto it = servers.begin(); it != servers.end(); ++it)
        take(it.key());
    return {extensions.begin(), extensions.end()};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: vellinor_make_completions bash|zsh|fish PROGRAM OUTPUT "
                             "BOOTSTRAP WHOIS\n");
        return 2;
    }
    const std::string shell = args[1].toStdString();
    const std::string name = args[2].toStdString();
    const std::vector<std::string> extensions = extensionsOf(args[4], args[5]);
    if (extensions.empty()) {
        std::fprintf(stderr, "vellinor_make_completions: no extensions in %s\n",
                     qPrintable(args[4]));
        return 1;
    }
    const CompletedProgram program = completedProgram(name, extensions);
    std::string script;
    if (shell == "bash")
        script = bashScript(program);
    else if (shell == "zsh")
        script = zshScript(program);
    else if (shell == "fish")
        script = fishScript(program);
    else
        return 2;
    QFile out(args[3]);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(script.data(), qint64(script.size())) != qint64(script.size()))
        return 1;
    return 0;
}
