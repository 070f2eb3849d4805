// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/tfmmain.h"
#include "exchange/exchangesession.h"
#include "mainwindowfixture.h"
#include "ui_tfmmain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// After each write the grid shows what a fresh read of bl.db shows: rows,
// marks, the unusual-day count and the buttons it enables. One change is
// applied in place (no reset, the current day stays current); only the
// re-read of the whole journal resets the grid, once.
class TestJournalRefresh : public QObject
{
    Q_OBJECT
private slots:
    void gridEqualsFreshRead_data();
    // Applies one change per row, then holds the grid, the unusual count, the buttons and the
    // current row to a fresh read.
    void gridEqualsFreshRead();
    void deleteOfManyScatteredMarks();

private:
    // Each row as date|level|checked, with the check compared to Qt::Checked so it lines up with
    // chkbox=1 in the SQL rows.
    static QStringList gridRows(const QAbstractItemModel& model);
    // "percent date...", as the exchange reports a marking answer.
    static MarkingOutcome markingOutcome(const QString& text);
};

// The first word is the percent. Each later word is parsed as an ISO date, and a word that is no
// date gives an invalid QDate.
MarkingOutcome TestJournalRefresh::markingOutcome(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    MarkingOutcome outcome;
    outcome.percent = words.first().toInt();
    for (const QString& date : words.mid(1))
        outcome.days << QDate::fromString(date, Qt::ISODate);
    return outcome;
}

QStringList TestJournalRefresh::gridRows(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << QStringLiteral("%1|%2|%3")
                    .arg(model.index(row, 0).data().toString())
                    .arg(model.index(row, 1).data().toInt())
                    .arg(model.index(row, 2).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return rows;
}

void TestJournalRefresh::gridEqualsFreshRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("currentRow"); // made current before the change
    QTest::addColumn<int>("unusual");    // after the change
    QTest::addColumn<int>("resets");
    // Seed rows 0 to 5 are 06 down to 01. The unusual days are 05, 03, 02 and 01 (levels 0 and
    // 100), and a new level-0 day makes five.
    QTest::newRow("add a new day") << "add 2010-01-10 0" << 2 << 5 << 0;
    QTest::newRow("add the oldest day") << "add 2009-12-01 100" << 2 << 5 << 0;
    // Level 50 on 05 removes an unusual day, 4 to 3; level 100 on 04 adds one, 4 to 5.
    QTest::newRow("replace a marked day's level") << "add 2010-01-05 50" << 0 << 3 << 0;
    QTest::newRow("replace with an unusual level") << "add 2010-01-04 100" << 0 << 5 << 0;
    QTest::newRow("mark") << "toggle 4" << 4 << 4 << 0;
    QTest::newRow("mark a date that is no day") << "toggle 3" << 3 << 4 << 0;
    QTest::newRow("unmark") << "toggle 1" << 1 << 4 << 0;
    // Deleting the marked 05 and 02, both at level 0, leaves two unusual days. Row 3 (03)
    // survives, row 1 (05) does not.
    QTest::newRow("delete marked, current kept") << "delete" << 3 << 2 << 0;
    QTest::newRow("delete marked, current gone") << "delete" << 1 << 2 << 0;
    // 2099-01-01 names no day in the journal, and the unusual count stays 4.
    QTest::newRow("marking answer") << "answer 70 2010-01-03 2010-01-01 2099-01-01" << 2 << 4 << 0;
    QTest::newRow("mark one day") << "markday 2010-01-06" << 2 << 4 << 0;
    // Only the full re-read resets the model, and only once.
    QTest::newRow("re-read everything") << "refresh" << 2 << 4 << 1;
}

void TestJournalRefresh::gridEqualsFreshRead()
{
    QFETCH(QString, change);
    QFETCH(int, currentRow);
    QFETCH(int, unusual);
    QFETCH(int, resets);
    MainWindowFixture f;
    f.folder.writeSettings("Agree=1\r\n");
    f.folder.seedAccount();
    // Newest first: 06 (75), 05 (0, marked), 04 (50), 03 (100), 02 (0, marked), 01 (100).
    f.folder.seed(
        {QStringLiteral("INSERT INTO stat VALUES ('2010-01-01', 100, 0), ('2010-01-02', 0, 1), "
                        "('2010-01-03', 100, 0), ('2010-01-04', 50, 0), ('2010-01-05', 0, 1), "
                        "('2010-01-06', 75, 0);")});
    TfmMain& window = f.open();
    QTableView* grid = f.ui()->Grid1;
    QAbstractItemModel* model = grid->model();
    // The tester fails the test on any model signal that disagrees with the model's rows during
    // the change.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(window.unusualDayCount(), 4);
    grid->setCurrentIndex(model->index(currentRow, 0));
    const QString currentDay = model->index(currentRow, 0).data().toString();
    // Attached after opening and after choosing the current row, so it counts only resets caused
    // by the change.
    QSignalSpy resetSpy(model, &QAbstractItemModel::modelReset);

    const QString argument = change.section(QLatin1Char(' '), 1);
    if (change.startsWith(QLatin1String("add ")))
        QVERIFY(window.addDay(QDate::fromString(argument.section(' ', 0, 0), Qt::ISODate),
                              argument.section(' ', 1).toInt()));
    else if (change.startsWith(QLatin1String("toggle ")))
        window.Grid1DBTableView1Column3PropertiesEditValueChanged(argument.toInt());
    else if (change == QLatin1String("delete"))
        window.btDelCheckedClick();
    else if (change.startsWith(QLatin1String("answer ")))
        window.markingAnswer(markingOutcome(argument));
    else if (change.startsWith(QLatin1String("markday ")))
        window.MarkStatDay(argument);
    else
        window.RefreshJournal();

    TestDb& db = f.folder.db();
    // Grid against a fresh query, newest first, so any in-place update that drifts from bl.db
    // shows up.
    QCOMPARE(gridRows(*model),
             db.rows(QStringLiteral("SELECT date, level, chkbox=1 FROM stat ORDER BY date DESC;")));
    // Unusual means a level more than 25 from 50: 0 and 100 count, while 25, 50 and 75 do not.
    const int stored =
        db.scalar(QStringLiteral("SELECT count(*) FROM stat WHERE (abs(50-level)>25);")).toInt();
    QCOMPARE(window.unusualDayCount(), stored);
    QCOMPARE(stored, unusual);
    // The check needs three unusual days, and the second button needs four.
    QCOMPARE(f.ui()->btCheckCompatimle->isEnabled(), stored >= 3);
    QCOMPARE(f.ui()->btUnCompat->isEnabled(), stored >= 4);
    QCOMPARE(resetSpy.count(), resets);
    // The same day stays current, or the newest when it is gone.
    const int row = grid->currentIndex().row();
    // Whether the previously current day still exists decides which row must now be current.
    const bool kept =
        db.scalar(QStringLiteral("SELECT count(*) FROM stat WHERE date='%1';").arg(currentDay)) ==
        QLatin1String("1");
    QCOMPARE(model->index(row, 0).data().toString(),
             kept ? currentDay : model->index(0, 0).data().toString());
    // Any message fails the test and lists the texts.
    QVERIFY2(f.messages.messages().isEmpty(), qPrintable(f.messages.texts().join('\n')));
}

// Past a few dozen runs of marked rows the removal is one pass and one reset.
void TestJournalRefresh::deleteOfManyScatteredMarks()
{
    MainWindowFixture f;
    f.folder.writeSettings("Agree=1\r\n");
    f.folder.seedAccount();
    QStringList values;
    // 300 days with every odd one marked: 150 marked rows, none next to another, so 150 separate
    // runs, and deleting them leaves 150 rows.
    for (int i = 0; i < 300; ++i)
        values << QStringLiteral("('%1', %2, %3)")
                      .arg(QDate(2010, 1, 1).addDays(i).toString(Qt::ISODate))
                      .arg(i % 3 ? 100 : 50)
                      .arg(i % 2);
    f.folder.seed({QStringLiteral("INSERT INTO stat VALUES %1;").arg(values.join(','))});
    TfmMain& window = f.open();
    QAbstractItemModel* model = f.ui()->Grid1->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Removes all 150 runs while the tester checks that the model's signals stay consistent.
    window.btDelCheckedClick();
    TestDb& db = f.folder.db();
    QCOMPARE(model->rowCount(), 150);
    QCOMPARE(gridRows(*model),
             db.rows(QStringLiteral("SELECT date, level, chkbox=1 FROM stat ORDER BY date DESC;")));
    QCOMPARE(
        window.unusualDayCount(),
        db.scalar(QStringLiteral("SELECT count(*) FROM stat WHERE (abs(50-level)>25);")).toInt());
    QVERIFY(f.messages.messages().isEmpty());
}

QTEST_MAIN(TestJournalRefresh)
#include "tst_journalrefresh.moc"
