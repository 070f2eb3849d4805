// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TfmBadDay;
}
class DateEdit;
class QSlider;

// The day-entry dialog: one past date and its luck grade on five steps. It
// writes nothing; the caller presets the date, runs it and reads the result.
class TfmBadDay : public QDialog
{
    Q_OBJECT
public:
    // birthDate is asked at every check, so the dialog always sees what the
    // account page shows at that moment.
    TfmBadDay(std::function<QDateTime()> birthDate, QWidget* parent = nullptr);
    ~TfmBadDay() override;

    DateEdit* edBadDay() const;
    QSlider* tbLevel() const;

    // What the dialog stands for once accepted: the day and its luck level
    // (0 for the worst step up to 100 for the best).
    QDate day() const;
    int level() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edBadDayPropertiesValidate(QDateTime& value, QString& errorText, bool& error);
    void edBadDayExit();

    std::unique_ptr<Ui::TfmBadDay> ui;
    std::function<QDateTime()> m_birthDate;
};
