/*
 * Turns each HTTP request into a Reply, a page plus an outcome line for the log. handle() routes
 * by path and method, and post() splits the form and hands it to account(), judge() or forecast().
 * Those read and write through the calling thread's own store from StorePerThread. A Refused
 * becomes an error page with its reason, and an AppError becomes a generic database page whose
 * message goes only to the outcome.
 */
#include "server/exchangeservice.h"

#include "base/apperror.h"
#include "exchange/wireserver.h"
#include "server/productpage.h"
#include "server/requestinput.h"
#include "server/storeperthread.h"

#include <algorithm>

namespace {

// Used both when the read finds no account and when storeJudgement() returns false because the
// account is gone by the time of the write.
Refused unknownAccount()
{
    return Refused(QStringLiteral("Учетная запись не найдена. Создайте её на странице "
                                  "«Регистрация»."),
                   "unknown account");
}

// Enough of the key to tell requests apart in the log, too little to use it.
QString keyHint(const QString& key)
{
    // QString::left() returns the whole key when it is shorter than six characters, so "abc" gives
    // "abc...".
    return key.left(6) + QStringLiteral("...");
}

Reply answer(const QString& text, QByteArray outcome)
{
    Reply reply;
    reply.page = Wire::answerPage(text);
    reply.outcome = std::move(outcome);
    return reply;
}

// Each sample's t counts days since birth: with birth 2020-03-01, the day 2020-03-03 gives t = 2.
// Samples keep the journal's order one to one, which judge() relies on when it maps a misfit's
// index back to a journal day.
std::vector<Theory::Sample> samplesOf(const QList<Wire::DayLevel>& journal, const QDate& birth)
{
    std::vector<Theory::Sample> samples;
    samples.reserve(journal.size());
    for (const Wire::DayLevel& day : journal)
        samples.push_back({int(birth.daysTo(day.day)), day.level});
    return samples;
}

} // namespace

ExchangeService::ExchangeService(ServiceSettings settings, StorePerThread& stores)
    : m_settings(std::move(settings)), m_stores(stores)
{
}

Reply ExchangeService::handle(const QByteArray& method, const QByteArray& path,
                              const QByteArray& body, bool bodyTooLarge) const
{
    // Only these four paths take a form, and only by POST; the body size limit is checked for them
    // alone.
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
    if (path == Wire::kProductPagePath && (method == "GET" || method == "HEAD")) {
        reply.page = productPage(m_settings.publishedVersion);
        reply.outcome = "product page";
        return reply;
    }
    // A known path asked with the wrong method gets 405; every other path gets 404.
    if (script || path == Wire::kProductPagePath) {
        reply.status = 405;
        reply.page = Wire::errorPage(
            QStringLiteral("Этот адрес не принимает запрос %1.").arg(QString::fromLatin1(method)));
        reply.outcome = "refused: method";
        return reply;
    }
    reply.status = 404;
    reply.page = Wire::errorPage(QStringLiteral("Страница не найдена."));
    reply.outcome = "refused: no such page";
    return reply;
}

Reply ExchangeService::post(const QByteArray& path, const QByteArray& body) const
{
    const QList<Wire::FormField> fields = Wire::splitForm(body);
    QString account;
    try {
        // The hint is taken before dispatch so that refusals and failures carry it too; if
        // accountKey() itself refuses, the account stays empty.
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
    const std::optional<QByteArray> operation = Wire::formValue(fields, "OK");
    const QString key = RequestInput::accountKey(fields);
    AccountStore& store = m_stores.local();
    // A form without an OK field gives an empty optional, which equals neither "DELETE" nor "NEW"
    // and so is refused below.
    if (operation == QByteArray("DELETE")) {
        store.deleteAccount(key);
        return answer(Wire::successAnswerText(), "deleted");
    }
    if (operation != QByteArray("NEW"))
        throw Refused(QStringLiteral("Поле OK должно быть NEW или DELETE."), "bad operation");
    // The birthday is read only for NEW, so a DELETE need not carry one.
    const QDateTime birthday = RequestInput::birthday(fields, QDate::currentDate());
    // Read first: a known account, the usual case, then takes no write lock.
    // Another client may create or remove it in between; then look again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // If createAccount() returns false because another client created the account after the
        // read, the second pass reads it and shows it. If the account also disappears before that
        // second read, both attempts fail and the AppError below ends the request.
        const std::optional<AccountRecord> known = store.account(key, true);
        if (known)
            return answer(
                Wire::knownAccountAnswerText(known->birthday, known->compatible, known->journal),
                "exists");
        if (store.createAccount(key, birthday))
            return answer(Wire::successAnswerText(), "created");
    }
    throw AppError(QStringLiteral("account keeps vanishing"));
}

Reply ExchangeService::judge(const QList<Wire::FormField>& fields, bool marking) const
{
    const QString key = RequestInput::accountKey(fields);
    AccountStore& store = m_stores.local();
    // The stored journal is not fetched: the form brings the journal to judge, and
    // storeJudgement() replaces the stored one.
    const std::optional<AccountRecord> known = store.account(key, false);
    if (!known)
        throw unknownAccount();
    const QDate birth = known->birthday.date();
    const QList<Wire::DayLevel> journal =
        RequestInput::journal(fields, birth, QDate::currentDate());
    const std::vector<Theory::Sample> samples = samplesOf(journal, birth);
    const Theory::Verdict verdict = Theory::judge(samples, m_settings.periods);
    // The verdict is stored before the answer is built, so a check and a marking both leave the
    // same stored state.
    if (!store.storeJudgement(key, journal, verdict.percentage, verdict.period))
        throw unknownAccount();

    const QByteArray outcome = QByteArray(marking ? "marking " : "check ") +
                               QByteArray::number(verdict.percentage) + "% of " +
                               QByteArray::number(journal.size()) + " days";
    if (!marking)
        return answer(Wire::resultAnswerText(verdict.percentage), outcome);
    QList<Wire::MarkedDay> marked;
    for (const Theory::Misfit& misfit : Theory::misfits(samples, verdict.period)) {
        // misfit.index points into samples, and so into journal at the same position.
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
    if (!known->period)
        throw Refused(QStringLiteral("Прогноза ещё нет: сначала проверьте журнал кнопкой "
                                     "«Проверить»."),
                      "no check yet");
    const QDate birth = known->birthday.date();
    // For a month given as its first day, 2024-02-01 plus 28 days gives 2024-02-29, its last day.
    const QDate last = month.addDays(month.daysInMonth() - 1);
    if (last < birth)
        throw Refused(QStringLiteral("Прогноз на месяц до даты рождения не составляется."),
                      "month before birth");
    // A month that starts before the birthday is cut to begin at birth: with birth 2024-02-10 in
    // February 2024, first is 02-10, t starts at 0, and 19 + 1 = 20 days are forecast.
    const QDate first = std::max(month, birth);
    QList<Wire::DayLevel> days;
    for (const Theory::ForecastDay& day :
         Theory::forecast(int(birth.daysTo(first)), int(first.daysTo(last)) + 1, *known->period))
        days.append({birth.addDays(day.t), day.level});
    return answer(Wire::forecastAnswerText(days),
                  "forecast " + month.toString(QStringLiteral("yyyy-MM")).toLatin1());
}
