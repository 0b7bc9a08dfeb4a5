/*
 * Loads a picture pair and a logo, then blends the pair by start-up progress. The constructor
 * picks the pair from a counter in the settings and moves the counter on; setProgress rebuilds the
 * shared composite image and repaints at once. The live instance is also reachable through a
 * global pointer, which the destructor resets.
 */
#include "shell/splash.h"

#include "engine/engine.h"

#include "ui_splash.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPainter>
#include <QSettings>

namespace {
Splash *g_splash = nullptr;

const char *const kCyclesKey = "SplashCycles";

// The language folder's picture, else the common one. The language folder is listed once: the
// image reader, asked for a file that is not there, tries the name with every format's suffix.
QImage loadPicture(const QStringList &languageFiles, const QString &name)
{
    QImage image;
    // A name missing from the language folder, or a file there that fails to load, leaves the
    // image null and leads to the common picture.
    if (languageFiles.contains(name))
        image.load(QStringLiteral("splash/") + uiLanguage() + QLatin1Char('/') + name);
    if (image.isNull())
        image.load(QStringLiteral("splash/") + name);
    return image;
}
} // namespace

Splash::Splash(QWidget *parent)
    : DrawWidget(parent)
    , ui(new Ui::Splash)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Splash"));
    g_splash = this;
    setWindowFlags(Qt::SplashScreen);
    setFixedSize(700, 467);

    const QStringList languageFiles = QDir(QStringLiteral("splash/") + uiLanguage()).entryList(QDir::Files);
    logo = loadPicture(languageFiles, QStringLiteral("splashLogo.png"));

    QSettings settings;
    const int cycle = settings.value(QString::fromLatin1(kCyclesKey), 1).toInt();
    pictureFrom = loadPicture(languageFiles, QString::number(cycle) + QStringLiteral("_0.png"));
    pictureTo = loadPicture(languageFiles, QString::number(cycle) + QStringLiteral("_1.png"));
    composite = pictureFrom;
    // Stored for the next start: 1, 2, 3, 4, then 1 again.
    settings.setValue(QString::fromLatin1(kCyclesKey), cycle < 4 ? cycle + 1 : 1);

    setImage(&composite, QPoint(0, 0), false);
    ui->widget->setImage(&logo, QPoint(0, 0), false);
    ui->splashProgressBar->setStyleSheet(QStringLiteral(
        "QProgressBar{\tbackground-color: #FFFFFF;}QProgressBar::chunk{\tbackground-color: #FB9209;}"));
}

Splash::~Splash()
{
    // A later instance may have taken over the pointer, so only the current one clears it.
    if (g_splash == this)
        g_splash = nullptr;
    delete ui;
}

Splash *Splash::current() { return g_splash; }

void Splash::setProgress(int value)
{
    qDebug() << "\033[38;5;14m" "loading" << value;
    ui->splashProgressBar->setValue(value);
    if (!composite.isNull()) {
        QPainter painter(&composite);
        // Starts from the first picture each time, so opacity does not build up over calls: value
        // 25 gives 75 % first and 25 % second picture where both are opaque.
        painter.drawImage(0, 0, pictureFrom);
        painter.setOpacity(float(value) / 100.0f);
        painter.drawImage(0, 0, pictureTo);
    }
    setImage(&composite, QPoint(0, 0), false);
    repaint();
    // Lets pending window events through, as progress is reported from code that is still busy.
    QCoreApplication::processEvents();
}
