// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "store/backup.h"
#include "store/localstore.h"
#include "testdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

// Copies of bl.db: consistent while another connection writes, and the
// automatic copies beside it, of which the newest three stay.
class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void copyWhileAnotherConnectionWrites();
    void automaticCopiesKeepTheNewestThree();
    void failedCopyLeavesNoFile();

private:
    QTemporaryDir m_dir;
};

void TestBackup::copyWhileAnotherConnectionWrites()
{
    const QString database = m_dir.filePath(QStringLiteral("bl.db"));
    {
        TestDb db(database);
        db.exec("CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER);"
                "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);"
                "CREATE TABLE forecast (date VARCHAR primary key, level NUMERIC);");
    }
    // The writer adds ten days per transaction, one after another, until told to stop.
    std::atomic<bool> stop = false;
    std::atomic<int> batches = 0;
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open(database.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 10000);
        QDate day(1930, 1, 1);
        while (!stop) {
            QByteArray sql = "BEGIN IMMEDIATE;";
            for (int i = 0; i < 10; ++i, day = day.addDays(1))
                sql += "INSERT INTO stat VALUES ('" +
                       day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "', 100, 0);";
            sql += "COMMIT;";
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ++batches;
            else
                sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(db);
    });
    QVERIFY(QTest::qWaitFor([&] { return batches >= 20; }, 10000));
    QStringList counts;
    for (int copy = 0; copy < 3; ++copy) {
        const QString target = m_dir.filePath(QStringLiteral("copy%1.db").arg(copy));
        Backup::save(database, target);
        // A copy is one committed state: whole transactions only, and sound.
        const StoreContents contents = Backup::read(target);
        QCOMPARE(contents.journal.size() % 10, 0);
        counts.append(QString::number(contents.journal.size()));
    }
    stop = true;
    writer.join();
    QVERIFY2(counts.first() != QLatin1String("0"), qPrintable(counts.join(u' ')));
}

void TestBackup::automaticCopiesKeepTheNewestThree()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bl.db"));
    TestDb(database).exec("CREATE TABLE stat (date, level, chkBox);");
    // Not one of the automatic copies: never removed.
    TestDb(dir.filePath(QStringLiteral("bl-mine.db"))).exec("CREATE TABLE x (y);");
    const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 58));
    QStringList written;
    for (int i = 0; i < 5; ++i) {
        // Copies in the same second, or with the clock set back, get later names.
        const QString path = Backup::automaticName(database, i < 4 ? start : start.addDays(-1));
        Backup::saveAutomatic(database, path);
        written.append(QFileInfo(path).fileName());
    }
    QCOMPARE(written,
             (QStringList{"bl-20240229-235958.db", "bl-20240229-235959.db", "bl-20240301-000000.db",
                          "bl-20240301-000001.db", "bl-20240301-000002.db"}));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("bl*.db")}, QDir::Files, QDir::Name),
             (QStringList{"bl-20240301-000000.db", "bl-20240301-000001.db", "bl-20240301-000002.db",
                          "bl-mine.db", "bl.db"}));
}

void TestBackup::failedCopyLeavesNoFile()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bl.db"));
    TestDb(database).exec("CREATE TABLE stat (date, level, chkBox);");
    const QString target = dir.filePath(QStringLiteral("no-such-folder/copy.db"));
    QVERIFY_THROWS_EXCEPTION(AppError, Backup::save(database, target));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             Backup::save(dir.filePath("missing.db"), dir.filePath("copy.db")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"bl.db"});
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
