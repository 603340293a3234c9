// The dynamic loader looks up each symbol of a start library by library, in
// its search order, so a look-up costs as many places as its answering
// library sits deep. The libraries that answer many of a start's look-ups
// sit near the front of the program's order.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LoaderAccount
{
    QStringList searchOrder; // the program's global scope, the program first
    QHash<QString, int> lookUpsAnsweredBy;
    int lookUps = 0;
};

// Starts the program with `--version` under the loader's debugging output
// (its scopes and every symbol it bound) and reads that account back.
LoaderAccount programStartAccount(QString *failure)
{
    LoaderAccount account;
    QTemporaryDir folder;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("scopes,bindings"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), folder.filePath(QStringLiteral("loader")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VK_PROGRAM), {QStringLiteral("--version")});
    if (!program.waitForFinished(90000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        *failure = QStringLiteral("the program did not end well: ")
                   + QString::fromLocal8Bit(program.readAllStandardError());
        return account;
    }
    // One file per process, named by its process identifier.
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("loader.*")}, QDir::Files);
    if (files.size() != 1) {
        *failure = QStringLiteral("expected one loader account, found %1").arg(files.size());
        return account;
    }
    QFile file(folder.filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = file.errorString();
        return account;
    }
    static const QRegularExpression scope(QStringLiteral(R"(^\s*\d+:\s+scope 0: (.*)$)"));
    static const QRegularExpression binding(
        QStringLiteral(R"(binding file \S+ \[\d+\] to (\S+) \[\d+\]: normal symbol)"));
    while (!file.atEnd()) {
        const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
        if (account.searchOrder.isEmpty()) {
            if (const QRegularExpressionMatch match = scope.match(line); match.hasMatch())
                account.searchOrder = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        if (const QRegularExpressionMatch match = binding.match(line); match.hasMatch()) {
            ++account.lookUpsAnsweredBy[match.captured(1)];
            ++account.lookUps;
        }
    }
    return account;
}

TEST(ProgramSearchOrderTest, TheLibrariesAnsweringManyLookUpsOfAStartSitNearTheFront)
{
    QString failure;
    const LoaderAccount account = programStartAccount(&failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The account is the real one: the program's scope holds its own
    // libraries and the scene graph, and a start binds many thousand symbols.
    ASSERT_GT(account.searchOrder.size(), 50);
    EXPECT_TRUE(account.searchOrder.first().endsWith(QStringLiteral("vortiq-kelvane")))
        << account.searchOrder.first().toStdString();
    ASSERT_GT(account.lookUps, 10000);
    int many = 0;
    for (auto it = account.lookUpsAnsweredBy.cbegin(); it != account.lookUpsAnsweredBy.cend(); ++it) {
        if (it.value() < 1000)
            continue;
        ++many;
        const qsizetype place = account.searchOrder.indexOf(it.key());
        SCOPED_TRACE(QStringLiteral("%1 answers %2 look-ups").arg(it.key()).arg(it.value()).toStdString());
        ASSERT_GE(place, 0) << "not in the program's search order";
        // The program's list of some 16 first libraries, then its own.
        EXPECT_LE(place, 24);
    }
    // The scene graph, the runtimes and Qt each answer that many.
    EXPECT_GE(many, 6);
}

} // namespace
