// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "base/datetimetext.h"

#include <QtTest>
#include <ctime>

namespace {

// A value as the program holds it: a calendar date and time, the same in
// every zone (a local QDateTime would compare unequal outside UTC).
QDateTime at(const QDate& day, const QTime& time = QTime(0, 0))
{
    // Every expected value in the tables below is built here, so comparisons with what the parser
    // returns hold whatever zone the test process runs in.
    return DateTimeText::calendarDateTime(day, time);
}

} // namespace

// Each private slot is a QtTest case; a slot named X_data fills the rows that X reads back with
// QFETCH, and cleanup runs after every case and after every row.
class TestDateTimeText : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        // Three columns: the locale name given to QLocale, the calendar value, and the exact text
        // that formatDateTime must write for it.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        const QDateTime midnight = at(QDate(1980, 3, 15), QTime(0, 0));
        const QDateTime oneSecond = at(QDate(1980, 3, 15), QTime(0, 0, 1));
        const QDateTime morning = at(QDate(1980, 3, 15), QTime(10, 30));
        // Midnight writes the date alone, but one second past midnight brings the whole time back,
        // so only an exact 00:00:00 drops the time.
        QTest::newRow("ru midnight") << "ru_RU" << midnight << "15.03.1980";
        QTest::newRow("ru 00:00:01") << "ru_RU" << oneSecond << "15.03.1980 00:00:01";
        QTest::newRow("ru 10:30") << "ru_RU" << morning << "15.03.1980 10:30:00";
        // A plain space before AM/PM: Qt 6.4's locale data (CLDR 41). Qt 6.5
        // moved to CLDR 42, which puts a narrow no-break space there.
        QTest::newRow("en midnight") << "en_US" << midnight << "3/15/1980";
        // On the 12-hour clock 00:00:01 is shown as 12:00:01 AM, so reading it back has to turn 12
        // AM into hour 0.
        QTest::newRow("en 00:00:01") << "en_US" << oneSecond << "3/15/1980 12:00:01 AM";
        // A December date and 23:59:59 test the other end: a two-digit month and a PM hour that
        // must become 23.
        QTest::newRow("en 2020s") << "en_US" << at(QDate(2023, 12, 1), QTime(23, 59, 59))
                                  << "12/1/2023 11:59:59 PM";
    }

    void roundTrip()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        const QLocale l(locale);
        // The locale's short date with a four-digit year, its time with
        // seconds and no zone, no time at all at midnight; read back equal.
        QCOMPARE(DateTimeText::formatDateTime(value, l), text);
        // The parsed result is compared with the value itself, not with a second parse, so
        // formatting may drop nothing that the value holds.
        QCOMPARE(DateTimeText::parseDateTime(text, l), value);
    }

    // A local time that the zone skipped (summer time from midnight, the hour
    // gone at 2:00) is a calendar value like any other: written and read back.
    void timesTheZoneSkipped_data()
    {
        // The zone is a QByteArray because it goes straight into the TZ environment variable.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::newRow("Moscow, midnight")
            << QByteArray("Europe/Moscow") << QDate(1981, 4, 1) << QTime(0, 0);
        QTest::newRow("São Paulo, midnight")
            << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4) << QTime(0, 0);
        QTest::newRow("Berlin, 2:30 on the 23-hour day")
            << QByteArray("Europe/Berlin") << QDate(2021, 3, 28) << QTime(2, 30);
    }

    void timesTheZoneSkipped()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        // Sets TZ and calls tzset so that local-time conversions in this process use the row's
        // zone; the next check confirms the skipped time is now invalid as a local QDateTime.
        qputenv("TZ", zone);
        tzset();
        QVERIFY(!QDateTime(day, time).isValid()); // the zone is in force
        // Unlike the local QDateTime just checked, the calendar form of the same day and time is
        // valid.
        const QDateTime value = DateTimeText::calendarDateTime(day, time);
        QVERIFY(value.isValid());
        const QLocale ru(QStringLiteral("ru_RU"));
        const QString written = DateTimeText::formatDateTime(value, ru);
        QCOMPARE(DateTimeText::parseDateTime(written, ru), value);
        // A text built by hand with one-digit day, month and hour, in the C locale so its digits
        // are plain ASCII, must read back to the same value as the text the formatter wrote.
        QCOMPARE(
            DateTimeText::parseDateTime(QLocale::c().toString(day, QStringLiteral("d.M.yyyy")) +
                                            time.toString(QStringLiteral(" H:mm:ss")),
                                        ru),
            value);
    }

    // Unsets TZ and calls tzset again, so no later case or row inherits the zone that
    // timesTheZoneSkipped set.
    void cleanup()
    {
        qunsetenv("TZ");
        tzset();
    }

    // en_US's own short date pattern has a two-digit year; shortDateFormat must widen it to yyyy
    // and not beyond.
    void twoDigitYearPatternsAreWidened()
    {
        const QLocale us(QStringLiteral("en_US"));
        QVERIFY(us.dateFormat(QLocale::ShortFormat).contains(QStringLiteral("yy")));
        QVERIFY(DateTimeText::shortDateFormat(us).contains(QStringLiteral("yyyy")));
        QVERIFY(!DateTimeText::shortDateFormat(us).contains(QStringLiteral("yyyyyy")));
        // 1880 lies outside any two-digit window, so it reads back only if the year was written in
        // full.
        QCOMPARE(DateTimeText::parseDate(DateTimeText::formatDate(QDate(1880, 1, 2), us), us),
                 QDate(1880, 1, 2));
    }

    // Whatever the store writes reads back under the same settings, in every
    // locale Qt knows; where a locale's own form cannot, the fallback form does.
    void roundTripInEveryLocale()
    {
        // One-digit day, hour and minute, a leap day one second past midnight, the last second of
        // a year, an afternoon time and a year in the 1900s: cases where a locale's form could
        // drop or misread a field.
        const QList<QDateTime> values{
            at(QDate(1980, 3, 5)),
            at(QDate(1980, 3, 15), QTime(9, 5)),
            at(QDate(2000, 2, 29), QTime(0, 0, 1)),
            at(QDate(1999, 12, 31), QTime(23, 59, 59)),
            at(QDate(2012, 11, 1), QTime(12, 30, 45)),
            at(QDate(1901, 1, 1), QTime(1, 2, 3)),
        };
        // Every locale Qt knows; the size check makes sure the loop cannot pass because the list
        // came back empty or short.
        const QList<QLocale> locales = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(locales.size() > 500);
        // Failures are gathered instead of asserted one at a time, so a single run lists every
        // locale and text that did not read back.
        QStringList failures;
        for (const QLocale& locale : locales) {
            for (const QDateTime& value : values) {
                const QString dateTime = DateTimeText::formatDateTime(value, locale);
                if (DateTimeText::parseDateTime(dateTime, locale) != value)
                    failures << locale.name() + QStringLiteral(": ") + dateTime;
                // The date alone goes through formatDate and parseDate under the same locale and
                // has to read back as well.
                const QString date = DateTimeText::formatDate(value.date(), locale);
                if (DateTimeText::parseDate(date, locale) != value.date())
                    failures << locale.name() + QStringLiteral(": ") + date;
            }
        }
        // Comparing with an empty list prints all gathered failures when it does not match.
        QCOMPARE(failures, QStringList());
    }

    void fallbackOnlyWhereTheLocaleCannot_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        const QDateTime morning = at(QDate(1980, 3, 15), QTime(9, 5));
        const QDateTime evening = at(QDate(1999, 12, 31), QTime(23, 59, 59));
        // The day-period words of these locales do not read back.
        QTest::newRow("sq_AL") << "sq_AL" << evening << "1999-12-31 23:59:59";
        QTest::newRow("ee_GH") << "ee_GH" << morning << "1980-03-15 09:05:00";
        QTest::newRow("as_IN") << "as_IN" << evening << "1999-12-31 23:59:59";
        // Digits beyond the basic plane do not read back, the date alone neither.
        QTest::newRow("ff_Adlm_SN midnight")
            << "ff_Adlm_SN" << at(QDate(1980, 3, 5), QTime(0, 0)) << "1980-03-05";
        // ru_RU reads its own form back, so it must keep that form and not use the fallback.
        QTest::newRow("ru keeps its own form") << "ru_RU" << morning << "15.03.1980 09:05:00";
    }

    void fallbackOnlyWhereTheLocaleCannot()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        const QLocale l(locale);
        // The exact text is compared first, which shows the fallback is written only for these
        // locales.
        QCOMPARE(DateTimeText::formatDateTime(value, l), text);
        QCOMPARE(DateTimeText::parseDateTime(text, l), value);
        // The fallback form is not read where the formatter would not write it.
        QCOMPARE(DateTimeText::parseDateTime(QStringLiteral("1980-03-15 09:05:00"),
                                             QLocale(QStringLiteral("ru_RU"))),
                 QDateTime());
    }

    // What a person typed, or an older copy of the program wrote under
    // settings with a two-digit year or one-digit hours.
    void readsWhatIsPlainlyMeant_data()
    {
        // Here the text comes before the value: each row goes from what was typed to what it must
        // mean.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("value");
        const QDate march15(1980, 3, 15);
        QTest::newRow("one-digit hour") << "ru_RU"
                                        << "15.03.1980 9:05:00" << at(march15, QTime(9, 5));
        QTest::newRow("two-digit hour") << "ru_RU"
                                        << "15.03.1980 09:05:00" << at(march15, QTime(9, 5));
        QTest::newRow("one-digit day and month") << "ru_RU"
                                                 << "3.6.1980" << at(QDate(1980, 6, 3));
        // A two-digit year is widened by the rule widenTwoDigitYear tests below, applied to the
        // current date: 80 goes to 1980, 12 to 2012.
        QTest::newRow("two-digit year, last century") << "ru_RU"
                                                      << "3.6.80" << at(QDate(1980, 6, 3));
        QTest::newRow("two-digit year, this century") << "ru_RU"
                                                      << "01.06.12" << at(QDate(2012, 6, 1));
        QTest::newRow("two-digit year with time") << "ru_RU"
                                                  << "15.03.80 9:05:00" << at(march15, QTime(9, 5));
        QTest::newRow("us one-digit fields") << "en_US"
                                             << "3/5/80" << at(QDate(1980, 3, 5));
        // A day that does not exist gives an invalid QDateTime instead of spilling over into
        // March.
        QTest::newRow("no such day") << "ru_RU"
                                     << "31.02.2020" << QDateTime();
        // A text without a year is refused rather than completed with one.
        QTest::newRow("no year") << "ru_RU"
                                 << "12.12" << QDateTime();
        QTest::newRow("no such hour") << "ru_RU"
                                      << "15.03.1980 25:00:00" << QDateTime();
        // Words for a day are not read, only digits in the locale's form.
        QTest::newRow("words") << "ru_RU"
                               << "вчера" << QDateTime();
    }

    void readsWhatIsPlainlyMeant()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDateTime, value);
        const QLocale l(locale);
        QCOMPARE(DateTimeText::parseDateTime(text, l), value);
        // Only rows at midnight go through parseDate too; rows meant to fail hold an invalid time,
        // so they skip it.
        if (value.time() == QTime(0, 0))
            QCOMPARE(DateTimeText::parseDate(text, l), value.date());
    }

    void widenTwoDigitYear_data()
    {
        // The two-digit year as typed and the full year it must widen to.
        QTest::addColumn<int>("twoDigits");
        QTest::addColumn<int>("year");
        QTest::newRow("80") << 80 << 1980;
        QTest::newRow("12") << 12 << 2012;
        // With the reference 1 June 2026, 26 is the reference year and stays in this century; 27
        // is one past it and falls to 1927.
        QTest::newRow("this year") << 26 << 2026;
        QTest::newRow("next year is last century's") << 27 << 1927;
        // 00 is not past 26, so it becomes 2000 and not 1900.
        QTest::newRow("00") << 0 << 2000;
    }

    void widenTwoDigitYear()
    {
        QFETCH(int, twoDigits);
        QFETCH(int, year);
        // A fixed reference date keeps the results apart from the day the test runs.
        QCOMPARE(DateTimeText::widenTwoDigitYear(twoDigits, QDate(2026, 6, 1)), year);
    }

    void millisecondsAreNotWritten()
    {
        const QLocale ru(QStringLiteral("ru_RU"));
        // Half a second past 10:30 is cut off, not rounded up to 10:30:01.
        QCOMPARE(
            DateTimeText::formatDateTime(QDateTime(QDate(1980, 3, 15), QTime(10, 30, 0, 500)), ru),
            QStringLiteral("15.03.1980 10:30:00"));
        // One millisecond past midnight is written as the date alone, because milliseconds are not
        // written and the rest is 00:00:00.
        QCOMPARE(DateTimeText::formatDateTime(QDateTime(QDate(1980, 3, 15), QTime(0, 0, 0, 1)), ru),
                 QStringLiteral("15.03.1980"));
    }

    void unparsableTextFailsWithItsText()
    {
        // toDateTime throws instead of returning an invalid value; an ISO text is neither ru_RU's
        // form nor a fallback written for ru_RU, so it must throw, quoting the text it got.
        try {
            DateTimeText::toDateTime(QStringLiteral("1980-03-15"),
                                     QLocale(QStringLiteral("ru_RU")));
            QFAIL("parsed a text of another form");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("'1980-03-15' is not a valid date and time"));
        }
    }
};

// No GUI application is needed: only QtCore types are used.
QTEST_GUILESS_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
