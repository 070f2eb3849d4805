// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/exchangeservice.h"

#include "base/apperror.h"
#include "server/accounts/storeperthread.h"
#include "server/service/productpage.h"
#include "server/service/requestinput.h"
#include "wire/wirerequests.h"
#include "server/service/requestlog.h"
#include "wire/wireserver.h"

#include <algorithm>

namespace {

// Used both when the account is missing before any work and when storeJudgement reports it missing
// at the moment of storing.
Refused unknownAccount()
{
    return Refused(QStringLiteral("Учетная запись не найдена. Создайте её на странице "
                                  "«Регистрация»."),
                   "unknown account");
}

// Enough of the key to tell requests apart in the log, too little to use it.
QString keyHint(const QString& key)
{
    // Keeps the first six characters and adds three dots. A shorter key is shown whole, followed
    // by the dots.
    return key.left(6) + QStringLiteral("...");
}

// Only page and outcome are set. Status and content type keep the defaults of Reply.
Reply answer(const QString& text, QByteArray outcome)
{
    Reply reply;
    reply.page = Wire::answerPage(text);
    reply.outcome = std::move(outcome);
    return reply;
}

// The method as the error page names it: a NUL or other control byte shows as '?'.
QString printableMethod(QByteArray method)
{
    // Keeps at most 32 bytes. Every byte outside 0x21 to 0x7e becomes '?', the space included, so
    // a method of G, E, NUL, T shows as GE?T.
    method.truncate(32);
    for (char& c : method) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
            c = '?';
    }
    return QString::fromLatin1(method);
}

std::vector<Theory::Sample> samplesOf(const QList<Wire::DayLevel>& journal, const QDate& birth)
{
    std::vector<Theory::Sample> samples;
    samples.reserve(journal.size());
    for (const Wire::DayLevel& day : journal)
        samples.push_back({int(birth.daysTo(day.day)), day.level});
    return samples;
}

// The work of a check grows with the days times the candidate periods, and
// the periods with how far the latest day lies from birth.
void refuseCostlyCheck(const std::vector<Theory::Sample>& samples, Theory::PeriodRange range)
{
    // latest is the largest day offset, starting from 0. The grid size depends on it, and the work
    // is grid size times day count. The message reports both the work and kMaxCheckWork rounded to
    // millions.
    int latest = 0;
    for (const Theory::Sample& sample : samples)
        latest = std::max(latest, sample.t);
    const double periods = Theory::PeriodGrid(range, latest).size();
    const double work = periods * double(samples.size());
    if (work <= kMaxCheckWork)
        return;
    throw Refused(QStringLiteral("Журнал из %1 дней, последний из которых через %2 дней после "
                                 "рождения, сервер с периодами от %3 до %4 дней проверял бы "
                                 "слишком долго: %5 млн шагов, а он делает не больше %6 млн. "
                                 "Сократите журнал.")
                      .arg(samples.size())
                      .arg(latest)
                      .arg(range.minDays)
                      .arg(range.maxDays)
                      .arg(qRound64(work / 1e6))
                      .arg(qRound64(kMaxCheckWork / 1e6)),
                  "check too costly");
}

// The same creation sent again (the program's user, a balancer or a proxy
// repeating it) finds the account it made. While nothing has been stored in
// it since, it answers as the creation did, and both agree whichever comes
// back first.
bool repeatedCreation(const AccountRecord& known, const QDateTime& birthday)
{
    // Counts as a repeat only while no check has stored a period and the journal is empty. The
    // birthdays must also match as Wire::birthdayText renders them.
    return !known.period && known.journal.isEmpty() &&
           Wire::birthdayText(known.birthday) == Wire::birthdayText(birthday);
}

} // namespace

ExchangeService::ExchangeService(ServiceSettings settings, StorePerThread& stores)
    : m_settings(std::move(settings)), m_stores(stores)
{
}

Reply ExchangeService::handle(const QByteArray& method, const QByteArray& path,
                              const QByteArray& body, bool bodyTooLarge) const
{
    // A POST to one of the four form pages is turned down for bodyTooLarge before post ever parses
    // the body. That reply keeps the default status.
    const bool script = path == Wire::kAccountPath || path == Wire::kCheckPath ||
                        path == Wire::kMarkPath || path == Wire::kForecastPath;
    Reply reply;
    if (script && method == "POST") {
        if (bodyTooLarge) {
            reply.page = Wire::errorPage(QStringLiteral("Запрос больше %1 МиБ сервер не принимает.")
                                             .arg(kMaxBodyBytes / (1024 * 1024)));
            reply.outcome = "refused: body too large";
            return reply;
        }
        return post(path, body);
    }
    // The health check and the product page answer only GET and HEAD.
    if (path == kHealthPath && (method == "GET" || method == "HEAD"))
        return health();
    if (path == Wire::kProductPagePath && (method == "GET" || method == "HEAD")) {
        reply.page = productPage(m_settings.publishedVersion);
        reply.outcome = "product page";
        return reply;
    }
    // Any other method on one of these five pages gets 405. Every other request gets 404,
    // including a POST to the health path.
    if (script || path == Wire::kProductPagePath) {
        reply.status = 405;
        reply.page = Wire::errorPage(
            QStringLiteral("Этот адрес не принимает запрос %1.").arg(printableMethod(method)));
        reply.outcome = "refused: method";
        return reply;
    }
    reply.status = 404;
    reply.page = Wire::errorPage(QStringLiteral("Страница не найдена."));
    reply.outcome = "refused: no such page";
    return reply;
}

bool ExchangeService::usesDatabase(const QByteArray& method, const QByteArray& path)
{
    // Mirrors the branches of handle that reach a store: the health check and the four form posts.
    // It looks only at method and path, so a POST with a too-large body still counts.
    if (path == kHealthPath)
        return method == "GET" || method == "HEAD";
    return method == "POST" && (path == Wire::kAccountPath || path == Wire::kCheckPath ||
                                path == Wire::kMarkPath || path == Wire::kForecastPath);
}

bool ExchangeService::isCheck(const QByteArray& method, const QByteArray& path)
{
    // Checks and markings are the requests that run Theory::judge, whose work grows with the
    // journal. Account and forecast requests are not included.
    return method == "POST" && (path == Wire::kCheckPath || path == Wire::kMarkPath);
}

namespace {

// Every load refusal shares status 503 and an error page. They differ only in the reason shown and
// the log outcome.
Reply busy(const QString& reason, QByteArray outcome)
{
    Reply reply;
    reply.status = 503;
    reply.page = Wire::errorPage(reason);
    reply.outcome = std::move(outcome);
    return reply;
}

} // namespace

Reply ExchangeService::bodiesOverBudget()
{
    return busy(QStringLiteral("Сервер сейчас принимает слишком много запросов сразу. "
                               "Повторите запрос через минуту."),
                "refused: bodies over the memory budget");
}

Reply ExchangeService::checksQueueFull()
{
    return busy(QStringLiteral("Сервер занят проверкой других журналов. Повторите запрос "
                               "через минуту."),
                "refused: check queue full");
}

Reply ExchangeService::requestsQueueFull()
{
    return busy(QStringLiteral("Сервер сейчас принимает слишком много запросов сразу. "
                               "Повторите запрос через минуту."),
                "refused: request queue full");
}

Reply ExchangeService::clientOverBudget()
{
    return busy(QStringLiteral("С вашего адреса пришло слишком много долгих запросов: сервер "
                               "примет следующие через минуту."),
                "refused: client over its processor budget");
}

Reply ExchangeService::serverStopping()
{
    return busy(QStringLiteral("Сервер останавливается. Повторите запрос через минуту."),
                "refused: server stopping");
}

Reply ExchangeService::internalFailure(const char* what)
{
    // The client always sees the same fixed text. what appears only in the log outcome, after
    // RequestLog::printable with a bound of 200.
    Reply reply;
    reply.status = 500;
    reply.page = Wire::errorPage(QStringLiteral("Сервер не смог выполнить запрос из-за "
                                                "внутренней ошибки. Повторите запрос позже."));
    reply.outcome = "failed: " + RequestLog::printable(what, 200, true);
    return reply;
}

Reply ExchangeService::post(const QByteArray& path, const QByteArray& body) const
{
    // account is filled before the dispatch, so refusals and failures thrown later still log the
    // key hint. If the form or the key itself is refused, account stays empty.
    QString account;
    try {
        const QList<Wire::FormField> fields = RequestInput::form(body);
        account = keyHint(RequestInput::accountKey(fields));
        Reply reply;
        if (path == Wire::kAccountPath)
            reply = this->account(fields);
        else if (path == Wire::kForecastPath)
            reply = forecast(fields);
        else
            reply = judge(fields, path == Wire::kMarkPath);
        reply.account = account;
        return reply;
    } catch (const Refused& refused) {
        Reply reply;
        reply.page = Wire::errorPage(refused.reason());
        reply.account = account;
        reply.outcome = QByteArray("refused: ") + refused.note();
        return reply;
    } catch (const AppError& failure) {
        Reply reply;
        reply.page = Wire::errorPage(QStringLiteral("Сервер не смог обратиться к своей базе "
                                                    "данных. Повторите запрос позже."));
        reply.account = account;
        reply.outcome = "failed: " + failure.message().toUtf8();
        return reply;
    }
}

Reply ExchangeService::account(const QList<Wire::FormField>& fields) const
{
    // A missing OK field gives nullopt, which equals neither DELETE nor NEW and so is refused.
    // DELETE is answered as a success without reading the birthday.
    const std::optional<QByteArray> operation = Wire::formValue(fields, "OK");
    const QString key = RequestInput::accountKey(fields);
    AccountStore& store = m_stores.local();
    if (operation == QByteArray("DELETE")) {
        store.deleteAccount(key);
        return answer(Wire::successAnswerText(), "deleted");
    }
    if (operation != QByteArray("NEW"))
        throw Refused(QStringLiteral("Поле OK должно быть NEW или DELETE."), "bad operation");
    // The birthday is read and checked against today's date only for NEW.
    const QDateTime birthday = RequestInput::birthday(fields, QDate::currentDate());
    // Read first: a known account, the usual case, then takes no write lock.
    // Another client may create or remove it in between; then look again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<AccountRecord> known = store.account(key, true);
        if (known && repeatedCreation(*known, birthday))
            return answer(Wire::successAnswerText(), "created (repeated)");
        if (known)
            return answer(
                Wire::knownAccountAnswerText(known->birthday, known->compatible, known->journal),
                "exists");
        // false from createAccount sends the loop round again, where the next read is expected to
        // find the account. A second miss ends in the AppError below.
        if (store.createAccount(key, birthday))
            return answer(Wire::successAnswerText(), "created");
    }
    throw AppError(QStringLiteral("account keeps vanishing"));
}

Reply ExchangeService::judge(const QList<Wire::FormField>& fields, bool marking) const
{
    const QString key = RequestInput::accountKey(fields);
    AccountStore& store = m_stores.local();
    // The account is read first because its birth date sets the earliest day the journal may
    // contain.
    const std::optional<AccountRecord> known = store.account(key, false);
    if (!known)
        throw unknownAccount();
    const QDate birth = known->birthday.date();
    const QList<Wire::DayLevel> journal =
        RequestInput::journal(fields, birth, QDate::currentDate());
    const std::vector<Theory::Sample> samples = samplesOf(journal, birth);
    // The refusal comes before any theory work, so an oversized check costs only the size of the
    // period grid.
    refuseCostlyCheck(samples, m_settings.periods);
    const Theory::Verdict verdict = Theory::judge(samples, m_settings.periods);
    // The journal and the verdict are stored before the answer goes out. A false return is
    // answered as an unknown account.
    if (!store.storeJudgement(key, journal, verdict.percentage, verdict.period))
        throw unknownAccount();

    // The log outcome reads, for example, check 73% of 120 days or marking 73% of 120 days.
    const QByteArray outcome = QByteArray(marking ? "marking " : "check ") +
                               QByteArray::number(verdict.percentage) + "% of " +
                               QByteArray::number(journal.size()) + " days";
    if (!marking)
        return answer(Wire::resultAnswerText(verdict.percentage), outcome);
    QList<Wire::MarkedDay> marked;
    // misfit.index counts samples, and samplesOf made exactly one sample per journal day in order,
    // so the same index selects the journal day.
    for (const Theory::Misfit& misfit : Theory::misfits(samples, verdict.period)) {
        const Wire::DayLevel& day = journal[misfit.index];
        marked.append({day.day, misfit.theory, day.level});
    }
    return answer(Wire::markingAnswerText(verdict.percentage, marked), outcome);
}

Reply ExchangeService::forecast(const QList<Wire::FormField>& fields) const
{
    const QString key = RequestInput::accountKey(fields);
    const QDate month = RequestInput::forecastMonth(fields);
    const std::optional<AccountRecord> known = m_stores.local().account(key, false);
    if (!known)
        throw unknownAccount();
    // A forecast needs the period that a check stored. An account that was never checked has none.
    if (!known->period)
        throw Refused(QStringLiteral("Прогноза ещё нет: сначала проверьте журнал кнопкой "
                                     "«Проверить»."),
                      "no check yet");
    const QDate birth = known->birthday.date();
    // last is the month's final day. In a leap-year February daysInMonth is 29, so 28 days are
    // added to the first.
    const QDate last = month.addDays(month.daysInMonth() - 1);
    if (last < birth)
        throw Refused(QStringLiteral("Прогноз на месяц до даты рождения не составляется."),
                      "month before birth");
    // In the birth month the forecast starts at birth. Born on the 10th of a 30-day month, first
    // is that 10th, the start offset is 0 and the count is 20 + 1 = 21 days.
    const QDate first = std::max(month, birth);
    QList<Wire::DayLevel> days;
    // Theory::forecast works in day offsets from birth, and each returned t is turned back into a
    // date with birth.addDays.
    for (const Theory::ForecastDay& day :
         Theory::forecast(int(birth.daysTo(first)), int(first.daysTo(last)) + 1, *known->period))
        days.append({birth.addDays(day.t), day.level});
    return answer(Wire::forecastAnswerText(days),
                  "forecast " + month.toString(QStringLiteral("yyyy-MM")).toLatin1());
}

Reply ExchangeService::health() const
{
    Reply reply;
    reply.contentType = "text/plain; charset=utf-8";
    try {
        // Any AppError from the probe, bounded by kHealthBound, turns the answer into 503 with a
        // plain-text body, and its message goes into the log outcome.
        m_stores.local().probe(kHealthBound);
        reply.page = "ok\n";
        reply.outcome = "health: ok";
    } catch (const AppError& failure) {
        reply.status = 503;
        reply.page = "database unavailable\n";
        reply.outcome = "health: " + failure.message().toUtf8();
    }
    return reply;
}
