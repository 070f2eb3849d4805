// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/badday.h"

#include "base/datetimetext.h"
#include "journal/daycheck.h"
#include "ui_badday.h"
#include "widgets/dateedit.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

// The five steps of the track are levels 0, 25, 50, 75 and 100.
constexpr int LevelStep = 25;
// How thick the track is drawn, its edge included.
constexpr int TrackThickness = 10;
// The base style draws the track one pixel inside each side of its rectangle.
constexpr int TrackInset = 2;

// A click on the track moves the thumb straight to the clicked step instead
// of paging towards it; the track is as thick as the dialog was drawn with.
class LevelTrackStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control == CC_Slider && subControl == SC_SliderGroove && slider) {
            const QPoint centre = rect.center();
            if (slider->orientation == Qt::Vertical)
                rect.setWidth(TrackThickness + TrackInset);
            else
                rect.setHeight(TrackThickness + TrackInset);
            rect.moveCenter(centre);
        }
        return rect;
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TfmBadDay::TfmBadDay(std::function<QDateTime()> birthDate, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmBadDay>()), m_birthDate(std::move(birthDate))
{
    ui->setupUi(this);
    // A tool window of fixed size with only the close box.
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());

    auto* trackStyle = new LevelTrackStyle;
    trackStyle->setParent(this);
    ui->tbLevel->setStyle(trackStyle);

    ui->edBadDay->setShowTime(false);
    ui->edBadDay->setValidationHook([this](QDateTime& value, QString& errorText, bool& error) {
        edBadDayPropertiesValidate(value, errorText, error);
    });
    connectGuarded(ui->edBadDay, &DateEdit::exited, this, &TfmBadDay::edBadDayExit);
    connectGuarded(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    ui->edBadDay->setFocus();
}

TfmBadDay::~TfmBadDay() = default;

DateEdit* TfmBadDay::edBadDay() const
{
    return ui->edBadDay;
}
QSlider* TfmBadDay::tbLevel() const
{
    return ui->tbLevel;
}

void TfmBadDay::keyPressEvent(QKeyEvent* event)
{
    // Esc must not throw away the entry; only "Отмена" and the close box cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmBadDay::edBadDayPropertiesValidate(QDateTime& value, QString& errorText, bool& error)
{
    const QString refusal = checkJournalDay(value.date(), m_birthDate());
    if (refusal.isEmpty())
        return;
    errorText = refusal;
    error = true;
    value = DateTimeText::calendarDateTime(QDate::currentDate());
    ui->edBadDay->setDate(QDate::currentDate());
}

void TfmBadDay::edBadDayExit()
{
    const QString refusal = checkJournalDay(ui->edBadDay->date(), m_birthDate());
    if (refusal.isEmpty())
        return;
    Messages::warning(refusal);
    ui->edBadDay->setDate(QDate::currentDate());
}

QDate TfmBadDay::day() const
{
    return edBadDay()->date();
}

int TfmBadDay::level() const
{
    return tbLevel()->value() * LevelStep;
}
