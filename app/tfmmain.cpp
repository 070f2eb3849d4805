// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/tfmmain.h"

#include "app/links.h"
#include "app/pictures.h"
#include "app/version.h"
#include "base/apperror.h"
#include "base/datetimetext.h"
#include "exchange/proxysettings.h"
#include "journal/journalmodel.h"
#include "store/localstore.h"
#include "store/schema.h"
#include "ui_tfmmain.h"
#include "widgets/firstshow.h"
#include "widgets/groupframestyle.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QScreen>
#include <QTextFrame>
#include <QTimer>
#include <QWindow>

namespace {

const char* const DisclaimerText =
    "\n"
    "                                            УСЛОВИЯ ИСПОЛЬЗОВАНИЯ\n"
    "\n"
    "  Программа «Selvane» предназначена для тех людей, кто хочет обезопасить себя\n"
    "от непредвиденных ситуаций, которые мы часто называем невезением.\n"
    "\n"
    "  Для проверки Вашей совместимости необходим доступ в Интернет для обработки\n"
    "данных на сервере.\n"
    "\n"
    "  Подробнее с теорией можно ознакомиться на домашней странице программы.\n"
    "\n"
    "  Автор программы не несет никакой ответственности за возможные последствия\n"
    "связанные с использованием данной программы. Вы используете эту программу\n"
    "на свой страх и риск!";

// Style sheets keep Qt from handing the window's font down to controls made
// before their page joined the window. Give it explicitly, once the sheets are
// applied, to every control with a sheet of its own and to the given others,
// each keeping its own weight.
void giveWindowFont(QWidget* window, const QList<QWidget*>& others)
{
    QList<QWidget*> controls = others;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->styleSheet().isEmpty())
            controls << control;
    }
    for (QWidget* control : controls) {
        QFont windowFont = window->font();
        windowFont.setBold(control->font().bold());
        control->ensurePolished();
        control->setFont(windowFont);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            area->viewport()->setFont(windowFont);
    }
}

} // namespace

TfmMain::TfmMain(const ProgramPaths& paths, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfmMain>()), m_paths(paths),
      m_settings(paths.settingsFile)
{
    m_serverAddress = m_settings.serverAddress();
    m_productSiteAddress = m_settings.productSiteAddress();
    // The window's font; where it is missing, its metric twin stands in.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    ui->setupUi(this);
    m_formCaption = windowTitle();
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(479, 399);
    // Also set by the application; the window keeps it where another
    // application object runs it, and hands it to its dialogs.
    setWindowIcon(QApplication::windowIcon().isNull() ? Pictures::programIcon()
                                                      : QApplication::windowIcon());
    setupStaticContent();

    connectGuarded(ui->PageControl1, &QTabWidget::currentChanged, this,
                   &TfmMain::PageControl1Change);
    connectGuarded(ui->chkAgree, &QCheckBox::toggled, this, &TfmMain::chkAgreeClick);
    connectGuarded(ui->chkProxy, &QCheckBox::toggled, this, &TfmMain::chkProxyClick);
    for (QLineEdit* edit : {ui->edProxy, ui->edPort, ui->edLogin, ui->edPassword})
        connectGuarded(edit, &QLineEdit::textChanged, this, &TfmMain::edProxyPropertiesChange);
    connectGuarded(ui->SpeedButton1, &QToolButton::clicked, this, &TfmMain::SpeedButton1Click);
    connectGuarded(ui->SpeedButton2, &QToolButton::clicked, this, &TfmMain::SpeedButton2Click);
    connectGuarded(ui->SpeedButton3, &QToolButton::clicked, this, &TfmMain::SpeedButton3Click);
    connectGuarded(ui->btAddDate, &QPushButton::clicked, this, &TfmMain::btAddDateClick);
    connectGuarded(ui->btDelChecked, &QPushButton::clicked, this, &TfmMain::btDelCheckedClick);
    setupJournalGrid();
    setupDataMenu();
    setupForecastView();
    setupExchange();
    giveWindowFont(this, {ui->Grid1->horizontalHeader()});

    FormCreate();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfmMain::~TfmMain()
{
    FormDestroy();
}

void TfmMain::setupStaticContent()
{
    ui->edBD->setShowTime(true);
    // The groups' frames as the positions assume: a caption on the frame line.
    auto* groupFrames = new GroupFrameStyle;
    groupFrames->setParent(this);
    for (QGroupBox* group : {ui->grPersonal, ui->grProxy})
        group->setStyle(groupFrames);

    QFont bigBold(QStringLiteral("Arial"));
    bigBold.setPixelSize(21);
    bigBold.setBold(true);
    ui->btForecast->setFont(bigBold);
    // The two long texts are laid out when their pages are first shown: the
    // window most often opens on another page, and their layout cost more
    // than the rest of the form.
    FirstShow::whenShown(ui->cxTabSheet1, [this] { fillDisclaimer(); });
    FirstShow::whenShown(ui->cxTabSheet4, [this] { fillAbout(); });
}

void TfmMain::fillDisclaimer()
{
    ui->mDesclimer->setPlainText(QString::fromUtf8(DisclaimerText));
    // A margin at the left where a drag selects whole lines.
    QTextFrameFormat rootFormat = ui->mDesclimer->document()->rootFrame()->frameFormat();
    rootFormat.setLeftMargin(8);
    ui->mDesclimer->document()->rootFrame()->setFrameFormat(rootFormat);
}

void TfmMain::fillAbout()
{
    const QStringList about{
        QStringLiteral("Электронный Зельвар «Selvane»"),
        QStringLiteral("Автор программы и идеи "),
        QString::fromUtf8(Links::AuthorName),
        QStringLiteral("email: ") + QLatin1String(Links::AuthorMailAddress),
        QString(),
        QStringLiteral("Домашняя страница: ") + Links::homePage(m_productSiteAddress),
        QStringLiteral("Форум программы: ") + Links::forumPage(),
    };
    ui->cxMemo1->setPlainText(about.join(QLatin1Char('\n')));
    QTextCursor cursor(ui->cxMemo1->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
}

void TfmMain::drawAboutPictures()
{
    // Drawn when the About page is first shown, not before the first frame.
    if (m_aboutPicturesDrawn)
        return;
    m_aboutPicturesDrawn = true;
    const QSize iconSize(32, 32);
    ui->SpeedButton1->setIcon(Pictures::render(QStringLiteral(":/pictures/house.svg"), iconSize));
    ui->SpeedButton2->setIcon(
        Pictures::render(QStringLiteral(":/pictures/newspapers.svg"), iconSize));
    ui->SpeedButton3->setIcon(Pictures::render(QStringLiteral(":/pictures/letter.svg"), iconSize));
    ui->Image1->setPixmap(
        Pictures::render(QStringLiteral(":/pictures/egypt.svg"), QSize(459, 250)));
}

void TfmMain::FormCreate()
{
    m_forecastMap.clear();
    m_updateChecked = false;
    ui->PageControl1->setCurrentIndex(0);
    setWindowTitle(m_formCaption + QStringLiteral(" ver. ") + VersionText());
    loadSettings();

    try {
        m_store.open(m_paths.database());
        DB1.setDefaultFolder(m_paths.folder);
        DB1.setDatabaseName(QStringLiteral("bl.db"));
        DB1.connect();
    } catch (const AppError& e) {
        // Without a store the window still opens, on the Info page, with the
        // settings loaded; later store actions report that the store is closed.
        Messages::generalError(e.message(), e.details());
        return;
    }
    createMissingTables();
    loadAccount();
    loadStoredForecast();
    // The first frame shows another page: the journal is read right after it,
    // or before, when the statistics page or an action needs it.
    m_journalPending = true;
}

void TfmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_journalPending && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The window paints while it handles its first expose; the journal is
    // read once that is done.
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, guardedSlot(this, &TfmMain::ensureJournalRead));
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMain::loadSettings()
{
    const ProxySettings proxy = m_settings.proxy();
    ui->chkProxy->setChecked(proxy.useProxy);
    ui->edProxy->setText(proxy.host);
    ui->edPort->setText(proxy.port);
    ui->edLogin->setText(proxy.login);
    ui->edPassword->setText(proxy.password);
    ui->chkAgree->setChecked(m_settings.agree());
}

void TfmMain::createMissingTables()
{
    try {
        Schema::createMissingTables(m_store);
    } catch (const AppError& e) {
        Messages::error(e.message(), e.details());
    }
}

void TfmMain::loadAccount()
{
    try {
        Query2.setConnection(&DB1);
        LocalStore::openAccount(Query2);
        if (Query2.isEmpty()) {
            ui->edBD->setDateTime(QDateTime::currentDateTime());
            return;
        }
        ui->edBD->setDateTime(
            DateTimeText::toDateTime(Query2.fieldText(QStringLiteral("birthday"))));
        ui->prCompatible->setValue(Query2.fieldInt(QStringLiteral("compatible")));
        setAccountPresent(true);
    } catch (const AppError& e) {
        Messages::error(e.message(), e.details());
    }
}

void TfmMain::loadStoredForecast()
{
    try {
        Query3.setConnection(&DB1);
        LocalStore::loadForecast(Query3, m_forecastMap);
        if (!Query3.isEmpty() && ui->chkAgree->isChecked())
            ui->PageControl1->setCurrentIndex(3);
    } catch (const AppError& e) {
        Messages::error(e.message(), e.details());
    }
}

void TfmMain::setAccountPresent(bool present)
{
    ui->btCreateAcc->setEnabled(!present);
    ui->btDelAcc->setEnabled(present);
    ui->grPersonal->setEnabled(!present);
    if (m_journalModel)
        showUnusualDayCount(m_journalModel->unusualDayCount());
}

bool TfmMain::hasAccount() const
{
    return Query2.isOpen() && !Query2.isEmpty();
}

void TfmMain::FormDestroy()
{
    try {
        m_store.close();
    } catch (const AppError&) {
        // The window is going away; SQLite discards the open transaction itself.
    }
    m_forecastMap.clear();
}

void TfmMain::PageControl1Change(int index)
{
    if (index == 4) {
        drawAboutPictures();
        // The About page needs no agreement; it announces a newer version once a run.
        if (!m_updateChecked)
            startUpdateCheck();
        return;
    }
    if (index > 0 && !ui->chkAgree->isChecked()) {
        ui->PageControl1->setCurrentIndex(0);
        Messages::information(QStringLiteral(
            "Необходимо подтверждение согласия с условиями использования программы!"));
    } else if (index > 1 && !hasAccount()) {
        ui->PageControl1->setCurrentIndex(1);
        Messages::information(
            QStringLiteral("Необходимо создать учетную запись, прежде чем вводить статистику!"));
    } else if (index == 2) {
        ensureJournalRead();
    }
}

void TfmMain::chkAgreeClick()
{
    // Only the user's change is stored; start-up setting the box writes nothing.
    if (!ui->chkAgree->hasFocus())
        return;
    m_settings.writeAgree(ui->chkAgree->isChecked());
}

void TfmMain::SpeedButton1Click()
{
    Links::open(Links::homePage(m_productSiteAddress));
}

void TfmMain::SpeedButton2Click()
{
    Links::open(Links::forumPage());
}

void TfmMain::SpeedButton3Click()
{
    // A mail link that cannot be built or opened is not worth a message.
    try {
        Links::open(Links::mailToAuthor(VersionText()));
    } catch (...) {
    }
}
