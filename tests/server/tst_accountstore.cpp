#include "base/apperror.h"
#include "server/sqliteaccountstore.h"
#include "testdb.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kOther = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

QDateTime birthday()
{
    return QDateTime(QDate(1970, 5, 6), QTime(7, 30, 0));
}

QList<Wire::DayLevel> days(const QDate& first, int count, int level)
{
    QList<Wire::DayLevel> list;
    for (int i = 0; i < count; ++i)
        list.append({first.addDays(i), level});
    return list;
}

} // namespace

class TestAccountStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("server.db"));
    }

    void createsOnceAndKeepsWhatItHas()
    {
        SqliteAccountStore store(m_path);
        QVERIFY(store.createAccount(kKey, birthday()));
        QVERIFY(!store.createAccount(kKey, QDateTime(QDate(1990, 1, 1), QTime(0, 0))));
        const std::optional<AccountRecord> record = store.account(kKey, true);
        QVERIFY(record);
        QCOMPARE(record->birthday, birthday());
        QCOMPARE(record->compatible, 0);
        QVERIFY(!record->period);
        QVERIFY(record->journal.isEmpty());
        QVERIFY(!store.account(kOther, true));
    }

    void judgementReplacesTheJournal()
    {
        SqliteAccountStore store(m_path);
        QVERIFY(store.createAccount(kKey, birthday()));
        QVERIFY(store.storeJudgement(kKey, days(QDate(2020, 3, 1), 3, 90), 71, 27.5));
        const QList<Wire::DayLevel> second = days(QDate(2021, 7, 9), 2, 10);
        QVERIFY(store.storeJudgement(kKey, second, 12, 33.25));
        const std::optional<AccountRecord> record = store.account(kKey, true);
        QVERIFY(record);
        QCOMPARE(record->compatible, 12);
        QCOMPARE(record->period.value_or(0), 33.25);
        QCOMPARE(record->journal, second);
    }

    void judgementOfAVanishedAccountWritesNothing()
    {
        SqliteAccountStore store(m_path);
        QVERIFY(!store.storeJudgement(kKey, days(QDate(2020, 3, 1), 3, 90), 71, 27.5));
        QCOMPARE(TestDb(m_path).scalar(QStringLiteral("SELECT count(*) FROM journal")),
                 QStringLiteral("0"));
    }

    void deletionRemovesAccountAndJournalOnly()
    {
        SqliteAccountStore store(m_path);
        for (const QString& key : {kKey, kOther}) {
            QVERIFY(store.createAccount(key, birthday()));
            QVERIFY(store.storeJudgement(key, days(QDate(2020, 3, 1), 4, 80), 50, 30));
        }
        store.deleteAccount(kKey);
        store.deleteAccount(kKey); // unknown by now: nothing happens
        QVERIFY(!store.account(kKey, true));
        QCOMPARE(store.account(kOther, true)->journal.size(), 4);
        TestDb db(m_path);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM journal WHERE uid='%1'").arg(kKey)),
                 QStringLiteral("0"));
    }

    void valuesAreBoundNotSpliced()
    {
        const QString hostile = QStringLiteral("x'); DROP TABLE journal; --\"");
        SqliteAccountStore store(m_path);
        QVERIFY(store.createAccount(hostile, birthday()));
        QVERIFY(store.storeJudgement(hostile, days(QDate(2020, 1, 1), 2, 0), 0, 20));
        QCOMPARE(store.account(hostile, true)->journal.size(), 2);
        QCOMPARE(TestDb(m_path).scalar(QStringLiteral("SELECT uid FROM account")), hostile);
    }

    // One connection per thread, all writing at once: the busy time-out and
    // immediate write transactions keep every write.
    void writersOnSeveralThreads()
    {
        SqliteAccountStore(m_path).createAccount(kKey, birthday());
        QCOMPARE(TestDb(m_path).scalar(QStringLiteral("PRAGMA journal_mode")),
                 QStringLiteral("wal"));
        constexpr int kThreads = 4;
        constexpr int kRounds = 40;
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int n = 0; n < kThreads; ++n) {
            threads.emplace_back([&, n] {
                try {
                    SqliteAccountStore store(m_path);
                    const QString key = QStringLiteral("%1").arg(n, 32, 10, QLatin1Char('0'));
                    store.createAccount(key, birthday());
                    for (int round = 0; round < kRounds; ++round) {
                        store.storeJudgement(key, days(QDate(2000, 1, 1), 50 + round, n), round,
                                             25);
                        store.account(kKey, true);
                    }
                } catch (const AppError&) {
                    ++failures;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(TestDb(m_path).scalar(QStringLiteral("SELECT count(*) FROM journal")),
                 QString::number(kThreads * (50 + kRounds - 1)));
    }

    void unusableFilesAreReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing folder")
            << QStringLiteral("no/such/folder/server.db") << QByteArray();
        QTest::newRow("not a database")
            << QStringLiteral("text.db") << QByteArray("plain text, not SQLite\n").repeated(100);
    }
    void unusableFilesAreReported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_dir->filePath(name);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        try {
            SqliteAccountStore store(path);
            QFAIL("opened");
        } catch (const AppError& error) {
            QVERIFY2(!error.message().isEmpty(), qPrintable(error.message()));
        }
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
