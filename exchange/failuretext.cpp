// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "exchange/failuretext.h"

#include "exchange/httpclient.h"

#include <QNetworkReply>

namespace FailureText {
namespace {

// Which outcome value a row's range is compared against: the error code or the HTTP status.
enum class Source
{
    Transport, // a Qt error code: no answer came
    Status,    // the status of an answer
};

// Any matches both routes, Direct only without a proxy, and Proxy only with one.
enum class Route
{
    Any,
    Direct,
    Proxy,
};

// first and last bound an inclusive range. A single code repeats the same value in both, while 400
// and 499 cover every 4xx status.
struct Row
{
    Source source;
    int first;
    int last;
    Route route;
    const char* line; // {server}, {proxy} and {timeout} are filled in
};

// Shared sentence pieces, joined to the table's lines by literal concatenation at compile time.
// CHECK_PROXY asks for the proxy address and port to be checked, and TRY_LATER asks for the
// request to be repeated later.
#define PROXY_PAGE "(страница «Регистрация»)"
#define CHECK_PROXY "Проверьте адрес и порт прокси-сервера " PROXY_PAGE "."
#define TRY_LATER "Попробуйте повторить запрос позже."

using Error = QNetworkReply::NetworkError;
// Turns a Qt enum into the int a row stores. Qt codes and HttpClient::AnswerTooLargeCode then
// share one field and one range test.
constexpr int code(Error error)
{
    return int(error);
}

// Through a proxy for plain HTTP, Qt connects to the proxy alone: a refused
// or lost connection is the proxy's, and its statuses stand beside the server's.
// The first row that matches counts.
constexpr Row kTable[] = {
    {Source::Transport, code(Error::ConnectionRefusedError), code(Error::ConnectionRefusedError),
     Route::Direct,
     "Сервер {server} не отвечает: соединение отклонено. Проверьте адрес сервера и подключение "
     "к сети."},
    {Source::Transport, code(Error::ConnectionRefusedError), code(Error::ConnectionRefusedError),
     Route::Proxy, "Прокси-сервер {proxy} не отвечает: соединение отклонено. " CHECK_PROXY},
    {Source::Transport, code(Error::ProxyConnectionRefusedError),
     code(Error::ProxyConnectionRefusedError), Route::Any,
     "Прокси-сервер {proxy} не отвечает: соединение отклонено. " CHECK_PROXY},
    {Source::Transport, code(Error::RemoteHostClosedError), code(Error::RemoteHostClosedError),
     Route::Direct, "Сервер {server} закрыл соединение, не дав ответа. " TRY_LATER},
    {Source::Transport, code(Error::RemoteHostClosedError), code(Error::RemoteHostClosedError),
     Route::Proxy, "Прокси-сервер {proxy} закрыл соединение, не дав ответа. " TRY_LATER},
    {Source::Transport, code(Error::ProxyConnectionClosedError),
     code(Error::ProxyConnectionClosedError), Route::Any,
     "Прокси-сервер {proxy} закрыл соединение, не дав ответа. " TRY_LATER},
    {Source::Transport, code(Error::HostNotFoundError), code(Error::HostNotFoundError),
     Route::Direct, "Адрес сервера не найден. Проверьте адрес сервера и подключение к сети."},
    {Source::Transport, code(Error::HostNotFoundError), code(Error::HostNotFoundError),
     Route::Proxy, "Адрес прокси-сервера не найден. " CHECK_PROXY},
    {Source::Transport, code(Error::ProxyNotFoundError), code(Error::ProxyNotFoundError),
     Route::Any, "Адрес прокси-сервера не найден. " CHECK_PROXY},
    {Source::Transport, code(Error::TimeoutError), code(Error::TimeoutError), Route::Direct,
     "Сервер {server} не отвечает. Проверьте подключение к сети."},
    {Source::Transport, code(Error::TimeoutError), code(Error::TimeoutError), Route::Proxy,
     "Прокси-сервер {proxy} не отвечает. " CHECK_PROXY},
    {Source::Transport, code(Error::ProxyTimeoutError), code(Error::ProxyTimeoutError), Route::Any,
     "Прокси-сервер {proxy} не отвечает. " CHECK_PROXY},
    // The program's own time-out ends a request that gets no answer in time.
    {Source::Transport, code(Error::OperationCanceledError), code(Error::OperationCanceledError),
     Route::Any, "Сервер не ответил за {timeout}. " TRY_LATER},
    {Source::Transport, code(Error::SslHandshakeFailedError), code(Error::SslHandshakeFailedError),
     Route::Any,
     "Не удалось установить защищенное соединение с сервером {server}. Проверьте адрес сервера, "
     "дату и время на компьютере."},
    {Source::Transport, code(Error::TemporaryNetworkFailureError),
     code(Error::BackgroundRequestNotAllowedError), Route::Any,
     "Нет подключения к сети. Проверьте подключение и повторите запрос."},
    {Source::Transport, code(Error::ProxyAuthenticationRequiredError),
     code(Error::ProxyAuthenticationRequiredError), Route::Any,
     "Прокси-сервер отклонил имя пользователя или пароль " PROXY_PAGE "."},
    {Source::Transport, HttpClient::AnswerTooLargeCode, HttpClient::AnswerTooLargeCode, Route::Any,
     "Ответ сервера слишком велик, он не прочитан. " TRY_LATER},
    // A proxy that refuses the login answers 407, or 401 as tinyproxy does.
    {Source::Status, 407, 407, Route::Any,
     "Прокси-сервер отклонил имя пользователя или пароль " PROXY_PAGE "."},
    {Source::Status, 401, 401, Route::Proxy,
     "Прокси-сервер отклонил имя пользователя или пароль " PROXY_PAGE "."},
    {Source::Status, 401, 403, Route::Direct, "Сервер {server} отказал в доступе."},
    {Source::Status, 403, 403, Route::Proxy,
     "Сервер {server} или прокси-сервер {proxy} отказал в доступе."},
    {Source::Status, 404, 404, Route::Any,
     "На сервере {server} нет нужной страницы. Проверьте адрес сервера."},
    {Source::Status, 400, 499, Route::Any, "Сервер {server} не принял запрос."},
    // A proxy that cannot reach the server answers with a 5xx of its own.
    {Source::Status, 500, 599, Route::Proxy,
     "Прокси-сервер {proxy} не смог получить ответ сервера {server}, или на сервере произошла "
     "ошибка. " TRY_LATER},
    {Source::Status, 503, 503, Route::Direct, "Сервер {server} временно недоступен. " TRY_LATER},
    {Source::Status, 500, 599, Route::Direct, "На сервере {server} произошла ошибка. " TRY_LATER},
};

#undef PROXY_PAGE
#undef CHECK_PROXY
#undef TRY_LATER

// Under "Post failed with error #6" when the server's certificate was the
// reason. Each says what to do; none offers to go on regardless.
#define ASK_ADMIN "сообщите об этом администратору сервера"
// Pieces for the certificate lines. Each one ends by telling the user to check the clock or report
// to the server's administrator.
#define CHECK_CLOCK "Проверьте дату и время на компьютере; если они верны, " ASK_ADMIN "."
// Returns nullptr for None and Other, so explain falls back to the table. Any other fault beats
// every table row for whatever transport error came with it.
const char* certificateLine(CertificateFault fault)
{
    switch (fault) {
    case CertificateFault::OtherName:
        return "Сертификат сервера {server} выдан на другое имя. Проверьте адрес сервера: в нем "
               "должно стоять имя, на которое выдан сертификат; если адрес верен, " ASK_ADMIN ".";
    case CertificateFault::Expired:
        return "Срок действия сертификата сервера {server} истек. " CHECK_CLOCK;
    case CertificateFault::NotYetValid:
        return "Срок действия сертификата сервера {server} еще не начался. " CHECK_CLOCK;
    case CertificateFault::Untrusted:
        return "Сертификат сервера {server} не заверен доверенным центром сертификации "
               "(самоподписанный или выдан неизвестным центром), соединение не установлено. "
               "Если сервер ваш, установите сертификат его центра в хранилище сертификатов "
               "системы; иначе " ASK_ADMIN ".";
    case CertificateFault::None:
    case CertificateFault::Other:
        break;
    }
    return nullptr;
}
#undef ASK_ADMIN
#undef CHECK_CLOCK

// Used when nothing matches, for example status 302 or a transport code with no row.
const char* const kGeneral =
    "Не удалось получить ответ сервера {server}. Проверьте подключение к сети и повторите запрос.";

// For a Direct row, (route == Proxy) is false, which equals viaProxy only without a proxy.
// Example: status 403 via a proxy skips the 401–403 Direct row and matches the 403 Proxy row.
bool matches(const Row& row, Source source, int value, bool viaProxy)
{
    return row.source == source && value >= row.first && value <= row.last &&
           (row.route == Route::Any || (row.route == Route::Proxy) == viaProxy);
}

} // namespace

// Picks the Russian plural form from the last two digits. For example, 1 and 21 give секунду; 2, 3
// and 22 give секунды; 11, 12, 15, 30 and 0 give секунд.
QString seconds(int count)
{
    const int lastTwo = count % 100;
    const int last = count % 10;
    const char* word = "секунд";
    if (last == 1 && lastTwo != 11)
        word = "секунду";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = "секунды";
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(word);
}

QString explain(const HttpOutcome& outcome)
{
    const RequestRoute& route = outcome.route;
    // An empty proxy name in the route means the request went direct.
    const bool viaProxy = !route.proxy.isEmpty();
    // A nonzero error code means no answer came, so the code is matched instead of the status.
    const Source source = outcome.errorCode != 0 ? Source::Transport : Source::Status;
    const int value = outcome.errorCode != 0 ? int(outcome.errorCode) : outcome.status;
    const char* line = source == Source::Transport ? certificateLine(outcome.certificate) : nullptr;
    // The first matching row wins, so narrow rows must stay above the broad ranges that contain
    // them. Example: a direct 503 passes the 4xx row and the Proxy 5xx row, then matches the 503
    // Direct row before the general 5xx one.
    for (const Row& row : kTable) {
        if (line)
            break;
        if (matches(row, source, value, viaProxy))
            line = row.line;
    }
    // Placeholders are replaced wherever they occur. {timeout} is always filled in from
    // route.timeoutSeconds, even when the line does not use it.
    return QString::fromUtf8(line ? line : kGeneral)
        .replace(QLatin1String("{server}"), route.server)
        .replace(QLatin1String("{proxy}"), route.proxy)
        .replace(QLatin1String("{timeout}"), seconds(route.timeoutSeconds));
}

// The text asks the user to wait for the answer to the previous request.
QString busy()
{
    return QStringLiteral("Дождитесь ответа на предыдущий запрос.");
}

} // namespace FailureText
