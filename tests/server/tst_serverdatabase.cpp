// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The real server process on a SQLite file that misbehaves under it: another
// process holding the write lock, the folder removed, the file read-only for
// a while, its shared-memory index refusing writes, and the write-ahead log
// left behind by many writes. The server answers the error page, says why,
// and stores nothing it did not say it stored.
#include "base/daytext.h"
#include "serverfixture.h"
#include "testdb.h"
#include "wire/wirerequests.h"

#include <QDir>
#include <QtTest>
#include <array>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QDateTime kBirthday(QDate(1980, 6, 15), QTime(12, 0, 0));

QString keyOf(int account)
{
    return QStringLiteral("%1").arg(account + 0xBADDA7E, 32, 16, QLatin1Char('0')).toUpper();
}

// Levels 5 and 95 in turn on the days from 2000-01-01 on, newest first.
QString journalOf(int days)
{
    QList<Wire::JournalEntry> rows;
    for (int i = days - 1; i >= 0; --i)
        rows.append({DayText::format(QDate(2000, 1, 1).addDays(i)),
                     i % 2 ? QStringLiteral("95") : QStringLiteral("5")});
    return Wire::journalText(rows);
}

std::optional<Wire::Answer> post(quint16 port, const char* path, const QByteArray& body)
{
    return answerOf(sendRaw(port, postRequest(path, body)));
}

std::optional<Wire::Answer> create(quint16 port, int account)
{
    return post(port, Wire::kAccountPath,
                Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(account)));
}

std::optional<Wire::Answer> check(quint16 port, int account, int days = 40)
{
    return post(port, Wire::kCheckPath, Wire::journalBody(keyOf(account), journalOf(days)));
}

bool succeeded(const std::optional<Wire::Answer>& answer)
{
    return answer && !answer->isError;
}

bool isDatabaseErrorPage(const std::optional<Wire::Answer>& answer)
{
    return answer && answer->isError && answer->text.contains(QStringLiteral("базе данных"));
}

// A file that refuses writes while the object lives: immutable for root,
// whom permissions do not bind, read-only for anyone else. The shared-memory
// index needs the immutable flag, which only root may set.
class Unwritable
{
public:
    explicit Unwritable(const QString& path, bool immutableOnly = false)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_chmod = !immutableOnly && ::chmod(m_path.constData(), 0444) == 0;
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~Unwritable() { restore(); }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    bool isActive() const { return m_immutable || m_chmod; }
    void restore()
    {
        if (std::exchange(m_chmod, false))
            ::chmod(m_path.constData(), 0644);
        if (!std::exchange(m_immutable, false))
            return;
        const int fd = ::open(m_path.constData(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }

private:
    QByteArray m_path;
    bool m_immutable = false;
    bool m_chmod = false;
};

} // namespace

class TestServerDatabase : public QObject
{
    Q_OBJECT

    static bool start(ServerProcess& server, const QStringList& arguments = {})
    {
        if (!server.start(arguments)) {
            qWarning("%s", qPrintable(server.errorText()));
            return false;
        }
        return true;
    }
    // Whether the log has the text, or gets it within a few seconds.
    static bool logged(ServerProcess& server, const QString& text)
    {
        return QTest::qWaitFor([&] { return server.log().contains(text); }, 5000);
    }

private slots:
    void initTestCase()
    {
        if (ServerProcess::program().isEmpty())
            QFAIL("selvane-server is not built");
    }

    // Another process holds the write lock: a crowd of creations and checks,
    // more than the threads that serve them, all get the error page within
    // the server's bound (well inside the fixture's wait), and nothing of
    // theirs is stored.
    void lockHeldElsewhereGetsTheErrorPage()
    {
        constexpr int kCrowd = 6;
        ServerProcess server;
        QVERIFY(start(server, {QStringLiteral("--threads"), QStringLiteral("2"),
                               QStringLiteral("--check-threads"), QStringLiteral("2")}));
        for (int account = 0; account < kCrowd; ++account)
            QVERIFY2(succeeded(create(server.port(), account)), qPrintable(server.log()));

        TestDb holder(server.databasePath());
        holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
        std::array<std::optional<Wire::Answer>, 2 * kCrowd> answers;
        {
            std::vector<std::thread> clients;
            for (int account = 0; account < kCrowd; ++account) {
                clients.emplace_back(
                    [&, account] { answers[account] = check(server.port(), account); });
                clients.emplace_back([&, account] {
                    answers[kCrowd + account] = create(server.port(), kCrowd + account);
                });
            }
            for (std::thread& client : clients)
                client.join();
        }
        holder.exec(QStringLiteral("ROLLBACK"));
        for (const std::optional<Wire::Answer>& answer : answers)
            QVERIFY2(isDatabaseErrorPage(answer), qPrintable(server.log()));
        TestDb db(server.databasePath());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM account")),
                 QString::number(kCrowd));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM journal")), QStringLiteral("0"));
        // The server tries the database again a moment after it failed.
        QVERIFY2(QTest::qWaitFor([&] { return succeeded(check(server.port(), 0)); }, 5000),
                 qPrintable(server.log()));
    }

    // The folder of the database removed under the running server: what
    // would be written into the vanished file is refused, and the log says
    // why.
    void removedFolderGetsTheErrorPage()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        ServerProcess server(folder + QStringLiteral("/server.db"));
        // One thread of each kind, each with the file open when it goes.
        QVERIFY(start(server, {QStringLiteral("--threads"), QStringLiteral("1"),
                               QStringLiteral("--check-threads"), QStringLiteral("1")}));
        QVERIFY2(succeeded(create(server.port(), 0)), qPrintable(server.log()));
        QVERIFY2(succeeded(check(server.port(), 0)), qPrintable(server.log()));
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY2(isDatabaseErrorPage(create(server.port(), 1)), qPrintable(server.log()));
        QVERIFY2(isDatabaseErrorPage(check(server.port(), 0)), qPrintable(server.log()));
        QVERIFY2(logged(server, QStringLiteral("has been removed or replaced")),
                 qPrintable(server.log()));
    }

    // A worker that first opened the file while it could not be written
    // writes again once it can.
    void fileWritableAgainIsWritten()
    {
        ServerProcess server;
        // One thread of each kind, so that the connection opened read-only
        // is the one asked to write afterwards.
        QVERIFY(start(server, {QStringLiteral("--threads"), QStringLiteral("1"),
                               QStringLiteral("--check-threads"), QStringLiteral("1")}));
        {
            Unwritable unwritable(server.databasePath());
            if (!unwritable.isActive())
                QSKIP("root can make the file unwritable only on a file system with the "
                      "immutable flag");
            QVERIFY2(isDatabaseErrorPage(create(server.port(), 0)), qPrintable(server.log()));
        }
        QVERIFY2(succeeded(create(server.port(), 0)), qPrintable(server.log()));
        QVERIFY2(succeeded(check(server.port(), 0)), qPrintable(server.log()));
        TestDb db(server.databasePath());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM journal")), QStringLiteral("40"));
    }

    // The shared-memory index stops taking writes under the mapping: the
    // server cannot go on, and says so before it stops with its own status.
    void unwritableIndexStopsWithAMessage()
    {
        ServerProcess server;
        QVERIFY(start(server));
        QVERIFY2(succeeded(create(server.port(), 0)), qPrintable(server.log()));
        const QString index = server.databasePath() + QStringLiteral("-shm");
        Unwritable unwritable(index, true);
        if (!unwritable.isActive())
            QSKIP("only root can make the index immutable, on a file system that has the flag");
        for (int account = 1; account < 4 && !server.endsWithin(0); ++account)
            sendRaw(server.port(), postRequest(Wire::kAccountPath,
                                               Wire::createAccountBody(
                                                   Wire::birthdayText(kBirthday), keyOf(account))));
        QVERIFY2(server.endsWithin(15000), qPrintable(server.log()));
        QCOMPARE(server.exitStatus(), 3);
        const QString said = server.log();
        QVERIFY2(said.contains(QStringLiteral("SIGBUS")) && said.contains(index), qPrintable(said));
    }

    // Writes leave a log behind; a second after the last one it is emptied,
    // not kept at its largest for ever.
    void writeAheadLogIsEmptiedWhenQuiet()
    {
        ServerProcess server;
        QVERIFY(start(server));
        QVERIFY2(succeeded(create(server.port(), 0)), qPrintable(server.log()));
        const QString log = server.databasePath() + QStringLiteral("-wal");
        qint64 largest = 0;
        for (int round = 0; round < 6; ++round) {
            QVERIFY2(succeeded(check(server.port(), 0, 2000 + round)), qPrintable(server.log()));
            largest = std::max(largest, QFileInfo(log).size());
        }
        QVERIFY2(largest > 0, "the writes left no log to empty");
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(log).size(), qint64(0), 10000);
        QCOMPARE(
            TestDb(server.databasePath()).scalar(QStringLiteral("SELECT count(*) FROM journal")),
            QStringLiteral("2005"));
    }
};

QTEST_GUILESS_MAIN(TestServerDatabase)
#include "tst_serverdatabase.moc"
