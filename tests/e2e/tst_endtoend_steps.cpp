// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The scenario, step by step, as a first-time user goes through it.
#include "app/tfmmain.h"
#include "base/datetimetext.h"
#include "calendar/mxcalendar.h"
#include "endtoend.h"
#include "exchange/exchangesession.h"
#include "identity/accountkey.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"
#include "windowdriver.h"

#include <QtTest>

using namespace EndToEnd;
using Kind = Messages::Kind;

namespace {

// The birth date as the server keeps it.
QString serverBirthday()
{
    // For example, "1990-05-10 13:45:00" for the birth date of this scenario.
    return birth.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The days of the shown month that the calendar paints in a luck colour.
QMap<QDate, QColor> luckColouredDays(const TmxCalendar& calendar)
{
    QMap<QDate, QColor> days;
    // Cells of neighbouring months are skipped because their captions would otherwise be dated in
    // the shown month.
    for (int row = 1; row < 7; ++row)
        for (int column = 1; column < 8; ++column) {
            const TmxPanel* cell = calendar.cell(row, column);
            if (cell->month() != calendar.month())
                continue;
            if (cell->color() == calendar.luckyDayColor() ||
                cell->color() == calendar.badLuckColor())
                days.insert(QDate(calendar.year(), calendar.month(), cell->caption().toInt()),
                            cell->color());
        }
    return days;
}

} // namespace

void TestEndToEnd::termsComeFirst()
{
    // The window opens unagreed on the Info tab; a click on Account is refused with the agreement
    // notice.
    QCOMPARE(ui->PageControl1->currentIndex(), int(Info));
    QVERIFY(!ui->chkAgree->isChecked());
    clickTab(Account);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Info));
    QCOMPARE(messages().texts(Kind::Information),
             QStringList{"Необходимо подтверждение согласия с условиями использования программы!"});

    // Clicks at x 5, on the box itself rather than in the middle of its label.
    QTest::mouseClick(ui->chkAgree, Qt::LeftButton, {}, QPoint(5, ui->chkAgree->height() / 2));
    QVERIFY(ui->chkAgree->isChecked());
    // The agreement is written to the settings file at once, not only on exit.
    QVERIFY(m_fixture->folder.settingsText().contains(QStringLiteral("Agree=1")));
    clickTab(Account);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Account));
}

void TestEndToEnd::createAccount()
{
    QVERIFY(ui->btCreateAcc->isEnabled());
    QVERIFY(!ui->btDelAcc->isEnabled());
    typeBirthDate(birth);
    QVERIFY2(post(ui->btCreateAcc), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(), QStringList());
    QCOMPARE(ui->edBD->dateTime(), birth);
    QVERIFY(!ui->btCreateAcc->isEnabled());
    QVERIFY(ui->btDelAcc->isEnabled());
    QVERIFY(!ui->grPersonal->isEnabled());

    // A new account stores gender 0 and compatibility 0 locally, so the row reads
    // "<birthday>|0|0".
    QCOMPARE(db().rows(QStringLiteral("SELECT birthday, gender, compatible FROM user;")),
             QStringList{DateTimeText::formatDateTime(birth) + QStringLiteral("|0|0")});
    // The server's uid is the key this machine derives, which sameMachineGetsTheAccountBack
    // depends on.
    QCOMPARE(
        serverRows(QStringLiteral("SELECT uid, birthday, compatible FROM account;")),
        QStringList{MakeAccountKey() + QLatin1Char('|') + serverBirthday() + QStringLiteral("|0")});
}

void TestEndToEnd::journalFromATrueCycle()
{
    clickTab(Statistics);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Statistics));
    // The check stays disabled while the journal is empty.
    QVERIFY(!ui->btCheckCompatimle->isEnabled());
    // Oldest first, as someone catching up on a diary would.
    for (auto day = m_days.crbegin(); day != m_days.crend(); ++day) {
        enterDay(day->day, day->level);
        // A failed QVERIFY inside enterDay returns only from enterDay, so the loop must stop here.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(messages().texts(), QStringList());

    // lines() gives oldest first with chkbox 0 appended; it is reversed to match ORDER BY date
    // DESC.
    QStringList stored = lines(m_days, QStringLiteral("|0"));
    std::reverse(stored.begin(), stored.end());
    QCOMPARE(db().rows(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;")), stored);
    QAbstractItemModel* grid = ui->Grid1->model();
    // The grid shows newest first, so row 0 is m_days.first().
    QCOMPARE(grid->rowCount(), JournalSize);
    QCOMPARE(grid->index(0, 0).data().toString(), iso(m_days.first().day));
    QCOMPARE(grid->index(0, 1).data().toInt(), m_days.first().level);
    // Levels 0 and 100 both give level % 100 == 0 and count as unusual; 50 does not.
    const auto unusual = std::count_if(m_days.cbegin(), m_days.cend(),
                                       [](const TrueCycle::Day& d) { return d.level % 100 == 0; });
    QCOMPARE(window().unusualDayCount(), int(unusual));
    QVERIFY(ui->btCheckCompatimle->isEnabled());
    QVERIFY(ui->btUnCompat->isEnabled());
}

void TestEndToEnd::checkFindsExcellentFit()
{
    // The journal follows the true cycle exactly, so the check must rate it at 90% or more.
    QVERIFY2(post(ui->btCheckCompatimle), qPrintable(diagnosis()));
    m_checkedPercent = ui->prCompatible->value();
    qInfo("the check of the true cycle gave %d%%", m_checkedPercent);
    QVERIFY2(m_checkedPercent >= 90,
             qPrintable(QStringLiteral("%1%\n").arg(m_checkedPercent) + diagnosis()));
    const QStringList shown = messages().texts(Kind::Information);
    // Exactly one message is shown, and it is the Information one.
    QCOMPARE(messages().texts().size(), 1);
    QVERIFY2(
        shown.value(0).startsWith(QStringLiteral("Ваши данные отлично согласуются с теорией!")),
        qPrintable(shown.value(0)));
    // A good check switches to the Forecast tab, which the next step relies on without clicking a
    // tab.
    QCOMPARE(ui->PageControl1->currentWidget(), ui->tsForecast);

    const QString percent = QString::number(m_checkedPercent);
    QCOMPARE(db().rows(QStringLiteral("SELECT compatible FROM user;")), QStringList{percent});
    QCOMPARE(serverRows(QStringLiteral("SELECT compatible FROM account;")), QStringList{percent});
    // The server keeps the journal it judged.
    QCOMPARE(serverRows(QStringLiteral("SELECT date, level FROM journal ORDER BY date;")),
             lines(m_days));
}

void TestEndToEnd::forecastColoursLuckyAndUnluckyDays()
{
    TmxCalendar* calendar = ui->calForecast;
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->year(), today.year());
    QCOMPARE(calendar->month(), today.month());
    // Nothing is coloured before the forecast is asked for, so every colour found later comes from
    // this request.
    QVERIFY(luckColouredDays(*calendar).isEmpty());

    QVERIFY2(post(ui->btForecast), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(), QStringList());

    // Only clearly lucky and clearly unlucky days come, and they follow the
    // cycle the journal was drawn from.
    QMap<QDate, QColor> expected;
    const QStringList forecast =
        db().rows(QStringLiteral("SELECT date, level FROM forecast ORDER BY date;"));
    QVERIFY(!forecast.isEmpty());
    for (const QString& row : forecast) {
        const QDate day = QDate::fromString(row.section(QLatin1Char('|'), 0, 0), Qt::ISODate);
        const int level = row.section(QLatin1Char('|'), 1).toInt();
        QVERIFY2(day.year() == today.year() && day.month() == today.month(), qPrintable(row));
        // Only clear days are stored: a level of 85 or more, or of 15 or less.
        QVERIFY2(level >= 85 || level <= 15, qPrintable(row));
        // A lucky level must match a positive luck value on the cycle counted from the birth date.
        QVERIFY2((level >= 85) == (TrueCycle::luck(birth.date(), day) > 0), qPrintable(row));
        expected.insert(day, level >= 85 ? calendar->luckyDayColor() : calendar->badLuckColor());
        // The window's forecast map is keyed by ISO date text.
        QCOMPARE(window().forecastMap().lookup(iso(day)), std::optional<int>(level));
    }
    // Equal sizes show the map holds no day beyond the stored rows.
    QCOMPARE(window().forecastMap().size(), forecast.size());
    const QList<QColor> colours = expected.values();
    // Both colours must occur, so the colour comparison below cannot pass on one kind of day
    // alone.
    QVERIFY(colours.contains(calendar->luckyDayColor()));
    QVERIFY(colours.contains(calendar->badLuckColor()));
    QCOMPARE(luckColouredDays(*calendar), expected);
}

void TestEndToEnd::markingFindsTheFlippedDays()
{
    clickTab(Statistics);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Statistics));
    // The user re-enters a few days with the opposite luck: the journal now
    // contradicts the cycle on exactly those.
    QStringList flipped;
    // Each chosen day's level is mirrored, for example 100 becomes 0 and 85 becomes 15, and m_days
    // is updated so later comparisons expect the new levels.
    for (int entry : TrueCycle::clearestExtremes(birth.date(), m_days, FlippedDays)) {
        TrueCycle::Day& day = m_days[entry];
        day.level = 100 - day.level;
        enterDay(day.day, day.level);
        flipped.prepend(iso(day.day));
    }
    // Re-entering an existing day replaces its row, so the count stays at JournalSize.
    QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM stat;")),
             QString::number(JournalSize));

    QVERIFY2(post(ui->btUnCompat), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(), QStringList());
    // flipped must be in ascending date order, as ORDER BY date gives it, and the marking must
    // check exactly those days.
    QCOMPARE(db().rows(QStringLiteral("SELECT date FROM stat WHERE chkbox=1 ORDER BY date;")),
             flipped);
    QStringList markedInGrid;
    QAbstractItemModel* grid = ui->Grid1->model();
    // The grid is newest first, so prepending yields ascending dates, comparable with flipped.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->index(row, 2).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            markedInGrid.prepend(grid->index(row, 0).data().toString());
    QCOMPARE(markedInGrid, flipped);

    m_markedPercent = ui->prCompatible->value();
    qInfo("with %d days flipped the marking gave %d%%", FlippedDays, m_markedPercent);
    // Contradicting days must lower the percentage below the earlier check's.
    QVERIFY2(m_markedPercent < m_checkedPercent, qPrintable(QString::number(m_markedPercent)));
    const QString percent = QString::number(m_markedPercent);
    QCOMPARE(db().rows(QStringLiteral("SELECT compatible FROM user;")), QStringList{percent});
    QCOMPARE(serverRows(QStringLiteral("SELECT compatible FROM account;")), QStringList{percent});
    // The server now holds the flipped levels too.
    QCOMPARE(serverRows(QStringLiteral("SELECT date, level FROM journal ORDER BY date;")),
             lines(m_days));
    // The period was computed anew: no forecast resting on the old one is left.
    QCOMPARE(db().rows(QStringLiteral("SELECT * FROM forecast;")), QStringList());
    QVERIFY(window().forecastMap().isEmpty());
}

void TestEndToEnd::sameMachineGetsTheAccountBack()
{
    // A fresh copy of the program on the same machine: no bl.db, same account key.
    openWindow(true);
    QCOMPARE(ui->Grid1->model()->rowCount(), 0);
    clickTab(Account);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Account));
    // A different date is typed on purpose: the server's stored birthday must win over it.
    const QDateTime typed(QDate(2000, 1, 1), QTime(0, 0));
    typeBirthDate(typed);
    QVERIFY2(post(ui->btCreateAcc), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(), QStringList());

    QCOMPARE(ui->edBD->dateTime(), birth);
    QCOMPARE(ui->prCompatible->value(), m_markedPercent);
    QCOMPARE(ui->Grid1->model()->rowCount(), JournalSize);
    QVERIFY(!ui->btCreateAcc->isEnabled());
    QVERIFY(ui->btDelAcc->isEnabled());
    QVERIFY(ui->btUnCompat->isEnabled());
    // The journal comes back with its marks cleared; the local row takes the
    // server's birthday over the typed one, as the edit does.
    QCOMPARE(
        db().rows(QStringLiteral("SELECT date, level FROM stat WHERE chkbox=0 ORDER BY date;")),
        lines(m_days));
    QCOMPARE(db().rows(QStringLiteral("SELECT birthday, compatible FROM user;")),
             QStringList{DateTimeText::formatDateTime(birth) + QLatin1Char('|') +
                         QString::number(m_markedPercent)});
    QCOMPARE(serverRows(QStringLiteral("SELECT birthday, compatible FROM account;")),
             QStringList{serverBirthday() + QLatin1Char('|') + QString::number(m_markedPercent)});
}

void TestEndToEnd::deleteAccountEmptiesEverything()
{
    // The confirmation that deletion asks for is answered yes.
    messages().setNextAnswer(true);
    QVERIFY2(post(ui->btDelAcc), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(Kind::Confirm).size(), 1);
    QCOMPARE(messages().texts().size(), 1);
    QVERIFY(ui->btCreateAcc->isEnabled());
    QVERIFY(!ui->btDelAcc->isEnabled());
    QVERIFY(ui->grPersonal->isEnabled());
    QCOMPARE(ui->Grid1->model()->rowCount(), 0);
    QVERIFY(!ui->btCheckCompatimle->isEnabled());
    // Every local table is emptied, not only the journal.
    for (const char* table : {"stat", "user", "forecast"})
        QCOMPARE(db().rows(QStringLiteral("SELECT * FROM %1;").arg(QLatin1String(table))),
                 QStringList());
    QCOMPARE(serverRows(QStringLiteral("SELECT * FROM account;")), QStringList());
    QCOMPARE(serverRows(QStringLiteral("SELECT * FROM journal;")), QStringList());

    // Created again, the account starts afresh: the server has forgotten the old one.
    messages().clear();
    // The birth date edit still holds the birth date, so the new account gets it with
    // compatibility 0 and no journal.
    QVERIFY2(post(ui->btCreateAcc), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(), QStringList());
    QCOMPARE(ui->Grid1->model()->rowCount(), 0);
    QCOMPARE(db().rows(QStringLiteral("SELECT * FROM stat;")), QStringList());
    QCOMPARE(serverRows(QStringLiteral("SELECT birthday, compatible FROM account;")),
             QStringList{serverBirthday() + QStringLiteral("|0")});
}

void TestEndToEnd::aboutPageAnnouncesNewerVersion()
{
    clickTab(About);
    QCOMPARE(ui->PageControl1->currentIndex(), int(About));
    // Opening the About tab starts reading the product page; the wait allows up to 30 s for the
    // answer.
    QVERIFY(window().session().isReadingProductPage());
    QVERIFY2(WindowDriver::answered(window().session(), 30000), qPrintable(diagnosis()));
    QCOMPARE(messages().texts(),
             QStringList{QStringLiteral("Доступна новая версия программы: 9.0.0.0")});
}

void TestEndToEnd::everyRequestWentThroughTheProxy()
{
    const QByteArray log = m_proxy->log();
    // The proxy logs full URLs starting with the window's address, so finding each of the five
    // paths shows that every kind of request passed through it.
    for (const char* path :
         {"/scripts/resultreg.php", "/scripts/main.php", "/scripts/uncompatible.php",
          "/scripts/forecast.php", "/products/Selvane.htm"})
        QVERIFY2(log.contains(m_address.toLatin1() + path), log.constData());
}
