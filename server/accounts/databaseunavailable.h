// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "base/apperror.h"

// The database did not answer within the stores' bound, or could not be
// reached at all: unlike a refused statement, the next call would most
// likely wait just as long.
class DatabaseUnavailable : public AppError
{
public:
    using AppError::AppError;
};
