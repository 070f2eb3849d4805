// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

struct HttpOutcome;

// The Russian line a user reads under the first line of a failed request
// ("Post failed with error #1", "Error: 404Not Found"): what happened and
// what to do about it. One table maps Qt's error codes and the HTTP statuses
// a user can meet to these lines; anything else gets a general line.
namespace FailureText {

QString explain(const HttpOutcome& outcome);
// Under "HTTP component is busy".
QString busy();
// "30 секунд", "3 секунды", "1 секунду": the time-out as the lines say it.
QString seconds(int count);

} // namespace FailureText
