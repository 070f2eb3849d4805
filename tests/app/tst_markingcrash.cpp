// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// A marking answer changes the percentage, drops the stored forecast and
// marks the days that fit worst. The program is stopped dead just before each
// of its commits in turn, as a crash or a power cut would stop it; bl.db must
// then hold the state before the answer or the one after it, never a mix.
#include "app/application.h"
#include "app/tfmmain.h"
#include "exchange/exchangesession.h"
#include "programfolder.h"
#include "widgets/messages.h"

#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace {

const QStringList kDays{QStringLiteral("2010-01-01"), QStringLiteral("2010-01-02"),
                        QStringLiteral("2010-01-03"), QStringLiteral("2010-01-04"),
                        QStringLiteral("2010-01-05")};

// The child: the real window on the folder, the answer applied, and an end
// without any clean-up at the chosen commit.
int answerAndDie(int argc, char** argv, const QString& folder, int dieAtCommit)
{
    SelvaneApplication app(argc, argv);
    Messages::setSink([](Messages::Kind, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return true;
    });
    TfmMain window(ProgramPaths::forFolder(folder));
    int commits = 0;
    window.store().setBeforeCommit([&commits, dieAtCommit] {
        if (++commits == dieAtCommit)
            _exit(9);
    });
    MarkingOutcome answer;
    answer.percent = 70;
    answer.days = {QDate(2010, 1, 3), QDate(2010, 1, 5)};
    window.markingAnswer(answer);
    return 0;
}

} // namespace

class TestMarkingCrash : public QObject
{
    Q_OBJECT
private slots:
    void storedWholeOrNotAtAll_data()
    {
        QTest::addColumn<int>("dieAtCommit");
        QTest::newRow("at the first commit") << 1;
        QTest::newRow("at the second commit") << 2;
        QTest::newRow("at none") << 0;
    }

    void storedWholeOrNotAtAll()
    {
        QFETCH(int, dieAtCommit);
        ProgramFolder folder;
        folder.writeSettings("Agree=1\r\n");
        folder.seedAccount({}, 40);
        QStringList rows;
        for (const QString& day : kDays)
            rows << QStringLiteral("('%1', %2, %3)")
                        .arg(day)
                        .arg(day.endsWith('1') ? 0 : 100)
                        .arg(day.endsWith('1') ? 1 : 0);
        folder.seed({QStringLiteral("INSERT INTO stat VALUES %1;").arg(rows.join(',')),
                     QStringLiteral("INSERT INTO forecast VALUES ('2010-02-01', 80);")});
        const QString before = state(folder);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--answer-and-die"), folder.paths().folder,
                     QString::number(dieAtCommit)});
        QVERIFY(child.waitForFinished(60000));

        const QString after = state(folder);
        const QString answered = QStringLiteral("70|0|2010-01-01,2010-01-03,2010-01-05");
        QVERIFY2(after == before || after == answered,
                 qPrintable(QStringLiteral("before %1, after %2").arg(before, after)));
        if (dieAtCommit == 0)
            QCOMPARE(after, answered);
    }

private:
    // "percentage|forecast rows|marked days": what the answer changes.
    static QString state(ProgramFolder& folder)
    {
        TestDb db(folder.database());
        return QStringLiteral("%1|%2|%3")
            .arg(db.scalar(QStringLiteral("SELECT compatible FROM user;")),
                 db.scalar(QStringLiteral("SELECT count(*) FROM forecast;")),
                 db.rows(QStringLiteral("SELECT date FROM stat WHERE chkbox=1 ORDER BY date;"))
                     .join(','));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--answer-and-die") == 0)
        return answerAndDie(argc, argv, QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    QCoreApplication app(argc, argv);
    TestMarkingCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_markingcrash.moc"
