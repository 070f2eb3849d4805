// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/settings/programpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// Where the program keeps bl.db and its settings: beside the executable unless
// that folder cannot take them, then in the user's data folder.
class TestProgramPaths : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives whether bin may be written, a file already placed in it, and whether the
    // choice must be bin rather than data. The read-only rows show that an existing selvane.ini or
    // bl.db in bin still keeps the choice beside the executable.
    void choosesFolder_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("existingFile");
        QTest::addColumn<bool>("beside");
        QTest::newRow("a portable copy") << true << QString() << true;
        QTest::newRow("installed read-only") << false << QString() << false;
        QTest::newRow("settings already beside") << false << "selvane.ini" << true;
        QTest::newRow("store already beside") << false << "bl.db" << true;
    }

    void choosesFolder()
    {
        QFETCH(bool, folderWritable);
        QFETCH(QString, existingFile);
        QFETCH(bool, beside);
        // Root passes the permission check on any folder, so under root the read-only rows would
        // find bin writable and fail; they are skipped instead.
        if (!folderWritable && geteuid() == 0)
            QSKIP("root can write into any folder; run as another user to see this row");

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString data = root.filePath(QStringLiteral("data/Selvane"));
        QVERIFY(QDir().mkpath(bin));
        if (!existingFile.isEmpty()) {
            QFile file(bin + QLatin1Char('/') + existingFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Owner read and execute without write: the folder can still be listed and entered, but no
        // file can be created in it.
        if (!folderWritable)
            QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));

        const ProgramPaths paths = ProgramPaths::choose(bin + QStringLiteral("/selvane"), data);
        // Write permission comes back before any comparison can abort, so QTemporaryDir can still
        // delete bin and its files when the test ends.
        QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Every path carries a trailing slash; e.g. the portable row expects <root>/bin/ and a
        // settings file at <root>/bin/selvane.ini.
        const QString folder = (beside ? bin : data) + QLatin1Char('/');
        QCOMPARE(paths.folder, folder);
        QCOMPARE(paths.settingsFile, folder + QStringLiteral("selvane.ini"));
        QCOMPARE(paths.database(), folder + QStringLiteral("bl.db"));
        // In the fallback rows the chosen folder must exist afterwards, so choose has to create
        // data/Selvane along with its missing data parent.
        QVERIFY(QFileInfo(folder).isDir());
        // Probing the folder leaves nothing behind.
        QCOMPARE(QDir(bin).entryList(QDir::Files | QDir::Hidden),
                 existingFile.isEmpty() ? QStringList() : QStringList{existingFile});
    }

    // Covers the fallback under root too, where the read-only rows of choosesFolder are skipped.
    void folderNobodyCanWrite()
    {
        // Even root cannot create a file in /proc: shows the fall-back whoever runs the test.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString data = root.filePath(QStringLiteral("Selvane"));
        const ProgramPaths paths = ProgramPaths::choose(QStringLiteral("/proc/selvane"), data);
        QCOMPARE(paths.folder, data + QLatin1Char('/'));
        QCOMPARE(paths.settingsFile, data + QStringLiteral("/selvane.ini"));
        QVERIFY(QFileInfo(data).isDir());
    }
};

QTEST_GUILESS_MAIN(TestProgramPaths)
#include "tst_programpaths.moc"
